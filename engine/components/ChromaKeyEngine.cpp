/*
 * Keys a backdrop out of a picture: a pixel's alpha follows from how far its colour lies from the
 * backdrop, and some of the backdrop's tint may be taken out of it. ChromaKeyEngine edits a
 * ChromaKeyState from colour samples and exchanges it as text; ChromaKeyPixels applies such a text
 * to a bitmap, so the text links the two. ApplyChromaKeyState does the pixel work through a Keyer
 * built once per picture. ApplyAreas overrides the alpha that keying left, so it has to come
 * second. Normalize keeps the state's amounts in range and at the text's precision.
 */
#include "engine/components/ChromaKeyEngine.h"

#include "common/ComponentRegistry.h"
#include "platform/com/ComError.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace components {

namespace chromakey_detail {

using jvqImage::COLORREF;

constexpr double SoftnessDefault = 48;   // outer - inner after a backdrop is chosen
constexpr double SpreadMargin = 4;       // inner distance beyond the samples' own spread
constexpr double AutoInner = 8;          // inner distance of an automatic key over its spread
constexpr double ColourMargin = 6;       // reach of a listed colour beyond its samples' spread
constexpr double MaxDistance = 400;      // beyond any distance of 8-bit colours
constexpr double MatteStep = 0.05;
constexpr double SpillStep = 0.1;
constexpr double DetailStep = 0.1;

// A COLORREF holds red in its low byte, so 0x0000FF is pure red; QRgb and the state's text have
// red at the high end instead.
int Red(COLORREF c) { return int(c & 0xFF); }
int Green(COLORREF c) { return int((c >> 8) & 0xFF); }
int Blue(COLORREF c) { return int((c >> 16) & 0xFF); }

struct Chroma
{
    double cb = 0;
    double cr = 0;
};

// The Cb and Cr of YCbCr without the usual offset of 128, so greys land at (0, 0) and the vector's
// length tells how strong the colour is. Pure green gives about (-84.5, -106.8). Brightness alone
// does not move a grey here, which is why the backdrop is compared in this plane.
Chroma ChromaOf(double r, double g, double b)
{
    return {-0.168736 * r - 0.331264 * g + 0.5 * b, 0.5 * r - 0.418688 * g - 0.081312 * b};
}
Chroma ChromaOf(COLORREF c) { return ChromaOf(Red(c), Green(c), Blue(c)); }

double Luma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

double ChromaDistance(const Chroma &a, const Chroma &b) { return std::hypot(a.cb - b.cb, a.cr - b.cr); }

double RgbDistance(COLORREF a, COLORREF b)
{
    return std::sqrt(double((Red(a) - Red(b)) * (Red(a) - Red(b)) + (Green(a) - Green(b)) * (Green(a) - Green(b))
                            + (Blue(a) - Blue(b)) * (Blue(a) - Blue(b))));
}

// Every stored amount has the precision of the text, so a state keys the same pixels
// whether it comes from the methods or from its own text read back.
double Quantize(double v) { return std::round(v * 10000.0) / 10000.0; }

// The order matters: outer is clamped against the inner that was just rounded, so outer is never
// below inner, as Keyer::Alpha needs. An inner of 60 with an outer of 52 ends as 60 and 60, a key
// with a hard edge.
void Normalize(ChromaKeyState &s)
{
    s.inner = Quantize(std::clamp(s.inner, 0.0, MaxDistance));
    s.outer = Quantize(std::clamp(s.outer, s.inner, MaxDistance));
    s.matte = Quantize(std::clamp(s.matte, -1.0, 1.0));
    s.spill = Quantize(std::clamp(s.spill, 0.0, 1.0));
    s.detail = Quantize(std::clamp(s.detail, -1.0, 1.0));
    for (ChromaKeyColour &c : s.colours)
        c.radius = Quantize(std::clamp(c.radius, 0.0, MaxDistance));
}

QString ColourText(COLORREF c)
{
    return QStringLiteral("%1%2%3")
        .arg(Red(c), 2, 16, QLatin1Char('0'))
        .arg(Green(c), 2, 16, QLatin1Char('0'))
        .arg(Blue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Reads what ColourText writes, with red first. The length is fixed at six so that a shortened
// text is refused instead of being read as another colour: FF alone would otherwise be a blue. On
// failure c keeps its value.
bool ParseColour(const QString &text, COLORREF *c)
{
    if (text.size() != 6)
        return false;
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    if (!ok)
        return false;
    *c = jvqImage::RGB(int(v >> 16), int(v >> 8), int(v));
    return true;
}

// Four decimals are the step of Quantize, so a normalised amount is printed without loss and reads
// back as the same number.
QString Number(double v) { return QString::number(v, 'f', 4); }

// Both limits are allowed values, and v is written only on success.
bool ParseNumber(const QString &text, double lo, double hi, double *v)
{
    // Only plain decimals: no exponents, signs other than a leading minus, or spaces.
    static const QString allowed = QStringLiteral("0123456789.-");
    if (text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar ch) { return !allowed.contains(ch); }))
        return false;
    bool ok = false;
    // The C locale fixes the decimal point, so a text reads the same whatever the user's language
    // settings are.
    const double d = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(d) || d < lo || d > hi)
        return false;
    *v = d;
    return true;
}

// This order is part of the text format: the values array in ChromaKeyStateToText and the indexes
// into v in ChromaKeyStateFromText follow it position by position, so a change here has to be made
// in both.
const char *const Keys[] = {"bg", "inner", "outer", "matte", "spill", "detail", "mode", "solid", "colors"};

