// The images list of the job file: the "@List" stream of "@Images-Individual", read whole
// and parsed from memory. The bitmaps beside it are the stored bitmaps part's
// (images/JobStoredBitmaps.h).

#include "document/Document.h"

#include "common/ArchiveStream.h"
#include "images/ImageStore.h"
#include "images/JobStoredBitmaps.h"

#include <mutex>

namespace {

constexpr const char *kImagesSource = "DocumentImages";

constexpr std::uint16_t kListVersion = 0x0100;

const QString kList = QStringLiteral("@List");

void CheckStream(HRESULT hr)
{
    if (FAILED(hr))
        jvq::ThrowArchiveStreamError(hr);
}

} // namespace

void CTheDocument::LoadImages()
{
    CImagesList &list = GetImagesList();
    const IStoragePtr root = RootStorage();
    if (!root)
        return;
    // Every save writes the part and its list, also for a job without images; a file of an
    // earlier version may lack them.
    const IStoragePtr images = OpenPartNotingMissing(root, JobStoredBitmaps::GetImagesStorageName(), kList,
                                                     QStringLiteral("the images part (@Images-Individual)"),
                                                     QStringLiteral("the images list (@Images-Individual/@List)"));
    if (!images || !StreamExists(images, kList))
        return;
    // Read whole and parsed from memory: the records are many small fields, each of which
    // would otherwise be one call into the compound file.
    const IStreamPtr stream = OpenStream(images, kList, false);
    QByteArray bytes;
    // Room for the whole stream at once (its size is checked against the file's at the open),
    // so a list of many thousand records is not copied over as it grows.
    STATSTG stat;
    if (SUCCEEDED(stream->Stat(stat, STATFLAG_NONAME)) && stat.size <= 0x7FFFFFFFu)
        bytes.reserve(qsizetype(stat.size));
    char buffer[65536];
    for (;;) {
        std::uint32_t got = 0;
        CheckStream(stream->Read(buffer, sizeof buffer, &got));
        if (got == 0)
            break;
        bytes.append(buffer, qsizetype(got));
    }
    jvq::TArchiveMemory ar(bytes);
    // A list this program cannot read must fail the open: read as empty, the next save
    // would write an empty list over every image of the job.
    jvq::ReadVersion(ar, {1}, kImagesSource, 181);
    list.Read(ar);
    list.SetModified(false);
}

void CTheDocument::SaveImagesList()
{
    std::lock_guard lock(StorageLock());
    CImagesList &list = GetImagesList();
    const IStreamPtr stream = OpenStream(JobStoredBitmaps::Of(*this).OpenImagesStorage(), kList, true);
    // Made in memory and written whole, as it is read: the records are many small fields, each of
    // which would otherwise be one call into the compound file.
    jvq::TArchiveMemory ar;
    jvq::ReserveForRewrite(ar, stream);
    jvq::WriteVersion(ar, kListVersion);
    list.Write(ar);
    jvq::WriteWholeStream(stream, ar);
    list.SetModified(false);
}

void CTheDocument::ClearImages()
{
    CImageStore &store = ImageStore();
    store.Cache().RemoveAll();
    store.List().RemoveAll();
    store.List().SetModified(false);
    store.ResetUndo();
}
