#include "images/ImageStore.h"

#include "document/Document.h"
#include "document/DocumentImageLookup.h"
#include "images/ImportPreview.h"

#include <cstdlib>

namespace {

// Without options of its own or the shell's, a document follows the import previews' resize
// option and the application's draft size, and searches no extra folders.
class DocumentImageOptions : public IImageOptions
{
public:
    explicit DocumentImageOptions(CTheDocument &doc) : m_doc(doc) {}
    bool ResizeDraftOnly() override { return ::ResizeDraftOnly(); }
    std::uint32_t DefaultDraftSize() override { return m_doc.App().DefaultDraftSize(); }
    QStringList ImageSearchPaths() override { return {}; }

private:
    CTheDocument &m_doc;
};

// The folders and subjects look images up through this.
class StoreImageLookup : public IJobImageLookup
{
public:
    explicit StoreImageLookup(CImagesList &list) : m_list(list) {}

    QString GetImageIdByNumber(std::int32_t number) override
    {
        return m_list.HasNumber(number) ? m_list.GetByNumber(number)->id : QString();
    }

    bool ImageReferenceExists(const QString &reference) override
    {
        if (reference.isEmpty())
            return false;
        if (reference.startsWith(u'@'))
            return m_list.HasNumber(std::int32_t(std::atoi(reference.mid(1).toLatin1().constData())));
        return m_list.Contains(reference);
    }

    // Poses are kept with the image links; until a job has any, an image has none.
    std::set<QString> GetImagePoses(const QString &) override { return {}; }

private:
    CImagesList &m_list;
};

JobPartOps ImagesPartOps()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { doc.LoadImages(); };
    ops.write = [](CTheDocument &doc) { doc.SaveImagesList(); };
    ops.clear = [](CTheDocument &doc) { doc.ClearImages(); };
    ops.newJob = [](CTheDocument &doc, const QString &) { doc.ImageStore(); };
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
    if (auto installed = InstalledImageOptions())
        return *installed;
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
    doc.ImageStore();
}

CImageStore &CTheDocument::ImageStore()
{
    if (!m_imageStore) {
        m_imageStore = std::make_shared<CImageStore>(*this);
        if (!GetImageLookup())
            SetImageLookup(std::make_shared<StoreImageLookup>(m_imageStore->List()));
    }
    return *m_imageStore;
}

CImagesList &CTheDocument::GetImagesList()
{
    return ImageStore().List();
}

CBitmapCache &CTheDocument::GetBitmapCache()
{
    return ImageStore().Cache();
}
