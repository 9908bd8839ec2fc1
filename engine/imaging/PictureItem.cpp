/*
 * Shows a bitmap in a frame by way of a crop, an aspect trim and a fit. The setters store the
 * state and fire the change notice; Layout turns it into two rectangles, the part of the picture
 * shown and the place it lands, and Draw paints from them, background first. Bitmaps handed to the
 * setters are shared with the caller, while a clone gets its own copies. DescribeContent condenses
 * the same state into text that can be compared.
 */
#include "engine/imaging/PictureItem.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace jvqImage {

namespace {

std::shared_ptr<IBitmap> CopyBitmap(const std::shared_ptr<IBitmap> &source)
{
    if (!source)
        return nullptr;
    auto copy = CreateBitmap();
    copy->LoadFrom(source);
    return copy;
}

// Two bitmaps of the same size with the same row bytes give the same text. A row counts by its
// used bytes: 5 pixels at 24 bits give 15 of the 16 bytes stored, and 10 pixels at 1 bit give 2.
QString DescribeBitmap(const std::shared_ptr<IBitmap> &bitmap)
{
    if (!bitmap)
        return QStringLiteral("none");
    const QImage image = bitmap->GetImage();
    // Only the pixels of each row: the padding that rounds a row up to four bytes is never
    // written, so two loads of one picture differ there.
    const qsizetype rowBytes = (qsizetype(image.width()) * image.depth() + 7) / 8;
    QByteArray bytes;
    bytes.reserve(rowBytes * image.height());
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), rowBytes);
    return QStringLiteral("%1x%2:%3").arg(image.width()).arg(image.height()).arg(qHash(bytes), 0, 16);
}

} // namespace

std::shared_ptr<PictureItem> CreatePicture(const std::shared_ptr<IBitmap> &bitmap)
{
    auto picture = std::make_shared<PictureItem>();
    picture->SetBitmap(bitmap);
    return picture;
}

// The access sinks are not in the list, so a clone starts with none and is not on demand until
// AdviseAccess is called on it.
PictureItem::PictureItem(const PictureItem &other)
    : IUnknown(), IFrameObject(), MaskedObject(other), IDescribeContent(), IOnDemand(),
      m_bitmap(CopyBitmap(other.m_bitmap)), m_background(CopyBitmap(other.m_background)), m_crop(other.m_crop),
      m_aspectW(other.m_aspectW), m_aspectH(other.m_aspectH), m_aspectOn(other.m_aspectOn)
{
}

std::shared_ptr<FrameObjectBase> PictureItem::CloneInto(CloneMap &) const
{
    // The copy constructor is protected, which std::make_shared could not reach, hence the plain
    // new.
    return std::shared_ptr<PictureItem>(new PictureItem(*this));
}

void PictureItem::SetBitmap(const std::shared_ptr<IBitmap> &bitmap)
{
    m_bitmap = bitmap;
    FireChanged();
}

void PictureItem::SetCrop(const CropSettings &crop)
{
    // Layout divides by the scale, so it must be above zero; written as !(scale > 0), the test
    // turns away NaN as well.
    if (!std::isfinite(crop.cx) || !std::isfinite(crop.cy) || !(crop.scale > 0) || !std::isfinite(crop.scale))
        Fail(E_INVALIDARG, QStringLiteral("Invalid crop"));
    m_crop = crop;
    FireChanged();
}

void PictureItem::SetAspect(double width, double height, bool on)
{
    // With `on` false the numbers are stored unchecked, since Layout reads them only while the
    // aspect is on.
    if (on && !(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height)))
        Fail(E_INVALIDARG, QStringLiteral("Invalid aspect"));
    m_aspectW = width;
    m_aspectH = height;
    m_aspectOn = on;
    FireChanged();
}

bool PictureItem::GetAspect(double *width, double *height) const
{
    // Either pointer may be null. The stored numbers are handed out even while the aspect is off;
    // the return value tells which it is.
    if (width)
        *width = m_aspectW;
    if (height)
        *height = m_aspectH;
    return m_aspectOn;
}

void PictureItem::SetBackground(const std::shared_ptr<IBitmap> &background)
{
    m_background = background;
    FireChanged();
}