// What keying needs of a state, worked out once per picture.
struct Keyer
{
    // Only a reference to the state is kept, so the state has to outlive the Keyer and stay
    // unchanged while it is in use. The radii and distances are squared here to spare a square
    // root for most comparisons.
    explicit Keyer(const ChromaKeyState &s) : state(s)
    {
        bg = ChromaOf(s.backdrop);
        bgLength = std::hypot(bg.cb, bg.cr);
        // A backdrop that is almost grey has no dependable hue direction. The unit vector then
        // stays zero and Suppress returns early on the same test.
        if (bgLength >= 1) {
            ucb = bg.cb / bgLength;
            ucr = bg.cr / bgLength;
        }
        inner2 = s.inner * s.inner;
        outer2 = s.outer * s.outer;
        // Detail becomes an exponent for the soft band: 1 gives 0.5, which lifts an alpha of 0.25
        // to 0.5; -1 gives 2, which lowers it to 0.0625; 0 gives 1 and changes nothing.
        bend = std::pow(2.0, -s.detail);
        for (const ChromaKeyColour &c : s.colours)
            forced.push_back({Red(c.colour), Green(c.colour), Blue(c.colour), c.radius * c.radius, c.opaque});
        std::reverse(forced.begin(), forced.end()); // the newest entry decides
    }

    // 0..1 of the pixel's colour.
    double Alpha(int r, int g, int b) const
    {
        // Listed colours come before the backdrop and work without one. They are matched by
        // distance in RGB, not in chroma, so a dark and a light grey can be told apart here
        // although the backdrop test cannot separate them.
        for (const Forced &f : forced) {
            const double d2 = double((r - f.r) * (r - f.r) + (g - f.g) * (g - f.g) + (b - f.b) * (b - f.b));
            if (d2 <= f.radius2)
                return f.opaque ? 1.0 : 0.0;
        }
        if (!state.hasBackdrop)
            return 1.0;
        const Chroma c = ChromaOf(r, g, b);
        const double d2 = (c.cb - bg.cb) * (c.cb - bg.cb) + (c.cr - bg.cr) * (c.cr - bg.cr);
        // These two tests leave only distances strictly between inner and outer for the division
        // below. With inner equal to outer one of them always returns, so the divisor is never
        // zero.
        if (d2 <= inner2)
            return 0.0;
        if (d2 >= outer2)
            return 1.0;
        double t = (std::sqrt(d2) - state.inner) / (state.outer - state.inner);
        if (state.detail != 0)
            t = std::pow(t, bend);
        // Matte shifts the soft band only, as the fully clear and fully opaque zones have returned
        // already. With inner 4, outer 52 and a distance of 28, t is 0.5, and a matte of 0.05
        // makes it 0.55.
        return std::clamp(t + state.matte, 0.0, 1.0);
    }

    // The share of the backdrop's strength taken out of the pixel (0 for none), and the
    // pixel with that much of the backdrop's chroma removed, its luma kept.
    double Suppress(int r, int g, int b, double out[3]) const
    {
        out[0] = r;
        out[1] = g;
        out[2] = b;
        if (!state.hasBackdrop || state.spill <= 0 || bgLength < 1)
            return 0;
        const Chroma c = ChromaOf(r, g, b);
        // The pixel's chroma projected on the backdrop's hue: how much of the backdrop's tint it
        // carries. Zero or less means that the colour leans away from the backdrop, so there is
        // nothing to remove.
        const double p = c.cb * ucb + c.cr * ucr;
        if (p <= 0)
            return 0;
        // With a backdrop of chroma length 100, a projection of 40 and a spill of 0.5, 20 is taken
        // off along the backdrop's hue and the returned share is 0.2.
        const double removed = state.spill * p;
        const double cb = c.cb - removed * ucb;
        const double cr = c.cr - removed * ucr;
        const double y = Luma(r, g, b);
        // Back from luma and chroma to RGB. The results can fall outside 0 to 255 and are left so;
        // Byte limits them when the pixel is stored.
        out[0] = y + 1.402 * cr;
        out[1] = y - 0.344136 * cb - 0.714136 * cr;
        out[2] = y + 1.772 * cb;
        return std::min(1.0, removed / bgLength);
    }

    // The solid replacement colour of a pixel (mode 1).
    void Solid(int r, int g, int b, double out[3]) const
    {
        // A negative solid stands for the grey of the pixel's own luma, so shading survives the
        // replacement; a real colour replaces light and dark pixels alike.
        if (state.solid < 0) {
            const double y = Luma(r, g, b);
            out[0] = out[1] = out[2] = y;
        } else {
            const COLORREF s = COLORREF(state.solid);
            out[0] = Red(s);
            out[1] = Green(s);
            out[2] = Blue(s);
        }
    }

    struct Forced
    {
        int r, g, b;
        double radius2;
        bool opaque;
    };

    const ChromaKeyState &state;
    Chroma bg;
    double bgLength = 0;
    double ucb = 0;
    double ucr = 0;
    double inner2 = 0;
    double outer2 = 0;
    double bend = 1;
    std::vector<Forced> forced;
};

// The limit comes before the rounding, so 300 gives 255 and not 256, and adding 0.5 turns the cut
// of the conversion into rounding: 127.5 gives 128.
int Byte(double v) { return int(std::clamp(v, 0.0, 255.0) + 0.5); }

