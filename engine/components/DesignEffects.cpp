#include "engine/components/DesignEffects.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <deque>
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

float EffectBase::DefaultLength(std::uint32_t u)
{
    return u == 1 ? 0.1f : u == 4 ? 4.0f : 0.16f;
}

float EffectBase::DefaultSpread(std::uint32_t u)
{
    return u == 1 ? 0.2f : u == 4 ? 8.0f : 0.16f;
}

// -- Drop shadow -------------------------------------------------------------------------

void DropShadowEffect::SetDefaults(std::uint32_t u)
{
    opacity = 0.5f;
    angle = -0.125f;
    colour = 0;
    units = u;
    distance = DefaultLength(u);
    size = DefaultLength(u);
    spread = 0;
}

void DropShadowEffect::Save(jvq::Archive &ar) const
{
    ar.WriteFloat(opacity);
    ar.WriteFloat(angle);
    ar.WriteUInt32(colour);
    ar.WriteUInt32(units);
    ar.WriteFloat(distance);
    ar.WriteFloat(size);
    ar.WriteFloat(spread);
}

void DropShadowEffect::Load(jvq::Archive &ar)
{
    opacity = ar.ReadFloat();
    angle = ar.ReadFloat();
    colour = ar.ReadUInt32();
    units = ar.ReadUInt32();
    distance = ar.ReadFloat();
    size = ar.ReadFloat();
    spread = ar.ReadFloat();
}

std::shared_ptr<jvqImage::IDesignEffect> DropShadowEffect::CloneEffect() const
{
    return std::make_shared<DropShadowEffect>(*this);
}

QString DropShadowEffect::DescribeEffect() const
{
    return QStringLiteral("drop-shadow opacity%1 angle%2 colour %3 units%4 distance%5 size%6 spread%7")
        .arg(Num(opacity), Num(angle), Colour(colour))
        .arg(units)
        .arg(Num(distance), Num(size), Num(spread));
}

double DropShadowEffect::Reach(const jvqImage::EffectScale &scale) const
{
    return Pixels(distance, scale) + Pixels(size, scale) + Pixels(spread, scale);
}

void DropShadowEffect::RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin,
                                    const jvqImage::EffectScale &scale, bool over) const
{
    if (over || !(opacity > 0))
        return;
    Plane a = AlphaOf(shape);
    Morph(a, Pixels(spread, scale), true);
    // Turns run counter-clockwise with y upwards; the device's y grows downwards.
    const double turn = double(angle) * 2 * M_PI;
    const double d = Pixels(distance, scale);
    const QPointF offset(std::cos(turn) * d, -std::sin(turn) * d);
    DrawSoft(painter, std::move(a), Pixels(size, scale), QPointF(origin) + offset, colour, opacity);
}

// -- Outer glow --------------------------------------------------------------------------

void OuterGlowEffect::SetDefaults(std::uint32_t u)
{
    opacity = 0.8f;
    colour = 0xE0FFFF;
    units = u;
    size = DefaultLength(u);
    spread = DefaultSpread(u);
}

void OuterGlowEffect::Save(jvq::Archive &ar) const
{
    ar.WriteFloat(opacity);
    ar.WriteUInt32(colour);
    ar.WriteUInt32(units);
    ar.WriteFloat(size);
    ar.WriteFloat(spread);
}

void OuterGlowEffect::Load(jvq::Archive &ar)
{
    opacity = ar.ReadFloat();
    colour = ar.ReadUInt32();
    units = ar.ReadUInt32();
    size = ar.ReadFloat();
    spread = ar.ReadFloat();
}

std::shared_ptr<jvqImage::IDesignEffect> OuterGlowEffect::CloneEffect() const
{
    return std::make_shared<OuterGlowEffect>(*this);
}

QString OuterGlowEffect::DescribeEffect() const
{
    return QStringLiteral("outer-glow opacity%1 colour %2 units%3 size%4 spread%5")
        .arg(Num(opacity), Colour(colour))
        .arg(units)
        .arg(Num(size), Num(spread));
}

double OuterGlowEffect::Reach(const jvqImage::EffectScale &scale) const
{
    return Pixels(size, scale) + Pixels(spread, scale);
}

