#pragma once
// The job document's graphics: the library, its links, the two caches and the ids in use,
// the "@Graphics" part of the job file and what installs it into the document's part table,
// its print hook and its token seam.
//
// UI thread only, like the document.

#include "design/GraphicCache.h"
#include "design/GraphicsList.h"
#include "document/Document.h"
#include "document/JobParts.h"
#include "document/ObjectLinks.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <set>

struct CTheDocument::JobGraphics
{
    static constexpr std::size_t CacheEntries = 16;

    CGraphicsList list;
    CObjectLinksOneMany links;
    CGraphicCache displayCache{CacheEntries};
    CGraphicCache printCache{CacheEntries};
    std::set<QString> usedIds;
    /// Opens "@Graphics" of the job, creating it when create is set and the job is not
    /// read-only; failures throw. Tests put a storage double behind it.
    std::function<IStoragePtr(bool create)> openStorage;
};

/// What graphic loading reads of the program's options.
class IGraphicsOptions
{
public:
    virtual ~IGraphicsOptions() = default;
    /// The graphics search paths in their order ("@+" stands for the job's title).
    virtual QStringList GraphicsSearchPaths() = 0;
};

/// The shell's options; without them the search paths are empty.
void InstallGraphicsOptions(std::shared_ptr<IGraphicsOptions> options);
IGraphicsOptions &GraphicsOptions();

/// Read, write and clear of the "@Graphics" place.
JobPartOps GraphicsJobPart();
/// Fills the graphics place, the refresh and purge hooks of the process-wide part table,
/// and the graphics print cache's clearer.
void RegisterGraphicsJobPart();
/// The same for one document (tests), and its graphics made at once.
void InstallGraphicsJobPart(CTheDocument &doc);
