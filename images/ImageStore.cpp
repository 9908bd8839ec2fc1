#include "images/ImageStore.h"

#include "document/Document.h"
#include "document/DocumentImageLookup.h"
#include "document/DocumentMatchImages.h"
#include "document/JobServices.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"

#include <cstdlib>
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

// The folders, subjects, tokens and match table look images up through this one object.
class StoreImageLookup : public IJobImageTokens, public IJobImageNumbering
{
public:
    StoreImageLookup(CTheDocument &doc, CImagesList &list) : m_doc(doc), m_list(list) {}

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

    std::set<QString> GetImagePoses(const QString &imageId) override
    {
        if (!m_list.Contains(imageId))
            return {};
        const CTheDocument::POSE_SET poses = JobImageLinks::Of(m_doc).GetImagePoses(imageId);
        return std::set<QString>(poses.begin(), poses.end());
    }

    std::int32_t GetImageNumber(const QString &imageId) override
    {
        const CImagesList::IMAGE *image = Find(imageId);
        return image ? image->number : 0;
    }

    QString GetImageDisplayName(const QString &imageId, std::int32_t) override
    {
        const CImagesList::IMAGE *image = Find(imageId);
        return image ? image->fileName : QString();
    }

    bool IsImageLinked(const QString &imageId) override
    {
        const CImagesList::IMAGE *image = Find(imageId);
        return image && image->IsPreviewOnly();
    }

    std::int32_t GetImageCount() override { return m_list.GetCount(); }

    bool GetImageValues(const QString &imageId, CDetailsValues &values) override
    {
        const CImagesList::IMAGE *image = Find(imageId);
        if (!image)
            return false;
        values = image->detailValues;
        return true;
    }

    std::vector<std::int32_t> GetImageNumbers() override
    {
        std::vector<std::int32_t> numbers;
        numbers.reserve(std::size_t(m_list.GetCount()));
        for (int i = 0; i < m_list.GetCount(); ++i)
            numbers.push_back(m_list.GetAt(i)->number);
        return numbers;
    }

    void RenumberImagesByPosition() override { JobImageOperations::Of(m_doc).RenumberImages(0); }

private:
    const CImagesList::IMAGE *Find(const QString &imageId) const
    {
        return m_list.Contains(imageId) ? m_list.Get(imageId) : nullptr;
    }

    CTheDocument &m_doc;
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
    doc.ImageStore();
}

CImageStore &CTheDocument::ImageStore()
{
    if (!m_imageStore) {
        m_imageStore = std::make_shared<CImageStore>(*this);
        if (!GetImageLookup())
            SetImageLookup(std::make_shared<StoreImageLookup>(*this, m_imageStore->List()));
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
