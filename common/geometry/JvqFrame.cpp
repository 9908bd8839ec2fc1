/*
 * Computes with frames held as a centre, a size and a rotation in turns, in physical, device,
 * abstract or parent-relative units. A frame turns points and sizes given relative to it into its
 * own units, and ChildToParent combines the two to place a whole frame. TJvqMapping carries
 * points, sizes and frames from source units to device units; one of its SetFrame methods must
 * supply the scale and the two centres before anything is mapped. Exact quarter turns take
 * separate paths that need no trigonometry.
 */
#include "common/geometry/JvqFrame.h"

#include <algorithm>
#include <cmath>

namespace jvqImage {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kTwipsPerInch = 1440.0;
// Equals 1440 / 25.4, so converting directly between millimetres and twips agrees with going
// through inches.
constexpr double kTwipsPerMm = 56.69291338582677;
constexpr double kTwoPi = 6.283185307179586;

// Tests a range, so it depends on the order of the unit constants: one added between UNITS_INCH
// and UNITS_TWIP would count as physical.
bool IsPhysical(std::int32_t u) { return u >= UNITS_INCH && u <= UNITS_TWIP; }

// Five decimals, half away from zero. Done in double precision: a 32-bit intermediate would
// wrap for magnitudes from 21474.83647 on (a 15-inch page in twips), and below that limit
// both give the same result.
double RoundFive(double v)
{
    const double scaled = v * 100000.0;
    // The half takes the sign of the value because trunc cuts toward zero: 1.234567 becomes
    // 1.23457 and -1.234567 becomes -1.23457.
    return std::trunc(scaled < 0 ? scaled - 0.5 : scaled + 0.5) * 0.00001;
}

// Rotation sum reduced to (-1, 1): the integer part removed, truncated toward zero.
double ReduceTurns(double sum)
{
    if (sum == 0)
        return 0;
    // 0.75 + 0.5 comes back as 0.25, while a negative sum keeps its sign: -0.25 - 0.5 stays -0.75.
    return sum - std::trunc(sum);
}

// Exact comparison works for these two values because binary floating point holds both without
// error.
bool IsQuarterOrThreeQuarter(double r) { return r == 0.25 || r == 0.75; }

} // namespace

double ConvertUnits(double value, std::int32_t from, std::int32_t to)
{
    switch (from) {
    case UNITS_INCH:
        if (to == UNITS_MM)
            return value * kMmPerInch;
        if (to == UNITS_TWIP)
            return value * kTwipsPerInch;
        break;
    case UNITS_MM:
        if (to == UNITS_INCH)
            return value / kMmPerInch;
        if (to == UNITS_TWIP)
            return value * kTwipsPerMm;
        break;
    case UNITS_TWIP:
        if (to == UNITS_INCH)
            return value / kTwipsPerInch;
        if (to == UNITS_MM)
            return value / kTwipsPerMm;
        break;
    default:
        break;
    }
    // Equal units and pairs that are not both physical end here with the number unchanged, so
    // callers for whom such a pair is an error must test for it themselves.
    return value;
}

std::pair<double, double> RotatePointAbout(double x, double y, double cx, double cy, double turns)
{
    const double dx = x - cx;
    const double dy = y - cy;
    // The exact cases return unrounded results. They also fix the direction: a quarter turn takes
    // (1, 0) about the origin to (0, -1), which is counterclockwise where y grows downward.
    if (turns == 0)
        return {x, y};
    if (turns == 0.25)
        return {cx + dy, cy - dx};
    if (turns == 0.5)
        return {2 * cx - x, 2 * cy - y};
    if (turns == 0.75)
        return {cx - dy, cy + dx};
    // Whole turns are dropped only here, after the exact tests, so 1.25 is computed as 0.25
    // through sine and cosine and then rounded.
    const double theta = (turns - std::trunc(turns)) * kTwoPi;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // Rounding clears the tiny residues sine and cosine leave where a coordinate should be exactly
    // 0.
    return {RoundFive(cx + dx * c + dy * s), RoundFive(cy - dx * s + dy * c)};
}

TJvqSize &TJvqSize::ConvertTo(std::int32_t kind)
{
    width = ConvertUnits(width, units, kind);
    height = ConvertUnits(height, units, kind);
    // Changed last, since both conversions above read the old unit.
    units = kind;
    return *this;
}

bool TJvqSize::IsEqual(const TJvqSize &other) const
{
    // Compares without tolerance after converting the other size into this one's units. Rotations
    // are compared as stored, so 0.25 and 1.25 differ.
    return ConvertUnits(other.width, other.units, units) == width
        && ConvertUnits(other.height, other.units, units) == height && other.rotation == rotation;
}

