#pragma once
// Off-screen drawing: paint routines draw into an image covering one rectangle of the target and copy it
// back in one step, so the target never shows a half-drawn state.
//
//     QPainter target(this);
//     jvq::TMemDC<> mem;
//     mem.Create(&target, rect());
//     mem->fillRect(...);          // same logical coordinates as target
//     mem.BlitBack();
//
// When no image can be made (empty rectangle, no memory) the drawing goes straight to the target painter.

#include <QImage>
#include <QPainter>
#include <QRect>

#include <memory>

namespace jvq {

/// The device pixels per logical pixel of what the painter draws on (the real target of a redirected
/// painting included, as when a widget is rendered into an image); 1 when it cannot tell.
qreal PaintRatio(const QPainter *painter);
/// A blank image for composing `logical` (logical pixels) off screen before it is copied to the painter:
/// as many pixels as the painter's device has there, so that the copy neither scales nor blurs. Null
/// when there is no memory for it.
QImage DeviceImage(const QPainter *painter, QSize logical, QImage::Format format);
/// Copies an image DeviceImage made for `logical` onto the painter, exactly over `logical` and unscaled:
/// the image's last device row and column, which a fractional ratio rounds up past the area, stay out.
void DrawDeviceImage(QPainter *painter, const QRect &logical, const QImage &image);

template <class Unused = void>
class TMemDC;

template <>
class TMemDC<void>
{
public:
    TMemDC() = default;
    TMemDC(const TMemDC &) = delete;
    TMemDC &operator=(const TMemDC &) = delete;
    ~TMemDC() { FreeResources(); }

    /// Prepares drawing of rect (in the target's logical coordinates). With copy set, the image starts from
    /// what the target's device holds there, when that device can be read (an image or a pixmap).
    void Create(QPainter *windowDC, const QRect &rect, bool copy = false);
    /// Copies the image back to the target; true without an image, else whether the target could take it.
    bool BlitBack();
    /// Releases the image early; drawing then goes to the target.
    void FreeResources();

    /// The painter to draw with: the image's, or the target's when there is no image.
    QPainter *GetDC() { return m_memPainter ? m_memPainter.get() : m_window; }
    QPainter *operator->() { return GetDC(); }
    operator QPainter *() { return GetDC(); }

    bool IsOffScreen() const { return m_memPainter != nullptr; }
    /// The target had fewer than 15 bits per pixel; the image is then 16-bit.
    bool IsPaletteDevice() const { return m_paletteDevice; }
    const QImage &GetImage() const { return m_image; }
    QRect GetRect() const { return m_rect; }

private:
    QPainter *m_window = nullptr;
    QImage m_image;
    std::unique_ptr<QPainter> m_memPainter;
    QRect m_rect;
    bool m_paletteDevice = false;
};

} // namespace jvq
