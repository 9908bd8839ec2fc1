/*
 * Transforms, filters, keys and compares QImage pixels. Sources in other formats are first brought
 * by Normalized to RGB888, Grayscale8 or Indexed8, so that the loops meet only three bytes or one
 * byte per pixel, and filters that mix neighbouring pixels widen palette pictures to RGB. Sources
 * are not altered; where there is nothing to do, the result may share their pixels. Smooth scaling
 * goes through a 32-bit copy, which is kept per thread for the next call while a KeepScalingSource
 * object lives.
 */
#include "engine/imaging/PixelOps.h"

#include "engine/imaging/PixelPool.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace jvqImage::pixels {

namespace {

// Right only after Normalized: every format other than RGB888 counts as one byte.
int BytesPerPixel(const QImage &img) { return img.format() == QImage::Format_RGB888 ? 3 : 1; }

// Rounds first, then limits: 254.6 gives 255, -3 gives 0 and 300 gives 255. The bounds are long to
// match the type std::lround returns.
std::uint8_t Clamp8(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Same format, size and colour table as image, uninitialised pixels.
QImage Like(const QImage &image, int w, int h)
{
    QImage out(w, h, image.format());
    if (image.format() == QImage::Format_Indexed8)
        out.setColorTable(image.colorTable());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

// The metadata Qt's own conversions carry over.
void CopyMetadata(const QImage &from, QImage &to)
{
    to.setDotsPerMeterX(from.dotsPerMeterX());
    to.setDotsPerMeterY(from.dotsPerMeterY());
    to.setOffset(from.offset());
    to.setDevicePixelRatio(from.devicePixelRatio());
    to.setColorSpace(from.colorSpace());
    for (const QString &key : from.textKeys())
        to.setText(key, from.text(key));
}

// RGB888 to RGB32 as Qt converts it (opaque), into a pooled buffer: a photograph's 32-bit
// copy is larger than the photograph, and fresh pages for it cost more than the copying.
QImage WidenedRgb(const QImage &rgb)
{
    // When the pool yields no image, Qt's own conversion takes over.
    QImage wide = NewPixelImage(rgb.width(), rgb.height(), QImage::Format_RGB32);
    if (wide.isNull())
        return rgb.convertToFormat(QImage::Format_RGB32);
    // The sides are read once: QImage's accessors are calls the loops could not lift.
    const int width = rgb.width(), height = rgb.height();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *s = rgb.constScanLine(y);
        auto *d = reinterpret_cast<std::uint32_t *>(wide.scanLine(y));
        // An RGB32 pixel is one 32-bit word in the machine's byte order, so it is put together
        // with shifts instead of byte by byte: 0x10, 0x20, 0x30 becomes 0xFF102030.
        for (int x = 0; x < width; ++x, s += 3)
            d[x] = 0xFF000000u | (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
    }
    CopyMetadata(rgb, wide);
    return wide;
}

// RGB32 to RGB888 as Qt converts it, into a pooled buffer.
QImage NarrowedRgb(const QImage &wide)
{
    QImage rgb = NewPixelImage(wide.width(), wide.height(), QImage::Format_RGB888);
    if (rgb.isNull())
        return wide.convertToFormat(QImage::Format_RGB888);
    const int width = wide.width(), height = wide.height();
    for (int y = 0; y < height; ++y) {
        const auto *s = reinterpret_cast<const std::uint32_t *>(wide.constScanLine(y));
        std::uint8_t *d = rgb.scanLine(y);
        // The reverse of WidenedRgb: 0xFF102030 gives the bytes 0x10, 0x20, 0x30, and the top byte
        // is dropped.
        for (int x = 0; x < width; ++x, d += 3) {
            d[0] = std::uint8_t(s[x] >> 16);
            d[1] = std::uint8_t(s[x] >> 8);
            d[2] = std::uint8_t(s[x]);
        }
    }
    CopyMetadata(wide, rgb);
    return rgb;
}

// Number of KeepScalingSource objects alive on this thread. Being per thread, it needs each object
// destroyed on the thread that made it.
thread_local int t_keepScalingSource = 0;
// The one 32-bit copy kept, with the cacheKey of the picture it was made from. Qt changes that key
// when an image is altered, so a stale copy is not matched.
struct KEPT_SOURCE {
    qint64 key = 0;
    QImage wide;
};
thread_local KEPT_SOURCE t_keptSource;

// Qt scales an RGB888 picture smoothly through a 32-bit copy when it has a million pixels
// or more, or when it is brought to less than half in either direction; otherwise it draws
// it another way, whose pixels differ slightly. Only the first is done here.
bool ScaledThrough32Bits(const QImage &rgb, int w, int h)
{
    // The 64-bit products keep large sides from overflowing. An 800 x 600 picture has 480,000
    // pixels, under the 1,048,576 limit, so the target decides: a width of 390 qualifies as 780 <
    // 800, while 400 x 300 does not.
    return qint64(rgb.width()) * rgb.height() >= (qint64(1) << 20) || 2 * qint64(w) < rgb.width()
           || 2 * qint64(h) < rgb.height();
}

// The 32-bit copy a smooth scaling of an RGB888 picture reads.
QImage ScalingSource(const QImage &rgb)
{
    // A hit needs the same key, so it works for sources that are RGB888 already; one that had to
    // be converted arrives as a new image with a new key on each call.
    if (t_keepScalingSource > 0 && t_keptSource.key == rgb.cacheKey() && !t_keptSource.wide.isNull())
        return t_keptSource.wide;
    QImage wide = WidenedRgb(rgb);
    // Replaces whatever was kept before, so switching between two pictures rebuilds the copy each
    // time.
    if (t_keepScalingSource > 0)
        t_keptSource = KEPT_SOURCE{rgb.cacheKey(), wide};
    return wide;
}

} // namespace

KeepScalingSource::KeepScalingSource()
{
    ++t_keepScalingSource;
}

KeepScalingSource::~KeepScalingSource()
{
    // Objects may nest; the copy is freed only when the outermost one goes.
    if (--t_keepScalingSource == 0)
        t_keptSource = KEPT_SOURCE{};
}

QImage Normalized(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
    // A null image has this format and passes through unchanged, leaving the null check to the
    // callers.
    case QImage::Format_Invalid:
        return image;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        // One-bit pixels become one byte each and keep their two palette colours.
        return image.convertToFormat(QImage::Format_Indexed8);
    default:
        // RGB888 has no alpha, so transparency ends here.
        return image.convertToFormat(QImage::Format_RGB888);
    }
}

QImage ToRgb(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_RGB888)
        return image;
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage ToLuminance(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_Grayscale8)
        return image;
    const QImage rgb = ToRgb(image);
    QImage out(rgb.width(), rgb.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        const std::uint8_t *s = rgb.constScanLine(y);
        std::uint8_t *d = out.scanLine(y);
        // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245 + 500) /
        // 1000 = 76, white gives 255, and a grey keeps its value.
        for (int x = 0; x < rgb.width(); ++x)
            d[x] = std::uint8_t((299 * s[3 * x] + 587 * s[3 * x + 1] + 114 * s[3 * x + 2] + 500) / 1000);
    }
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

QImage QuarterTurns(const QImage &source, int n)
{
    // Brings any count, negative ones too, into 0..3: -1 becomes 3, a clockwise quarter, and 5
    // becomes 1.
    n = ((n % 4) + 4) % 4;
    if (source.isNull() || n == 0)
        return source;
    const QImage image = Normalized(source);
    const int W = image.width(), H = image.height();
    const int bpp = BytesPerPixel(image);
    const bool swap = n != 2;
    QImage out = Like(image, swap ? H : W, swap ? W : H);
    if (swap) {
        // The sides trade places, so the horizontal and vertical resolutions must as well, or a
        // picture with unequal ones would change its proportions.
        out.setDotsPerMeterX(image.dotsPerMeterY());
        out.setDotsPerMeterY(image.dotsPerMeterX());
    }
    const int ow = out.width(), oh = out.height();
    // Walks the output and looks up where each pixel comes from, so every output pixel is set
    // once. With a 4 x 3 source and n = 1, output 0,0 reads 3,0, the top right corner.
    for (int y = 0; y < oh; ++y) {
        std::uint8_t *d = out.scanLine(y);
        for (int x = 0; x < ow; ++x) {
            int sx, sy;
            if (n == 1) { // counter-clockwise: the right column becomes the top row
                sx = W - 1 - y;
                sy = x;
            } else if (n == 2) {
                sx = W - 1 - x;
                sy = H - 1 - y;
            } else {
                // Clockwise: output 0,0 reads 0,H-1, so the bottom left corner comes to the top
                // left.
                sx = y;
                sy = H - 1 - x;
            }
            // For a palette picture this copies the index; its colours came over with Like.
            std::memcpy(d + x * bpp, image.constScanLine(sy) + sx * bpp, size_t(bpp));
        }
    }
    return out;
}

QImage MirrorX(const QImage &image)
{
    // Swaps left and right.
    return image.isNull() ? image : Normalized(image).mirrored(true, false);
}

QImage MirrorY(const QImage &image)
{
    // Swaps top and bottom.
    return image.isNull() ? image : Normalized(image).mirrored(false, true);
}

// Turns the picture about its centre within its own size: corners that swing out are cut off and
// the uncovered ones take `fill` in every channel. Each output pixel is traced back to a source
// position and blended from the four pixels around it.
QImage RotateKeepSize(const QImage &source, double radians, std::uint8_t fill)
{
    if (source.isNull())
        return source;
    QImage image = Normalized(source);
    // Blending palette indices would give unrelated colours, so the picture is widened to RGB
    // first.
    if (image.format() == QImage::Format_Indexed8)
        image = ToRgb(image);
    const int W = image.width(), H = image.height();
    const int bpp = BytesPerPixel(image);
    QImage out = Like(image, W, H);
    const double c = std::cos(radians), s = std::sin(radians);
    const double cx = W / 2.0, cy = H / 2.0;
    for (int y = 0; y < H; ++y) {
        std::uint8_t *d = out.scanLine(y);
        // Half a pixel is added to measure from pixel centres and taken off again after the turn,
        // so an angle of 0 maps each pixel onto itself.
        const double dy = y + 0.5 - cy;
        for (int x = 0; x < W; ++x) {
            const double dx = x + 0.5 - cx;
            // Inverse of a counter-clockwise turn on screen (y grows downwards).
            const double fx = dx * c - dy * s + cx - 0.5;
            const double fy = dx * s + dy * c + cy - 0.5;
            // Floor, not truncation, which would turn -0.3 into 0: here it gives -1 with a
            // fraction of 0.7, so the pixel just outside the edge gets its share.
            const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
            const double ax = fx - x0, ay = fy - y0;
            for (int ch = 0; ch < bpp; ++ch) {
                double acc = 0;
                double weight = 0;
                for (int j = 0; j < 2; ++j) {
                    for (int i = 0; i < 2; ++i) {
                        // At fx 2.25 column 2 counts 0.75 and column 3 counts 0.25, and likewise
                        // for the rows. Neighbours without weight are skipped.
                        const double w = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
                        if (w <= 0)
                            continue;
                        const int sx = x0 + i, sy = y0 + j;
                        // Outside pixels count as `fill`, which softens the turned edge into the
                        // fill.
                        const double v = (sx < 0 || sy < 0 || sx >= W || sy >= H)
                                             ? fill
                                             : image.constScanLine(sy)[sx * bpp + ch];
                        acc += w * v;
                        weight += w;
                    }
                }
                d[x * bpp + ch] = weight > 0 ? Clamp8(acc / weight) : fill;
            }
        }
    }
    return out;
}

QImage Resampled(const QImage &source, int w, int h, bool smooth)
{
    if (source.isNull() || w <= 0 || h <= 0)
        return QImage();
    const QImage image = Normalized(source);
    // Returned unscaled in its normalised format, so a palette survives here; after a real scaling
    // a palette picture comes back as RGB888.
    if (image.width() == w && image.height() == h)
        return image;
    const QImage::Format target = image.format() == QImage::Format_Grayscale8 ? QImage::Format_Grayscale8
                                                                                : QImage::Format_RGB888;
    const QImage src = image.format() == QImage::Format_Indexed8 ? ToRgb(image) : image;
    if (smooth && src.format() == QImage::Format_RGB888 && ScaledThrough32Bits(src, w, h)) {
        // What Qt does for such a picture, with the 32-bit copies pooled (and kept).
        const QImage scaled = ScalingSource(src).scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Either branch ends in RGB888, whichever 32-bit format the scaling hands back.
        QImage out = scaled.format() == QImage::Format_RGB32 ? NarrowedRgb(scaled)
                                                             : scaled.convertToFormat(QImage::Format_RGB888);
        // The resolution stays the source's and is not adapted to the new size, so half the pixels
        // stand for half the physical width.
        out.setDotsPerMeterX(image.dotsPerMeterX());
        out.setDotsPerMeterY(image.dotsPerMeterY());
        return out;
    }
    QImage out = src.scaled(w, h, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    if (out.format() != target)
        out = out.convertToFormat(target);
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

// Cuts out a rectangle that may reach past the picture; what lies outside gets `fill`. A window at
// -10,-5 of 50 x 40 over a 100 x 100 picture copies 40 x 35 pixels to 10,5 of the result.
QImage Window(const QImage &source, const QRect &window, QRgb fill)
{
    if (source.isNull() || window.width() <= 0 || window.height() <= 0)
        return QImage();
    QImage image = Normalized(source);
    if (image.format() == QImage::Format_Indexed8)
        image = ToRgb(image);
    QImage out = Like(image, window.width(), window.height());
    // A grey picture stays grey and takes the grey value of the fill colour.
    if (image.format() == QImage::Format_Grayscale8)
        out.fill(qGray(fill));
    else
        out.fill(QColor(fill));
    const QRect inside = window.intersected(image.rect());
    const int bpp = BytesPerPixel(image);
    // QRect's bottom is inclusive, hence <=. Without any overlap the intersection is empty, its
    // bottom is above its top, and only the fill remains.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        std::memcpy(out.scanLine(y - window.top()) + (inside.left() - window.left()) * bpp,
                    image.constScanLine(y) + inside.left() * bpp, size_t(inside.width() * bpp));
    return out;
}

// Adds `amount` times the difference between a pixel and its blurred surroundings: 100 over a blur
// of 90 at 0.5 gives 105. An amount of 0 changes nothing and -1 yields the blur itself.
QImage Sharpened(const QImage &source, int kernel, double amount)
{
    if (source.isNull())
        return source;
    QImage image = Normalized(source);
    if (image.format() == QImage::Format_Indexed8)
        image = ToRgb(image);
    const int W = image.width(), H = image.height();
    const int bpp = BytesPerPixel(image);
    // The window spans 2r + 1 pixels while the sum is divided by kernel squared, so `kernel` must
    // be odd for flat areas to keep their value.
    const int r = kernel / 2;
    const int rowLen = W * bpp;
    // Separable box blur with the edges repeated, in integer sums.
    std::vector<std::uint32_t> horiz(size_t(rowLen) * H);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t *s = image.constScanLine(y);
        for (int x = 0; x < W; ++x)
            for (int ch = 0; ch < bpp; ++ch) {
                std::uint32_t sum = 0;
                for (int k = -r; k <= r; ++k)
                    sum += s[std::clamp(x + k, 0, W - 1) * bpp + ch];
                // Holds the undivided row sum; the single division comes after the column pass, so
                // no rounding builds up between the passes.
                horiz[size_t(y) * rowLen + x * bpp + ch] = sum;
            }
    }
    QImage out = Like(image, W, H);
    const double area = double(kernel) * kernel;
    for (int y = 0; y < H; ++y) {
        const std::uint8_t *s = image.constScanLine(y);
        std::uint8_t *d = out.scanLine(y);
        for (int i = 0; i < rowLen; ++i) {
            std::uint32_t sum = 0;
            for (int k = -r; k <= r; ++k)
                sum += horiz[size_t(std::clamp(y + k, 0, H - 1)) * rowLen + i];
            const double blur = sum / area;
            d[i] = Clamp8(s[i] + amount * (s[i] - blur));
        }
    }
    return out;
}

QImage ApplyCurves(const QImage &source, const Curves &curves)
{
    if (source.isNull())
        return source;
    QImage image = Normalized(source);
    std::array<std::array<std::uint8_t, 256>, 3> table;
    // Joins both curves into one lookup per channel, master first: if master turns 100 into 120
    // and the red curve turns 120 into 130, red 100 becomes 130.
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            table[c][v] = curves.channel[c][curves.master[v]];
    // Only the palette has to change; the indices stay as they are.
    if (image.format() == QImage::Format_Indexed8) {
        QList<QRgb> colors = image.colorTable();
        for (QRgb &c : colors)
            c = qRgb(table[0][qRed(c)], table[1][qGreen(c)], table[2][qBlue(c)]);
        QImage out = image.copy();
        out.setColorTable(colors);
        return out;
    }
    // Differing channel curves would tint a grey picture, which one byte per pixel cannot hold, so
    // it becomes RGB in that case.
    const bool channelsEqual = table[0] == table[1] && table[1] == table[2];
    if (image.format() == QImage::Format_Grayscale8 && !channelsEqual)
        image = ToRgb(image);
    QImage out = image.copy();
    const int bpp = BytesPerPixel(out);
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t *d = out.scanLine(y);
        // x counts bytes, so with three per pixel x % 3 is the channel.
        for (int x = 0; x < out.width() * bpp; ++x)
            d[x] = table[bpp == 3 ? x % 3 : 0][d[x]];
    }
    return out;
}

