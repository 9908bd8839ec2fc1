/*
 * Does the arithmetic for rotated frames, rulers and the grid. Frames are packed into byte arrays,
 * measured by their upright boxes and collected in CFrameSet, which keeps one bounding frame in
 * the units and rotation of its first member. The ruler functions give WalkTicks their tables, and
 * RulerLabels then numbers the tall ticks. ComputeGrid chooses a spacing and has SpacingRule widen
 * it until it is readable; the resulting axes hold each step both in pixels, for BuildGridPoints,
 * and in units, which SnapAxis returns beside the snapped pixel.
 */
#include "design/CanvasGeometry.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace canvas {

namespace {

constexpr double kInchPerCm = 0.39370078740157477;

// The allocation failure as the imaging boundary words it.
class FrameAllocFailure : public std::bad_alloc
{
public:
    const char *what() const noexcept override { return "bad allocation"; }
};

// The turn of a rotation, without its whole turns.
double TurnAngle(double rotation)
{
    // Rotation counts turns, not radians: 1.25 leaves 0.25, which becomes a quarter circle, and a
    // negative rotation keeps its sign.
    const double fraction = rotation - std::trunc(rotation);
    return fraction == 0 ? 0.0 : 2 * M_PI * fraction;
}

} // namespace

Frame UnitFrame()
{
    // Stands for "no frame": the bounding of an emptied set and the answer for an array of the
    // wrong size.
    return Frame(jvqImage::UNITS_PARENT, 0, 0, 1, 1, 0);
}

Variant PackFrame(const Frame &frame)
{
    // The frame travels as its raw memory, so UnpackFrame depends on the same field layout; a
    // change of size stops the build here.
    static_assert(sizeof(Frame) == 48);
    try {
        SafeArray array(VT_I1, {SAFEARRAYBOUND{48, 0}});
        std::memcpy(array.Data().data(), &frame, sizeof(Frame));
        return Variant(std::move(array));
    } catch (const ComError &) {
        throw FrameAllocFailure();
    } catch (const std::bad_alloc &) {
        throw FrameAllocFailure();
    }
}

Frame UnpackFrame(const Variant &value)
{
    if (!value.IsArray())
        throw std::invalid_argument("Invalid argument");
    const SafeArray *array = value.parray();
    // A value that is no array throws, but an array of the wrong length quietly gives the unit
    // frame.
    if (!array || array->ElementCount() != 48 || array->Data().size() < sizeof(Frame))
        return UnitFrame();
    Frame frame;
    std::memcpy(&frame, array->Data().data(), sizeof(Frame));
    return frame;
}

Frame ConvertFrame(const Frame &frame, std::int32_t kind)
{
    return Frame::ToUnits(frame, kind);
}

FrameBox GetFrameBox(const Frame &frame)
{
    const double theta = TurnAngle(frame.rotation);
    const double s = std::fabs(std::sin(theta)), c = std::fabs(std::cos(theta));
    // Half the extent of the turned rectangle. A frame 4 wide and 2 high at a quarter turn has hx
    // 1 and hy 2, so its box is 2 wide and 4 high.
    const double hx = (s * frame.height + c * frame.width) / 2;
    const double hy = (s * frame.width + c * frame.height) / 2;
    return FrameBox{frame.cx - hx, frame.cx + hx, frame.cy - hy, frame.cy + hy};
}

Frame GrowFrameToBox(const Frame &frame, const FrameBox &box)
{
    const FrameBox now = GetFrameBox(frame);
    const double dW = box.Width() - now.Width();
    const double dH = box.Height() - now.Height();
    const double theta = TurnAngle(frame.rotation);
    const double s = std::fabs(std::sin(theta)), c = std::fabs(std::cos(theta));
    Frame grown = frame;
    // The box's growth is shared out by angle: at a quarter turn extra box width goes to the
    // frame's height. In between, the result can exceed the box: at an eighth turn, growing both
    // box sides by 1 adds about 1.41 to width and height, and the new box is 2 larger each way.
    grown.width += c * dW + s * dH;
    grown.height += c * dH + s * dW;
    grown.cx = (box.left + box.right) / 2;
    grown.cy = (box.top + box.bottom) / 2;
    return grown;
}

