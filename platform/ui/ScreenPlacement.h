#pragma once
// Where the program puts a window that it places itself: the main window at start-up (from
// its stored placement, or at its default size on a first start) and the floating bars placed
// from that rectangle. A stored rectangle holds whatever a damaged settings file gave it, so
// its edges are 64-bit and every sum is made in 64 bits: no stored value overflows. The whole
// frame, title bar included, ends on one screen, so that the window can always be grabbed
// and moved.
//
// UI thread only (the screens are the application's).

#include <QList>
#include <QMargins>
#include <QRect>

class QScreen;

#include <cstdint>
#include <optional>

namespace ui {

/// A window's rectangle by its edges, as a stored placement keeps it: left and top inside,
/// right and bottom just outside.
struct WindowEdges {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    static WindowEdges Of(const QRect &rect);
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const WindowEdges &) const = default;
};

/// The work area of every screen (what the panels leave free), the primary screen's first;
/// empty when the application has no screen. Each is in whole pixels of the screen: at a
/// ratio such as 1.5 Qt rounds 1024 pixels of the screen to 683 of its own, which are 1024.5,
/// and a frame made as large as that would end a pixel past the edge; the area is 682.
QList<QRect> ScreenWorkAreas();
/// The work area of one screen, as above.
QRect WholePixelWorkArea(const QScreen *screen);
/// A frame's margins as Qt gives them (each rounded from the screen's pixels at `ratio`),
/// grown to cover as many of the screen's pixels as each may stand for.
QMargins WholePixelMargins(const QMargins &frame, qreal ratio);

/// Where a window goes whose own rectangle is `rect` and whose frame adds `frame` around it,
/// so that the whole frame lies on one of the areas: on the area that the frame overlaps most
/// (the first of equals), made no wider and no higher than that area, and moved into it by as
/// little as it takes. Nothing when the rectangle is empty or inverted, or when its frame lies
/// wholly outside every area.
std::optional<QRect> PlaceOnScreen(const WindowEdges &rect, const QMargins &frame, const QList<QRect> &areas);

} // namespace ui
