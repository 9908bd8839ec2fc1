// Where an image's disk file is, and the two bitmaps screens, printers and exporters ask
// for: the display bitmap (the stored draft, processed and kept by the bitmap cache) and
// the full-quality bitmap (made afresh from the stored final bitmap or the disk file).

#include "images/JobImages.h"

#include "common/MyException.h"
#include "document/Document.h"
#include "images/ImageCorrection.h"
#include "images/ImageOrientation.h"
#include "images/ImagePaths.h"
#include "images/ImageRenderSource.h"
#include "images/ImageStore.h"
#include "images/JobImageAdjustments.h"
#include "images/JobStoredBitmaps.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/FileBytes.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/ImageFile.h"

namespace {

constexpr const char *kBitmapsSource = "DocumentImages";

// The picture of a linked disk file loaded into bitmap, upright (as its preview of the
// given size shows it) and with the image's correction. The file is read once: its bytes
// give its size (for reduction, asked with the pixel size of a single-picture JPEG for the 1,
// 2, 4 or 8 to divide each side by as it is decoded; other pictures decode whole), its EXIF
// orientation and its decode.
JobImages::ImageBitmap LoadImageFile(const QString &path, const IMPORT_ADJUST &correction, QSize preview,
                                     JobImages::ImageBitmap bitmap, const std::function<int(QSize)> &reduction)
{
    if (path.isEmpty())
        throw CMyException(E_CANNOT_FIND_IMAGE_FILE, "E_CANNOT_FIND_IMAGE_FILE", kBitmapsSource, 1063);
    if (!bitmap)
        throw CMyException(E_NOINTERFACE, "E_NOINTERFACE", kBitmapsSource, 1068);
    QByteArray bytes;
    if (jvqImage::ReadPictureFile(path, bytes) != S_OK)
        throw CMyException(E_CANNOT_OPEN_IMAGE_FILE, "E_CANNOT_OPEN_IMAGE_FILE", kBitmapsSource, 1074);
    const std::shared_ptr<jvqImage::IImageFile> file = jvqImage::OpenImageFileBytes(bytes, path);
    int denominator = 1;
    if (reduction && file && file->GetFormat() == jvqImage::FormatJpeg && file->GetImageCount() <= 1) {
        const int d = reduction(file->GetMainImageSize());
        denominator = d == 2 || d == 4 || d == 8 ? d : 1;
    }
    bitmap->Reset(0);
    bitmap->SetStreamOptions(0, 0);
    HRESULT loaded = E_FAIL;
    if (const auto fromBytes = QueryInterface<jvqImage::IFileBytesLoad>(bitmap))
        loaded = fromBytes->LoadFileBytes(bytes, path, denominator);
    else
        loaded = denominator > 1 ? bitmap->LoadFileScaled(path, denominator) : bitmap->LoadFile(path, 0);
    if (loaded != S_OK)
        throw CMyException(E_CANNOT_OPEN_IMAGE_FILE, "E_CANNOT_OPEN_IMAGE_FILE", kBitmapsSource, 1074);
    bytes = QByteArray(); // the bitmap keeps what it needs of them
    if (auto options = QueryInterface<jvqImage::ILoadOptions>(bitmap))
        options->SetLoadOption(1);
    // Upright, as the picture's preview shows it.
    const int orientation = file ? ExifOrientationOf(file) : 1;
    ApplyExifOrientation(bitmap, LinkedPictureOrientation(orientation, QSize(bitmap->GetWidth(), bitmap->GetHeight()),
                                                          preview, correction.quarterTurns));
    ApplyImageCorrection(bitmap, correction);
    return bitmap;
}

} // namespace

QString JobImages::GetImageFilePath(const QString &id)
{
    return ResolveImagePath(JobImageAdjustments::Of(m_doc).GetImageFileName(id));
}

QString JobImages::ResolveImagePath(const QString &path)
{
    return ::ResolveImagePath(path, m_doc.GetPathName(), m_store->Options().ImageSearchPaths());
}

JobImages::ImageBitmap JobImages::OpenImageFile(const QString &id)
{
    return LoadImageFile(GetImageFilePath(id), JobImageAdjustments::Of(m_doc).GetImageCorrection(id),
                         LinkedPreviewSize(m_doc, id), m_store->NewBitmap(), {});
}

JobImages::ImageBitmap JobImages::GetCachedOrLoadedImageBitmap(const QString &id, int kind, bool load)
{
    // GetImageBitmap looks in the cache first itself.
    return load ? GetImageBitmap(id, kind) : GetCachedImageBitmap(id, kind);
}

JobImages::ImageBitmap JobImages::GetCachedImageBitmap(const QString &id, int kind)
{
    if (JobImageAdjustments::Of(m_doc).IsImageBlank(id))
        return nullptr;
    CBitmapCache &cache = GetBitmapCache();
    ImageBitmap bitmap;
    switch (kind) {
    case 0:
        return cache.GetSource(id);
    case 1:
        return cache.Get(id, true);
    case 2:
        return cache.Get(id, false);
    case 3:
        return *cache.GetProcessed(&bitmap, id, true);
    case 4:
        return *cache.GetProcessed(&bitmap, id, false);
    default:
        throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", kBitmapsSource, 1267);
    }
}

