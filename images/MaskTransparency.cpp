/*
 * Copies a mask's visibility into a new grey bitmap, row by row because QImage pads its rows: 5
 * grey pixels occupy 8 bytes.
 */
#include "images/MaskTransparency.h"

#include "engine/imaging/MaskHolder.h"

#include <cstring>

std::shared_ptr<jvqImage::IBitmap> MaskAsTransparency(const std::shared_ptr<jvqImage::IBitmap> &mask)
{
    const QImage visibility = jvqImage::MaskVisibility(mask);
    if (visibility.isNull())
        return nullptr;
    QImage grey(visibility.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < visibility.height(); ++y)
        std::memcpy(grey.scanLine(y), visibility.constScanLine(y), std::size_t(visibility.width()));
    // The resolution comes from the mask itself, as the new grey image does not inherit it.
    const QImage source = mask->GetImage();
    grey.setDotsPerMeterX(source.dotsPerMeterX());
    grey.setDotsPerMeterY(source.dotsPerMeterY());
    std::shared_ptr<jvqImage::IBitmap> out = jvqImage::CreateBitmap();
    out->SetImage(grey);
    return out;
}