QImage Saturated(const QImage &source, double f)
{
    if (source.isNull())
        return source;
    QImage image = Normalized(source);
    if (image.format() == QImage::Format_Grayscale8)
        return image.copy();
    image = ToRgb(image);
    // 0 for f leaves the colours, -1 or less gives grey, and 1 doubles the distance from grey.
    const double k = std::max(0.0, 1.0 + f);
    QImage out = image.copy();
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t *d = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            std::uint8_t *p = d + 3 * x;
            // For 200,100,100 the luma is 129.9; with f 0.5 red moves to 235 and the other two to
            // 85.
            const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = Clamp8(luma + (p[ch] - luma) * k);
        }
    }
    return out;
}

// Builds a mask that is 0 where the hue matches, 255 where it does not, and a ramp between. Hue
// and both ranges are fractions of a full turn; a negative hue matches nothing.
QImage HueKeyMask(const QImage &source, double hue, double range1, double range2, double minSaturation,
                  double minValue)
{
    QImage mask(source.width(), source.height(), QImage::Format_Grayscale8);
    mask.fill(255);
    if (source.isNull() || hue < 0)
        return mask;
    const QImage rgb = ToRgb(Normalized(source));
    hue = std::fmod(hue, 1.0);
    for (int y = 0; y < rgb.height(); ++y) {
        const std::uint8_t *s = rgb.constScanLine(y);
        std::uint8_t *m = mask.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const int r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
            const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
            // Black is left at 255, and the division by mx below needs it gone.
            if (mx == 0)
                continue;
            const double sat = double(mx - mn) / mx;
            const double val = mx / 255.0;
            // Pixels too pale or too dark stay at 255. Greys have no hue, and their zero delta
            // must not reach the divisions below.
            if (sat < minSaturation || val < minValue || mx == mn)
                continue;
            double h;
            const double delta = mx - mn;
            // Hue in sixths of a turn, by the strongest channel. Adding 6 before the fmod keeps
            // reds leaning to blue positive: 255,0,64 gives -0.25, then 5.75, and 0.958 of a turn.
            if (mx == r)
                h = std::fmod((g - b) / delta + 6.0, 6.0);
            else if (mx == g)
                h = (b - r) / delta + 2.0;
            else
                h = (r - g) / delta + 4.0;
            h /= 6.0;
            double d = std::fabs(h - hue);
            // Hue is a circle, so the shorter way round counts: 0.96 and 0.02 are 0.06 apart, not
            // 0.94.
            d = std::min(d, 1.0 - d);
            // With range1 0.05 and range2 0.1, a distance of 0.04 gives 0, 0.07 gives 51 and 0.15
            // or more stays 255.
            if (d <= range1)
                m[x] = 0;
            else if (range2 > 0 && d < range1 + range2)
                m[x] = Clamp8(255.0 * (d - range1) / range2);
        }
    }
    return mask;
}

