#pragma once
// Dialog units: dialogs are laid out at the rectangles of their templates, in units of a
// quarter of the font's average character width and an eighth of its height. The base
// units are measured from the dialog's font the way the system measures them, so layouts
// keep their proportions with any font.

#include <QFont>
#include <QRect>

namespace ui {

struct DialogBaseUnits {
    int cx = 0; // average width of the letters A-Z and a-z, rounded
    int cy = 0; // the font's height
};

DialogBaseUnits MeasureDialogBaseUnits(const QFont &font);

// Rounded as the system's MulDiv rounds (halves away from zero).
int DialogUnitsToPixelsX(int x, const DialogBaseUnits &units);
int DialogUnitsToPixelsY(int y, const DialogBaseUnits &units);
// A template rectangle (left, top, width, height in dialog units) in pixels: each edge is
// converted on its own, as the system maps a dialog rectangle.
QRect DialogRectToPixels(const QRect &dialogUnits, const DialogBaseUnits &units);
QRect DialogRectToPixels(const QRect &dialogUnits, const QFont &font);

} // namespace ui