TJvqPoint &TJvqPoint::ConvertTo(std::int32_t kind)
{
    x = ConvertUnits(x, units, kind);
    y = ConvertUnits(y, units, kind);
    units = kind;
    return *this;
}

template <typename Tag>
TJvqFrame<Tag> TJvqFrame<Tag>::ToUnits(const TJvqFrame &frame, std::int32_t kind)
{
    if (frame.units == kind)
        return frame;
    TJvqFrame result = frame;
    result.cx = ConvertUnits(frame.cx, frame.units, kind);
    result.cy = ConvertUnits(frame.cy, frame.units, kind);
    result.width = ConvertUnits(frame.width, frame.units, kind);
    result.height = ConvertUnits(frame.height, frame.units, kind);
    result.units = kind;
    return result;
}

template <typename Tag>
TJvqFrame<Tag> TJvqFrame<Tag>::FromSize(const TJvqSize &size)
{
    // Half the size as centre puts the unrotated top left corner at the origin: 10 x 4 gets the
    // centre (5, 2).
    return TJvqFrame(size.units, size.width / 2, size.height / 2, size.width, size.height, size.rotation);
}

template <typename Tag>
TJvqFrame<Tag> TJvqFrame<Tag>::ChildToParent(const TJvqFrame &parent, const TJvqFrame &child)
{
    // For a 100 x 100 parent centred on (50, 50) and turned by 0.25, a child centre of (0.5, 0.25)
    // in UNITS_PARENT first lands on (50, 25) and is then turned to (25, 50).
    const TJvqPoint centre = parent.PointToParent(child.GetCentre());
    TJvqSize size = parent.SizeToParent(child.GetSize());
    size.ConvertTo(parent.units);
    return TJvqFrame(parent.units, centre.x, centre.y, size.width, size.height, size.rotation);
}

template <typename Tag>
bool TJvqFrame<Tag>::IsEqual(const TJvqFrame &other) const
{
    return ConvertUnits(other.cx, other.units, units) == cx && ConvertUnits(other.cy, other.units, units) == cy
        && ConvertUnits(other.width, other.units, units) == width
        && ConvertUnits(other.height, other.units, units) == height && other.rotation == rotation;
}

template <typename Tag>
TJvqSize TJvqFrame<Tag>::SizeToParent(const TJvqSize &size) const
{
    const std::int32_t p = units;
    const std::int32_t c = size.units;
    // A parent-relative frame has no measure of its own to express the result in.
    if (p == UNITS_PARENT)
        throw IllegalParentFrameUnits();
    double w = size.width, h = size.height;
    if (c == UNITS_DEVICE || c == UNITS_ABSTRACT) {
        if (p != c)
            throw IllegalChildFrameUnits();
    } else if (c == UNITS_PARENT) {
        // Parent-relative sizes are fractions of this frame: 0.5 of a width of 80 is 40.
        w *= width;
        h *= height;
    } else if (IsPhysical(c)) {
        if (p == UNITS_ABSTRACT)
            throw IllegalParentFrameUnits();
        w = ConvertUnits(w, c, p);
        h = ConvertUnits(h, c, p);
    } else {
        w = 1;
        h = 1;
    }
    return TJvqSize(p, w, h, ReduceTurns(rotation + size.rotation));
}

template <typename Tag>
TJvqPoint TJvqFrame<Tag>::PointToParent(const TJvqPoint &point) const
{
    const std::int32_t p = units;
    const std::int32_t c = point.units;
    if (p == UNITS_PARENT)
        throw IllegalParentFrameUnits();
    // Points are measured from the top left corner of the unrotated frame; the rotation is applied
    // once the point is placed.
    const double left = cx - width / 2;
    const double top = cy - height / 2;
    double x, y;
    if (c == UNITS_DEVICE || c == UNITS_ABSTRACT) {
        if (p != c)
            throw IllegalChildFrameUnits();
        x = left + point.x;
        y = top + point.y;
    } else if (c == UNITS_PARENT) {
        x = left + point.x * width;
        y = top + point.y * height;
    } else if (IsPhysical(c)) {
        if (p == UNITS_ABSTRACT)
            throw IllegalParentFrameUnits();
        x = left + ConvertUnits(point.x, c, p);
        y = top + ConvertUnits(point.y, c, p);
    } else {
        // A point in an unrecognised unit becomes the origin without being rotated, where
        // SizeToParent answers 1 x 1.
        return TJvqPoint(p, 0, 0);
    }
    if (rotation != 0) {
        const auto r = RotatePointAbout(x, y, cx, cy, rotation);
        x = r.first;
        y = r.second;
    }
    return TJvqPoint(p, x, y);
}