// A shape of 0 is a rectangle and 1 the ellipse inscribed in it. The edges are in thousandths of
// the picture's width and height, so an area fits a picture of any resolution.
struct Area
{
    int shape = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Items come in fives: shape, then two opposite corners as x, y, x, y, in either order, since they
// are sorted below. "0 300 400 100 200" is a rectangle from 100 to 300 across and 200 to 400 down.
// A blank text is valid and adds no area. On failure the list may hold the areas read so far, so
// the caller has to discard it.
bool ParseAreas(const QString &text, std::vector<Area> *areas)
{
    const QStringList items = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (items.size() % 5 != 0)
        return false;
    for (qsizetype i = 0; i < items.size(); i += 5) {
        int v[5];
        for (int k = 0; k < 5; ++k) {
            bool ok = false;
            v[k] = items[i + k].toInt(&ok);
            if (!ok)
                return false;
        }
        if (v[0] != 0 && v[0] != 1)
            return false;
        Area a;
        a.shape = v[0];
        a.left = std::min(v[1], v[3]);
        a.right = std::max(v[1], v[3]);
        a.top = std::min(v[2], v[4]);
        a.bottom = std::max(v[2], v[4]);
        areas->push_back(a);
    }
    return true;
}

// Sets the alpha of the pixels in one area and keeps their colours. The area is given for the
// unturned picture and turned about the picture's centre by a fraction of a full turn,
// counter-clockwise. Each candidate pixel is turned back and tested against the plain shape, which
// leaves no holes as drawing a turned shape point by point could.
void FillArea(QImage &picture, const Area &area, double turn, int alpha)
{
    const int w = picture.width();
    const int h = picture.height();
    // On a picture 2000 wide, 100 to 300 thousandths become the pixels 200 to 600.
    const double l = area.left * w / 1000.0, r = area.right * w / 1000.0;
    const double t = area.top * h / 1000.0, b = area.bottom * h / 1000.0;
    // An area without width or height covers nothing; leaving here also keeps the ellipse test
    // below from dividing by zero.
    if (r <= l || b <= t)
        return;
    const double cx = w / 2.0, cy = h / 2.0;
    const double angle = 2 * std::numbers::pi * turn;
    const double cs = std::cos(angle), sn = std::sin(angle);
    // On screen (y down) a counter-clockwise turn maps (dx, dy) to (dx cos + dy sin, -dx sin + dy cos).
    double minX = w, maxX = 0, minY = h, maxY = 0;
    // The four turned corners bound the loop, so a small area does not cost a pass over the whole
    // picture. The ellipse lies inside its rectangle, so the same box serves both shapes.
    for (const auto &[px, py] : {std::pair{l, t}, std::pair{r, t}, std::pair{l, b}, std::pair{r, b}}) {
        const double dx = px - cx, dy = py - cy;
        const double x = cx + dx * cs + dy * sn, y = cy - dx * sn + dy * cs;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // Areas may reach beyond the picture, also through the turn, so the box is cut to the valid
    // rows and columns before scanLine is used.
    const int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(w - 1, int(std::ceil(maxX)));
    const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(h - 1, int(std::ceil(maxY)));
    const double ex = (r - l) / 2, ey = (b - t) / 2, ecx = (l + r) / 2, ecy = (t + b) / 2;
    for (int y = y0; y <= y1; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = x0; x <= x1; ++x) {
            // The pixel centre turned back clockwise lands where the unturned area is tested.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double ux = cx + dx * cs - dy * sn, uy = cy + dx * sn + dy * cs;
            bool inside;
            if (area.shape == 0) {
                // The right and bottom edges are excluded, so two rectangles that share an edge do
                // not both claim the pixels on it.
                inside = ux >= l && ux < r && uy >= t && uy < b;
            } else {
                const double nx = (ux - ecx) / ex, ny = (uy - ecy) / ey;
                inside = nx * nx + ny * ny <= 1.0;
            }
            if (inside)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
}

struct SampleSet
{
    std::vector<COLORREF> colours;
    COLORREF mean = 0;
};

// Reads the samples and their mean colour. Success implies at least one colour, as
// ChromaKeySampleColours refuses an empty array, and the division by n relies on that.
HRESULT ReadSamples(const Variant &samples, SampleSet *set)
{
    const HRESULT hr = ChromaKeySampleColours(samples, &set->colours);
    if (FAILED(hr))
        return hr;
    std::int64_t r = 0, g = 0, b = 0;
    for (COLORREF c : set->colours)
        r += Red(c), g += Green(c), b += Blue(c);
    const auto n = std::int64_t(set->colours.size());
    // Adding half of n rounds to the nearest value: reds of 10 and 13 sum to 23, and (23 + 1) / 2
    // gives 12 where plain division would give 11.
    set->mean = jvqImage::RGB(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
    return S_OK;
}

} // namespace chromakey_detail

using namespace chromakey_detail;

// The initial state is written as an empty text, which ChromaKeyStateFromText turns back into the
// initial state. Any other state is written in full, with all its keys, as the reader expects each
// of them in its place.
QString ChromaKeyStateToText(const ChromaKeyState &state)
{
    if (state == ChromaKeyState{})
        return {};
    QStringList colours;
    for (const ChromaKeyColour &c : state.colours)
        colours << QStringLiteral("%1:%2:%3").arg(ColourText(c.colour)).arg(c.opaque ? 1 : 0).arg(Number(c.radius));
    const QString values[] = {
        state.hasBackdrop ? ColourText(state.backdrop) : QStringLiteral("none"),
        Number(state.inner),
        Number(state.outer),
        Number(state.matte),
        Number(state.spill),
        Number(state.detail),
        QString::number(state.spillMode),
        state.solid < 0 ? QStringLiteral("-1") : ColourText(COLORREF(state.solid)),
        colours.join(QLatin1Char(',')),
    };
    QString text = QStringLiteral("QCK1");
    for (std::size_t i = 0; i < std::size(Keys); ++i)
        text += QLatin1Char(';') + QLatin1String(Keys[i]) + QLatin1Char('=') + values[i];
    return text;
}

// Accepts exactly the layout that ChromaKeyStateToText writes: the tag, then every key once and in
// order. A missing, extra or reordered key is refused. The result is built aside in s and moved
// over at the end, so a refused text leaves the caller's state as it was.
HRESULT ChromaKeyStateFromText(const QString &text, ChromaKeyState *state)
{
    if (!state)
        return E_POINTER;
    // Checked before any splitting, so an overlong text costs no work.
    if (text.size() > ChromaKeyMaxTextLength)
        return E_INVALIDARG;
    if (text.isEmpty()) {
        *state = ChromaKeyState{};
        return S_OK;
    }
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != qsizetype(std::size(Keys)) + 1 || parts[0] != QLatin1String("QCK1"))
        return E_INVALIDARG;
    QString v[std::size(Keys)];
    for (std::size_t i = 0; i < std::size(Keys); ++i) {
        const QString prefix = QLatin1String(Keys[i]) + QLatin1Char('=');
        if (!parts[qsizetype(i) + 1].startsWith(prefix))
            return E_INVALIDARG;
        v[i] = parts[qsizetype(i) + 1].mid(prefix.size());
    }
    ChromaKeyState s;
    if (v[0] == QLatin1String("none"))
        s.hasBackdrop = false;
    else if (ParseColour(v[0], &s.backdrop))
        s.hasBackdrop = true;
    else
        return E_INVALIDARG;
    // Evaluated from left to right: inner is parsed first and then serves as the lower limit for
    // outer, so a text with outer below inner is refused here, not repaired by Normalize.
    if (!ParseNumber(v[1], 0, MaxDistance, &s.inner) || !ParseNumber(v[2], s.inner, MaxDistance, &s.outer)
        || !ParseNumber(v[3], -1, 1, &s.matte) || !ParseNumber(v[4], 0, 1, &s.spill)
        || !ParseNumber(v[5], -1, 1, &s.detail))
        return E_INVALIDARG;
    if (v[6] == QLatin1String("0") || v[6] == QLatin1String("1") || v[6] == QLatin1String("2"))
        s.spillMode = v[6].toInt();
    else
        return E_INVALIDARG;
    COLORREF solid = 0;
    if (v[7] == QLatin1String("-1"))
        s.solid = -1;
    else if (ParseColour(v[7], &solid))
        s.solid = std::int32_t(solid);
    else
        return E_INVALIDARG;
    if (!v[8].isEmpty()) {
        const QStringList items = v[8].split(QLatin1Char(','));
        if (items.size() > ChromaKeyMaxColours)
            return E_INVALIDARG;
        // Each item is colour, opaque flag and radius parted by colons, such as 00FF00:0:6.0000.
        // The order of the list is kept because Keyer lets later entries win.
        for (const QString &item : items) {
            const QStringList f = item.split(QLatin1Char(':'));
            ChromaKeyColour c;
            if (f.size() != 3 || !ParseColour(f[0], &c.colour) || (f[1] != QLatin1String("0") && f[1] != QLatin1String("1"))
                || !ParseNumber(f[2], 0, MaxDistance, &c.radius))
                return E_INVALIDARG;
            c.opaque = f[1] == QLatin1String("1");
            s.colours.push_back(c);
        }
    }
    Normalize(s);
    *state = std::move(s);
    return S_OK;
}

// Returns a new ARGB picture of the same size and leaves the input alone. The alpha that the input
// may have had is not carried over; the alpha here comes from the key alone. A null picture comes
// back when the output cannot be made, for instance for an empty input.
QImage ApplyChromaKeyState(const ChromaKeyState &state, const QImage &picture)
{
    const QImage source = picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    const int w = source.width(), h = source.height();
    QImage out(w, h, QImage::Format_ARGB32);
    if (out.isNull())
        return out;
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    const Keyer keyer(state);
    // Without a backdrop or with no spill every share is 0, so defocus would change nothing; the
    // buffers then stay empty and the extra pass is skipped.
    const bool defocus = state.spillMode == SPILL_DEFOCUS && state.hasBackdrop && state.spill > 0;
    // Defocus blends each pixel towards the mean of its spill-corrected neighbours, so it
    // runs one row behind the keying, keeping the corrected rows above and at the row it
    // blends and their shares (a whole-picture copy cost more than the keying).
    std::vector<QRgb> above(defocus ? std::size_t(w) : 0), middle(above.size());
    std::vector<int> columns(above.size() * 4);
    std::vector<float> shares[2] = {std::vector<float>(above.size()), std::vector<float>(above.size())};
    const auto blendRow = [&](int y) {
        QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        // The row is saved before it is overwritten, since the row after it has to average
        // unblended neighbours. Otherwise the blur would pile up from row to row down the picture.
        std::copy(o, o + w, middle.begin());
        // Row y + 1 is keyed but not yet blended at this point, because the main loop calls
        // blendRow one row late.
        const QRgb *below = y + 1 < h ? reinterpret_cast<const QRgb *>(out.constScanLine(y + 1)) : nullptr;
        const QRgb *rows[3] = {y > 0 ? above.data() : nullptr, middle.data(), below};
        const std::vector<float> &share = shares[y & 1];
        // Sums of the visible pixels of each column of the three rows, then of three columns.
        for (int x = 0; x < w; ++x) {
            // Summing each column of three once lets the next loop add three finished sums per
            // pixel instead of visiting nine. Transparent pixels are left out, as they still hold
            // the backdrop's colour and would bring the spill back.
            int c[4] = {0, 0, 0, 0};
            for (const QRgb *line : rows)
                if (line && qAlpha(line[x]) != 0)
                    c[0] += qRed(line[x]), c[1] += qGreen(line[x]), c[2] += qBlue(line[x]), ++c[3];
            for (int i = 0; i < 4; ++i)
                columns[std::size_t(x) * 4 + std::size_t(i)] = c[i];
        }
        for (int x = 0; x < w; ++x) {
            const double k = share[std::size_t(x)];
            if (k <= 0)
                continue;
            int sum[4] = {0, 0, 0, 0};
            for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx)
                for (int i = 0; i < 4; ++i)
                    sum[i] += columns[std::size_t(xx) * 4 + std::size_t(i)];
            const QRgb p = o[x];
            // Never zero: a share above 0 is given only to a pixel with some alpha, and such a
            // pixel counts itself. For red, a value of 100 with a mean of 140 and a share of 0.5
            // becomes 120.
            const double n = sum[3];
            o[x] = qRgba(Byte(qRed(p) + k * (sum[0] / n - qRed(p))), Byte(qGreen(p) + k * (sum[1] / n - qGreen(p))),
                         Byte(qBlue(p) + k * (sum[2] / n - qBlue(p))), qAlpha(p));
        }
        // The saved copy of this row becomes the row above for the next call, which is why the
        // rows have to be blended in order from the top.
        above.swap(middle);
    };
    // A pixel's result depends on its colour alone, and photographs repeat colours a lot:
    // a small direct-mapped cache of results saves most of the arithmetic.
    struct Cached
    {
        std::uint32_t colour = 0xFFFFFFFF; // never a 24-bit colour
        QRgb result = 0;
        float share = 0;
    };
    // The cache lives for one call, as its results hold for one state only.
    std::vector<Cached> cache(std::size_t(1) << 16);
    for (int y = 0; y < h; ++y) {
        const uchar *s = source.constScanLine(y);
        QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        // Two rows of shares are enough, chosen by the row's parity: while row y is filled, row y
        // - 1 still has its shares in the other one for the blend that follows.
        float *share = defocus ? shares[y & 1].data() : nullptr;
        for (int x = 0; x < w; ++x) {
            const int r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
            const std::uint32_t colour = std::uint32_t(r << 16 | g << 8 | b);
            // Mixes the upper bytes into the low 16 bits to choose the slot. Two colours may fall
            // on the same slot; the newcomer then replaces the other's result, which costs a
            // recomputation but never gives a wrong pixel, as the full colour is compared.
            Cached &slot = cache[(colour ^ (colour >> 8) * 0x9E37u) & 0xFFFFu];
            if (slot.colour != colour) {
                slot.colour = colour;
                slot.share = 0;
                const int a = Byte(255.0 * keyer.Alpha(r, g, b));
                if (a == 0) {
                    // Nothing of a transparent pixel shows, so its spill is left alone.
                    slot.result = qRgba(r, g, b, 0);
                } else {
                    double c[3];
                    const double k = keyer.Suppress(r, g, b, c);
                    // The solid colour is mixed in by the share of spill removed: a share of 0.2
                    // moves each channel a fifth of the way to it, and a pixel without spill keeps
                    // its colour. In the other modes the suppressed colour stays as Suppress left
                    // it.
                    if (k > 0 && state.spillMode == SPILL_SOLID) {
                        double solid[3];
                        keyer.Solid(r, g, b, solid);
                        for (int i = 0; i < 3; ++i)
                            c[i] += k * (solid[i] - c[i]);
                    }
                    slot.share = float(k);
                    slot.result = qRgba(Byte(c[0]), Byte(c[1]), Byte(c[2]), a);
                }
            }
            // Written for cached pixels too; the row buffer is reused, so a skipped entry would
            // keep the share of a pixel two rows up.
            if (share)
                share[x] = slot.share;
            o[x] = slot.result;
        }
        if (defocus && y > 0)
            blendRow(y - 1);
    }
    // The last row has no successor to trigger its blend, so it is done here.
    if (defocus && h > 0)
        blendRow(h - 1);
    return out;
}

// Both lists and the turn are checked before the picture is touched, so invalid input leaves it
// unchanged. With no areas at all it is not even converted.
HRESULT ApplyChromaKeyAreas(QImage &picture, const QString &protect, const QString &garbage, double turns)
{
    std::vector<Area> protectAreas, garbageAreas;
    if (!ParseAreas(protect, &protectAreas) || !ParseAreas(garbage, &garbageAreas) || !std::isfinite(turns))
        return E_INVALIDARG;
    if (protectAreas.empty() && garbageAreas.empty())
        return S_OK;
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    // Rotations come in tenths of a degree: rounding to millionths of a turn makes a turn
    // and the same turn less a whole one (as float) land on the same pixels.
    double turn = turns - std::floor(turns);
    // A turn of -0.25 has become 0.75 by now. Rounding can lift a value just under 1 to exactly 1,
    // which the next test brings back to 0.
    turn = std::round(turn * 1e6) / 1e6;
    if (turn >= 1)
        turn = 0;
    // Garbage areas go first and protected ones second, so a pixel in both ends up opaque.
    for (const Area &a : garbageAreas)
        FillArea(picture, a, turn, 0);
    for (const Area &a : protectAreas)
        FillArea(picture, a, turn, 255);
    return S_OK;
}

// The alpha as a grey picture: 0 is fully keyed out, 255 fully kept. A picture without an alpha
// channel gives white throughout.
QImage ChromaKeyMatte(const QImage &keyed)
{
    const QImage argb = keyed.convertToFormat(QImage::Format_ARGB32);
    QImage matte(argb.width(), argb.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *m = matte.scanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            m[x] = uchar(qAlpha(p[x]));
    }
    return matte;
}

// Accepts one 32-bit integer or a non-empty two-dimensional array of them, signed or unsigned. The
// top byte of each value is dropped, so colours compare equal whatever it held. The caller's list
// is replaced only on success.
HRESULT ChromaKeySampleColours(const Variant &samples, std::vector<COLORREF> *colours)
{
    if (!colours)
        return E_POINTER;
    const VARTYPE element = samples.Type() & VT_TYPEMASK;
    if (element != VT_I4 && element != VT_UI4)
        return E_INVALIDARG;
    std::vector<COLORREF> out;
    if (!samples.IsArray()) {
        if (samples.Type() & VT_BYREF)
            return E_INVALIDARG;
        out.push_back(samples.ulVal() & 0xFFFFFF);
    } else {
        const SafeArray *array = samples.parray();
        if (!array || array->Dims() != 2 || array->ElementType() != element || array->ElementCount() == 0)
            return E_INVALIDARG;
        const auto data = array->Data();
        out.reserve(std::size_t(array->ElementCount()));
        // Elements are taken in storage order without regard to rows and columns, as the callers
        // need only the set of colours. Copying the bytes avoids any demand on the alignment of
        // the data.
        for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
            std::uint32_t v;
            std::memcpy(&v, data.data() + i, 4);
            out.push_back(v & 0xFFFFFF);
        }
    }
    *colours = std::move(out);
    return S_OK;
}