void OuterGlowEffect::RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin,
                                   const jvqImage::EffectScale &scale, bool over) const
{
    if (over || !(opacity > 0))
        return;
    Plane a = AlphaOf(shape);
    Morph(a, Pixels(spread, scale), true);
    DrawSoft(painter, std::move(a), Pixels(size, scale), QPointF(origin), colour, opacity);
}

// -- Inner glow --------------------------------------------------------------------------

void InnerGlowEffect::SetDefaults(std::uint32_t u)
{
    opacity = 0.8f;
    colour = 0xE0FFFF;
    source = 0;
    units = u;
    size = DefaultLength(u);
    choke = DefaultSpread(u);
}

void InnerGlowEffect::Save(jvq::Archive &ar) const
{
    ar.WriteFloat(opacity);
    ar.WriteUInt32(colour);
    ar.WriteInt16(source);
    ar.WriteUInt32(units);
    ar.WriteFloat(size);
    ar.WriteFloat(choke);
}

void InnerGlowEffect::Load(jvq::Archive &ar)
{
    opacity = ar.ReadFloat();
    colour = ar.ReadUInt32();
    source = ar.ReadInt16();
    units = ar.ReadUInt32();
    size = ar.ReadFloat();
    choke = ar.ReadFloat();
}

std::shared_ptr<jvqImage::IDesignEffect> InnerGlowEffect::CloneEffect() const
{
    return std::make_shared<InnerGlowEffect>(*this);
}

QString InnerGlowEffect::DescribeEffect() const
{
    return QStringLiteral("inner-glow opacity%1 colour %2 source%3 units%4 size%5 choke%6")
        .arg(Num(opacity), Colour(colour))
        .arg(source)
        .arg(units)
        .arg(Num(size), Num(choke));
}

double InnerGlowEffect::Reach(const jvqImage::EffectScale &) const
{
    return 0;
}

void InnerGlowEffect::RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin,
                                   const jvqImage::EffectScale &scale, bool over) const
{
    if (!over || !(opacity > 0))
        return;
    const Plane shapeAlpha = AlphaOf(shape);
    // The outside grown inwards by the choke, softened by the size: strong at the edges.
    Plane outside = shapeAlpha;
    for (float &v : outside.v)
        v = 1.0f - v;
    Morph(outside, Pixels(choke, scale) * 0.25, true);
    Blur(outside, Pixels(size, scale));
    Plane glow = shapeAlpha;
    for (std::size_t i = 0; i < glow.v.size(); ++i) {
        const float edge = std::clamp(outside.v[i] * 2.0f, 0.0f, 1.0f);
        glow.v[i] = shapeAlpha.v[i] * (source == 1 ? 1.0f - edge : edge);
    }
    painter.drawImage(origin, Tint(glow, colour, opacity));
}

// -- Outline -----------------------------------------------------------------------------

void OutlineEffect::SetDefaults(std::uint32_t u)
{
    opacity = 1.0f;
    colour = 0xE0FFFF;
    units = u;
    size = DefaultLength(u);
}

void OutlineEffect::Save(jvq::Archive &ar) const
{
    ar.WriteFloat(opacity);
    ar.WriteUInt32(colour);
    ar.WriteUInt32(units);
    ar.WriteFloat(size);
}

void OutlineEffect::Load(jvq::Archive &ar)
{
    opacity = ar.ReadFloat();
    colour = ar.ReadUInt32();
    units = ar.ReadUInt32();
    size = ar.ReadFloat();
}

std::shared_ptr<jvqImage::IDesignEffect> OutlineEffect::CloneEffect() const
{
    return std::make_shared<OutlineEffect>(*this);
}

QString OutlineEffect::DescribeEffect() const
{
    return QStringLiteral("outline opacity%1 colour %2 units%3 size%4")
        .arg(Num(opacity), Colour(colour))
        .arg(units)
        .arg(Num(size));
}

double OutlineEffect::Reach(const jvqImage::EffectScale &scale) const
{
    return Pixels(size, scale);
}

