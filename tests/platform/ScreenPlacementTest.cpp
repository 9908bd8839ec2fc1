// Where a window placed by the program goes: any stored rectangle, however damaged, ends
// with its whole frame on one screen or is refused, and nothing overflows on the way.
#include "platform/ui/ScreenPlacement.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

TEST(ScreenPlacement, StoredRectanglesEndWithTheirFrameOnOneScreen)
{
    // Two screens side by side; the right one has a panel of 40 pixels at its top.
    const QList<QRect> areas{QRect(0, 0, 800, 600), QRect(800, 40, 1024, 728)};
    const QMargins frame(1, 20, 1, 5);
    struct Case {
        const char *what;
        ui::WindowEdges rect;
        std::optional<QRect> placed;
    } cases[] = {
        {"on the first screen already", {100, 100, 500, 400}, QRect(100, 100, 400, 300)},
        {"title bar above the screen", {0, 0, 400, 300}, QRect(1, 20, 400, 300)},
        {"larger than the first screen, mostly on it: fitted", {0, 0, 1000, 1000}, QRect(1, 20, 798, 575)},
        {"mostly on the second screen", {700, 300, 1300, 700}, QRect(800 + 1, 300, 600, 400)},
        {"under the second screen's panel", {900, 0, 1300, 400}, QRect(900, 40 + 20, 400, 400)},
        {"huge: on the screen it covers most", {0, 0, 100000, 100000}, QRect(801, 60, 1022, 703)},
        {"every edge at its extreme", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, QRect(801, 60, 1022, 703)},
        {"64-bit extremes", {LLONG_MIN / 2, 0, LLONG_MAX / 2, 500}, QRect(801, 40 + 20, 1022, 500)},
        {"reaching in by a pixel", {-399, -299, 1, 1}, QRect(1, 20, 400, 300)},
        {"wholly left of the screens", {-500, 0, -100, 300}, std::nullopt},
        {"wholly below them", {0, 900, 400, 1200}, std::nullopt},
        {"far away near INT_MAX", {INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX}, std::nullopt},
        {"right edge INT_MIN: inverted", {100, 100, INT_MIN, 500}, std::nullopt},
        {"empty", {100, 100, 100, 400}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QRect> placed = ui::PlaceOnScreen(c.rect, frame, areas);
        EXPECT_EQ(placed, c.placed);
        if (!placed)
            continue;
        const QRect outer = placed->marginsAdded(frame);
        bool onOne = false;
        for (const QRect &area : areas)
            onOne = onOne || area.contains(outer);
        EXPECT_TRUE(onOne) << "the frame leaves every screen";
    }
}

TEST(ScreenPlacement, NoScreensOrEmptyOnesPlaceNothing)
{
    EXPECT_EQ(ui::PlaceOnScreen({0, 0, 100, 100}, QMargins(), {}), std::nullopt);
    EXPECT_EQ(ui::PlaceOnScreen({0, 0, 100, 100}, QMargins(), {QRect()}), std::nullopt);
    // A frame wider than the screen: the window keeps a pixel and its frame starts at the edge.
    EXPECT_EQ(ui::PlaceOnScreen({0, 0, 100, 100}, QMargins(30, 30, 30, 30), {QRect(0, 0, 50, 50)}), QRect(30, 30, 1, 1));
}

} // namespace