// A refused text leaves the engine's present state in force, since the parser writes only on
// success.
HRESULT ChromaKeyEngine::SetParameterText(const QString &text)
{
    return ChromaKeyStateFromText(text, &m_state);
}

HRESULT ChromaKeyEngine::GetParameterText(QString *text)
{
    if (!text)
        return E_POINTER;
    *text = ChromaKeyStateToText(m_state);
    return S_OK;
}

// Finds the backdrop from the picture's border and sets the key's two distances around it; matte,
// spill, detail and the listed colours are kept. The new state is built in a copy and stored last,
// so a failure on the way changes nothing.
HRESULT ChromaKeyEngine::AutoCompute(const std::shared_ptr<jvqImage::IBitmap> &bitmap, float bgFactor, float fgFactor)
{
    if (!bitmap)
        return E_POINTER;
    if (!std::isfinite(bgFactor) || !std::isfinite(fgFactor))
        return E_INVALIDARG;
    const HRESULT hr = jvqImage::CodeOf([&] {
        const QImage picture = bitmap->GetImage().convertToFormat(QImage::Format_RGB888);
        const int w = picture.width(), h = picture.height();
        if (w == 0 || h == 0)
            return E_INVALIDARG;
        // The backdrop is what the picture's border mostly shows: the median of the border
        // ring per channel, so a subject touching the edge does not tint it.
        const int ring = std::max(1, std::min(w, h) / 32);
        std::vector<COLORREF> border;
        for (int y = 0; y < h; ++y) {
            const uchar *s = picture.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                if (y >= ring && y < h - ring && x >= ring && x < w - ring)
                    continue;
                border.push_back(jvqImage::RGB(s[3 * x], s[3 * x + 1], s[3 * x + 2]));
            }
        }
        const auto median = [&](auto channel) {
            std::vector<int> v;
            v.reserve(border.size());
            for (COLORREF c : border)
                v.push_back(channel(c));
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        const COLORREF backdrop = jvqImage::RGB(median(Red), median(Green), median(Blue));
        const Chroma bg = ChromaOf(backdrop);
        std::vector<double> spread;
        spread.reserve(border.size());
        for (COLORREF c : border)
            spread.push_back(ChromaDistance(ChromaOf(c), bg));
        // The distance that nine tenths of the border pixels stay within. Taking this instead of
        // the maximum keeps a subject that cuts through a small part of the border from widening
        // the key. The index is below the size for any non-empty border, and nth_element needs no
        // full sort.
        const auto nth = spread.begin() + std::ptrdiff_t(spread.size() * 9 / 10);
        std::nth_element(spread.begin(), nth, spread.end());
        ChromaKeyState s = m_state;
        s.hasBackdrop = true;
        s.backdrop = backdrop;
        // A 90 percent spread of 3 with both factors 0 gives inner 11 and outer 59. bgFactor moves
        // inner by up to 32 either way, which also shifts outer; fgFactor sets the softness
        // between 72 at -1 and 24 at 1.
        s.inner = std::max(0.0, *nth + AutoInner + 32.0 * std::clamp(double(bgFactor), -1.0, 1.0));
        s.outer = s.inner + SoftnessDefault * (1.0 - 0.5 * std::clamp(double(fgFactor), -1.0, 1.0));
        Normalize(s);
        m_state = std::move(s);
        return S_OK;
    });
    return hr;
}