void OutlineEffect::RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin,
                                 const jvqImage::EffectScale &scale, bool over) const
{
    if (over || !(opacity > 0))
        return;
    const Plane a = AlphaOf(shape);
    Plane ring = a;
    Morph(ring, Pixels(size, scale), true);
    // Only the band outside the shape, so a see-through object does not show it inside.
    for (std::size_t i = 0; i < ring.v.size(); ++i)
        ring.v[i] = ring.v[i] * (1.0f - a.v[i]);
    painter.drawImage(origin, Tint(ring, colour, opacity));
}

// -- Bevel and emboss --------------------------------------------------------------------

void BevelEmbossEffect::SetDefaults(std::uint32_t u)
{
    style = 0;
    opacity = 0.8f;
    colour = 0xFFFFFF;
    shadowColour = 0;
    direction = 0;
    units = u;
    depth = DefaultLength(u);
    size = DefaultLength(u);
    soften = 0;
}

void BevelEmbossEffect::Save(jvq::Archive &ar) const
{
    ar.WriteInt16(style);
    ar.WriteFloat(opacity);
    ar.WriteUInt32(colour);
    ar.WriteUInt32(shadowColour);
    ar.WriteInt16(direction);
    ar.WriteUInt32(units);
    ar.WriteFloat(depth);
    ar.WriteFloat(size);
    ar.WriteFloat(soften);
}

void BevelEmbossEffect::Load(jvq::Archive &ar)
{
    style = ar.ReadInt16();
    opacity = ar.ReadFloat();
    colour = ar.ReadUInt32();
    shadowColour = ar.ReadUInt32();
    direction = ar.ReadInt16();
    units = ar.ReadUInt32();
    depth = ar.ReadFloat();
    size = ar.ReadFloat();
    soften = ar.ReadFloat();
}

std::shared_ptr<jvqImage::IDesignEffect> BevelEmbossEffect::CloneEffect() const
{
    return std::make_shared<BevelEmbossEffect>(*this);
}

QString BevelEmbossEffect::DescribeEffect() const
{
    return QStringLiteral("bevel style%1 opacity%2 highlight %3 shadow %4 direction%5 units%6 depth%7 size%8 soften%9")
        .arg(style)
        .arg(Num(opacity), Colour(colour), Colour(shadowColour))
        .arg(direction)
        .arg(units)
        .arg(Num(depth), Num(size), Num(soften));
}

double BevelEmbossEffect::Reach(const jvqImage::EffectScale &scale) const
{
    return style == 1 ? Pixels(size, scale) : 0;
}

void BevelEmbossEffect::RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin,
                                     const jvqImage::EffectScale &scale, bool over) const
{
    if (!over || !(opacity > 0))
        return;
    const Plane a = AlphaOf(shape);
    const double sizePx = std::max(1.0, Pixels(size, scale));
    Plane height = a;
    Blur(height, sizePx);
    // Slopes of the softened shape, lit from the upper left (or the lower right when sunk).
    const double strength = sizePx * std::clamp(Pixels(depth, scale) / sizePx, 0.25, 4.0);
    const double sign = direction == 1 ? -1.0 : 1.0;
    Plane light = a, dark = a;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const float l = height.at(std::max(0, x - 1), y), r = height.at(std::min(a.width - 1, x + 1), y);
            const float t = height.at(x, std::max(0, y - 1)), b = height.at(x, std::min(a.height - 1, y + 1));
            // Slopes rising towards the lower right face the light.
            const double shade = sign * ((r - l) + (b - t)) * 0.5 / M_SQRT2 * strength;
            // A bevel stays inside the object; an emboss also lights the ground around it.
            const double within = style == 1 ? 1.0 : double(a.at(x, y));
            light.at(x, y) = float(std::clamp(shade, 0.0, 1.0) * within);
            dark.at(x, y) = float(std::clamp(-shade, 0.0, 1.0) * within);
        }
    }
    const double softPx = Pixels(soften, scale);
    Blur(light, softPx);
    Blur(dark, softPx);
    painter.drawImage(origin, Tint(dark, shadowColour, opacity));
    painter.drawImage(origin, Tint(light, colour, opacity));
}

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
