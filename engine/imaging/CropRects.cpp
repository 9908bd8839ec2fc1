#include "engine/imaging/CropRects.h"

#include <algorithm>
#include <cmath>

namespace jvqImage {

namespace {

RECT ToRect(const QRectF &r)
{
    RECT out;
    out.left = std::int32_t(std::lround(r.left()));
    out.top = std::int32_t(std::lround(r.top()));
    out.right = std::int32_t(std::lround(r.right()));
    out.bottom = std::int32_t(std::lround(r.bottom()));
    return out;
}

} // namespace

HRESULT GetCropRects(const PictureItem &picture, const RECT &target, int dpi, int imageWidth, int imageHeight,
                     RECT rects[4])
{
    if (!rects || dpi <= 0 || imageWidth <= 0 || imageHeight <= 0 || target.right <= target.left
        || target.bottom <= target.top)
        return E_INVALIDARG;
    const QRectF frame(target.left, target.top, target.right - target.left, target.bottom - target.top);
    // The same placement as drawing, for an image of the embedded size: an item drawn from a
    // stand-in bitmap keeps its crop, aspect and fit for the real pixels.
    // Only the image's proportions matter, so a large one is stood in for by a small one.
    const double k = std::max(1.0, std::max(imageWidth, imageHeight) / 2000.0);
    const int proxyW = std::max(1, int(std::lround(imageWidth / k)));
    const int proxyH = std::max(1, int(std::lround(imageHeight / k)));
    const auto sized = CreateBitmap();
    sized->Create(proxyW, proxyH, 8, 0);
    PictureItem probe;
    probe.SetBitmap(sized);
    probe.SetCrop(picture.GetCrop());
    double aw = 1, ah = 1;
    const bool on = picture.GetAspect(&aw, &ah);
    probe.SetAspect(aw, ah, on);
    probe.SetFitMode(picture.GetFitMode());
    QRectF dest, source;
    if (!probe.Layout(frame, &dest, &source) || source.width() <= 0 || source.height() <= 0)
        return E_INVALIDARG;
    const double kx = dest.width() / source.width();
    const double ky = dest.height() / source.height();
    const QRectF image(dest.left() - source.left() * kx, dest.top() - source.top() * ky, proxyW * kx, proxyH * ky);
    rects[CROP_IMAGE] = ToRect(image);
    rects[CROP_SHOWN] = ToRect(dest.intersected(frame));
    rects[CROP_MASK] = target;
    rects[CROP_VISIBLE] = ToRect(image.intersected(frame));
    return S_OK;
}

} // namespace jvqImage