// Makes the samples' mean the backdrop and replaces both distances, so earlier changes to them are
// lost, while the other settings stay. A single sample has no spread and gives inner 4 and outer
// 52; scattered samples widen the fully clear zone until it holds them all.
HRESULT ChromaKeyEngine::SelectBackgroundColor(const Variant &samples)
{
    SampleSet set;
    if (const HRESULT hr = ReadSamples(samples, &set); FAILED(hr))
        return hr;
    const Chroma mean = ChromaOf(set.mean);
    double spread = 0;
    for (COLORREF c : set.colours)
        spread = std::max(spread, ChromaDistance(ChromaOf(c), mean));
    m_state.hasBackdrop = true;
    m_state.backdrop = set.mean;
    m_state.inner = spread + SpreadMargin;
    m_state.outer = m_state.inner + SoftnessDefault;
    Normalize(m_state);
    return S_OK;
}

// Lists the samples' mean as a colour that is forced clear or opaque within a radius reaching past
// the farthest sample; a single sample gets a radius of 6.
HRESULT ChromaKeyEngine::AddColour(const Variant &samples, bool opaque)
{
    SampleSet set;
    if (const HRESULT hr = ReadSamples(samples, &set); FAILED(hr))
        return hr;
    double spread = 0;
    for (COLORREF c : set.colours)
        spread = std::max(spread, RgbDistance(c, set.mean));
    auto &list = m_state.colours;
    // An entry with the same mean is removed first, so the colour moves to the end, where it wins
    // over older ones. Marking a colour as foreground thus undoes an earlier marking of the same
    // colour as background.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ChromaKeyColour &c) { return c.colour == set.mean; }),
               list.end());
    list.push_back({set.mean, opaque, spread + ColourMargin});
    // At most one entry was added, so dropping the oldest one is enough to return to the limit.
    if (list.size() > std::size_t(ChromaKeyMaxColours))
        list.erase(list.begin());
    Normalize(m_state);
    return S_OK;
}