bool PictureItem::Layout(const QRectF &frame, QRectF *dest, QRectF *source) const
{
    // On false the two results are left unwritten, so callers must test the return value before
    // using them.
    if (!m_bitmap || frame.isEmpty())
        return false;
    const double pw = m_bitmap->GetWidth();
    const double ph = m_bitmap->GetHeight();
    if (pw <= 0 || ph <= 0)
        return false;
    // The picture's own rectangle, moved by the crop centre and scaled about its centre.
    QRectF shown(0, 0, pw, ph);
    // A 400 x 300 picture at scale 2 shows 200 x 150 of its pixels. With cx 0.1 the left edge is
    // 200 - 20 - 100 = 80 instead of 100: the window moves 20 pixels left, so the picture moves
    // right.
    const double sw = pw / m_crop.scale;
    const double sh = ph / m_crop.scale;
    // The move is in output terms: a fraction of the unscaled picture, so fewer source
    // pixels once enlarged.
    shown = QRectF(pw / 2 - m_crop.cx * pw / m_crop.scale - sw / 2, ph / 2 - m_crop.cy * ph / m_crop.scale - sh / 2,
                   sw, sh);
    if (m_aspectOn) {
        // The aspect is turned to lie like the picture: the larger number across a
        // landscape picture, down a portrait one.
        const double large = std::max(m_aspectW, m_aspectH);
        const double small = std::min(m_aspectW, m_aspectH);
        // A square picture takes the portrait case. For a 400 x 300 picture both 4:5 and 5:4 give
        // 1.25.
        const double want = ph < pw ? large / small : small / large;
        // Trims one direction only, equally at both ends, and never widens: 400 x 300 at 1.25
        // becomes 375 x 300, losing 12.5 on the left and on the right.
        if (shown.width() / shown.height() > want) {
            const double w = shown.height() * want;
            shown.adjust((shown.width() - w) / 2, 0, -(shown.width() - w) / 2, 0);
        } else {
            const double h = shown.width() / want;
            shown.adjust(0, (shown.height() - h) / 2, 0, -(shown.height() - h) / 2);
        }
    }
    QRectF target = frame;
    const int mode = GetFitMode() == FIT_HOLDER ? FIT_FIT : GetFitMode();
    if (mode != FIT_STRETCH) {
        // For 400 x 300 in a 200 x 200 frame the factors are 0.5 and 0.667. Fitting takes 0.5 and
        // leaves bands above and below; filling takes 0.667, so the target is wider than the frame
        // and relies on the clip set in Draw.
        const double sx = frame.width() / shown.width();
        const double sy = frame.height() / shown.height();
        const double s = mode == FIT_FILL ? std::max(sx, sy) : std::min(sx, sy);
        target = QRectF(0, 0, shown.width() * s, shown.height() * s);
        target.moveCenter(frame.center());
    }
    *dest = target;
    *source = shown;
    return true;
}

void PictureItem::Draw(QPainter &painter, const QRectF &frame, const PixelConverter &convert) const
{
    painter.save();
    painter.setClipRect(frame, Qt::IntersectClip);
    if (m_background) {
        if (convert)
            painter.drawImage(frame, convert(m_background->GetImage()));
        else
            m_background->Draw(painter, frame, QRectF(0, 0, m_background->GetWidth(), m_background->GetHeight()));
    }
    QRectF dest, source;
    if (Layout(frame, &dest, &source)) {
        // Parts of the shown rectangle outside the picture stay empty.
        const QRectF inside = source.intersected(QRectF(0, 0, m_bitmap->GetWidth(), m_bitmap->GetHeight()));
        // The shown rectangle can reach past the picture. With cx 0.5 at scale 1, a 400 wide
        // picture has source left -200; only its pixels 0 to 200 exist, and they land in the right
        // half of the target.
        if (!inside.isEmpty()) {
            const double kx = dest.width() / source.width();
            const double ky = dest.height() / source.height();
            const QRectF landed(dest.left() + (inside.left() - source.left()) * kx,
                                dest.top() + (inside.top() - source.top()) * ky, inside.width() * kx,
                                inside.height() * ky);
            // The lambda paints only on the painter it is given, so it sets the frame clip there
            // itself instead of counting on the one set above.
            DrawMasked(painter, frame, GetMask(), [&](QPainter &target) {
                target.setClipRect(frame, Qt::IntersectClip);
                // Unturned, the picture's edges are the frame's clip or whole pixels apart
                // from a sub-pixel sliver, and smoothing them costs a tenth of the drawing.
                if (target.combinedTransform().type() <= QTransform::TxScale)
                    target.setRenderHint(QPainter::Antialiasing, false);
                if (!convert) {
                    m_bitmap->Draw(target, landed, inside);
                    return;
                }
                // The picture's own transparency goes along with the converted pixels.
                QImage pixels = m_bitmap->GetImage();
                if (const auto own = m_bitmap->GetMaskBitmap()) {
                    // An alpha of 255 is opaque, the reverse of the item's mask, where black shows
                    // the picture. The change is made on a copy-on-write QImage, so the bitmap
                    // keeps its pixels.
                    pixels = pixels.convertToFormat(QImage::Format_ARGB32);
                    pixels.setAlphaChannel(own->GetImage().convertToFormat(QImage::Format_Grayscale8));
                }
                // `inside` is in the picture's pixels, so the converter has to return an image of
                // the same size, and keep the alpha if transparency is to show.
                target.drawImage(landed, convert(pixels), inside);
            });
        }
    }
    painter.restore();
}

std::uint32_t PictureItem::AdviseAccess(const std::shared_ptr<IImageAccessEvents> &sink)
{
    if (!sink)
        Fail(E_POINTER, QStringLiteral("No access sink"));
    return m_access.Advise(sink);
}

void PictureItem::UnadviseAccess(std::uint32_t cookie)
{
    if (!m_access.Unadvise(cookie))
        Fail(E_INVALIDARG, QStringLiteral("Unknown advise cookie"));
}

std::vector<QString> PictureItem::DescribeContent() const
{
    // Numbers are written to ten significant digits, so smaller differences do not show. The
    // aspect counts even while it is off.
    return {QStringLiteral("picture %1 mask %2 background %3 crop %4,%5x%6 aspect %7:%8 %9")
                .arg(DescribeBitmap(m_bitmap), DescribeBitmap(GetMask()), DescribeBitmap(m_background))
                .arg(m_crop.cx, 0, 'g', 10)
                .arg(m_crop.cy, 0, 'g', 10)
                .arg(m_crop.scale, 0, 'g', 10)
                .arg(m_aspectW, 0, 'g', 10)
                .arg(m_aspectH, 0, 'g', 10)
                .arg(m_aspectOn ? 1 : 0)};
}

} // namespace jvqImage
