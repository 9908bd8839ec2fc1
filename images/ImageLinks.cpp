// An image's ties to the rest of the job: detail data, mask, background, folder, folder
// picture, the pose names of its match row, the primary mark, and selection requests.

#include "common/MyException.h"
#include "document/Document.h"
#include "document/MatchEvents.h"
#include "document/MatchTable.h"
#include "document/MergeMaps.h"
#include "images/ImageEvents.h"
#include "images/ImageLinkEvents.h"
#include "images/ImageOperations.h"
#include "images/ImagesList.h"

#include <vector>

namespace {

using IMAGE = CImagesList::IMAGE;

// Names end at a tab or at the end of the text; the walk stops at the first empty name.
std::vector<QString> SplitPoses(const QString &text)
{
    std::vector<QString> names;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype tab = text.indexOf(u'\t', start);
        // A last name without its tab runs to the end of the text; start then passes the size and
        // the loop ends.
        if (tab < 0)
            tab = text.size();
        // A doubled tab ends the list, so "Front\t\tSide\t" gives Front alone and Side is not
        // seen.
        if (tab == start)
            break;
        names.push_back(text.mid(start, tab - start));
        start = tab + 1;
    }
    return names;
}

// Pose names compare as the C library compares bytes without case: only A-Z fold.
bool SamePoseName(const QString &a, const QString &b)
{
    // Folding maps one UTF-16 unit to one unit, so names of different length can't match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

// The text with the name at that index and its tab cut out.
QString CutPose(const QString &text, std::size_t index)
{
    qsizetype start = 0;
    for (std::size_t i = 0; i < index; ++i)
        start = text.indexOf(u'\t', start) + 1;
    qsizetype end = text.indexOf(u'\t', start);
    end = end < 0 ? text.size() : end + 1;
    return text.left(start) + text.mid(end);
}

} // namespace

CDetailsValues CTheDocument::GetImageDetailValues(const QString &id)
{
    return GetImagesList().Get(id)->detailValues;
}

void CTheDocument::SetImageDetailValues(const QString &id, const CDetailsValues &values)
{
    CImagesList &list = GetImagesList();
    IMAGE *image = list.Get(id);
    image->detailValues = values;
    list.SetModified();
    // Raised once the image holds the new values, so a listener that reads them back gets these
    // and not the old ones.
    ImageChangedEvent changed(id, image->number);
    FireEvent(changed);
    SetModified();
}

DETAILS CTheDocument::GetImageDetails(const QString &id)
{
    return GetImagesList().Get(id)->extraDetails;
}

void CTheDocument::SetImageDetails(const QString &id, const DETAILS &details)
{
    CImagesList &list = GetImagesList();
    IMAGE *image = list.Get(id);
    image->extraDetails = details;
    list.SetModified();
    ImageChangedEvent changed(id, image->number);
    FireEvent(changed);
    SetModified();
}

void CTheDocument::SetImageFolder(const QString &id, const QString &folderId)
{
    // An empty folder id takes the link away. The event goes out in both cases, also when the
    // folder is the one the image had already.
    if (folderId.isEmpty())
        Collections().imagesFolder.RemoveMember(id);
    else
        Collections().imagesFolder.SetOwner(id, folderId);
    ImageFolderEvent event(id, folderId);
    FireEvent(event);
    SetModified();
}

QString CTheDocument::GetImageFolder(const QString &id)
{
    return Collections().imagesFolder.GetOwner(id);
}

void CTheDocument::SetFolderImage(const QString &folderId, const QString &imageId)
{
    CObjectLinksOneOne &links = Collections().folderImage;
    const QString old = GetFolderImage(folderId);
    // Setting the picture the folder already has raises no event and leaves the job unmodified.
    if (old == imageId)
        return;
    if (!old.isEmpty()) {
        links.RemoveSecond(old);
        ImageForFolderEvent lost(folderId, old);
        FireEvent(lost);
    }
    // The image may still be another folder's picture. The link is one to one, so it is released
    // there before it is set here; with an empty folder id it just stays released.
    links.RemoveSecond(imageId);
    if (!folderId.isEmpty())
        links.Set(folderId, imageId);
    ImageForFolderEvent got(folderId, imageId);
    FireEvent(got);
    SetModified();
}

QString CTheDocument::GetFolderImage(const QString &folderId)
{
    return Collections().folderImage.GetSecond(folderId);
}

bool CTheDocument::IsFolderImage(const QString &id)
{
    // The folder is the first side of the link and the image the second, so asking from the
    // image's side tells whether a folder shows it.
    return !Collections().folderImage.GetFirst(id).isEmpty();
}

QString CTheDocument::GetFolderForImage(const QString &id)
{
    return Collections().folderImage.GetFirst(id);
}

CTheDocument::POSE_SET CTheDocument::GetAllImagePoses()
{
    POSE_SET poses;
    CMatchTable &table = GetMatchTable();
    for (auto it = table.Begin(); it.valid; it = table.Next(it)) {
        const CMatchTable::MATCH &row = table.GetAt(it);
        // Poses count here only for images matched with a subject; GetImagePoses reads the image's
        // row whatever it is matched with.
        if (row.with.kind != CMatchTable::KindSubject)
            continue;
        for (const QString &name : SplitPoses(row.poses))
            poses.insert(name);
    }
    return poses;
}

CTheDocument::POSE_SET CTheDocument::GetImagePoses(const QString &id)
{
    POSE_SET poses;
    const QString rowId = RowOfImage(*this, id);
    if (rowId.isEmpty())
        return poses;
    for (const QString &name : SplitPoses(GetMatchTable().Lookup(rowId).poses))
        poses.insert(name);
    return poses;
}

