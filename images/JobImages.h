#pragma once
// The job's images: the image store (images/ImageStore.h: the images list, the bitmap cache
// of display bitmaps, the options and bitmap factory the image operations use, the chroma-key
// undo ring), the images list's place in the job file ("@List" in "@Images-Individual"), where
// an image's disk file is, and the two bitmaps screens, printers and exporters ask for: the
// display bitmap (the stored draft, processed and kept by the bitmap cache) and the
// full-quality bitmap (made afresh from the stored final bitmap or the disk file). One object
// per job document, made by the document from the part this library registers and reached
// through the job: JobImages::Of(doc).
//
// The part makes the store with itself and keeps it for the job's life; the job's close and
// New empty it through the images place of the part table (RegisterImagesJobPart,
// images/ImageStore.h). The stored bitmaps beside the list are their own part's
// (images/JobStoredBitmaps.h).
//
// The libraries below this one look images up through the job's image lookup
// (IJobImageLookup, document/DocumentImageLookup.h), which the part installs from its images
// list when it is made, unless the job was given one.
//
// An id the job does not hold throws E_INVALIDARG from the images list. UI thread only, as
// the document, except the images list, which has its own lock.

#include "document/JobParts.h"

#include <QString>

#include <memory>

namespace jvqImage {
class IBitmap;
}
class CBitmapCache;
class CImageStore;
class CImagesList;
class CTheDocument;

class JobImages : public JobPartObject
{
public:
    using ImageBitmap = std::shared_ptr<jvqImage::IBitmap>;

    /// Made by the job (CTheDocument::Part).
    explicit JobImages(CTheDocument &doc);
    ~JobImages() override;
    JobImages(const JobImages &) = delete;
    JobImages &operator=(const JobImages &) = delete;

    /// The job's images. Linking this library registers the part; throws std::logic_error
    /// when the job's table lacks it.
    static JobImages &Of(CTheDocument &doc);

    /// The store behind these members: images list, bitmap cache, options, undo ring.
    CImageStore &Store() { return *m_store; }
    CImagesList &GetImagesList();
    CBitmapCache &GetBitmapCache();

    // The images list of the job file: "@List" in "@Images-Individual".
    /// Reads the list of the job's open file; nothing for a job without a file. A list this
    /// program cannot read throws, so the open fails. With prepared (a list a quiet read of the
    /// same, unchanged file read), takes that list instead of parsing the file's again.
    void LoadImages(CImagesList *prepared = nullptr);
    void SaveImagesList();
    /// Empties the bitmap cache, the images list and the chroma-key undo ring.
    void ClearImages();

    // Disk files and bitmaps. Kinds of the display bitmap: 0 the cached draft as read, 1 and 3
    // processed without chroma key, 2 and 4 with it when the key gives one.
    QString GetImageFilePath(const QString &id);
    /// Beside the stored path, the image search paths, the job's folder and its "#images".
    QString ResolveImagePath(const QString &path);
    ImageBitmap OpenImageFile(const QString &id);
    /// Null for a blank placeholder.
    ImageBitmap GetImageBitmap(const QString &id, int kind);
    ImageBitmap GetCachedImageBitmap(const QString &id, int kind);
    /// The cached bitmap of that kind; when none is cached, the one made by GetImageBitmap if
    /// load is true, else null (a view drawing quickly defers the cell).
    ImageBitmap GetCachedOrLoadedImageBitmap(const QString &id, int kind, bool load);
    /// Full quality, made afresh for each call; null for a blank or when a step fails.
    ImageBitmap RenderImageBitmap(const QString &id);

private:
    CTheDocument &m_doc;
    std::unique_ptr<CImageStore> m_store;
};
