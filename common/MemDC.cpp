/*
 * Composes drawing in images that match the pixel density of the painter's device, then copies
 * them to it. DeviceImage and DrawDeviceImage are a pair for callers that hold the image
 * themselves, while TMemDC owns both image and painter. There Create comes first, drawing goes
 * through GetDC, and BlitBack copies the result. Create stores the target painter before anything
 * can fail, so the same drawing code works directly on the target when there is no image.
 */
#include "common/MemDC.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPixmap>

#include <cmath>

namespace jvq {

qreal PaintRatio(const QPainter *painter)
{
    if (!painter || !painter->isActive())
        return 1.0;
    const QPaintDevice *device = painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
    if (!device)
        device = painter->device();
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

QImage DeviceImage(const QPainter *painter, QSize logical, QImage::Format format)
{
    const qreal ratio = PaintRatio(painter);
    // Whole device pixels covering the area: a fractional ratio leaves no strip unpainted at the edge.
    const QSize pixels(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)));
    // At least one pixel, so an empty area does not by itself give a null image.
    QImage image(pixels.expandedTo(QSize(1, 1)), format);
    if (!image.isNull()) {
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent); // no stale memory in a row or column the drawing leaves
    }
    return image;
}

void DrawDeviceImage(QPainter *painter, const QRect &logical, const QImage &image)
{
    if (!painter || image.isNull() || logical.isEmpty())
        return;
    const qreal ratio = image.devicePixelRatio();
    // At ratio 1.25 an area 101 wide has an image of 127 pixels, of which 126.25 are copied.
    painter->drawImage(QRectF(logical), image, QRectF(0, 0, logical.width() * ratio, logical.height() * ratio));
}

void TMemDC<void>::Create(QPainter *windowDC, const QRect &rect, bool copy)
{
    FreeResources();
    m_window = windowDC;
    m_rect = rect;
    if (!windowDC || !windowDC->isActive() || rect.isEmpty())
        return;
    QPaintDevice *device = windowDC->device();
    m_paletteDevice = device && device->depth() < 15;
    const QImage::Format format = m_paletteDevice ? QImage::Format_RGB16 : QImage::Format_ARGB32_Premultiplied;
    const qreal ratio = PaintRatio(windowDC);
    QImage image(rect.size() * ratio, format);
    if (image.isNull())
        return; // no memory for the image: draw straight into the target
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    if (copy && device) {
        // Device rectangle of the area, for the devices whose pixels can be read back.
        const QRect deviceRect = windowDC->transform().mapRect(QRectF(rect)).toAlignedRect();
        // Image and pixmap copies count in physical pixels: at ratio 2, an area mapped to (10, 20)
        // is read from (20, 40).
        const QRect physical(deviceRect.topLeft() * ratio, deviceRect.size() * ratio);
        QImage source;
        if (device->devType() == QInternal::Image)
            source = static_cast<QImage *>(device)->copy(physical);
        else if (device->devType() == QInternal::Pixmap)
            source = static_cast<QPixmap *>(device)->copy(physical).toImage();
        if (!source.isNull()) {
            QPainter copier(&image);
            // Takes the pixels as they are, alpha included, instead of blending them over the
            // transparent fill.
            copier.setCompositionMode(QPainter::CompositionMode_Source);
            copier.drawImage(QRectF(QPointF(0, 0), QSizeF(rect.size())), source);
        }
    }
    // The image moves into the member first because the painter keeps a pointer to it; the copier
    // has already ended with its block.
    m_image = std::move(image);
    m_memPainter = std::make_unique<QPainter>(&m_image);
    if (!m_memPainter->isActive()) {
        m_memPainter.reset();
        m_image = QImage();
        return;
    }
    m_memPainter->setFont(windowDC->font());
    m_memPainter->setPen(windowDC->pen());
    m_memPainter->setBrush(windowDC->brush());
    // Both painters share logical coordinates: the image's origin is the rectangle's top-left.
    m_memPainter->translate(-rect.topLeft());
}

bool TMemDC<void>::BlitBack()
{
    if (!m_memPainter)
        return true;
    if (!m_window || !m_window->isActive())
        return false;
    m_memPainter->end();
    m_window->save();
    m_window->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_window->drawImage(m_rect.topLeft(), m_image);
    m_window->restore();
    // The image keeps its pixels, so later drawing adds to them. Beginning again resets the
    // transformation, so the shift to the target's coordinates is set anew.
    m_memPainter->begin(&m_image);
    m_memPainter->translate(-m_rect.topLeft());
    return true;
}

void TMemDC<void>::FreeResources()
{
    // The painter ends before its image goes, since it must not outlive the device it draws on.
    if (m_memPainter) {
        m_memPainter->end();
        m_memPainter.reset();
    }
    m_image = QImage();
}

} // namespace jvq
