#pragma once
// Dialog bitmaps are drawn in light grey, grey and dark grey; shown in a dialog they take
// the current button face, shadow and light colours instead, as the system's own 3-D
// elements do.

#include <QImage>
#include <QPalette>

/// The image with 192,192,192 as Button, 128,128,128 as Dark and 223,223,223 as Midlight of
/// the palette; every other pixel unchanged.
QImage MapDialogBitmapColors(const QImage &image, const QPalette &palette);