HRESULT ChromaKeyEngine::CleanBackground(const Variant &samples) { return AddColour(samples, false); }

HRESULT ChromaKeyEngine::CleanForeground(const Variant &samples) { return AddColour(samples, true); }

// Takes back listed colours: every entry whose radius reaches the samples' mean goes, whether it
// forced clear or opaque. The backdrop key itself is not changed, and finding no such entry is
// still a success.
HRESULT ChromaKeyEngine::MatteSponge(const Variant &samples)
{
    SampleSet set;
    if (const HRESULT hr = ReadSamples(samples, &set); FAILED(hr))
        return hr;
    auto &list = m_state.colours;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ChromaKeyColour &c) { return RgbDistance(c.colour, set.mean) <= c.radius; }),
               list.end());
    return S_OK;
}

// The samples are only checked for validity; whatever their colour, spill removal is switched off
// for the whole picture.
HRESULT ChromaKeyEngine::SpillSponge(const Variant &samples)
{
    SampleSet set;
    if (const HRESULT hr = ReadSamples(samples, &set); FAILED(hr))
        return hr;
    m_state.spill = 0;
    return S_OK;
}

// Widens the soft band outwards until the farthest sample lies just inside it: with outer at 52
// and a sample at distance 60, outer becomes 61. The band is never narrowed, so samples already
// within it change nothing. Without a backdrop there is no distance to measure and the call fails.
HRESULT ChromaKeyEngine::MakeForegroundTransparent(const Variant &samples)
{
    SampleSet set;
    if (const HRESULT hr = ReadSamples(samples, &set); FAILED(hr))
        return hr;
    if (!m_state.hasBackdrop)
        return E_FAIL;
    const Chroma bg = ChromaOf(m_state.backdrop);
    double farthest = 0;
    for (COLORREF c : set.colours)
        farthest = std::max(farthest, ChromaDistance(ChromaOf(c), bg));
    m_state.outer = std::max(m_state.outer, farthest + 1);
    Normalize(m_state);
    return S_OK;
}