// Keeps a pose with one image among those matched with the same folder or subject: the first pass
// takes the name from the other images' rows, the second adds it to this image's row. With
// "Front\tSide\t" on image 3 and nothing on image 5, adding "front" to image 5 leaves "Side\t" and
// "front\t". An image without a row, or matched with neither kind, is left alone.
void CTheDocument::AddImagePose(const QString &id, const QString &pose)
{
    const QString rowId = RowOfImage(*this, id);
    if (rowId.isEmpty())
        return;
    const CMatchTable::MATCH own = GetMatchTable().Lookup(rowId);
    if (own.with.kind != CMatchTable::KindFolder && own.with.kind != CMatchTable::KindSubject)
        return;

    const ID_LIST rows = GetMatchIdsFor(own.with.id);
    for (const QString &other : rows.Items()) {
        CMatchTable::MATCH row = GetMatchTable().Lookup(other);
        // Number 0 marks a row that holds no image.
        if (row.number == 0)
            continue;
        const std::vector<QString> names = SplitPoses(row.poses);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!SamePoseName(names[i], pose))
                continue;
            // The image has the pose already, perhaps in other case; the stored spelling stays and
            // nothing is appended.
            if (GetImageIdByNumber(row.number) == id)
                return;
            row.poses = CutPose(row.poses, i);
            GetMatchTable().Set(other, row);
            MatchChangedEvent changed(other);
            FireEvent(changed);
            SetModified();
            // The names were split from the text before the cut, so their indexes no longer fit
            // it; one name is cut per row.
            break;
        }
    }
    for (const QString &other : rows.Items()) {
        CMatchTable::MATCH row = GetMatchTable().Lookup(other);
        if (row.number == 0 || GetImageIdByNumber(row.number) != id)
            continue;
        // Each name is stored with its closing tab, which is what keeps the next one appended
        // apart from it.
        row.poses += pose + u'\t';
        GetMatchTable().Set(other, row);
        MatchChangedEvent changed(other);
        FireEvent(changed);
        SetModified();
        // The pose goes into the first row found for the image and no further one.
        return;
    }
}

void CTheDocument::RemoveImagePoses(const QString &id)
{
    const QString rowId = RowOfImage(*this, id);
    if (rowId.isEmpty())
        return;
    CMatchTable::MATCH row = GetMatchTable().Lookup(rowId);
    // Clears every pose of the image's row, while its match stays; the event is raised even if
    // there were none.
    row.poses.clear();
    GetMatchTable().Set(rowId, row);
    MatchChangedEvent changed(rowId);
    FireEvent(changed);
    SetModified();
}

void CTheDocument::SetPrimaryImage(const QString &id)
{
    const QString rowId = RowOfImage(*this, id);
    if (rowId.isEmpty())
        return;
    const CMatchTable::MATCH own = GetMatchTable().Lookup(rowId);
    if (own.with.kind != CMatchTable::KindFolder && own.with.kind != CMatchTable::KindSubject)
        return;
    const ID_LIST rows = GetMatchIdsFor(own.with.id);
    // The other rows of the same folder or subject lose the mark before this one gets it, so two
    // of them are not marked at once on the way.
    for (const QString &other : rows.Items())
        if (other != rowId)
            SetMatchPrimary(other, false);
    SetMatchPrimary(rowId, true);
}

bool CTheDocument::SelectImage(const QString &id)
{
    // An unknown id raises no event. True says that the request was raised, not that a screen
    // acted on it.
    if (!GetImagesList().Contains(id))
        return false;
    ImageSelectEvent select(ImageSelectEvent::Single, id, ID_LIST());
    FireEvent(select);
    return true;
}

bool CTheDocument::SelectImageByNumber(std::int32_t number)
{
    CImagesList &list = GetImagesList();
    if (!list.HasNumber(number))
        return false;
    // The number is turned into an id first, so listeners get the same single form as from
    // SelectImage. HasNumber has to come before, as the image found is dereferenced.
    return SelectImage(list.GetByNumber(number)->id);
}

std::int32_t CTheDocument::SelectImagesByFileName(const QString &fileName)
{
    const ID_LIST ids = GetImagesList().FindByFileName(fileName);
    if (ids.empty())
        return 0;
    // The list form leaves the single id empty. The caller gets the number of images named, or 0
    // when no file name matched and no event went out.
    ImageSelectEvent select(ImageSelectEvent::List, QString(), ids);
    FireEvent(select);
    return std::int32_t(ids.size());
}

// The image has the same id in both jobs and must be in this job's list already, because the
// setters write into its entry; MergeJobFrom adds the copy before it calls this. Folder ids differ
// between the jobs and go through folderIdMap.
void CTheDocument::MergeImageAttributes(CTheDocument &other, const QString &id, const MERGE_MAPS &maps)
{
    SetImageDetailValues(id, other.GetImageDetailValues(id));
    SetImageDetails(id, other.GetImageDetails(id));
    const QString folder = other.GetImageFolder(id);
    // An image without a folder there keeps the link it has here.
    if (!folder.isEmpty())
        SetImageFolder(id, MERGE_MAPS::Lookup(maps.folderIdMap, folder));
    if (other.IsFolderImage(id)) {
        const QString picturedFolder = other.GetFolderForImage(id);
        // Where the folder was joined with one that has a picture here, the incoming image takes
        // that picture's place.
        if (!picturedFolder.isEmpty())
            SetFolderImage(MERGE_MAPS::Lookup(maps.folderIdMap, picturedFolder), id);
    }
}