QRect DeviceRect(const Frame &frame)
{
    const jvqImage::RECT r = frame.GetBoundingFrame().GetRect();
    // Built from a width and height because QRect's right() is one less than left plus width,
    // unlike the RECT's edge.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CFrameSet::Reset()
{
    m_frames.clear();
    m_bounding = UnitFrame();
}

void CFrameSet::Grow(const Frame &frame)
{
    const FrameBox a = GetFrameBox(m_bounding), b = GetFrameBox(frame);
    const FrameBox u{std::min(a.left, b.left), std::max(a.right, b.right), std::min(a.top, b.top),
                     std::max(a.bottom, b.bottom)};
    // The union contains the present box, so growing never shrinks the bounding frame.
    m_bounding = GrowFrameToBox(m_bounding, u);
}

bool CFrameSet::Add(const Frame &frame)
{
    if (m_frames.empty()) {
        m_frames.push_back(frame);
        // The first frame fixes the units and rotation of the bounding frame; later frames are
        // stored converted to those units.
        m_bounding = frame;
        return true;
    }
    const Frame converted = ConvertFrame(frame, m_bounding.units);
    m_frames.push_back(converted);
    Grow(converted);
    return true;
}

bool CFrameSet::Remove(const Frame &frame)
{
    // Frames are compared with exact equality, so the given one is first converted to the set's
    // units as Add did. Of equal frames only the first found is removed.
    const Frame given = frame.units == m_bounding.units ? frame : ConvertFrame(frame, m_bounding.units);
    for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
        const Frame g = ConvertFrame(given, it->units);
        if (g.cx == it->cx && g.cy == it->cy && g.width == it->width && g.height == it->height &&
            g.rotation == it->rotation) {
            m_frames.erase(it);
            if (m_frames.empty()) {
                m_bounding = UnitFrame();
            } else {
                // A union cannot be undone, so the bounding frame is rebuilt from the new first
                // frame and takes over its rotation.
                m_bounding = m_frames.front();
                for (std::size_t i = 1; i < m_frames.size(); ++i)
                    Grow(ConvertFrame(m_frames[i], m_bounding.units));
            }
            return true;
        }
    }
    return false;
}

// ---- rulers

namespace {

RulerTicks WalkTicks(double dpiThreshold, double pixelsPerStep, double length, const int *heights, int count,
                     float fraction, const int (*patterns)[16], const double *bounds, int patternCount)
{
    RulerTicks out;
    if (pixelsPerStep < 1 || length <= 0)
        return out;
    double f = pixelsPerStep;
    int step = 1;
    // With a threshold of 48, 20 pixels per inch doubles to 40 and then 80, so a major tick stands
    // for 4 inches and a sixteenth of it is 5 pixels.
    while (f < dpiThreshold) {
        f *= 2;
        step *= 2;
    }
    out.labelStep = step;
    const int *pattern = heights;
    // The bounds run from large to small and the first one reached wins; below the last, the major
    // ticks alone remain.
    for (int i = 0; i < patternCount; ++i) {
        if (f >= bounds[i]) {
            pattern = patterns[i];
            break;
        }
    }
    const float inc = float(f) * fraction;
    float t = 0;
    for (int i = 0; t <= length; ++i, t += inc) {
        const int h = pattern[i % count];
        if (h != 0)
            out.ticks.emplace_back(int(t + 0.5f), h);
    }
    return out;
}

} // namespace

RulerTicks InchTicks(double dpi, double pixelsPerInch, double length)
{
    static const int patterns[4][16] = {
        {100, 13, 25, 13, 50, 13, 25, 13, 75, 13, 25, 13, 50, 13, 25, 13},
        {100, 0, 25, 0, 50, 0, 25, 0, 75, 0, 25, 0, 50, 0, 25, 0},
        {100, 0, 0, 0, 50, 0, 0, 0, 75, 0, 0, 0, 50, 0, 0, 0},
        {100, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0},
    };
    static const int majorsOnly[16] = {100};
    // Each bound is where its pattern's finest marks are 4 pixels apart: 64 / 16, 32 / 8, 16 / 4
    // and 8 / 2.
    static const double bounds[4] = {64, 32, 16, 8};
    return WalkTicks(dpi * 0.5, pixelsPerInch, length, majorsOnly, 16, 1.0f / 16, patterns, bounds, 4);
}

RulerTicks CentimetreTicks(double dpi, double pixelsPerCentimetre, double length)
{
    // Ten entries are used per row; the rest stay zero and are not read, as the count passed is
    // 10.
    static const int patterns[2][16] = {
        {100, 25, 25, 25, 25, 50, 25, 25, 25, 25},
        {100, 0, 0, 0, 0, 50, 0, 0, 0, 0},
    };
    static const int majorsOnly[16] = {100};
    static const double bounds[2] = {40, 8};
    return WalkTicks(CentimetreThreshold(dpi), pixelsPerCentimetre, length, majorsOnly, 10, 0.1f, patterns, bounds,
                     2);
}