template <typename Tag>
TJvqFrame<Tag> TJvqFrame<Tag>::FitOrFill(const TJvqSize &size, bool fill) const
{
    if (units == UNITS_PARENT)
        throw IllegalParentFrameUnits();
    double w = size.width, h = size.height;
    // Parent-relative sizes must be scaled by the frame's width and height because that changes
    // their aspect: 1 x 1 in a 100 x 50 frame stands for 100 x 50. Converting physical units
    // multiplies both sides alike and cancels out of the result.
    if (size.units == UNITS_PARENT) {
        w *= width;
        h *= height;
    } else if (IsPhysical(size.units) && units != UNITS_DEVICE && units != UNITS_ABSTRACT) {
        w = ConvertUnits(w, size.units, units);
        h = ConvertUnits(h, size.units, units);
    }
    const double sx = width / w;
    const double sy = height / h;
    // A 4 x 3 size in a 100 x 50 frame gives ratios of 25 and 16.67: fitting yields 66.67 x 50,
    // filling 100 x 75. Neither side of the size may be 0, as both are divisors.
    const double s = fill ? std::max(sx, sy) : std::min(sx, sy);
    return TJvqFrame(units, cx, cy, s * w, s * h, rotation);
}

template <typename Tag>
TJvqFrame<Tag> TJvqFrame<Tag>::FitSize(const TJvqSize &size) const
{
    return FitOrFill(size, false);
}

template <typename Tag>
TJvqFrame<Tag> TJvqFrame<Tag>::FillSize(const TJvqSize &size) const
{
    return FitOrFill(size, true);
}

template <typename Tag>
TJvqFrame<Tag> TJvqFrame<Tag>::GetBoundingFrame() const
{
    // A half turn covers the same box, and a quarter turn swaps its sides; both keep the exact
    // numbers.
    if (rotation == 0 || rotation == 0.5)
        return TJvqFrame(units, cx, cy, width, height, 0);
    if (IsQuarterOrThreeQuarter(rotation))
        return TJvqFrame(units, cx, cy, height, width, 0);
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    const double corners[4][2] = {{cx - width / 2, cy - height / 2},
                                  {cx + width / 2, cy - height / 2},
                                  {cx + width / 2, cy + height / 2},
                                  {cx - width / 2, cy + height / 2}};
    // The first corner seeds all four extremes; starting from 0 would stretch the box of a frame
    // that lies away from the origin. A 2 x 2 frame turned by 0.125 gives a box about 2.82842
    // wide. The centre stays, since the corners lie symmetrically about it.
    for (int i = 0; i < 4; ++i) {
        const auto r = RotatePointAbout(corners[i][0], corners[i][1], cx, cy, rotation);
        if (i == 0 || r.first < minX)
            minX = r.first;
        if (i == 0 || r.first > maxX)
            maxX = r.first;
        if (i == 0 || r.second < minY)
            minY = r.second;
        if (i == 0 || r.second > maxY)
            maxY = r.second;
    }
    return TJvqFrame(units, cx, cy, maxX - minX, maxY - minY, 0);
}

template <typename Tag>
TJvqPoint TJvqFrame<Tag>::Corner(int sideX, int sideY) const
{
    // The sides are factors of half the size, named as before rotation: (-1, -1) is the top left
    // corner, and a 0 picks the middle of an edge.
    const auto p = RotatePointAbout(cx + sideX * width / 2, cy + sideY * height / 2, cx, cy, rotation);
    return TJvqPoint(units, p.first, p.second);
}

template <typename Tag>
TJvqFrame<Tag> &TJvqFrame<Tag>::InitUnitFrame()
{
    *this = TJvqFrame(UNITS_PARENT, 0, 0, 1, 1, 0);
    return *this;
}