// The counterpart at the inner edge: the fully clear zone shrinks until the nearest sample lies
// just outside it, so a sample at distance 3 brings an inner of 4 down to 2. Inner is never
// raised, and outer stays, so the soft band grows.
HRESULT ChromaKeyEngine::RestoreDetail(const Variant &samples)
{
    SampleSet set;
    if (const HRESULT hr = ReadSamples(samples, &set); FAILED(hr))
        return hr;
    if (!m_state.hasBackdrop)
        return E_FAIL;
    const Chroma bg = ChromaOf(m_state.backdrop);
    double nearest = MaxDistance;
    for (COLORREF c : set.colours)
        nearest = std::min(nearest, ChromaDistance(ChromaOf(c), bg));
    m_state.inner = std::min(m_state.inner, std::max(0.0, nearest - 1));
    Normalize(m_state);
    return S_OK;
}

// The samples have to be valid but do not influence the amount: each call moves matte by one fixed
// step. Normalize stops it at -1 and 1 and rounds away the error that repeated steps of 0.05 would
// build up. AdjustSpill and AdjustDetail work the same way with their own steps and ranges.
HRESULT ChromaKeyEngine::AdjustMatte(const Variant &samples, bool more)
{
    SampleSet set;
    if (const HRESULT hr = ReadSamples(samples, &set); FAILED(hr))
        return hr;
    m_state.matte += more ? MatteStep : -MatteStep;
    Normalize(m_state);
    return S_OK;
}

HRESULT ChromaKeyEngine::AdjustSpill(const Variant &samples, bool more)
{
    SampleSet set;
    if (const HRESULT hr = ReadSamples(samples, &set); FAILED(hr))
        return hr;
    m_state.spill += more ? SpillStep : -SpillStep;
    Normalize(m_state);
    return S_OK;
}

HRESULT ChromaKeyEngine::AdjustDetail(const Variant &samples, bool more)
{
    SampleSet set;
    if (const HRESULT hr = ReadSamples(samples, &set); FAILED(hr))
        return hr;
    m_state.detail += more ? DetailStep : -DetailStep;
    Normalize(m_state);
    return S_OK;
}

