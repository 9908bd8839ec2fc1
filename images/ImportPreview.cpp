/*
 * Builds the reduced preview in one pass: make an empty bitmap, copy the source into it, then
 * shrink that copy in place, so the source keeps its size. The short overload only supplies the
 * engine's own factory.
 */
#include "images/ImportPreview.h"

#include <cmath>

std::shared_ptr<jvqImage::IBitmap> MakeImportPreview(const std::shared_ptr<jvqImage::IBitmap> &source, bool draftOnly)
{
    return MakeImportPreview(source, &jvqImage::CreateBitmap, draftOnly);
}

std::shared_ptr<jvqImage::IBitmap> MakeImportPreview(const std::shared_ptr<jvqImage::IBitmap> &source,
                                                     const std::function<std::shared_ptr<jvqImage::IBitmap>()> &create,
                                                     bool draftOnly)
{
    std::shared_ptr<jvqImage::IBitmap> preview = create ? create() : nullptr;
    // Tested before the source, so a missing or failing factory gives null even when the source is
    // null too.
    if (!preview)
        return nullptr;
    if (!source)
        jvqImage::ThrowImagingError(E_POINTER, jvqImage::IID_IBitmap, QStringLiteral("no source bitmap"));
    preview->Reset(0);
    preview->LoadFrom(source);
    const int w = source->GetWidth();
    const int h = source->GetHeight();
    // An empty source has nothing to scale (the size formula would divide by zero).
    if (w <= 0 || h <= 0)
        return preview;
    // For 1000 x 500, s is about 0.209, giving 209 x 104 and 65,208 bytes. The 64-bit product
    // keeps large sides from overflowing int.
    const double s = std::sqrt(65536.0 / (double(std::int64_t(w) * std::int64_t(h)) * 3.0));
    const int newWidth = int(w * s);
    const int newHeight = int(h * s);
    // A 100 x 100 source gives s of about 1.48, so it stays a plain copy.
    if (newWidth < w && newHeight < h) {
        if (draftOnly)
            preview->Resize(newWidth, newHeight, 24);
        else
            preview->Resample(newWidth, newHeight, 24);
    }
    return preview;
}
