#include "engine/components/DesignEffects.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

namespace components {

namespace {

// A single-channel plane of coverage values from 0 to 1.
struct Plane
{
    int width = 0;
    int height = 0;
    std::vector<float> v;
    float &at(int x, int y) { return v[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    float at(int x, int y) const { return v[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

Plane AlphaOf(const QImage &shape)
{
    const QImage image = shape.format() == QImage::Format_ARGB32_Premultiplied
        ? shape
        : shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Plane p{image.width(), image.height(), std::vector<float>(std::size_t(image.width()) * std::size_t(image.height()))};
    for (int y = 0; y < p.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < p.width; ++x)
            p.at(x, y) = float(qAlpha(line[x])) / 255.0f;
    }
    return p;
}

// Running maximum (or minimum) over a window of 2r+1 along one axis, in linear time.
void Extreme1D(std::vector<float> &line, int r, bool maximum)
{
    const int n = int(line.size());
    std::vector<float> out(line.size());
    std::deque<int> window;
    const auto better = [maximum](float a, float b) { return maximum ? a >= b : a <= b; };
    int next = 0;
    for (int i = 0; i < n; ++i) {
        while (next < n && next <= i + r) {
            while (!window.empty() && better(line[std::size_t(next)], line[std::size_t(window.back())]))
                window.pop_back();
            window.push_back(next++);
        }
        while (window.front() < i - r)
            window.pop_front();
        out[std::size_t(i)] = line[std::size_t(window.front())];
    }
    line.swap(out);
}

void Morph(Plane &p, double radius, bool maximum)
{
    const int r = int(std::lround(radius));
    if (r <= 0 || p.v.empty())
        return;
    std::vector<float> line;
    for (int y = 0; y < p.height; ++y) {
        line.assign(p.v.begin() + std::ptrdiff_t(y) * p.width, p.v.begin() + std::ptrdiff_t(y + 1) * p.width);
        Extreme1D(line, r, maximum);
        std::copy(line.begin(), line.end(), p.v.begin() + std::ptrdiff_t(y) * p.width);
    }
    line.resize(std::size_t(p.height));
    for (int x = 0; x < p.width; ++x) {
        for (int y = 0; y < p.height; ++y)
            line[std::size_t(y)] = p.at(x, y);
        Extreme1D(line, r, maximum);
        for (int y = 0; y < p.height; ++y)
            p.at(x, y) = line[std::size_t(y)];
    }
}

// One box pass of radius r along every row, edges treated as empty: a running sum of the
// window, one add and one subtract per sample.
void BoxRows(Plane &p, int r, std::vector<float> &scratch)
{
    const int n = p.width;
    const double k = 1.0 / (2 * r + 1);
    scratch.resize(std::size_t(n));
    for (int y = 0; y < p.height; ++y) {
        float *line = p.v.data() + std::ptrdiff_t(y) * n;
        double sum = 0;
        for (int j = 0; j < std::min(r, n - 1) + 1; ++j)
            sum += line[j];
        for (int i = 0; i < n; ++i) {
            scratch[std::size_t(i)] = float(sum * k);
            if (i + r + 1 < n)
                sum += line[i + r + 1];
            if (i - r >= 0)
                sum -= line[i - r];
        }
        std::copy(scratch.begin(), scratch.end(), line);
    }
}

// The same down every column, done a whole row at a time so memory is read in order.
void BoxColumns(Plane &p, int r, std::vector<double> &sums, std::vector<float> &out)
{
    const int w = p.width, h = p.height;
    const double k = 1.0 / (2 * r + 1);
    sums.assign(std::size_t(w), 0.0);
    out.resize(p.v.size());
    const auto row = [&](int y) { return p.v.data() + std::ptrdiff_t(y) * w; };
    for (int j = 0; j < std::min(r, h - 1) + 1; ++j) {
        const float *in = row(j);
        for (int x = 0; x < w; ++x)
            sums[std::size_t(x)] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        float *o = out.data() + std::ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x)
            o[x] = float(sums[std::size_t(x)] * k);
        if (y + r + 1 < h) {
            const float *in = row(y + r + 1);
            for (int x = 0; x < w; ++x)
                sums[std::size_t(x)] += in[x];
        }
        if (y - r >= 0) {
            const float *in = row(y - r);
            for (int x = 0; x < w; ++x)
                sums[std::size_t(x)] -= in[x];
        }
    }
    p.v.swap(out);
}

void BoxBlur(Plane &p, int r)
{
    std::vector<float> scratch;
    std::vector<double> sums;
    for (int pass = 0; pass < 3; ++pass) {
        BoxRows(p, r, scratch);
        BoxColumns(p, r, sums, scratch);
    }
}

// Half the size each way, each sample the mean of its 2 x 2 cell (outside counts as empty).
Plane Halve(const Plane &p)
{
    Plane h{(p.width + 1) / 2, (p.height + 1) / 2, {}};
    h.v.assign(std::size_t(h.width) * std::size_t(h.height), 0.0f);
    for (int y = 0; y < p.height; ++y) {
        const float *in = p.v.data() + std::ptrdiff_t(y) * p.width;
        float *out = h.v.data() + std::ptrdiff_t(y / 2) * h.width;
        for (int x = 0; x < p.width; ++x)
            out[x / 2] += in[x];
    }
    for (float &v : h.v)
        v *= 0.25f;
    return h;
}

// Three box passes each way: close to a Gaussian whose spread is about `radius`.
void Blur(Plane &p, double radius)
{
    const int r = int(std::lround(radius / 3.0));
    if (r <= 0 || p.v.empty())
        return;
    BoxBlur(p, r);
}

// The plane as a picture of one colour whose coverage is the plane times the opacity.
QImage Tint(const Plane &p, std::uint32_t colour, double opacity)
{
    QImage out(p.width, p.height, QImage::Format_ARGB32_Premultiplied);
    const float r = float(colour & 0xFF), g = float((colour >> 8) & 0xFF), b = float((colour >> 16) & 0xFF);
    const float k = float(opacity);
    for (int y = 0; y < p.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        const float *in = p.v.data() + std::ptrdiff_t(y) * p.width;
        for (int x = 0; x < p.width; ++x) {
            const float a = std::clamp(in[x] * k, 0.0f, 1.0f);
            line[x] = qRgba(int(r * a + 0.5f), int(g * a + 0.5f), int(b * a + 0.5f), int(255 * a + 0.5f));
        }
    }
    return out;
}

// Draws the plane blurred by `radius`, tinted, with its top left at `at`. A wide blur leaves
// nothing finer than a few pixels, so it is worked out at half the size each way (a quarter
// of the work and memory) and drawn enlarged.
void DrawSoft(QPainter &painter, Plane a, double radius, const QPointF &at, std::uint32_t colour, double opacity)
{
    const int r = int(std::lround(radius / 3.0));
    if (r < 8 || a.width < 2 || a.height < 2) {
        Blur(a, radius);
        painter.drawImage(at, Tint(a, colour, opacity));
        return;
    }
    Plane small = Halve(a);
    a = Plane{};
    BoxBlur(small, std::max(1, int(std::lround(r / 2.0 - 0.25))));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(at, QSizeF(2.0 * small.width, 2.0 * small.height)), Tint(small, colour, opacity));
    painter.restore();
}

QString Colour(std::uint32_t c)
{
    return QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0'));
}

QString Num(double v)
{
    return QString::number(v, 'g', 9);
}

// The default distances and sizes of a units kind.
float DefaultLength(std::uint32_t u)
{
    return u == 1 ? 0.1f : u == 4 ? 4.0f : 0.16f;
}

// The default glow spread and choke of a units kind.
float DefaultSpread(std::uint32_t u)
{
    return u == 1 ? 0.2f : u == 4 ? 8.0f : 0.16f;
}

} // namespace

double EffectBase::Pixels(float length, const jvqImage::EffectScale &scale) const
{
    double px = 0;
    switch (units) {
    case jvqImage::UNITS_DEVICE:
        px = length;
        break;
    case jvqImage::UNITS_ABSTRACT:
    case jvqImage::UNITS_PARENT:
        px = double(length) * scale.extent;
        break;
    case jvqImage::UNITS_INCH:
        px = double(length) * scale.pixelsPerInch;
        break;
    case jvqImage::UNITS_MM:
        px = double(length) / 25.4 * scale.pixelsPerInch;
        break;
    case jvqImage::UNITS_TWIP:
        px = double(length) / 1440.0 * scale.pixelsPerInch;
        break;
    default:
        px = 0;
        break;
    }
    // A stored length can be anything; nothing reaches further than a large page.
    return std::isfinite(px) ? std::clamp(px, 0.0, 2000.0) : 0.0;
}

namespace {

// -- The byte form -----------------------------------------------------------------------

// Visits an effect's settings, the shared ones among them, in the order of its kind's byte form, each with
// the name its description gives it.
template <class Effect, class Visit>
void EachStoredSetting(Effect &e, const Visit &visit)
{
    constexpr EffectKind kind = std::remove_const_t<Effect>::kKind;
    if constexpr (kind == EffectKind::DropShadow) {
        visit("opacity", e.opacity), visit("angle", e.angle), visit("colour", e.colour), visit("units", e.units);
        visit("distance", e.distance), visit("size", e.size), visit("spread", e.spread);
    } else if constexpr (kind == EffectKind::OuterGlow) {
        visit("opacity", e.opacity), visit("colour", e.colour), visit("units", e.units);
        visit("size", e.size), visit("spread", e.spread);
    } else if constexpr (kind == EffectKind::InnerGlow) {
        visit("opacity", e.opacity), visit("colour", e.colour), visit("source", e.source);
        visit("units", e.units), visit("size", e.size), visit("choke", e.choke);
    } else if constexpr (kind == EffectKind::Outline) {
        visit("opacity", e.opacity), visit("colour", e.colour), visit("units", e.units), visit("size", e.size);
    } else {
        static_assert(kind == EffectKind::BevelEmboss);
        visit("style", e.style), visit("opacity", e.opacity), visit("highlight", e.colour);
        visit("shadow", e.shadowColour), visit("direction", e.direction), visit("units", e.units);
        visit("depth", e.depth), visit("size", e.size), visit("soften", e.soften);
    }
}

// The name a description starts with.
const char *KindName(EffectKind kind)
{
    switch (kind) {
    case EffectKind::DropShadow: return "drop-shadow";
    case EffectKind::OuterGlow: return "outer-glow";
    case EffectKind::InnerGlow: return "inner-glow";
    case EffectKind::Outline: return "outline";
    case EffectKind::BevelEmboss: return "bevel";
    }
    return "";
}

bool IsColourName(const char *name)
{
    return std::strcmp(name, "colour") == 0 || std::strcmp(name, "highlight") == 0 || std::strcmp(name, "shadow") == 0;
}

void Store(jvq::Archive &ar, float v)
{
    ar.WriteFloat(v);
}
void Store(jvq::Archive &ar, std::uint32_t v)
{
    ar.WriteUInt32(v);
}
void Store(jvq::Archive &ar, std::int16_t v)
{
    ar.WriteInt16(v);
}
void Fetch(jvq::Archive &ar, float &v)
{
    v = ar.ReadFloat();
}
void Fetch(jvq::Archive &ar, std::uint32_t &v)
{
    v = ar.ReadUInt32();
}
void Fetch(jvq::Archive &ar, std::int16_t &v)
{
    v = ar.ReadInt16();
}

// -- Drop shadow -------------------------------------------------------------------------

double ReachOf(const DropShadowEffect &e, const jvqImage::EffectScale &scale)
{
    return e.Pixels(e.distance, scale) + e.Pixels(e.size, scale) + e.Pixels(e.spread, scale);
}

// The shape grown by spread and softened by size, drawn in the effect's colour at `at`: the drop shadow,
// and with no offset the outer glow. Neither shows over the object or at no opacity.
void RenderGrownSoft(const EffectBase &e, QPainter &painter, const QImage &shape, const QPointF &at, float spread,
                     float size, const jvqImage::EffectScale &scale, bool over)
{
    if (over || !(e.opacity > 0))
        return;
    Plane a = AlphaOf(shape);
    Morph(a, e.Pixels(spread, scale), true);
    DrawSoft(painter, std::move(a), e.Pixels(size, scale), at, e.colour, e.opacity);
}

void RenderOf(const DropShadowEffect &e, QPainter &painter, const QImage &shape, const QPoint &origin,
              const jvqImage::EffectScale &scale, bool over)
{
    // Turns run counter-clockwise with y upwards; the device's y grows downwards.
    const double turn = double(e.angle) * 2 * M_PI;
    const double d = e.Pixels(e.distance, scale);
    const QPointF offset(std::cos(turn) * d, -std::sin(turn) * d);
    RenderGrownSoft(e, painter, shape, QPointF(origin) + offset, e.spread, e.size, scale, over);
}

// -- Outer glow --------------------------------------------------------------------------

double ReachOf(const OuterGlowEffect &e, const jvqImage::EffectScale &scale)
{
    return e.Pixels(e.size, scale) + e.Pixels(e.spread, scale);
}

void RenderOf(const OuterGlowEffect &e, QPainter &painter, const QImage &shape, const QPoint &origin,
              const jvqImage::EffectScale &scale, bool over)
{
    RenderGrownSoft(e, painter, shape, QPointF(origin), e.spread, e.size, scale, over);
}

// -- Inner glow --------------------------------------------------------------------------

double ReachOf(const InnerGlowEffect &, const jvqImage::EffectScale &)
{
    return 0;
}

void RenderOf(const InnerGlowEffect &e, QPainter &painter, const QImage &shape, const QPoint &origin,
              const jvqImage::EffectScale &scale, bool over)
{
    if (!over || !(e.opacity > 0))
        return;
    const Plane shapeAlpha = AlphaOf(shape);
    // The outside grown inwards by the choke, softened by the size: strong at the edges.
    Plane outside = shapeAlpha;
    for (float &v : outside.v)
        v = 1.0f - v;
    Morph(outside, e.Pixels(e.choke, scale) * 0.25, true);
    Blur(outside, e.Pixels(e.size, scale));
    Plane glow = shapeAlpha;
    for (std::size_t i = 0; i < glow.v.size(); ++i) {
        const float edge = std::clamp(outside.v[i] * 2.0f, 0.0f, 1.0f);
        glow.v[i] = shapeAlpha.v[i] * (e.source == 1 ? 1.0f - edge : edge);
    }
    painter.drawImage(origin, Tint(glow, e.colour, e.opacity));
}

// -- Outline -----------------------------------------------------------------------------

double ReachOf(const OutlineEffect &e, const jvqImage::EffectScale &scale)
{
    return e.Pixels(e.size, scale);
}

void RenderOf(const OutlineEffect &e, QPainter &painter, const QImage &shape, const QPoint &origin,
              const jvqImage::EffectScale &scale, bool over)
{
    if (over || !(e.opacity > 0))
        return;
    const Plane a = AlphaOf(shape);
    Plane ring = a;
    Morph(ring, e.Pixels(e.size, scale), true);
    // Only the band outside the shape, so a see-through object does not show it inside.
    for (std::size_t i = 0; i < ring.v.size(); ++i)
        ring.v[i] = ring.v[i] * (1.0f - a.v[i]);
    painter.drawImage(origin, Tint(ring, e.colour, e.opacity));
}

// -- Bevel and emboss --------------------------------------------------------------------

double ReachOf(const BevelEmbossEffect &e, const jvqImage::EffectScale &scale)
{
    return e.style == 1 ? e.Pixels(e.size, scale) : 0;
}

void RenderOf(const BevelEmbossEffect &e, QPainter &painter, const QImage &shape, const QPoint &origin,
              const jvqImage::EffectScale &scale, bool over)
{
    if (!over || !(e.opacity > 0))
        return;
    const Plane a = AlphaOf(shape);
    const double sizePx = std::max(1.0, e.Pixels(e.size, scale));
    Plane height = a;
    Blur(height, sizePx);
    // Slopes of the softened shape, lit from the upper left (or the lower right when sunk).
    const double strength = sizePx * std::clamp(e.Pixels(e.depth, scale) / sizePx, 0.25, 4.0);
    const double sign = e.direction == 1 ? -1.0 : 1.0;
    Plane light = a, dark = a;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const float l = height.at(std::max(0, x - 1), y), r = height.at(std::min(a.width - 1, x + 1), y);
            const float t = height.at(x, std::max(0, y - 1)), b = height.at(x, std::min(a.height - 1, y + 1));
            // Slopes rising towards the lower right face the light.
            const double shade = sign * ((r - l) + (b - t)) * 0.5 / M_SQRT2 * strength;
            // A bevel stays inside the object; an emboss also lights the ground around it.
            const double within = e.style == 1 ? 1.0 : double(a.at(x, y));
            light.at(x, y) = float(std::clamp(shade, 0.0, 1.0) * within);
            dark.at(x, y) = float(std::clamp(-shade, 0.0, 1.0) * within);
        }
    }
    const double softPx = e.Pixels(e.soften, scale);
    Blur(light, softPx);
    Blur(dark, softPx);
    painter.drawImage(origin, Tint(dark, e.shadowColour, e.opacity));
    painter.drawImage(origin, Tint(light, e.colour, e.opacity));
}

} // namespace

template <class Settings>
void DesignEffect<Settings>::SetDefaults(std::uint32_t u)
{
    const float length = DefaultLength(u);
    EffectSettings &shared = *this;
    Settings &own = *this;
    if constexpr (Settings::kKind == EffectKind::DropShadow) {
        shared = {.opacity = 0.5f, .colour = 0, .units = u};
        own = {.angle = -0.125f, .distance = length, .size = length, .spread = 0};
    } else if constexpr (Settings::kKind == EffectKind::OuterGlow) {
        shared = {.opacity = 0.8f, .colour = 0xE0FFFF, .units = u};
        own = {.size = length, .spread = DefaultSpread(u)};
    } else if constexpr (Settings::kKind == EffectKind::InnerGlow) {
        shared = {.opacity = 0.8f, .colour = 0xE0FFFF, .units = u};
        own = {.source = 0, .size = length, .choke = DefaultSpread(u)};
    } else if constexpr (Settings::kKind == EffectKind::Outline) {
        shared = {.opacity = 1.0f, .colour = 0xE0FFFF, .units = u};
        own = {.size = length};
    } else {
        shared = {.opacity = 0.8f, .colour = 0xFFFFFF, .units = u};
        own = {.style = 0, .shadowColour = 0, .direction = 0, .depth = length, .size = length, .soften = 0};
    }
}

template <class Settings>
void DesignEffect<Settings>::Save(jvq::Archive &ar) const
{
    EachStoredSetting(*this, [&ar](const char *, auto setting) { Store(ar, setting); });
}

template <class Settings>
void DesignEffect<Settings>::Load(jvq::Archive &ar)
{
    EachStoredSetting(*this, [&ar](const char *, auto &setting) { Fetch(ar, setting); });
}

// The kind's name, then each setting's name and value: lengths and opacities to nine significant
// digits, colours as eight hex digits after a space, the rest as whole numbers.
template <class Settings>
QString DesignEffect<Settings>::DescribeEffect() const
{
    QString text = QString::fromLatin1(KindName(Settings::kKind));
    EachStoredSetting(*this, [&text](const char *name, auto value) {
        text += QLatin1Char(' ') + QLatin1String(name);
        if constexpr (std::is_floating_point_v<decltype(value)>)
            text += Num(value);
        else if (IsColourName(name))
            text += QLatin1Char(' ') + Colour(std::uint32_t(value));
        else
            text += QString::number(value);
    });
    return text;
}

template <class Settings>
double DesignEffect<Settings>::Reach(const jvqImage::EffectScale &scale) const
{
    return ReachOf(*this, scale);
}

template <class Settings>
void DesignEffect<Settings>::RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin,
                                          const jvqImage::EffectScale &scale, bool over) const
{
    RenderOf(*this, painter, shape, origin, scale, over);
}

template class DesignEffect<DropShadowSettings>;
template class DesignEffect<OuterGlowSettings>;
template class DesignEffect<InnerGlowSettings>;
template class DesignEffect<OutlineSettings>;
template class DesignEffect<BevelEmbossSettings>;

std::shared_ptr<EffectBase> CreateEffect(EffectKind kind)
{
    switch (kind) {
    case EffectKind::DropShadow:
        return std::make_shared<DropShadowEffect>();
    case EffectKind::OuterGlow:
        return std::make_shared<OuterGlowEffect>();
    case EffectKind::InnerGlow:
        return std::make_shared<InnerGlowEffect>();
    case EffectKind::Outline:
        return std::make_shared<OutlineEffect>();
    case EffectKind::BevelEmboss:
        return std::make_shared<BevelEmbossEffect>();
    }
    return nullptr;
}

} // namespace components
