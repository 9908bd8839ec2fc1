#pragma once
// The geometry of the template designer's canvas, kept free of widgets so that it can be
// checked on its own: the frame record as it travels in a Variant, unit conversion, the
// axis-aligned box of a turned frame, the set of selected frames with the frame enclosing
// them, the ruler ticks and labels, the grid and snapping to it.
//
// Pure value computations; UI thread or any other.

#include "common/geometry/JvqFrame.h"
#include "platform/com/Variant.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace canvas {

using Frame = jvqImage::Frame;

/// The unit frame: the whole of the parent.
Frame UnitFrame();

/// The 48 bytes of the frame in a VT_ARRAY | VT_I1 array (lower bound 0). Throws
/// std::bad_alloc when the array cannot be made.
Variant PackFrame(const Frame &frame);
/// The frame held by an array Variant (read through a reference when VT_BYREF is set). An
/// array of any length but 48 gives the unit frame; a Variant without an array throws
/// std::invalid_argument("Invalid argument").
Frame UnpackFrame(const Variant &value);

/// The frame in units `kind`; only inch, mm and twips convert, other pairs relabel.
Frame ConvertFrame(const Frame &frame, std::int32_t kind);

/// The axis-aligned box of a frame, in its units.
struct FrameBox {
    double left = 0, right = 0, top = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};
FrameBox GetFrameBox(const Frame &frame);
/// The frame turned as `frame` is whose box becomes `box`: the size grows by the box's growth
/// spread over the frame's axes; centre the box's centre; rotation and units kept.
Frame GrowFrameToBox(const Frame &frame, const FrameBox &box);
/// The integer rectangle enclosing a frame given in device pixels (right and bottom excluded).
QRect DeviceRect(const Frame &frame);

/// The selection's frames and the frame enclosing them, in the units of the first.
class CFrameSet
{
public:
    void Reset();
    bool Add(const Frame &frame);
    /// Removes the first frame exactly equal to `frame` (taken in that frame's units); false
    /// and no change when none is.
    bool Remove(const Frame &frame);

    const std::vector<Frame> &Frames() const { return m_frames; }
    const Frame &Bounding() const { return m_bounding; }
    bool IsEmpty() const { return m_frames.empty(); }

private:
    void Grow(const Frame &frame);

    std::vector<Frame> m_frames;
    Frame m_bounding = UnitFrame();
};

// ---- rulers

/// A ruler's ticks: pixel offset from the page edge and height in percent (100: major).
struct RulerTicks {
    std::vector<std::pair<int, int>> ticks;
    /// What the labels advance by from one major tick to the next.
    int labelStep = 0;
};
/// Ticks for an axis of `pixelsPerInch` on a screen of `dpi`, over `length` pixels.
RulerTicks InchTicks(double dpi, double pixelsPerInch, double length);
RulerTicks CentimetreTicks(double dpi, double pixelsPerCentimetre, double length);

/// The labels of a tick list: every second major tick, starting with the second, showing
/// 1, 3, 5 ... times the label step. Each is (pixel offset, text).
std::vector<std::pair<int, QString>> RulerLabels(const RulerTicks &ticks);

// ---- grid and snapping

/// One axis of the grid.
struct GridAxis {
    float mainSpacing = 0; // pixels between main lines
    float subSpacing = 0;
    double mainUnits = 0; // image units between main lines
    double subUnits = 0;
    std::uint32_t subdivisions = 0;
};

struct GridRecord {
    GridAxis x, y;
    std::int32_t units = 0;
    /// A record with a main spacing below one pixel means no grid and no snapping.
    bool IsUsable() const { return x.mainSpacing >= 1 && y.mainSpacing >= 1; }
};

/// Threshold below which the main spacing doubles: half a screen inch or centimetre.
double InchThreshold(double dpi);
double CentimetreThreshold(double dpi);

/// One axis by the spacing rule: `spacing` units with `subdivisions` (a stored count of 0 or
/// below, or more than a quarter of the main spacing in pixels, is capped and floored at 1).
GridAxis SpacingRule(double spacing, std::int64_t subdivisions, double threshold, double pixelsPerUnit);

/// The grid settings as the designer keeps them.
struct GridOptions {
    bool abstractAuto = true;
    int abstractUnits = 0; // 0 units, 1 percent
    double abstractSpacing = 1;
    std::int64_t abstractSubdivisions = 2;
    bool absoluteAuto = true;
    int absoluteUnits = 0; // 0 inches, 1 cm, 2 percent
    double absoluteSpacing = 1;
    std::int64_t absoluteSubdivisions = 4;
    bool metric = false; // UseMetricUnits
};

/// The grid of a composite of `size` drawn at `ppx`, `ppy` pixels per unit on a screen of
/// `dpiX`, `dpiY`. Units other than abstract, inch and mm give the zero record, and so does a
/// main spacing below one pixel.
GridRecord ComputeGrid(const GridOptions &options, const jvqImage::TJvqSize &size, double ppx, double ppy,
                       double dpiX, double dpiY);

/// The grid's points over the page: main points and sub points (each sub point given as the
/// pixel up and left of it followed by itself).
struct GridPoints {
    std::vector<QPoint> mains;
    std::vector<QPoint> subs;
};
GridPoints BuildGridPoints(const GridRecord &grid, const QRect &page);

/// One coordinate snapped to the grid along an axis whose page edge is `origin`: the new
/// pixel coordinate and the unit value from the page edge.
std::pair<int, double> SnapAxis(int coordinate, int origin, const GridAxis &axis);

} // namespace canvas
