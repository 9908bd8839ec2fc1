// The job's stored bitmaps part: each image's storage in "@Images-Individual" and its
// "@Bitmap-Final" and "@Bitmap-Draft" streams, each beginning with the magic "<jvq>", a zero
// byte and a version word, then the engine's own stream form of the bitmap.

#include "images/JobStoredBitmaps.h"

#include "document/Document.h"

#include "common/ArchiveStream.h"
#include "common/ByteVectorStream.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "images/DraftBitmap.h"
#include "images/ImageCorrection.h"
#include "images/ImageStore.h"
#include "images/JobImages.h"
#include "engine/imaging/StreamForm.h"
#include "platform/com/ComError.h"

#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <mutex>
#include <vector>

namespace {

constexpr const char *kStoredBitmapsSource = "DocumentImages";

constexpr std::uint32_t kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t kOpenMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;

const char kMagic[6] = {'<', 'j', 'v', 'q', '>', '\0'};
constexpr std::uint16_t kBitmapVersion = 0x0100;

const QString kFinal = QStringLiteral("@Bitmap-Final");
const QString kDraft = QStringLiteral("@Bitmap-Draft");

[[noreturn]] void ThrowHr(HRESULT hr, int line)
{
    throw CMyException(hr, "hr", kStoredBitmapsSource, line);
}

IStoragePtr OpenSub(const IStoragePtr &parent, const QString &name, std::uint32_t mode, int line)
{
    IStoragePtr sub;
    const HRESULT hr = parent->OpenStorage(name, mode, sub);
    if (FAILED(hr))
        ThrowHr(hr, line);
    return sub;
}

IStoragePtr CreateSub(const IStoragePtr &parent, const QString &name, int line)
{
    IStoragePtr sub;
    const HRESULT hr = parent->CreateStorage(name, kCreateMode, sub);
    if (FAILED(hr))
        ThrowHr(hr, line);
    return sub;
}

IStreamPtr OpenStreamIn(const IStoragePtr &storage, const QString &name, std::uint32_t mode, int line)
{
    IStreamPtr stream;
    const HRESULT hr = storage->OpenStream(name, mode, stream);
    if (FAILED(hr))
        ThrowHr(hr, line);
    return stream;
}

IStreamPtr CreateStreamIn(const IStoragePtr &storage, const QString &name, int line)
{
    IStreamPtr stream;
    const HRESULT hr = storage->CreateStream(name, kCreateMode, stream);
    if (FAILED(hr))
        ThrowHr(hr, line);
    return stream;
}

void CheckBitmapStream(HRESULT hr)
{
    if (FAILED(hr))
        jvq::ThrowArchiveStreamError(hr);
}

// The magic, the version and the bitmap's own form, from the stream's position.
void WriteBitmapStream(const IStreamPtr &stream, const std::shared_ptr<jvqImage::IBitmap> &bitmap)
{
    std::uint32_t written = 0;
    CheckBitmapStream(stream->Write(kMagic, sizeof kMagic, &written));
    const std::uint8_t version[2] = {std::uint8_t(kBitmapVersion & 0xFF), std::uint8_t(kBitmapVersion >> 8)};
    CheckBitmapStream(stream->Write(version, sizeof version, &written));
    bitmap->SetStreamOptions(1, 2);
    // An image's ids are not digests of its bitmaps: the quick deflate will do.
    bitmap->SaveToStream(stream.get(), jvqImage::StreamSaveFastDeflate);
}

// A stream that only appends what is written to its bytes: a stored photograph's stream is
// megabytes, which a vector stream would zero, copy and then be copied out of once more.
class AppendingStream : public IStream
{
public:
    QByteArray bytes;

