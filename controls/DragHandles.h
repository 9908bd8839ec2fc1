#pragma once
// The nine handles of a selection frame and where each sits on a box. The drag frame places
// its handle squares and its drag anchors with it in integer device pixels; the designer's
// canvas takes the same anchors on the selection's box in image units, in doubles.
//
// Handles are numbered 1 top-left, 2 top-centre, 3 top-right, 4 right-middle, 5 bottom-right,
// 6 bottom-centre, 7 bottom-left, 8 left-middle, 9 centre. Pure value computations.

namespace ctl {

/// The edges a handle lies on, which are the edges it moves when dragged.
constexpr bool HandleOnLeft(int handle) { return handle == 1 || handle == 7 || handle == 8; }
constexpr bool HandleOnRight(int handle) { return handle == 3 || handle == 4 || handle == 5; }
constexpr bool HandleOnTop(int handle) { return handle == 1 || handle == 2 || handle == 3; }
constexpr bool HandleOnBottom(int handle) { return handle == 5 || handle == 6 || handle == 7; }

template <typename T>
struct HandlePoint {
    T x{}, y{};
    bool operator==(const HandlePoint &) const = default;
};

/// A handle's point on a box with members left, top, right and bottom: corners, edge
/// midpoints or the centre, where the centre is (left + right) / 2 and (top + bottom) / 2
/// in the box's own scalar type (an integer box rounds it toward zero, as the frame's
/// squares have always been placed). The box is taken as it is: an empty or inverted one
/// has its points where its edges say. (0, 0) for a number outside 1 to 9.
template <typename Box>
constexpr auto HandlePointOn(const Box &box, int handle) -> HandlePoint<decltype(box.left)>
{
    using T = decltype(box.left);
    if (handle < 1 || handle > 9)
        return {T(0), T(0)};
    const T x = HandleOnLeft(handle) ? box.left : HandleOnRight(handle) ? box.right : T((box.left + box.right) / 2);
    const T y = HandleOnTop(handle) ? box.top : HandleOnBottom(handle) ? box.bottom : T((box.top + box.bottom) / 2);
    return {x, y};
}

} // namespace ctl