// Adds the three amounts to the state for good and reports how the one given colour is keyed with
// them; amounts of 0 make it a plain query. An array is refused even if it holds one colour. All
// checks come before the first change, so a refused call leaves the state as it was.
HRESULT ChromaKeyEngine::FineTuneColor(const Variant &colour, float spill, float transparency, float detail,
                                       std::int32_t *keyedColour, float *opacity)
{
    if (!keyedColour || !opacity)
        return E_POINTER;
    std::vector<COLORREF> colours;
    if (FAILED(ChromaKeySampleColours(colour, &colours)) || colours.size() != 1 || colour.IsArray()
        || !std::isfinite(spill) || !std::isfinite(transparency) || !std::isfinite(detail))
        return E_INVALIDARG;
    m_state.spill += spill;
    // Subtracted, because a higher matte means more opacity while the caller asks for more
    // transparency.
    m_state.matte -= transparency;
    m_state.detail += detail;
    Normalize(m_state);
    QImage one(1, 1, QImage::Format_RGB888);
    one.setPixel(0, 0, qRgb(Red(colours[0]), Green(colours[0]), Blue(colours[0])));
    // Keying a picture of one pixel takes the same path as a real one, so the answer matches it.
    // In defocus mode the pixel is its own only neighbour, and the blend leaves it as it is.
    const QRgb keyed = ApplyChromaKeyState(m_state, one).pixel(0, 0);
    *keyedColour = std::int32_t(jvqImage::RGB(qRed(keyed), qGreen(keyed), qBlue(keyed)));
    *opacity = float(qAlpha(keyed) / 255.0);
    return S_OK;
}

// Takes a COLORREF, or -1 for the grey of each pixel's own luma. The colour stays in the state
// when another mode is chosen later, and so remains in the text.
HRESULT ChromaKeyEngine::SetSpillReplaceColor(std::int32_t colour)
{
    if (colour < -1 || colour > 0xFFFFFF)
        return E_INVALIDARG;
    m_state.spillMode = SPILL_SOLID;
    m_state.solid = colour;
    return S_OK;
}

HRESULT ChromaKeyEngine::SetSpillReplaceComplement()
{
    m_state.spillMode = SPILL_COMPLEMENT;
    return S_OK;
}

HRESULT ChromaKeyEngine::SetSpillReplaceDefocus()
{
    m_state.spillMode = SPILL_DEFOCUS;
    return S_OK;
}

HRESULT ChromaKeyEngine::GetSpillReplaceMode(std::int32_t *mode)
{
    if (!mode)
        return E_POINTER;
    *mode = m_state.spillMode;
    return S_OK;
}

// Throws for a text that cannot be read, before the bitmap is touched. The initial state returns
// early, which also spares the bitmap a pass that would leave every pixel opaque.
void ChromaKeyPixels::ApplyText(jvqImage::IBitmap &bitmap, const QString &parameters)
{
    ChromaKeyState state;
    if (FAILED(ChromaKeyStateFromText(parameters, &state)))
        ThrowComError(E_INVALIDARG);
    if (state == ChromaKeyState{})
        return; // the initial state keys nothing
    bitmap.SetImage(ApplyChromaKeyState(state, bitmap.GetImage()));
}

void ChromaKeyPixels::ApplyAreas(jvqImage::IBitmap &bitmap, const QString &protect, const QString &garbage, float turns)
{
    // A turn that is not finite does not take this shortcut: it goes on to ApplyChromaKeyAreas,
    // which refuses it, so the caller gets the error even without areas.
    if (protect.trimmed().isEmpty() && garbage.trimmed().isEmpty() && std::isfinite(turns))
        return;
    // One pass joins the pixels and the key's alpha (Qt's conversion and alpha-channel calls
    // take two full passes more).
    const QImage pixels = bitmap.GetImage().convertToFormat(QImage::Format_RGB888);
    QImage alpha;
    if (const auto mask = bitmap.GetMaskBitmap())
        alpha = mask->GetImage().convertToFormat(QImage::Format_Grayscale8);
    // A mask of another size cannot be matched pixel by pixel, so it is ignored and the picture
    // counts as opaque, as it does without a mask.
    if (alpha.size() != pixels.size())
        alpha = QImage();
    QImage picture(pixels.size(), QImage::Format_ARGB32);
    picture.setDotsPerMeterX(pixels.dotsPerMeterX());
    picture.setDotsPerMeterY(pixels.dotsPerMeterY());
    const int w = pixels.width(), h = pixels.height();
    for (int y = 0; y < h; ++y) {
        const uchar *s = pixels.constScanLine(y);
        const uchar *a = alpha.isNull() ? nullptr : alpha.constScanLine(y);
        QRgb *o = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < w; ++x)
            o[x] = qRgba(s[3 * x], s[3 * x + 1], s[3 * x + 2], a ? a[x] : 255);
    }
    // The work is done on a copy, so when this throws the bitmap still has its former pixels and
    // alpha.
    if (FAILED(ApplyChromaKeyAreas(picture, protect, garbage, turns)))
        ThrowComError(E_INVALIDARG);
    bitmap.SetImage(picture);
}

// Registers both halves: the engine class, created by its class id for editing a state, and one
// shared ChromaKeyPixels through which the imaging side applies the finished text.
void RegisterChromaKeyComponent()
{
    ComponentClass c;
    c.clsid = CLSID_ChromaKeyEngine;
    c.name = QStringLiteral("Chroma key");
    c.progId = QStringLiteral("Quorvantelle.ChromaKey.1");
    c.factory = [] { return std::static_pointer_cast<IUnknown>(std::make_shared<ChromaKeyEngine>()); };
    ComponentRegistry::Instance().Register(std::move(c));
    jvqImage::RegisterChromaKeyer(std::make_shared<ChromaKeyPixels>());
}

void UnregisterChromaKeyComponent()
{
    ComponentRegistry::Instance().Unregister(CLSID_ChromaKeyEngine);
    jvqImage::RegisterChromaKeyer(nullptr);
}

// Goes through the registry instead of making the object directly, so it depends on
// RegisterChromaKeyComponent having run.
std::shared_ptr<IChromaKeyEngine> CreateChromaKeyEngine()
{
    return QueryInterface<IChromaKeyEngine>(ComponentRegistry::Instance().Create(CLSID_ChromaKeyEngine));
}

} // namespace components