std::vector<std::pair<int, QString>> RulerLabels(const RulerTicks &ticks)
{
    std::vector<std::pair<int, QString>> labels;
    int value = 0;
    bool show = false;
    for (const auto &[offset, height] : ticks.ticks) {
        // Height 100 marks a major tick, so the tables may not use it elsewhere. Every second
        // major is labelled, starting with the second: a step of 4 gives labels 4, 12, 20.
        if (height != 100)
            continue;
        if (show)
            labels.emplace_back(offset, QString::number(value));
        value += ticks.labelStep;
        show = !show;
    }
    return labels;
}

// ---- grid

double InchThreshold(double dpi)
{
    return dpi * 0.5;
}

double CentimetreThreshold(double dpi)
{
    return dpi * kInchPerCm * 0.5;
}

GridAxis SpacingRule(double spacing, std::int64_t subdivisions, double threshold, double pixelsPerUnit)
{
    double s = spacing, p = pixelsPerUnit;
    double main = s * p;
    if (std::isfinite(main) && main >= 1) {
        // Pixels and units double together. A spacing of 1 at 20 pixels per unit and a threshold
        // of 48 ends as 80 pixels and 4 units.
        while (main < threshold) {
            main *= 2;
            s *= 2;
        }
    } else {
        main = 0;
        p = 0;
    }
    // The record keeps the count unsigned, as it is stored: a negative count becomes a huge
    // one and goes through the cap like any other too fine a subdivision.
    std::uint32_t n = std::uint32_t(subdivisions);
    // Keeps sub steps at least 4 pixels apart: 10 subdivisions of 20 pixels become 5. The cast
    // runs only when the quotient is below n, so it fits 32 bits.
    if (double(n) > main / 4)
        n = std::uint32_t(main / 4);
    if (n == 0)
        n = 1;
    GridAxis axis;
    axis.mainSpacing = float(main);
    axis.subSpacing = float(p * (s / n));
    axis.mainUnits = s;
    axis.subUnits = s / n;
    axis.subdivisions = n;
    return axis;
}

GridRecord ComputeGrid(const GridOptions &o, const jvqImage::TJvqSize &size, double ppx, double ppy, double dpiX,
                       double dpiY)
{
    GridRecord grid;
    const double metricX = o.metric ? CentimetreThreshold(dpiX) : InchThreshold(dpiX);
    const double metricY = o.metric ? CentimetreThreshold(dpiY) : InchThreshold(dpiY);
    auto percent = [&](double spacing, std::int64_t n) {
        // The spacing is a percentage of the size on each axis, so the two axes can differ: 10 on
        // a width of 200 is 20 units.
        grid.x = SpacingRule(size.width * spacing * 0.01, n, metricX, ppx);
        grid.y = SpacingRule(size.height * spacing * 0.01, n, metricY, ppy);
    };
    switch (size.units) {
    case jvqImage::UNITS_ABSTRACT:
        if (o.abstractAuto) {
            grid.x = SpacingRule(1, 2, metricX, ppx);
            grid.y = SpacingRule(1, 2, metricY, ppy);
        } else if (o.abstractUnits == 0) {
            grid.x = SpacingRule(o.abstractSpacing, o.abstractSubdivisions, metricX, ppx);
            grid.y = SpacingRule(o.abstractSpacing, o.abstractSubdivisions, metricY, ppy);
        } else {
            percent(o.abstractSpacing, o.abstractSubdivisions);
        }
        grid.units = jvqImage::UNITS_ABSTRACT;
        break;
    case jvqImage::UNITS_INCH:
        if (o.absoluteAuto) {
            grid.x = SpacingRule(1, 4, InchThreshold(dpiX), ppx);
            grid.y = SpacingRule(1, 4, InchThreshold(dpiY), ppy);
        } else if (o.absoluteUnits == 0) {
            grid.x = SpacingRule(o.absoluteSpacing, o.absoluteSubdivisions, InchThreshold(dpiX), ppx);
            grid.y = SpacingRule(o.absoluteSpacing, o.absoluteSubdivisions, InchThreshold(dpiY), ppy);
        } else if (o.absoluteUnits == 1) {
            // The rule runs in centimetres here, so pixels per inch are scaled first and the unit
            // steps are turned back into inches below, to match grid.units.
            grid.x = SpacingRule(o.absoluteSpacing, o.absoluteSubdivisions, CentimetreThreshold(dpiX), ppx * kInchPerCm);
            grid.y = SpacingRule(o.absoluteSpacing, o.absoluteSubdivisions, CentimetreThreshold(dpiY), ppy * kInchPerCm);
            for (GridAxis *a : {&grid.x, &grid.y}) {
                a->mainUnits *= kInchPerCm;
                a->subUnits *= kInchPerCm;
            }
        } else {
            percent(o.absoluteSpacing, o.absoluteSubdivisions);
        }
        grid.units = jvqImage::UNITS_INCH;
        break;
    case jvqImage::UNITS_MM:
        if (o.absoluteAuto) {
            grid.x = SpacingRule(10, 2, CentimetreThreshold(dpiX), ppx);
            grid.y = SpacingRule(10, 2, CentimetreThreshold(dpiY), ppy);
        } else if (o.absoluteUnits == 0) {
            grid.x = SpacingRule(o.absoluteSpacing, o.absoluteSubdivisions, InchThreshold(dpiX), ppx * 25.4);
            grid.y = SpacingRule(o.absoluteSpacing, o.absoluteSubdivisions, InchThreshold(dpiY), ppy * 25.4);
            for (GridAxis *a : {&grid.x, &grid.y}) {
                a->mainUnits *= 25.4;
                a->subUnits *= 25.4;
            }
        } else if (o.absoluteUnits == 1) {
            // One centimetre is 10 of the size's units, so the result is already in millimetres
            // and needs no scaling back.
            grid.x = SpacingRule(o.absoluteSpacing * 10, o.absoluteSubdivisions, CentimetreThreshold(dpiX), ppx);
            grid.y = SpacingRule(o.absoluteSpacing * 10, o.absoluteSubdivisions, CentimetreThreshold(dpiY), ppy);
        } else {
            percent(o.absoluteSpacing, o.absoluteSubdivisions);
        }
        grid.units = jvqImage::UNITS_MM;
        break;
    default:
        return GridRecord();
    }
    // Returning a fresh record also drops the units set above.
    if (!grid.IsUsable())
        return GridRecord();
    return grid;
}