JobImages::ImageBitmap JobImages::GetImageBitmap(const QString &id, int kind)
{
    if (JobImageAdjustments::Of(m_doc).IsImageBlank(id))
        return nullptr;
    if (ImageBitmap cached = GetCachedImageBitmap(id, kind))
        return cached;
    const ImageBitmap draft = JobStoredBitmaps::Of(m_doc).ReadStoredBitmap(id, false);
    const CImagesList::IMAGE &image = *GetImagesList().Get(id);
    GetBitmapCache().Add(id, draft, image.colorCorrect, image.GetChromaKey(), image.rotation);
    return GetCachedImageBitmap(id, kind);
}

QSize LinkedPreviewSize(CTheDocument &doc, const QString &id)
{
    // The cache holds the draft of every picture on the screens: no read of the job then.
    if (const JobImages::ImageBitmap shown = JobImages::Of(doc).GetBitmapCache().GetSource(id))
        return QSize(shown->GetWidth(), shown->GetHeight());
    return JobStoredBitmaps::Of(doc).StoredBitmapSize(id, false);
}

ImageRenderSource TakeImageRenderSource(CTheDocument &doc, const QString &id)
{
    ImageRenderSource source;
    if (JobImageAdjustments::Of(doc).IsImageBlank(id))
        return source;
    source.blank = false;
    // A copy: the steps of the render may pump messages through the engine's progress callback.
    JobImages &images = JobImages::Of(doc);
    source.image = *images.GetImagesList().Get(id);
    source.correction = source.image.GetCorrection();
    if (source.image.IsPreviewOnly()) {
        source.fromFile = true;
        source.path = images.GetImageFilePath(id);
        source.loadInto = images.Store().NewBitmap();
        source.previewSize = LinkedPreviewSize(doc, id);
    } else {
        std::lock_guard lock(doc.StorageLock());
        const STORED_BITMAP_STREAM stored = JobStoredBitmaps::Of(doc).OpenStoredBitmap(id, true);
        source.stored = stored.bitmap;
        if (stored.detached)
            source.storedStream = stored.stream; // decoded by the render
        else
            stored.bitmap->LoadFromStream(stored.stream.get(), 0);
    }
    return source;
}

JobImages::ImageBitmap RenderImageSource(ImageRenderSource source, const std::function<int(QSize)> &reduction)
{
    using ImageBitmap = JobImages::ImageBitmap;
    if (source.blank)
        return nullptr;
    const CImagesList::IMAGE &image = source.image;
    ImageBitmap bitmap;
    if (source.fromFile) {
        bitmap = LoadImageFile(source.path, source.correction, source.previewSize, std::move(source.loadInto),
                               reduction);
    } else {
        bitmap = std::move(source.stored);
        if (!bitmap)
            return nullptr;
        if (source.storedStream)
            bitmap->LoadFromStream(source.storedStream.get(), 0);
        // A final bitmap without its turns and flips would print the wrong picture.
        if (!ApplyImageCorrection(bitmap, source.correction))
            return nullptr;
    }

    const std::int32_t r = image.rotation;
    if (r != 0 && !CorrectionStep([&] { bitmap->Rotate(float(r) / 3600.0f); }))
        return nullptr;

    const CHROMAKEY &key = image.GetChromaKey();
    if (key.enabled) {
        if (key.mode == ChromaKeyParameters) {
            if (auto text = QueryInterface<jvqImage::IChromaKeyText>(bitmap))
                if (!CorrectionStep([&] { text->ApplyChromaKeyText(key.parameters); }))
                    return nullptr;
            if (key.HasAreas())
                if (auto areas = QueryInterface<jvqImage::IChromaKeyAreas>(bitmap)) {
                    const float turns = r != 0 ? float(double(r) / 3600.0 - 1.0) : 0.0f;
                    if (!CorrectionStep([&] {
                            areas->ApplyChromaKeyAreas(AreaVectorToText(key.areas1), AreaVectorToText(key.areas2),
                                                       turns);
                        }))
                        return nullptr;
                }
        } else if (key.baseColor != 0) {
            int hue = key.hueOffset + (key.baseColor == 1 ? 120 : key.baseColor == 2 ? 240 : -1);
            hue %= 360;
            const int first = key.range1 % 360;
            const int second = key.range2 % 360;
            if (!CorrectionStep([&] {
                    bitmap->HueKey(float(hue) / 360.0f, float(first) / 360.0f, float(second) / 360.0f,
                                   key.tolerance1, key.tolerance2);
                }))
                return nullptr;
        }
    }

    const COLORCORRECT &cc = image.colorCorrect;
    if (HasColorCorrection(cc))
        ApplyColorCorrection(bitmap, cc);
    return bitmap;
}

JobImages::ImageBitmap JobImages::RenderImageBitmap(const QString &id)
{
    return RenderImageSource(TakeImageRenderSource(m_doc, id));
}
