#pragma once
// Geometry of the imaging engine: frames, sizes and points in physical or relative units
// with a rotation, their unit conversions, placement inside a parent frame, fit and fill,
// bounding boxes, integer rectangles and mappings onto a device. Pure value computations;
// the only failures are the exceptions below.
//
// The records keep the exact byte layout in which the imaging engine exchanges them
// (little-endian, 8-byte aligned, 4 reserved bytes after the units kind).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace jvqImage {

/// Units kinds. Device, abstract and parent-relative values never convert.
enum : std::int32_t {
    UNITS_DEVICE = 0,
    UNITS_ABSTRACT = 1,
    UNITS_PARENT = 2,
    UNITS_INCH = 3,
    UNITS_MM = 4,
    UNITS_TWIP = 5,
};

struct RECT
{
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RECT &) const = default;
};

class jvqimage_exception : public std::exception
{
public:
    const char *what() const noexcept override { return "jvqImage exception"; }
};
class IllegalMappingParameter : public jvqimage_exception
{
public:
    const char *what() const noexcept override { return "Illegal mapping parameter"; }
};
class IllegalParentFrameUnits : public jvqimage_exception
{
public:
    const char *what() const noexcept override { return "Illegal parent frame units"; }
};
class IllegalChildFrameUnits : public jvqimage_exception
{
public:
    const char *what() const noexcept override { return "Illegal child frame units"; }
};

/// The length converted between inch, millimetre and twip; any other pair unchanged.
double ConvertUnits(double value, std::int32_t from, std::int32_t to);

/// The point rotated about the centre by `turns` (fractions of a full turn).
std::pair<double, double> RotatePointAbout(double x, double y, double cx, double cy, double turns);

struct TJvqSize
{
    std::int32_t units = UNITS_DEVICE;
    std::int32_t reserved = 0;
    double width = 0;
    double height = 0;
    double rotation = 0;

    TJvqSize() = default;
    TJvqSize(std::int32_t u, double w, double h, double r = 0) : units(u), width(w), height(h), rotation(r) {}

    /// Converts width and height in place; rotation kept.
    TJvqSize &ConvertTo(std::int32_t kind);
    /// The other size, in this size's units, has exactly this width and height and rotation.
    bool IsEqual(const TJvqSize &other) const;
};

struct TJvqPoint
{
    std::int32_t units = UNITS_DEVICE;
    std::int32_t reserved = 0;
    double x = 0;
    double y = 0;

    TJvqPoint() = default;
    TJvqPoint(std::int32_t u, double px, double py) : units(u), x(px), y(py) {}

    TJvqPoint &ConvertTo(std::int32_t kind);
};

/// A centre, a size, a rotation about the centre and a units kind.
template <typename Tag = void>
struct TJvqFrame
{
    std::int32_t units = UNITS_DEVICE;
    std::int32_t reserved = 0;
    double cx = 0;
    double cy = 0;
    double width = 0;
    double height = 0;
    double rotation = 0;

    TJvqFrame() = default;
    TJvqFrame(std::int32_t u, double x, double y, double w, double h, double r = 0)
        : units(u), cx(x), cy(y), width(w), height(h), rotation(r)
    {
    }

    TJvqSize GetSize() const { return TJvqSize(units, width, height, rotation); }
    TJvqPoint GetCentre() const { return TJvqPoint(units, cx, cy); }

    /// The frame in another units kind: centre and size converted between inches,
    /// millimetres and twips, the rotation kept; between any other kinds only the kind
    /// changes, since those kinds have no fixed ratio to each other.
    static TJvqFrame ToUnits(const TJvqFrame &frame, std::int32_t kind);
    /// A frame of the size, its top-left corner at the origin: the size's units, width,
    /// height and rotation, centre (width / 2, height / 2).
    static TJvqFrame FromSize(const TJvqSize &size);
    /// The child frame placed in the parent: its centre and size in the parent's units,
    /// the centre turned about the parent's centre by the parent's rotation, rotations
    /// added. Raises IllegalParentFrameUnits or IllegalChildFrameUnits for kinds that
    /// cannot be placed (a relative parent; a device or abstract child in another kind; a
    /// physical child in an abstract parent).
    static TJvqFrame ChildToParent(const TJvqFrame &parent, const TJvqFrame &child);

