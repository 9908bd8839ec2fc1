#pragma once
// The job's stored bitmaps: for each image with a picture, the storage "-" + id in
// "@Images-Individual" of the job file, holding "@Bitmap-Final" (the picture reduced to the
// job's stored-image budget; none when the image is preview only) and "@Bitmap-Draft" (reduced
// to the preview budget: what the screens show). Each stream begins with the magic "<jvq>", a
// zero byte and a version word, then the engine's own stream form of the bitmap. One object
// per job document, made by the document from the part this library registers and reached
// through the job: JobStoredBitmaps::Of(doc).
//
// The part keeps no state of its own: the bitmaps live in the job file, the budgets are the
// job's settings and the bitmap factory and options are the image store's (images/ImageStore.h),
// whose images list ("@List", in the same storage) is read and written with the images part.
// Every step on the file holds the job's StorageLock, which import workers also take.
//
// UI thread only, as the document; PrepareImageBitmaps runs on any thread.

#include "document/JobParts.h"
#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace jvqImage {
class IBitmap;
}
class CTheDocument;
struct IMPORT_ADJUST;

using IStoragePtr = std::shared_ptr<IStorage>;
using IStreamPtr = std::shared_ptr<IStream>;

/// A new image id and the draft stored under it (null when no bitmap was given).
struct IMAGEBITMAP {
    QString id;
    std::shared_ptr<jvqImage::IBitmap> draft;
};

/// An imported picture's stored bitmaps made ahead of its insertion, on any thread: the bytes
/// of its "@Bitmap-Final" (none when preview only) and "@Bitmap-Draft" streams and the draft,
/// with the budgets and resize option they were made for. made is false when a bitmap could
/// not be made; the insertion then makes them itself (and fails as it does), as it does when
/// the job's budgets or options have changed meanwhile.
struct PREPARED_IMAGE_BITMAPS {
    bool made = false;
    bool previewOnly = false;
    std::uint64_t finalBudget = 0;
    std::uint64_t draftBudget = 0;
    bool resizeOnly = false;
    QByteArray finalStream;
    QByteArray draftStream;
    std::shared_ptr<jvqImage::IBitmap> draft;
};

/// What ReadStoredBitmap decodes: the stored bitmap's stream past its header, and the new
/// bitmap to load it into. `detached` when the stream is a copy in memory, which any one
/// thread may decode; otherwise it is the storage's own, decoded at once on this thread.
struct STORED_BITMAP_STREAM {
    IStreamPtr stream;
    std::shared_ptr<jvqImage::IBitmap> bitmap;
    bool detached = false;
};

class JobStoredBitmaps : public JobPartObject
{
public:
    using ImageBitmap = std::shared_ptr<jvqImage::IBitmap>;

    /// Made by the job (CTheDocument::Part).
    explicit JobStoredBitmaps(CTheDocument &doc);
    JobStoredBitmaps(const JobStoredBitmaps &) = delete;
    JobStoredBitmaps &operator=(const JobStoredBitmaps &) = delete;

    /// The job's stored bitmaps. Linking this library registers the part; throws
    /// std::logic_error when the job's table lacks it.
    static JobStoredBitmaps &Of(CTheDocument &doc);
    static const JobStoredBitmaps &Of(const CTheDocument &doc);

    // ---- The images storage of the job file
    /// "@Images-Individual".
    static QString GetImagesStorageName();
    /// Made when the job lacks it; an error of the file throws.
    IStoragePtr OpenImagesStorage();

    // ---- Storing an image's bitmaps
    /// Makes what StoreImageBitmaps would store for the bitmap with these budgets; touches
    /// no job, so it runs on any thread. Never throws.
    static PREPARED_IMAGE_BITMAPS PrepareImageBitmaps(const ImageBitmap &bitmap, bool previewOnly,
                                                      const IMPORT_ADJUST &adjust, std::uint64_t finalBudget,
                                                      std::uint64_t draftBudget, bool resizeOnly);
    /// A new id with the bitmaps stored under it. With prepared bitmaps that fit this job,
    /// stores their bytes instead of making them.
    IMAGEBITMAP CreateImageBitmaps(const ImageBitmap &bitmap, bool previewOnly, const IMPORT_ADJUST &adjust,
                                   const PREPARED_IMAGE_BITMAPS *prepared = nullptr);
    /// Creates the image's storage with its streams; the draft, or null for no bitmap.
    ImageBitmap StoreImageBitmaps(const QString &id, bool previewOnly, const IMPORT_ADJUST &adjust,
                                  const ImageBitmap &bitmap);
    /// Rewrites the streams of an existing storage; a failure keeps the stored ones.
    ImageBitmap RewriteImageBitmaps(const QString &id, bool previewOnly, const IMPORT_ADJUST &adjust,
                                    const ImageBitmap &bitmap);
    void WriteDraftBitmap(const QString &id, const ImageBitmap &bitmap);

    // ---- Reading them
    /// The final or the draft bitmap; a missing or damaged stream throws.
    ImageBitmap ReadStoredBitmap(const QString &id, bool final);
    /// Called with StorageLock held.
    STORED_BITMAP_STREAM OpenStoredBitmap(const QString &id, bool final);
    /// The stored bitmap's size in pixels, read from its stream's header alone; an empty size
    /// when the image has no such stream or it cannot be read. Never throws.
    QSize StoredBitmapSize(const QString &id, bool final);

    // ---- An image's storage as a whole
    /// Failures are ignored.
    void DeleteImageStorage(const QString &id);
    /// Gives the storage of newId the name of oldId's; a failure throws CMyException.
    void RenameImageStorage(const QString &oldId, const QString &newId);
    /// Failures are ignored.
    void CopyImageStorage(const QString &newId, const QString &sourceId);
    /// The image's storage in the other job copied into this one; a failure throws.
    void CopyImageStorageFrom(CTheDocument &other, const QString &id);

private:
    CTheDocument &m_doc;
};