QImage ColorKeyMask(const QImage &source, QRgb color)
{
    const QImage rgb = ToRgb(Normalized(source));
    QImage mask(rgb.width(), rgb.height(), QImage::Format_Grayscale8);
    const int r = qRed(color), g = qGreen(color), b = qBlue(color);
    for (int y = 0; y < rgb.height(); ++y) {
        const std::uint8_t *s = rgb.constScanLine(y);
        std::uint8_t *m = mask.scanLine(y);
        // Only an exact match of all three channels gives 0; the alpha in `color` is ignored.
        for (int x = 0; x < rgb.width(); ++x)
            m[x] = (s[3 * x] == r && s[3 * x + 1] == g && s[3 * x + 2] == b) ? 0 : 255;
    }
    return mask;
}

QImage ReducedTo256(const QImage &source)
{
    if (source.isNull())
        return source;
    const QImage image = Normalized(source);
    if (image.format() == QImage::Format_Indexed8)
        return image;
    const QImage rgb = ToRgb(image);
    // Exact when the picture has few enough colours; otherwise Qt's ordered dither.
    std::unordered_map<QRgb, int> index;
    QList<QRgb> table;
    // Collects colours in order of first appearance and stops at the 257th: the break leaves the
    // row and the loop condition ends the rows.
    for (int y = 0; y < rgb.height() && table.size() <= 256; ++y) {
        const std::uint8_t *s = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = qRgb(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
            // emplace adds only unseen colours, and the size before the append is the index the
            // new colour will have.
            if (index.emplace(c, int(table.size())).second) {
                table.append(c);
                if (table.size() > 256)
                    break;
            }
        }
    }
    QImage out;
    if (table.size() <= 256) {
        out = QImage(rgb.width(), rgb.height(), QImage::Format_Indexed8);
        out.setColorTable(table);
        for (int y = 0; y < rgb.height(); ++y) {
            const std::uint8_t *s = rgb.constScanLine(y);
            std::uint8_t *d = out.scanLine(y);
            // Every colour was entered by the completed scan, so the lookup finds it, and with at
            // most 256 entries the index fits a byte.
            for (int x = 0; x < rgb.width(); ++x)
                d[x] = std::uint8_t(index[qRgb(s[3 * x], s[3 * x + 1], s[3 * x + 2])]);
        }
    } else {
        // From 257 colours on the palette is Qt's choice, and threshold mode takes the closest
        // entry for each pixel.
        out = rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    }
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

// Compares what is seen, not how it is stored: both sides go to RGB888, so a palette picture can
// equal a true-colour one, and transparency and resolution do not count. Two null images are
// equal.
bool SamePixels(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.size() != b.size())
        return false;
    const QImage ra = ToRgb(Normalized(a)), rb = ToRgb(Normalized(b));
    // Compares width * 3 bytes of each row, leaving out the padding at its end, whose content is
    // not defined.
    for (int y = 0; y < ra.height(); ++y)
        if (std::memcmp(ra.constScanLine(y), rb.constScanLine(y), size_t(ra.width()) * 3) != 0)
            return false;
    return true;
}

} // namespace jvqImage::pixels
