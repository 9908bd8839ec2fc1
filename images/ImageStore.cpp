#include "images/ImageStore.h"

#include "document/Document.h"
#include "images/JobImages.h"

#include <stdexcept>

namespace {

// Without options of its own or the shell's, a document resamples smoothly (the option's
// default), keeps the application's draft size and searches no extra folders.
class DocumentImageOptions : public IImageOptions
{
public:
    explicit DocumentImageOptions(CTheDocument &doc) : m_doc(doc) {}
    bool ResizeDraftOnly() override { return false; }
    std::uint32_t DefaultDraftSize() override { return m_doc.App().DefaultDraftSize(); }
    QStringList ImageSearchPaths() override { return {}; }

private:
    CTheDocument &m_doc;
};

JobPartOps ImagesPartOps()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { JobImages::Of(doc).LoadImages(); };
    ops.write = [](CTheDocument &doc) { JobImages::Of(doc).SaveImagesList(); };
    ops.clear = [](CTheDocument &doc) { JobImages::Of(doc).ClearImages(); };
    // The Open command reads a job quietly before it closes the open one: the list that read
    // parsed (its ids shared with the details part's) is handed to the open.
    ops.takeRead = [](CTheDocument &doc) -> std::shared_ptr<void> {
        CImagesList &read = JobImages::Of(doc).GetImagesList();
        if (read.GetCount() == 0)
            return nullptr;
        auto list = std::make_shared<CImagesList>();
        list->TakeFrom(read);
        return list;
    };
    ops.readPrepared = [](CTheDocument &doc, const std::shared_ptr<void> &list) {
        JobImages::Of(doc).LoadImages(static_cast<CImagesList *>(list.get()));
    };
    // The part installs the job's image lookup as it is made.
    ops.newJob = [](CTheDocument &doc, const QString &) { JobImages::Of(doc); };
    return ops;
}

} // namespace

CImageStore::CImageStore(CTheDocument &doc)
    : m_doc(doc), m_defaultOptions(std::make_shared<DocumentImageOptions>(doc)),
      m_factory([] { return jvqImage::CreateBitmap(); })
{
    ResetCache({});
}

void CImageStore::ResetCache(CBitmapCache::Clock clock)
{
    // Processing makes its bitmaps through the store's factory, so a test's factory sees
    // the cache's calls too.
    m_cache = std::make_unique<CBitmapCache>(CacheEntryLimit, std::move(clock), [this] { return NewBitmap(); });
}

IImageOptions &CImageStore::Options()
{
    if (m_options)
        return *m_options;
    // The program's, as the job was given them when it was made; a job made from a table
    // without the part (some tests build one) uses its own defaults.
    try {
        if (const std::shared_ptr<IImageOptions> &program = JobImageOptions::Of(m_doc).Options())
            return *program;
    } catch (const std::logic_error &) {
    }
    return *m_defaultOptions;
}

CImageStore::Bitmap CImageStore::NewBitmap() const
{
    return m_factory ? m_factory() : jvqImage::CreateBitmap();
}

void CImageStore::ResetUndo()
{
    for (auto &slot : undoSlots)
        slot.clear();
    undoOldest = undoLimit = undoCurrent = 0;
    replaying = false;
}

QString MakeImageStorageName(const QString &id)
{
    return QStringLiteral("-") + id;
}

void RegisterImagesJobPart()
{
    RegisterJobPart(JobPart::Images, ImagesPartOps());
}

void InstallImagesJobPart(CTheDocument &doc)
{
    doc.SetPart(JobPart::Images, ImagesPartOps());
    JobImages::Of(doc);
}