template <typename Tag>
RECT TJvqFrame<Tag>::GetRect() const
{
    auto roundAway = [](double v) { return static_cast<std::int32_t>(std::round(v)); };
    auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    const double L = cx - width / 2;
    const double T = cy - height / 2;
    const double R = L + width;
    const double B = T + height;
    std::int32_t l = roundAway(L), t = roundAway(T), r = roundAway(R), b = roundAway(B);
    std::int32_t wantW = roundAway(width);
    // A width that rounds to 0 without being 0 still gets one pixel: left 10 and width 0.3 become
    // 10 to 11.
    if (wantW == 0)
        wantW = sign(R - L);
    std::int32_t wantH = roundAway(height);
    if (wantH == 0)
        wantH = sign(B - T);

    // Rounding the edges separately can miss the rounded width by one pixel, so the edge that
    // rounding moved further is corrected. Left 0.4 and width 2.3 round to 0 and 3 where 2 is
    // wanted; the left edge had moved 0.4 against 0.3, so the result is 1 to 3.
    if (r - l > wantW) {
        if (r - R >= L - l)
            --r;
        else
            ++l;
    } else if (r - l < wantW) {
        if (R - r > l - L)
            ++r;
        else
            --l;
    }
    // Ties go the other way than for the width: here the top or bottom edge moves down, whereas
    // above the left or right edge moves left.
    if (b - t > wantH) {
        if (b - B > T - t)
            --b;
        else
            ++t;
    } else if (b - t < wantH) {
        if (B - b >= t - T)
            ++b;
        else
            --t;
    }
    return RECT{l, t, r, b};
}

// The member bodies are in this source file, so using a frame with another tag needs an
// instantiation of its own here.
template struct TJvqFrame<void>;

void TJvqMapping::SetFrameToRect(const TJvqFrame<void> &source, const RECT &target)
{
    if (source.rotation != 0)
        throw IllegalMappingParameter();
    // Holds source units per device unit, so mapping divides by it: 10 inches across 500 pixels
    // give 0.02. The target must have a width and height other than 0.
    scale = TJvqSize(source.units, source.width / (target.right - target.left),
                     source.height / (target.bottom - target.top), 0);
    origin = TJvqSize(source.units, source.cx, source.cy, 0);
    targetCentre = TJvqSize(UNITS_DEVICE, (target.right - target.left) * 0.5 + target.left,
                            (target.bottom - target.top) * 0.5 + target.top, 0);
}

void TJvqMapping::SetFrameToFrame(const TJvqFrame<void> &source, const TJvqFrame<void> &target)
{
    if (source.rotation != 0 || target.rotation != 0)
        throw IllegalMappingParameter();
    scale = TJvqSize(source.units, source.width / target.width, source.height / target.height, 0);
    origin = TJvqSize(source.units, source.cx, source.cy, 0);
    targetCentre = TJvqSize(UNITS_DEVICE, target.cx, target.cy, 0);
}

TJvqPoint TJvqMapping::MapPoint(const TJvqPoint &p) const
{
    TJvqPoint q = p;
    q.ConvertTo(scale.units);
    // The source centre always lands on the target centre. With scale 0.02, source centre 5 and
    // target centre 250, x = 7 maps to 2 / 0.02 + 250 = 350.
    return TJvqPoint(UNITS_DEVICE, (q.x - origin.width) / scale.width + targetCentre.width,
                     (q.y - origin.height) / scale.height + targetCentre.height);
}

TJvqSize TJvqMapping::MapSize(const TJvqSize &s) const
{
    TJvqSize q = s;
    q.ConvertTo(scale.units);
    // At a quarter turn the width runs along the vertical axis and takes the vertical scale: with
    // scales 0.02 and 0.04, a 2 x 1 size becomes 50 x 50, but 100 x 25 when not rotated.
    if (IsQuarterOrThreeQuarter(q.rotation))
        return TJvqSize(UNITS_DEVICE, q.width / scale.height, q.height / scale.width, q.rotation);
    return TJvqSize(UNITS_DEVICE, q.width / scale.width, q.height / scale.height, q.rotation);
}

TJvqSize TJvqMapping::UnmapSize(const TJvqSize &s) const
{
    // Must swap the scales for the same rotations as MapSize to undo it. The result is in the
    // mapping's source units, whatever unit was mapped before.
    if (IsQuarterOrThreeQuarter(s.rotation))
        return TJvqSize(scale.units, s.width * scale.height, s.height * scale.width, s.rotation);
    return TJvqSize(scale.units, s.width * scale.width, s.height * scale.height, s.rotation);
}

TJvqFrame<void> TJvqMapping::FrameToDevice(const TJvqFrame<void> &f) const
{
    const TJvqSize size = MapSize(f.GetSize());
    TJvqPoint centre = f.GetCentre();
    centre.ConvertTo(scale.units);
    // The same arithmetic as in MapPoint; the two must change together, or frames and points would
    // drift apart on the device.
    const double x = (centre.x - origin.width) / scale.width + targetCentre.width;
    const double y = (centre.y - origin.height) / scale.height + targetCentre.height;
    return TJvqFrame<void>(UNITS_DEVICE, x, y, size.width, size.height, f.rotation);
}

} // namespace jvqImage
