#include "composite/Render.h"

#include "color/IcmRender.h"
#include "common/MyException.h"
#include "common/Utilities.h"
#include "images/ImagesList.h"
#include "engine/imaging/PictureItem.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace jvqImage;

namespace {

bool IsIdentity(const CROPSCALE &crop)
{
    return crop.x == 0 && crop.y == 0 && crop.scale == 1.0 && !crop.trimToAspect;
}

// The record's aspect turned to lie like a w x h picture: the larger number across a
// landscape picture, down any other.
std::pair<int, int> OrientedAspect(const CROPSCALE &crop, int w, int h)
{
    const int large = std::max(crop.aspectWidth, crop.aspectHeight);
    const int small = std::min(crop.aspectWidth, crop.aspectHeight);
    return h < w ? std::pair{large, small} : std::pair{small, large};
}

} // namespace

std::shared_ptr<IFrameObject> CreateImageFrame(const std::shared_ptr<IBitmap> &bitmap,
                                               const std::shared_ptr<IBitmap> &mask,
                                               const std::shared_ptr<IBitmap> &background, const CROPSCALE &crop)
{
    auto picture = CreatePicture(bitmap);
    picture->SetCrop(CropSettings{crop.x, crop.y, crop.scale});
    // A record without a usable aspect shows the picture untrimmed rather than failing.
    if (crop.trimToAspect && bitmap && crop.aspectWidth > 0 && crop.aspectHeight > 0) {
        const auto [across, down] = OrientedAspect(crop, bitmap->GetWidth(), bitmap->GetHeight());
        picture->SetAspect(across, down, true);
    }
    if (mask)
        picture->SetMask(mask);
    if (background)
        picture->SetBackground(background);
    QRectF dest, shown;
    if (bitmap && picture->Layout(QRectF(0, 0, bitmap->GetWidth(), bitmap->GetHeight()), &dest, &shown))
        picture->SetSize(TJvqSize(UNITS_DEVICE, shown.width(), shown.height()));
    return picture;
}

std::shared_ptr<IBitmap> RenderPageToImage(const std::shared_ptr<IFrameObject> &object, int maxWidth, int maxHeight)
{
    if (!object)
        return nullptr;
    const TJvqSize size = object->GetSize();
    const QRect limit = FitAspectInside(QRect(0, 0, maxWidth, maxHeight), int(size.width), int(size.height));
    std::shared_ptr<IBitmap> bitmap = CreateBitmap();
    QPainter *painter = nullptr;
    try {
        bitmap->Create(limit.width(), limit.height(), 24, 0);
        painter = bitmap->GetDC();
    } catch (const std::exception &) {
        // A size the engine cannot make: no picture, as when the bitmap cannot be created.
        return nullptr;
    }
    if (!painter)
        return nullptr;

    ReportExceptions([&] {
        const int bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
        painter->fillRect(QRect(0, 0, bw, bh), Qt::white);
        if (!(size.width > 0 && size.height > 0))
            return; // nothing of the object can be placed
        const Frame f(size.units, size.width / 2, size.height / 2, size.width, size.height, 0);
        const double k = std::min(bw / size.width, bh / size.height);
        const int tw = int(std::lround(size.width * k)), th = int(std::lround(size.height * k));
        const int left = int(std::lround((bw - tw) / 2.0)), top = int(std::lround((bh - th) / 2.0));
        const RECT target{left, top, left + tw, top + th};
        if (tw <= 0 || th <= 0)
            return;
        TJvqMapping mapping(RECT{0, 0, bw, bh});
        mapping.SetFrameToRect(f, target);
        RenderOptions options;
        options.kind = 1;
        options.region = QRegion(left, top, tw, th);
        IcmTarget icmTarget(painter);
        IcmsRGB srgb(icmTarget);
        const HRESULT hr = srgb.RenderImage(kIcmTransformProperty, object, mapping, f, options, 0);
        if (FAILED(hr))
            throw ComError(hr, QStringLiteral("Render"), QStringLiteral("The page could not be drawn"));
    });
    bitmap->ReleaseDC(painter);
    return bitmap;
}

std::shared_ptr<IBitmap> ApplyCropScale(const std::shared_ptr<IBitmap> &bitmap, const CROPSCALE &crop)
{
    if (IsIdentity(crop))
        return bitmap;
    if (!bitmap)
        return nullptr;
    try {
        const qint64 w = bitmap->GetWidth(), h = bitmap->GetHeight();
        if (w == 0 || h == 0)
            return nullptr;
        // The source's rectangle on the output: moved by the crop and grown about its
        // centre by the scale (a scale above 1 enlarges it).
        const double dx = (1 - crop.scale) * double(-w) / 2, dy = (1 - crop.scale) * double(-h) / 2;
        if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(crop.x) || !std::isfinite(crop.y)
            || std::abs(dx) > 1e9 || std::abs(dy) > 1e9 || std::abs(w * crop.x) > 1e9 || std::abs(h * crop.y) > 1e9)
            return nullptr;
        const qint64 moveX = qint64(w * crop.x), moveY = qint64(h * crop.y);
        const qint64 growX = qint64(dx), growY = qint64(dy);
        const qint64 l = moveX - growX, t = moveY - growY, r = w + moveX + growX, b = h + moveY + growY;
        const qint64 rw = r - l, rh = b - t;
        if (rw <= 0 || rh <= 0)
            return nullptr;
        // The output window (0, 0, w, h) in source pixels.
        const qint64 wl = -l * w / rw, wt = -t * h / rh, wr = (w - l) * w / rw, wb = (h - t) * h / rh;
        if (std::max({std::abs(wl), std::abs(wt), std::abs(wr), std::abs(wb)}) > INT_MAX / 2)
            return nullptr;
        QRect window(QPoint(int(wl), int(wt)), QPoint(int(wr) - 1, int(wb) - 1));
        if (crop.trimToAspect) {
            const auto [across, down] = OrientedAspect(crop, int(w), int(h));
            window = FitAspectInside(window, across, down);
        }
        if (window.isEmpty())
            return nullptr;
        auto out = CreateBitmap();
        out->LoadFrom(bitmap);
        const auto edit = QueryInterface<IImageEdit>(out);
        if (!edit)
            return nullptr;
        edit->CropWindow(window, RGB(255, 255, 255));
        return out;
    } catch (...) {
        return nullptr;
    }
}
