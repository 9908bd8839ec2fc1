// Where an image's disk file is, and the two bitmaps screens, printers and exporters ask
// for: the display bitmap (the stored draft, processed and kept by the bitmap cache) and
// the full-quality bitmap (made afresh from the stored final bitmap or the disk file).

#include "document/Document.h"
#include "images/ImageOrientation.h"

#include "common/MyException.h"
#include "images/ImageCorrection.h"
#include "images/ImagePaths.h"
#include "images/ImageStore.h"

namespace {

constexpr const char *kBitmapsSource = "DocumentImages";

// All six fields at zero mean there is nothing to correct, and RenderImageBitmap then skips both
// the curves and the saturation.
bool HasBitmapColorCorrection(const COLORCORRECT &cc)
{
    return cc.redCyan != 0 || cc.greenMagenta != 0 || cc.blueYellow != 0 || cc.intensity != 0 || cc.contrast != 0
        || cc.saturation != 0;
}

// Runs one engine step of the full-quality bitmap; its failure ends the bitmap.
template <class Fn>
bool Step(Fn fn)
{
    // Only a ComError becomes false; any other exception passes on to the caller.
    try {
        fn();
        return true;
    } catch (const ComError &) {
        return false;
    }
}

} // namespace

QString CTheDocument::GetImageFilePath(const QString &id)
{
    // An empty result means the file was not found; OpenImageFile turns that into an exception.
    return ResolveImagePath(GetImageFileName(id));
}

QString CTheDocument::ResolveImagePath(const QString &path)
{
    // The leading :: picks the free function; without it the name would find this member, which
    // takes one argument.
    return ::ResolveImagePath(path, GetPathName(), ImageStore().Options().ImageSearchPaths());
}

// Failures throw here instead of giving null, so a caller that gets a bitmap back has one that
// loaded.
CTheDocument::ImageBitmap CTheDocument::OpenImageFile(const QString &id)
{
    const QString path = GetImageFilePath(id);
    if (path.isEmpty())
        throw CMyException(E_CANNOT_FIND_IMAGE_FILE, "E_CANNOT_FIND_IMAGE_FILE", kBitmapsSource, 1063);
    ImageBitmap bitmap = ImageStore().NewBitmap();
    if (!bitmap)
        throw CMyException(E_NOINTERFACE, "E_NOINTERFACE", kBitmapsSource, 1068);
    bitmap->Reset(0);
    bitmap->SetStreamOptions(0, 0);
    if (bitmap->LoadFile(path, 0) != S_OK)
        throw CMyException(E_CANNOT_OPEN_IMAGE_FILE, "E_CANNOT_OPEN_IMAGE_FILE", kBitmapsSource, 1074);
    if (auto options = QueryInterface<jvqImage::ILoadOptions>(bitmap))
        options->SetLoadOption(1);
    // Upright, as the import stored its draft.
    ApplyFileOrientation(bitmap, path);
    // Comes after the file's own orientation, so the image's correction works on the upright
    // picture.
    ApplyImageCorrection(bitmap, GetImageCorrection(id));
    return bitmap;
}

CTheDocument::ImageBitmap CTheDocument::GetCachedOrLoadedImageBitmap(const QString &id, int kind, bool load)
{
    // GetImageBitmap looks in the cache first itself.
    return load ? GetImageBitmap(id, kind) : GetCachedImageBitmap(id, kind);
}