    /// The other frame, its centre and size converted into this frame's units (between
    /// inches, millimetres and twips only), has exactly this centre, size and rotation.
    bool IsEqual(const TJvqFrame &other) const;

    /// The child size in this frame's units, rotations added.
    TJvqSize SizeToParent(const TJvqSize &size) const;
    /// The child point, relative to this frame's top-left corner, in the parent's coordinates.
    TJvqPoint PointToParent(const TJvqPoint &point) const;
    /// The size scaled uniformly to fit inside (FitSize) or to cover (FillSize) this frame.
    TJvqFrame FitSize(const TJvqSize &size) const;
    TJvqFrame FillSize(const TJvqSize &size) const;
    /// The axis-aligned frame enclosing this one.
    TJvqFrame GetBoundingFrame() const;
    /// The corners of the frame turned about its centre by its rotation, in its units;
    /// "top" is the side of the smaller y before turning.
    TJvqPoint GetTopLeft() const { return Corner(-1, -1); }
    TJvqPoint GetTopRight() const { return Corner(1, -1); }
    TJvqPoint GetBottomLeft() const { return Corner(-1, 1); }
    TJvqPoint GetBottomRight() const { return Corner(1, 1); }
    /// Makes this the unit frame of a parent: relative units, centre (0, 0), size 1 x 1,
    /// no rotation.
    TJvqFrame &InitUnitFrame();
    /// The integer rectangle of a frame in device units; each edge moves at most one pixel
    /// from its exact rounding so that the width and height are the rounded ones.
    RECT GetRect() const;

private:
    TJvqFrame FitOrFill(const TJvqSize &size, bool fill) const;
    TJvqPoint Corner(int sideX, int sideY) const;
};

using Frame = TJvqFrame<void>;

/// A mapping of a source frame onto a device rectangle or another frame.
struct TJvqMapping
{
    RECT rect;
    TJvqFrame<void> frame{UNITS_ABSTRACT, 0, 0, 1, 1, 0};
    TJvqSize origin{UNITS_ABSTRACT, 0, 0, 0};
    TJvqSize targetCentre{UNITS_DEVICE, 0, 0, 0};
    TJvqSize scale{UNITS_DEVICE, 1.0, 1.0, 0};

    explicit TJvqMapping(const RECT &r) : rect(r) {}

    void SetFrameToRect(const TJvqFrame<void> &source, const RECT &target);
    void SetFrameToFrame(const TJvqFrame<void> &source, const TJvqFrame<void> &target);

    TJvqPoint MapPoint(const TJvqPoint &p) const;
    TJvqSize MapSize(const TJvqSize &s) const;
    TJvqSize UnmapSize(const TJvqSize &s) const;
    TJvqFrame<void> FrameToDevice(const TJvqFrame<void> &f) const;
};

static_assert(sizeof(TJvqFrame<void>) == 48);
static_assert(offsetof(TJvqFrame<void>, units) == 0);
static_assert(offsetof(TJvqFrame<void>, cx) == 8);
static_assert(offsetof(TJvqFrame<void>, cy) == 16);
static_assert(offsetof(TJvqFrame<void>, width) == 24);
static_assert(offsetof(TJvqFrame<void>, height) == 32);
static_assert(offsetof(TJvqFrame<void>, rotation) == 40);
static_assert(sizeof(TJvqSize) == 32);
static_assert(offsetof(TJvqSize, width) == 8);
static_assert(offsetof(TJvqSize, height) == 16);
static_assert(offsetof(TJvqSize, rotation) == 24);
static_assert(sizeof(TJvqPoint) == 24);
static_assert(offsetof(TJvqPoint, x) == 8);
static_assert(offsetof(TJvqPoint, y) == 16);
static_assert(sizeof(RECT) == 16);

extern template struct TJvqFrame<void>;

} // namespace jvqImage
