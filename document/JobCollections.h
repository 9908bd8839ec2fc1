#pragma once
// The collections a job keeps among its details: folders, subjects, their link sets and
// per-folder labels, and the match table. The document owns one and empties it whenever
// a job is closed or a new one started.
#include "document/FoldersList.h"
#include "document/ItemRelationships.h"
#include "document/ItemsList.h"
#include "document/MatchTable.h"
#include "document/ObjectLinks.h"

struct JOB_COLLECTIONS
{
    CFoldersList folders;
    CItemsList items;
    CObjectLinksOneMany folderTree;      // folder -> parent folder
    CObjectLinksOneMany imagesFolder;    // image -> folder
    CObjectLinksOneOne folderImage;      // folder -> image
    CObjectLinksManyMany itemsFolders;   // subject -> folders it is filed in
    CObjectLinksOneMany itemsHome;       // subject -> home folder
    CItemRelationships itemRelationships;
    CObjectLinksOneMany groups;          // kept and written back unchanged
    CObjectLinksOneMany compositesFolder; // composite key -> folder
    CMatchTable matchTable;

    void RemoveAll()
    {
        folders.RemoveAll();
        items.RemoveAll();
        folderTree.RemoveAll();
        imagesFolder.RemoveAll();
        folderImage.RemoveAll();
        itemsFolders.RemoveAll();
        itemsHome.RemoveAll();
        itemRelationships.RemoveAll();
        groups.RemoveAll();
        compositesFolder.RemoveAll();
        matchTable.RemoveAll();
    }
};
