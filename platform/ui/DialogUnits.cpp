/*
 * Converts dialog units to pixels. The font is measured into base units, and each coordinate is
 * scaled by them and divided by 4 across or 8 down, through one rounding helper that works in 64
 * bits.
 */
#include "platform/ui/DialogUnits.h"

#include <QFontMetrics>

#include <cstdint>

namespace ui {
namespace {

// a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t p = std::int64_t(a) * b;
    // Rounding is done on magnitudes and the sign put back: 7 * 6 / 4 gives (42 + 2) / 4 = 11, and
    // -7 gives -11.
    const std::int64_t half = (c < 0 ? -c : c) / 2;
    const bool negative = (p < 0) != (c < 0);
    const std::int64_t magnitude = ((p < 0 ? -p : p) + half) / (c < 0 ? -c : c);
    return int(negative ? -magnitude : magnitude);
}

} // namespace

DialogBaseUnits MeasureDialogBaseUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average of the 52 letters, rounded: half of the width per pair of letters.
    return DialogBaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

int DialogUnitsToPixelsX(int x, const DialogBaseUnits &units) { return MulDiv(x, units.cx, 4); }
int DialogUnitsToPixelsY(int y, const DialogBaseUnits &units) { return MulDiv(y, units.cy, 8); }

QRect DialogRectToPixels(const QRect &r, const DialogBaseUnits &units)
{
    const int left = DialogUnitsToPixelsX(r.x(), units);
    const int top = DialogUnitsToPixelsY(r.y(), units);
    // With cx 6, x 1 and width 1 give edges 2 and 3, so neighbours sharing an edge still meet; the
    // width converted alone would be 2.
    const int right = DialogUnitsToPixelsX(r.x() + r.width(), units);
    const int bottom = DialogUnitsToPixelsY(r.y() + r.height(), units);
    return QRect(left, top, right - left, bottom - top);
}

QRect DialogRectToPixels(const QRect &r, const QFont &font) { return DialogRectToPixels(r, MeasureDialogBaseUnits(font)); }

} // namespace ui
