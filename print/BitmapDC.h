#pragma once
// CPrintTo::CBitmapDC: the picture a bitmap target renders one page (or one cut piece) into
// before the imaging engine saves it. A white 24-bit picture at the target's resolution with
// a painter on it; Save hands the pixels to a new engine bitmap without copying them, applies
// the look-up table, sharpening, mirror, colour reduction and turns, and writes the file.
//
// UI thread only; one page or piece per object.

#include "print/PrintTo.h"

#include "common/Sharpen.h"
#include "engine/imaging/Bitmap.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

#include <QImage>
#include <QPainter>

#include <memory>

/// The pixels that `inches` take at `dpi`, to the nearest pixel: a length given in millimetres
/// lands a hair off its inch value (127 mm is 4.99999... in), and cutting the fraction off
/// would lose a whole row. 0 when that is no usable size (below half a pixel, not finite,
/// beyond an int).
int PixelsForInches(double inches, int dpi);

class CPrintTo::CBitmapDC
{
public:
    /// palette: the saved picture is reduced to 256 colours.
    explicit CBitmapDC(bool palette = false);
    ~CBitmapDC();
    CBitmapDC(const CBitmapDC &) = delete;
    CBitmapDC &operator=(const CBitmapDC &) = delete;

    /// A white width x height picture of dpiX x dpiY with a painter on it. False when the
    /// sizes are not positive or the pixels cannot be had.
    bool Create(int dpiX, int dpiY, int width, int height);
    /// The painter to render into; null before Create and after the pixels were handed on.
    QPainter *Painter() { return m_painter.get(); }
    const QImage &Image() const { return m_image; }
    int DpiX() const { return m_nDpiX; }
    int DpiY() const { return m_nDpiY; }

    /// Ends the painter and gives the pixels to a new engine bitmap; this object keeps no
    /// reference to them, so the engine works on them in place. Null before Create.
    std::shared_ptr<jvqImage::IBitmap> TakeBitmap();

    /// Takes the bitmap and writes it to file: mirrored left to right, at the resolution,
    /// with the format settings (a look-up table; empty for none), sharpened when asked,
    /// reduced to 256 colours with the palette flag, turned counter-clockwise by quarter
    /// turns, saved in the engine's format (quality only for JPEG, 10). S_OK when written,
    /// else the save's failure code. A failing processing step raises ComError.
    HRESULT Save(const QString &file, const Variant &formatSettings, const SharpenValues &sharpen, int format,
                 int quality, bool mirror, int quarterTurns);

private:
    bool m_bPalette;
    int m_nDpiX = 0;
    int m_nDpiY = 0;
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
};
