/*
 * Swaps three exact greys for palette colours in a converted copy, pixel by pixel, and returns the
 * copy.
 */
#include "app/StaticBitmap.h"

QImage MapDialogBitmapColors(const QImage &image, const QPalette &palette)
{
    // Both formats store one 32-bit QRgb per pixel, which the scan line cast below depends on.
    QImage out = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QRgb face = palette.color(QPalette::Button).rgb();
    const QRgb shadow = palette.color(QPalette::Dark).rgb();
    const QRgb light = palette.color(QPalette::Midlight).rgb();
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb pixel = line[x];
            const QRgb rgb = pixel & 0xFFFFFF;
            // Transparency survives the swap: 0x80C0C0C0 takes the face colour and keeps its 0x80.
            const QRgb alpha = pixel & 0xFF000000u;
            if (rgb == 0xC0C0C0)
                line[x] = alpha | (face & 0xFFFFFF);
            else if (rgb == 0x808080)
                line[x] = alpha | (shadow & 0xFFFFFF);
            else if (rgb == 0xDFDFDF)
                line[x] = alpha | (light & 0xFFFFFF);
        }
    }
    return out;
}