    HRESULT Write(const void *buffer, std::uint32_t count, std::uint32_t *written) override
    {
        if (written)
            *written = 0;
        if (count > std::uint32_t(std::numeric_limits<qsizetype>::max() - bytes.size()))
            return STG_E_MEDIUMFULL;
        try {
            bytes.append(static_cast<const char *>(buffer), qsizetype(count));
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
        if (written)
            *written = count;
        return S_OK;
    }
    HRESULT Read(void *, std::uint32_t, std::uint32_t *read) override
    {
        if (read)
            *read = 0;
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t *newPosition) override
    {
        // Only where it stands can be asked: the end, where every write goes.
        if (move != 0 || (origin != STREAM_SEEK_CUR && origin != STREAM_SEEK_END))
            return STG_E_INVALIDFUNCTION;
        if (newPosition)
            *newPosition = std::uint64_t(bytes.size());
        return S_OK;
    }
    HRESULT SetSize(std::uint64_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT CopyTo(IStream *, std::uint64_t, std::uint64_t *, std::uint64_t *) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT Commit(std::uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG &out, std::uint32_t) override
    {
        out = STATSTG{};
        out.size = std::uint64_t(bytes.size());
        return S_OK;
    }
    HRESULT Clone(std::shared_ptr<IStream> &) override { return STG_E_INVALIDFUNCTION; }
};

// What WriteBitmapStream writes, into memory; empty when the bitmap cannot be saved.
QByteArray BitmapStreamBytes(const std::shared_ptr<jvqImage::IBitmap> &bitmap)
{
    if (!bitmap)
        return QByteArray();
    auto memory = std::make_shared<AppendingStream>();
    WriteBitmapStream(memory, bitmap);
    return std::move(memory->bytes);
}

void WriteBytes(const IStreamPtr &stream, const QByteArray &bytes)
{
    std::uint32_t written = 0;
    CheckBitmapStream(stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written));
    if (written != std::uint32_t(bytes.size()))
        jvq::ThrowArchiveStreamError(STG_E_MEDIUMFULL);
}

// A stored stream's bytes replaced so that a failure at any step leaves the old ones: the new
// bytes go to the store in one write from the stream's start (the store takes a write whole or
// not at all), then the stream is cut after them. Undo puts back what the stream held.
class StreamReplacement
{
public:
    // The stream named in the storage, made when it is not there.
    StreamReplacement(const IStoragePtr &storage, const QString &name, int line) : m_storage(storage), m_name(name)
    {
        HRESULT hr = storage->OpenStream(name, kOpenMode, m_stream);
        if (hr == STG_E_FILENOTFOUND) {
            hr = storage->CreateStream(name, kCreateMode, m_stream);
            m_created = SUCCEEDED(hr);
        }
        if (FAILED(hr))
            ThrowHr(hr, line);
    }

    // keepOld: the old bytes are read first, so that Undo can put them back.
    void Replace(const QByteArray &bytes, bool keepOld)
    {
        STATSTG stat;
        CheckBitmapStream(m_stream->Stat(stat, STATFLAG_NONAME));
        const bool shrinks = stat.size > std::uint64_t(bytes.size());
        if (!m_created && (keepOld || shrinks))
            ReadOld(stat.size);
        WriteFromStart(bytes);
        m_replaced = true;
        if (shrinks) {
            const HRESULT hr = m_stream->SetSize(std::uint64_t(bytes.size()));
            if (FAILED(hr)) {
                Undo();
                jvq::ThrowArchiveStreamError(hr);
            }
        }
    }

