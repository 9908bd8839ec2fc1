// The job's images part: the image store it owns, the images list of the job file (the "@List"
// stream of "@Images-Individual", read whole and parsed from memory) and the image lookup it
// installs in the job. The bitmaps beside the list are the stored bitmaps part's
// (images/JobStoredBitmaps.h); the display and full-quality bitmaps are made in
// images/JobImageBitmaps.cpp.

#include "images/JobImages.h"

#include "common/ArchivePieces.h"
#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "document/Document.h"
#include "document/DocumentImageLookup.h"
#include "document/DocumentMatchImages.h"
#include "document/JobServices.h"
#include "images/ImageStore.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "images/JobStoredBitmaps.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr const char *kImagesSource = "DocumentImages";

constexpr std::uint16_t kListVersion = 0x0100;

const QString kList = QStringLiteral("@List");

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
        values = image->GetDetailValues();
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

// Every program that links the images can reach the job's images.
const bool kJobImagesRegistered = (RegisterJobPartObject<JobImages>(), true);

} // namespace

JobImages::JobImages(CTheDocument &doc) : m_doc(doc), m_store(std::make_unique<CImageStore>(doc))
{
    if (!m_doc.GetImageLookup())
        m_doc.SetImageLookup(std::make_shared<StoreImageLookup>(m_doc, m_store->List()));
}

JobImages::~JobImages() = default;

JobImages &JobImages::Of(CTheDocument &doc)
{
    (void)kJobImagesRegistered;
    return doc.Part<JobImages>();
}

CImagesList &JobImages::GetImagesList()
{
    return m_store->List();
}

CBitmapCache &JobImages::GetBitmapCache()
{
    return m_store->Cache();
}

void JobImages::LoadImages(CImagesList *prepared)
{
    CImagesList &list = GetImagesList();
    const IStoragePtr root = m_doc.RootStorage();
    if (!root)
        return;
    // Every save writes the part and its list, also for a job without images; a file of an
    // earlier version may lack them.
    const IStoragePtr images = m_doc.OpenPartNotingMissing(
        root, JobStoredBitmaps::GetImagesStorageName(), kList, QStringLiteral("the images part (@Images-Individual)"),
        QStringLiteral("the images list (@Images-Individual/@List)"));
    if (!images || !StreamExists(images, kList))
        return;
    if (prepared) {
        list.TakeFrom(*prepared);
    } else {
        // Parsed from memory, read through a window: the records are many small fields, each of
        // which would otherwise be one call into the compound file.
        jvq::TArchiveStreamReader ar(m_doc.OpenStream(images, kList, false));
        // A list this program cannot read must fail the open: read as empty, the next save
        // would write an empty list over every image of the job.
        jvq::ReadVersion(ar, {1}, kImagesSource, 181);
        list.Read(ar);
    }
    list.SetModified(false);
    // Two images under one number are told apart again by the read; the job names it as the
    // damage it is, so that a job this program saved opens read only and Save As keeps it.
    for (const CImagesList::Renumbered &moved : list.RenumberedOnRead())
        m_doc.NoteMissingPart(QStringLiteral("a number of its own for one of two images numbered %1 (that one "
                                             "opened as image %2)")
                                  .arg(moved.from)
                                  .arg(moved.to));
}

void JobImages::SaveImagesList()
{
    std::lock_guard lock(m_doc.StorageLock());
    CImagesList &list = GetImagesList();
    // Written a piece of memory at a time, as it is read: the records are many small fields, each
    // of which would otherwise be one call into the compound file. The open refuses a list that
    // holds a number or an id twice: such a list is not written, so the job file keeps its last
    // save and still opens. The first image that repeats a number or an id is named, the number
    // first when one image does both.
    CImagesList::Repeats repeats;
    const auto open = [this] { return m_doc.OpenStream(JobStoredBitmaps::Of(m_doc).OpenImagesStorage(), kList, true); };
    jvq::WriteStreamInPieces(std::function<IStreamPtr()>(open), [&](jvq::Archive &ar) {
                                 jvq::WriteVersion(ar, kListVersion);
                                 repeats = list.WriteUnlessRepeated(ar);
                                 if (repeats.number < list.GetCount() && repeats.number <= repeats.id)
                                     throw CMyException(E_UNEXPECTED,
                                                        QStringLiteral("Two images of the job have the number %1; the "
                                                                       "job was not saved.")
                                                            .arg(list.GetAt(repeats.number)->number),
                                                        kImagesSource, __LINE__);
                                 if (repeats.id < list.GetCount())
                                     throw CMyException(E_UNEXPECTED,
                                                        QStringLiteral("An image of the job is held twice (%1); the "
                                                                       "job was not saved.")
                                                            .arg(list.GetAt(repeats.id)->id),
                                                        kImagesSource, __LINE__);
                             });
    list.SetModified(false);
}

void JobImages::ClearImages()
{
    CImageStore &store = *m_store;
    store.Cache().RemoveAll();
    store.List().RemoveAll();
    store.List().SetModified(false);
    store.ResetUndo();
}