CTheDocument::ImageBitmap CTheDocument::GetCachedImageBitmap(const QString &id, int kind)
{
    // Tested before kind is looked at, so a blank image gives null even for a kind that would
    // throw below.
    if (IsImageBlank(id))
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

CTheDocument::ImageBitmap CTheDocument::GetImageBitmap(const QString &id, int kind)
{
    if (IsImageBlank(id))
        return nullptr;
    // An unknown kind throws out of this first lookup, before the stored draft is read.
    if (ImageBitmap cached = GetCachedImageBitmap(id, kind))
        return cached;
    const ImageBitmap draft = ReadStoredBitmap(id, false);
    const CImagesList::IMAGE &image = *GetImagesList().Get(id);
    // The cache gets the draft together with the settings it needs for the processed kinds. The
    // second lookup then answers for whichever kind was asked, so one read of the draft serves
    // them all.
    GetBitmapCache().Add(id, draft, image.colorCorrect, image.chromaKey, image.rotation);
    return GetCachedImageBitmap(id, kind);
}

// Works in a fixed order: source bitmap, rotation, chroma key, colour. A rotation or key step that
// fails gives null, but exceptions from OpenImageFile reach the caller. The result is not put in
// the cache, so each call does the whole work again.
CTheDocument::ImageBitmap CTheDocument::RenderImageBitmap(const QString &id)
{
    if (IsImageBlank(id))
        return nullptr;
    // A copy: the steps below may pump messages through the engine's progress callback.
    const CImagesList::IMAGE image = *GetImagesList().Get(id);

    ImageBitmap bitmap;
    // OpenImageFile has already applied the image's correction; only the stored bitmap needs it
    // below, and doing it for both would turn or flip a file twice.
    if (image.IsPreviewOnly()) {
        bitmap = OpenImageFile(id);
    } else {
        bitmap = ReadStoredBitmap(id, true);
        // A final bitmap without its turns and flips would print the wrong picture.
        if (!ApplyImageCorrection(bitmap, image.GetCorrection()))
            return nullptr;
    }

    // Kept in 3600ths of a turn: 900 is passed to Rotate as 0.25.
    const std::int32_t r = image.rotation;
    if (r != 0 && !Step([&] { bitmap->Rotate(float(r) / 3600.0f); }))
        return nullptr;

    const CHROMAKEY &key = image.chromaKey;
    if (key.enabled) {
        if (key.mode == ChromaKeyParameters) {
            // A bitmap that lacks this interface skips the step and goes on; only a step that
            // fails ends the bitmap.
            if (auto text = QueryInterface<jvqImage::IChromaKeyText>(bitmap))
                if (!Step([&] { text->ApplyChromaKeyText(key.parameters); }))
                    return nullptr;
            if (key.HasAreas())
                if (auto areas = QueryInterface<jvqImage::IChromaKeyAreas>(bitmap)) {
                    // The same angle counted one whole turn lower: a rotation of 900 gives 0.25 -
                    // 1 = -0.75. Without rotation it stays 0.
                    const float turns = r != 0 ? float(double(r) / 3600.0 - 1.0) : 0.0f;
                    if (!Step([&] {
                            areas->ApplyChromaKeyAreas(AreaVectorToText(key.areas1), AreaVectorToText(key.areas2),
                                                       turns);
                        }))
                        return nullptr;
                }
        } else if (key.baseColor != 0) {
            // The offset is counted from a base hue, 120 for base colour 1 and 240 for 2. Base 2
            // with offset 150 makes 390, which wraps to 30 and goes to the engine as 30/360, about
            // 0.083.
            int hue = key.hueOffset + (key.baseColor == 1 ? 120 : key.baseColor == 2 ? 240 : -1);
            hue %= 360;
            const int first = key.range1 % 360;
            const int second = key.range2 % 360;
            if (!Step([&] {
                    // Hue and both ranges go over as fractions of the circle, so a range of 90
                    // becomes 0.25; the tolerances are passed unscaled.
                    bitmap->HueKey(float(hue) / 360.0f, float(first) / 360.0f, float(second) / 360.0f,
                                   key.tolerance1, key.tolerance2);
                }))
                return nullptr;
        }
    }

    const COLORCORRECT &cc = image.colorCorrect;
    if (HasBitmapColorCorrection(cc)) {
        Variant curves;
        cc.MakeCurves(curves);
        if (auto settings = QueryInterface<jvqImage::ISettings>(bitmap))
            settings->ApplySettings(curves);
        // Saturation has its own interface and is set after the curves, and only when it is not
        // zero.
        if (cc.saturation != 0)
            if (auto saturation = QueryInterface<jvqImage::ISaturation>(bitmap))
                saturation->SetSaturation(cc.GetSaturationFactor());
    }
    return bitmap;
}