    // Best effort: a second failure here leaves the stream as the failed step left it.
    void Undo() noexcept
    {
        if (!m_replaced)
            return;
        m_replaced = false;
        if (m_created) {
            m_stream.reset();
            m_storage->DestroyElement(m_name);
            return;
        }
        try {
            WriteFromStart(m_old);
            m_stream->SetSize(std::uint64_t(m_old.size()));
        } catch (...) {
        }
    }

private:
    void ReadOld(std::uint64_t size)
    {
        if (size > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            jvq::ThrowArchiveStreamError(STG_E_MEDIUMFULL);
        m_old.resize(qsizetype(size));
        std::uint64_t position = 0;
        CheckBitmapStream(m_stream->Seek(0, STREAM_SEEK_SET, &position));
        std::uint32_t read = 0;
        CheckBitmapStream(m_stream->Read(m_old.data(), std::uint32_t(m_old.size()), &read));
        if (read != std::uint32_t(m_old.size()))
            jvq::ThrowArchiveStreamError(STG_E_DOCFILECORRUPT);
    }

    void WriteFromStart(const QByteArray &bytes)
    {
        std::uint64_t position = 0;
        CheckBitmapStream(m_stream->Seek(0, STREAM_SEEK_SET, &position));
        WriteBytes(m_stream, bytes);
    }

    IStoragePtr m_storage;
    QString m_name;
    IStreamPtr m_stream;
    QByteArray m_old;
    bool m_created = false;
    bool m_replaced = false;
};

// What a bitmap's stream holds, made before any stored stream is touched.
QByteArray RequireBitmapStreamBytes(const std::shared_ptr<jvqImage::IBitmap> &bitmap)
{
    QByteArray bytes = BitmapStreamBytes(bitmap);
    if (bytes.isEmpty())
        jvq::ThrowArchiveStreamError(E_FAIL);
    return bytes;
}

void RequireBitmap(const std::shared_ptr<jvqImage::IBitmap> &bitmap)
{
    if (!bitmap)
        ThrowComError(E_POINTER, QString(), QString(), jvqImage::IID_IBitmap);
}

// Every program that links the images can reach the job's stored bitmaps.
const bool kJobStoredBitmapsRegistered = (RegisterJobPartObject<JobStoredBitmaps>(), true);

} // namespace

JobStoredBitmaps::JobStoredBitmaps(CTheDocument &doc) : m_doc(doc)
{
    (void)kJobStoredBitmapsRegistered;
}

JobStoredBitmaps &JobStoredBitmaps::Of(CTheDocument &doc)
{
    return doc.Part<JobStoredBitmaps>();
}

const JobStoredBitmaps &JobStoredBitmaps::Of(const CTheDocument &doc)
{
    return doc.Part<JobStoredBitmaps>();
}

QString JobStoredBitmaps::GetImagesStorageName()
{
    return QStringLiteral("@Images-Individual");
}

IStoragePtr JobStoredBitmaps::OpenImagesStorage()
{
    return m_doc.OpenStorage(m_doc.RootStorage(), GetImagesStorageName(), true);
}

PREPARED_IMAGE_BITMAPS JobStoredBitmaps::PrepareImageBitmaps(const ImageBitmap &bitmap, bool previewOnly,
                                                             const IMPORT_ADJUST &adjust, std::uint64_t finalBudget,
                                                             std::uint64_t draftBudget, bool resizeOnly)
{
    PREPARED_IMAGE_BITMAPS prepared;
    prepared.previewOnly = previewOnly;
    prepared.finalBudget = finalBudget;
    prepared.draftBudget = draftBudget;
    prepared.resizeOnly = resizeOnly;
    if (!bitmap)
        return prepared;
    try {
        // The same steps as StoreImageBitmaps, in memory.
        ImageBitmap draft = CreateDraftBitmap(bitmap, draftBudget, true, resizeOnly);
        if (!draft)
            return prepared;
        ApplyImageCorrection(draft, adjust);
        if (!previewOnly) {
            const ImageBitmap final = CreateDraftBitmap(bitmap, finalBudget, adjust.IsSet(), resizeOnly);
            if (!final)
                return prepared;
            ApplyImageCorrection(final, adjust);
            prepared.finalStream = BitmapStreamBytes(final);
        }
        prepared.draftStream = BitmapStreamBytes(draft);
        prepared.draft = std::move(draft);
        prepared.made = true;
    } catch (...) {
        // The insertion makes them itself and reports what fails there.
        prepared = PREPARED_IMAGE_BITMAPS{};
    }
    return prepared;
}

IMAGEBITMAP JobStoredBitmaps::CreateImageBitmaps(const ImageBitmap &bitmap, bool previewOnly,
                                                 const IMPORT_ADJUST &adjust, const PREPARED_IMAGE_BITMAPS *prepared)
{
    IMAGEBITMAP result;
    result.id = NewObjectIDText();
    if (!bitmap)
        return result;
    CImageStore &store = JobImages::Of(m_doc).Store();
    // Made for this job as it stands (a test's bitmap factory makes every bitmap itself).
    const bool fits = prepared && prepared->made && prepared->previewOnly == previewOnly
                      && prepared->finalBudget == m_doc.StoredImageSize()
                      && prepared->draftBudget == m_doc.PreviewBitmapSize()
                      && prepared->resizeOnly == store.Options().ResizeDraftOnly() && !store.HasReplacedBitmapFactory();
    if (!fits) {
        result.draft = StoreImageBitmaps(result.id, previewOnly, adjust, bitmap);
        return result;
    }
    std::lock_guard lock(m_doc.StorageLock());
    const IStoragePtr storage = CreateSub(OpenImagesStorage(), MakeImageStorageName(result.id), 313);
    if (!previewOnly)
        WriteBytes(CreateStreamIn(storage, kFinal, 323), prepared->finalStream);
    WriteBytes(CreateStreamIn(storage, kDraft, 348), prepared->draftStream);
    result.draft = prepared->draft;
    return result;
}

JobStoredBitmaps::ImageBitmap JobStoredBitmaps::StoreImageBitmaps(const QString &id, bool previewOnly,
                                                                  const IMPORT_ADJUST &adjust,
                                                                  const ImageBitmap &bitmap)
{
    if (!bitmap)
        return nullptr;
    CImageStore &store = JobImages::Of(m_doc).Store();
    const bool resizeOnly = store.Options().ResizeDraftOnly();
    ImageBitmap draft = CreateDraftBitmap(bitmap, m_doc.PreviewBitmapSize(), true, resizeOnly, store.BitmapFactory());
    if (draft)
        ApplyImageCorrection(draft, adjust);

    std::lock_guard lock(m_doc.StorageLock());
    const IStoragePtr storage = CreateSub(OpenImagesStorage(), MakeImageStorageName(id), 313);
    if (!previewOnly) {
        const IStreamPtr stream = CreateStreamIn(storage, kFinal, 323);
        // The adjustments always work on a copy, never on the caller's bitmap.
        const ImageBitmap final =
            CreateDraftBitmap(bitmap, m_doc.StoredImageSize(), adjust.IsSet(), resizeOnly, store.BitmapFactory());
        if (final)
            ApplyImageCorrection(final, adjust);
        RequireBitmap(final);
        WriteBitmapStream(stream, final);
    }
    const IStreamPtr stream = CreateStreamIn(storage, kDraft, 348);
    RequireBitmap(draft);
    WriteBitmapStream(stream, draft);
    return draft;
}

JobStoredBitmaps::ImageBitmap JobStoredBitmaps::RewriteImageBitmaps(const QString &id, bool previewOnly,
                                                                    const IMPORT_ADJUST &adjust,
                                                                    const ImageBitmap &bitmap)
{
    CImageStore &store = JobImages::Of(m_doc).Store();
    const bool resizeOnly = store.Options().ResizeDraftOnly();
    ImageBitmap draft = CreateDraftBitmap(bitmap, m_doc.PreviewBitmapSize(), true, resizeOnly, store.BitmapFactory());
    if (draft)
        ApplyImageCorrection(draft, adjust);
    ImageBitmap final;
    if (!previewOnly) {
        final = CreateDraftBitmap(bitmap, m_doc.StoredImageSize(), adjust.IsSet(), resizeOnly, store.BitmapFactory());
        if (final)
            ApplyImageCorrection(final, adjust);
        RequireBitmap(final);
    }
    // Both bitmaps and their streams' bytes exist before either stream is touched; the streams
    // are replaced together or not at all, so a failure keeps the stored picture whole.
    RequireBitmap(draft);
    const QByteArray finalBytes = previewOnly ? QByteArray() : RequireBitmapStreamBytes(final);
    const QByteArray draftBytes = RequireBitmapStreamBytes(draft);

    std::lock_guard lock(m_doc.StorageLock());
    const IStoragePtr storage = OpenSub(OpenImagesStorage(), MakeImageStorageName(id), kOpenMode, 393);
    std::optional<StreamReplacement> finalStream;
    if (!previewOnly) {
        finalStream.emplace(storage, kFinal, 407);
        finalStream->Replace(finalBytes, true);
    }
    try {
        StreamReplacement(storage, kDraft, 440).Replace(draftBytes, false);
    } catch (...) {
        if (finalStream)
            finalStream->Undo();
        throw;
    }
    if (previewOnly)
        storage->DestroyElement(kFinal);
    return draft;
}

void JobStoredBitmaps::WriteDraftBitmap(const QString &id, const ImageBitmap &bitmap)
{
    // Made first: a failure from here on keeps the stored draft.
    RequireBitmap(bitmap);
    const QByteArray bytes = RequireBitmapStreamBytes(bitmap);
    std::lock_guard lock(m_doc.StorageLock());
    const IStoragePtr storage = OpenSub(OpenImagesStorage(), MakeImageStorageName(id), kOpenMode, 261);
    StreamReplacement(storage, kDraft, 270).Replace(bytes, false);
}

namespace {

// The whole of a stored bitmap stream, read in one go into memory: the engine reads a
// picture in several pieces, each of them a trip to the job file. A stream too large for
// one read, or one that cannot be read whole, is read from the file as it is.
IStreamPtr InMemory(const IStreamPtr &stream)
{
    STATSTG stat;
    if (FAILED(stream->Stat(stat, STATFLAG_NONAME)) || stat.size == 0 || stat.size > 0x7FFFFFFFu)
        return stream;
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(std::size_t(stat.size));
    } catch (const std::bad_alloc &) {
        return stream;
    }
    std::uint32_t got = 0;
    if (FAILED(stream->Read(bytes.data(), std::uint32_t(bytes.size()), &got)) || got != bytes.size()) {
        stream->Seek(0, STREAM_SEEK_SET, nullptr);
        return stream;
    }
    auto memory = std::make_shared<CByteVectorStream>();
    std::uint32_t written = 0;
    if (FAILED(memory->Write(bytes.data(), got, &written)) || written != got
        || FAILED(memory->Seek(0, STREAM_SEEK_SET, nullptr))) {
        stream->Seek(0, STREAM_SEEK_SET, nullptr);
        return stream;
    }
    return memory;
}

} // namespace

STORED_BITMAP_STREAM JobStoredBitmaps::OpenStoredBitmap(const QString &id, bool final)
{
    const std::uint32_t mode = m_doc.IsReadOnly() ? kReadMode : kOpenMode;
    const IStoragePtr storage = OpenSub(OpenImagesStorage(), MakeImageStorageName(id), mode, 1022);
    const IStreamPtr own = OpenStreamIn(storage, final ? kFinal : kDraft, mode, 1029);
    STORED_BITMAP_STREAM stored;
    stored.stream = InMemory(own);
    stored.detached = stored.stream != own;

    stored.bitmap = JobImages::Of(m_doc).Store().NewBitmap();
    if (!stored.bitmap)
        throw CMyException(E_CANNOT_CREATE_BITMAP, "E_CANNOT_CREATE_BITMAP", kStoredBitmapsSource, 1033);

    const IStreamPtr &stream = stored.stream;
    char magic[sizeof kMagic] = {};
    std::uint32_t read = 0;
    if (FAILED(stream->Read(magic, sizeof magic, &read)) || read != sizeof magic
        || std::memcmp(magic, kMagic, sizeof magic) != 0)
        throw CMyException(E_FAIL, "E_FAIL", kStoredBitmapsSource, 1038);
    jvq::TArchiveStream ar(stream);
    const std::uint16_t version = ar.ReadUInt16();
    if ((version >> 8) != 1)
        throw CMyException(E_FAIL, "E_FAIL", kStoredBitmapsSource, 1040);
    return stored;
}

QSize JobStoredBitmaps::StoredBitmapSize(const QString &id, bool final)
{
    try {
        std::lock_guard lock(m_doc.StorageLock());
        const std::uint32_t mode = m_doc.IsReadOnly() ? kReadMode : kOpenMode;
        const IStoragePtr storage = OpenSub(OpenImagesStorage(), MakeImageStorageName(id), mode, 1022);
        const IStreamPtr stream = OpenStreamIn(storage, final ? kFinal : kDraft, mode, 1029);
        char magic[sizeof kMagic] = {};
        std::uint32_t read = 0;
        if (FAILED(stream->Read(magic, sizeof magic, &read)) || read != sizeof magic
            || std::memcmp(magic, kMagic, sizeof magic) != 0)
            return {};
        std::uint8_t version[2] = {};
        if (FAILED(stream->Read(version, sizeof version, &read)) || read != sizeof version || version[1] != 1)
            return {};
        return jvqImage::ReadStreamPictureSize(stream.get());
    } catch (const std::exception &) {
        return {};
    }
}

JobStoredBitmaps::ImageBitmap JobStoredBitmaps::ReadStoredBitmap(const QString &id, bool final)
{
    std::lock_guard lock(m_doc.StorageLock());
    const STORED_BITMAP_STREAM stored = OpenStoredBitmap(id, final);
    stored.bitmap->LoadFromStream(stored.stream.get(), 0);
    return stored.bitmap;
}

void JobStoredBitmaps::DeleteImageStorage(const QString &id)
{
    try {
        std::lock_guard lock(m_doc.StorageLock());
        OpenImagesStorage()->DestroyElement(MakeImageStorageName(id));
    } catch (const std::exception &) {
        // An image without a storage has nothing to destroy.
    }
}

void JobStoredBitmaps::RenameImageStorage(const QString &oldId, const QString &newId)
{
    std::lock_guard lock(m_doc.StorageLock());
    const HRESULT hr = OpenImagesStorage()->RenameElement(MakeImageStorageName(newId), MakeImageStorageName(oldId));
    // Not ignored: the caller has to know, since a failed rename leaves the replaced image
    // with no bitmap at all.
    if (FAILED(hr))
        ThrowHr(hr, 549);
}

void JobStoredBitmaps::CopyImageStorage(const QString &newId, const QString &sourceId)
{
    try {
        std::lock_guard lock(m_doc.StorageLock());
        const IStoragePtr images = OpenImagesStorage();
        images->MoveElementTo(MakeImageStorageName(sourceId), images.get(), MakeImageStorageName(newId), STGMOVE_COPY);
    } catch (const std::exception &) {
        // The duplicate then reads no bitmap, which its caller reports.
    }
}

void JobStoredBitmaps::CopyImageStorageFrom(CTheDocument &other, const QString &id)
{
    std::lock_guard lock(m_doc.StorageLock());
    const QString name = MakeImageStorageName(id);
    const IStoragePtr mine = CreateSub(OpenImagesStorage(), name, 626);
    const IStoragePtr theirs = OpenSub(JobStoredBitmaps::Of(other).OpenImagesStorage(), name, kReadMode, 633);
    const HRESULT hr = theirs->CopyTo(mine.get());
    if (FAILED(hr))
        ThrowHr(hr, 637);
}
