#include "engine/imaging/SaveBitmapAs.h"

#include "engine/imaging/ImageCodecs.h"

namespace jvqImage {

void SaveBitmapAs(const std::shared_ptr<IBitmap> &bitmap, int format, int bits, int dpi, const QString &path)
{
    if (!bitmap)
        ThrowImagingError(E_POINTER, IID_IBitmap, QStringLiteral("No bitmap to save"));
    if (dpi > 0) {
        if (const auto resolution = QueryInterface<IResolution>(bitmap))
            resolution->SetResolution(dpi, dpi);
    }
    // Quality 90 for JPEG, as the export has always written it.
    bitmap->SaveFile(path, format, bits, format == FormatJpeg ? 2 : 0);
}

} // namespace jvqImage
