#pragma once
// The job's graphics: the library (a picture record per graphic id), its links, the two
// caches (display and print) and the ids in use, with the "@Graphics" part of the job file.
// One object per job document, made by the document from the part this library registers and
// reached through the job: JobGraphics::Of(doc).
//
// It reads and writes "@Graphics" ("@List", "@Links" and a stream "-" + id per graphic) as
// the job file's part (RegisterGraphicsJobPart); the job's close and New reset it through that
// part. Picture tokens, resolved below this library, load the job's graphics through the job's
// graphics service (IJobGraphics), which this part installs when it is made. The graphics
// search paths come from the options the part is made with (RegisterGraphicsJobPart,
// InstallGraphicsJobPart); without them they are empty.
//
// UI thread only, like the document.

#include "design/GraphicCache.h"
#include "design/GraphicsList.h"
#include "document/JobParts.h"
#include "document/ObjectLinks.h"
#include "platform/storage/Storage.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class CTheDocument;
using IStoragePtr = std::shared_ptr<IStorage>;

namespace jvqImage {
class IBitmap;
class VectorPicture;
} // namespace jvqImage

/// What graphic loading reads of the program's options.
class IGraphicsOptions
{
public:
    virtual ~IGraphicsOptions() = default;
    /// The graphics search paths in their order ("@+" stands for the job's title).
    virtual QStringList GraphicsSearchPaths() = 0;
};

class JobGraphics : public JobPartObject
{
public:
    static constexpr std::size_t CacheEntries = 16;

    /// Made by the job (CTheDocument::Part) with the program's options (null: no search
    /// paths); installs the job's graphics service.
    explicit JobGraphics(CTheDocument &doc, std::shared_ptr<IGraphicsOptions> options = nullptr);
    ~JobGraphics() override;
    JobGraphics(const JobGraphics &) = delete;
    JobGraphics &operator=(const JobGraphics &) = delete;

    /// The job's graphics; throws std::logic_error when the graphics part is not registered.
    static JobGraphics &Of(CTheDocument &doc);
    static const JobGraphics &Of(const CTheDocument &doc);

    // ---- The library. A graphic id names a GRAPHIC record (where the picture came from) and
    // the stream "-" + id of "@Graphics" (its draft and, unless it references a file, its full
    // picture). Two caches of 16 loaded graphics: for display and for printing (emptied after
    // every print run).
    CGraphicsList &GetGraphicsList() { return m_list; }
    const CGraphicsList &GetGraphicsList() const { return m_list; }
    /// Stored in "@Links"; nothing adds to it, it keeps what a job file holds.
    CObjectLinksOneMany &GetGraphicsLinks() { return m_links; }
    /// The print cache when print is set, else the display cache.
    CGraphicCache &GetGraphicCache(bool print) { return print ? m_printCache : m_displayCache; }
    /// Archive errors propagate; a BadSchema names "DocumentGraphics" line 51 ("@List") or
    /// 63 ("@Links").
    void ReadGraphicsPart();
    void WriteGraphicsPart();
    /// Empties the list, the links and both caches.
    void ClearGraphics();
    /// Stores a chosen picture under id. A failure is shown in the error box once, with the
    /// old record and stream kept and the modified flag as it was.
    void UpdateGraphic(const QString &id, const GRAPHIC_IMAGES &images, const QString &fileText);
    /// Nothing happens for an id the list does not hold; never throws.
    void RemoveGraphic(const QString &id);
    /// Empty when id has no record.
    QString GetGraphicFileName(const QString &id) const;
    /// The ids the image fields of type 6 hold now become the ids in use.
    void RefreshUsedGraphics();
    /// Removes the graphics that were in use at the last refresh or purge and are no more.
    void PurgeUnusedGraphics();
    const std::set<QString> &GetUsedGraphicIds() const { return m_usedIds; }

    // ---- Graphic streams
    /// Writes "-" + id whole under a temporary name and swaps it in; on failure the old
    /// stream stays and the error is thrown.
    void WriteGraphicStream(const QString &id, bool referenced, const GRAPHIC_IMAGES &images);
    /// Kind 0 for a missing or unreadable stream; never throws.
    GRAPHIC_IMAGES ReadGraphicStream(const QString &id, bool forPrint);
    std::uint32_t ReadGraphicStreamKind(const QString &id);
    /// -1 and no mask for a missing stream or one of another version.
    void ReadGraphicStreamTransparency(const QString &id, std::int32_t &colour,
                                       std::shared_ptr<jvqImage::IBitmap> &mask);
    void DeleteGraphicStream(const QString &id);
    /// Opens "@Graphics" of the job, creating it when create is set and the job is not
    /// read-only; failures throw.
    IStoragePtr OpenGraphicsStorage(bool create);
    /// Puts a storage double behind OpenGraphicsStorage (tests); empty for the job's own.
    void SetGraphicsStorageForTests(std::function<IStoragePtr(bool create)> open);

    // ---- Loading (design/GraphicLoad.cpp)
    /// A graphic id of the list, or a picture file's name; kind 0 when nothing loads.
    GRAPHIC_CACHE_ENTRY LoadGraphic(const QString &name, bool forPrint);
    /// An existing file for the name, also tried with .JPG, .JPEG, .PNG and .TIF; or empty.
    QString FindGraphicFile(const QString &name);
    QString ResolveGraphicPath(const QString &fileText);
    /// ResolveGraphicPath, then the image search.
    QString ResolveGraphicFilePath(const QString &fileText);
    std::shared_ptr<jvqImage::IBitmap> LoadGraphicBitmapFile(const QString &path);
    std::shared_ptr<jvqImage::VectorPicture> LoadGraphicObjectFile(const QString &path);

private:
    CTheDocument &m_doc;
    std::shared_ptr<IGraphicsOptions> m_options;
    CGraphicsList m_list;
    CObjectLinksOneMany m_links;
    CGraphicCache m_displayCache{CacheEntries};
    CGraphicCache m_printCache{CacheEntries};
    std::set<QString> m_usedIds;
    std::function<IStoragePtr(bool create)> m_openStorage;
};

/// Read, write and clear of the "@Graphics" place.
JobPartOps GraphicsJobPart();
/// Fills the graphics place, the refresh and purge hooks of the process-wide part table, the
/// graphics print cache's clearer, and the JobGraphics part, made for each job with these
/// options (null: no search paths).
void RegisterGraphicsJobPart(std::shared_ptr<IGraphicsOptions> options = nullptr);
/// The same for one document whose graphics are not made yet (tests), and its graphics made
/// at once.
void InstallGraphicsJobPart(CTheDocument &doc, std::shared_ptr<IGraphicsOptions> options = nullptr);