GridPoints BuildGridPoints(const GridRecord &grid, const QRect &page)
{
    GridPoints out;
    if (!grid.IsUsable() || page.isEmpty())
        return out;
    const int left = page.left(), top = page.top();
    const int right = page.left() + page.width(), bottom = page.top() + page.height();
    auto round = [](float v) { return int(v + 0.5f); };
    // One row: a point at each main column, then the sub columns after it up to the right edge.
    auto row = [&](float y, bool mainRow) {
        const int py = round(y);
        float x = float(left);
        // Main rows stop short of the right edge, while sub rows may also have a point on it. The
        // loop advances by mainSpacing, so it has to be above zero.
        for (float jx = 0; (x = float(left) + jx) < float(right) || (!mainRow && x <= float(right));
             jx += grid.x.mainSpacing) {
            const int px = round(x);
            if (mainRow) {
                out.mains.emplace_back(px, py);
            } else {
                // A sub point is a pair of pixels on a diagonal. Sub rows use it at the main
                // columns as well, so mains holds only crossings of main rows and main columns.
                out.subs.emplace_back(px - 1, py - 1);
                out.subs.emplace_back(px, py);
            }
            for (std::uint32_t m = 1; m < grid.x.subdivisions; ++m) {
                const float sx = x + float(m) * grid.x.subSpacing;
                if (sx > float(right))
                    break;
                const int qx = round(sx);
                out.subs.emplace_back(qx - 1, py - 1);
                out.subs.emplace_back(qx, py);
            }
        }
    };
    float y = float(top);
    for (float ky = 0; (y = float(top) + ky) < float(bottom); ky += grid.y.mainSpacing) {
        row(y, true);
        for (std::uint32_t m = 1; m < grid.y.subdivisions; ++m) {
            const float sy = y + float(m) * grid.y.subSpacing;
            if (sy >= float(bottom))
                break;
            row(sy, false);
        }
    }
    return out;
}

std::pair<int, double> SnapAxis(int coordinate, int origin, const GridAxis &axis)
{
    const double M = axis.mainSpacing, m = axis.subSpacing;
    const double d = std::abs(coordinate - origin);
    std::int64_t e = std::int64_t(d / M);
    double f = double(e) * M;
    std::int64_t g = 0;
    if (f < d) {
        g = std::int64_t((d - f) / m);
        f += double(g) * m;
        // Rounds to the nearer sub step; a tie stays on the side of the origin.
        if (f < d && d - f > f + m - d)
            ++g;
        // Rounding up past the last sub step becomes a whole main step. With main 40, sub 10 and 4
        // subdivisions, a distance of 37 gives 3 sub steps, then 4, which turns into one main step
        // and an offset of 40.
        if (g >= std::int64_t(axis.subdivisions)) {
            g = 0;
            ++e;
        }
    }
    const int offset = int(double(g) * m + double(e) * M + 0.5);
    const double units = double(g) * axis.subUnits + double(e) * axis.mainUnits;
    if (coordinate < origin)
        return {origin - offset, -units};
    return {origin + offset, units};
}

} // namespace canvas
