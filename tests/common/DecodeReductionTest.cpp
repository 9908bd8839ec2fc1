#include "common/DecodeReduction.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// The window a crop shows, as a function of the picture's size as it lies.
enum class Window { Whole, CentreHalf, TwiceOut, Empty };

QRect WindowOf(Window kind, QSize size)
{
    const int w = size.width(), h = size.height();
    switch (kind) {
    case Window::Whole: return QRect(0, 0, w, h);
    case Window::CentreHalf: return QRect(w / 4, h / 4, w / 2, h / 2); // zoomed in twice
    case Window::TwiceOut: return QRect(-w / 2, -h / 2, 2 * w, 2 * h); // zoomed out, reaching past the picture
    case Window::Empty: return QRect();
    }
    return QRect();
}

} // namespace

// Each row gives the divisor for a holder on a page (the whole window, dividing the picture
// exactly) and for a file written at the wanted size (the window cut to its aspect). Rows
// where the two differ are those where only an exact division holds a divisor back.
TEST(DecodeReduction, LargestDivisorThatKeepsTheWantedSizeByEachFit)
{
    struct Case {
        QSize picture;
        Window window;
        QSizeF wanted;
        int holder; // DecodeFit::WholeWindowExactly
        int file;   // DecodeFit::CutToWantedAspect
    } const cases[] = {
        {{4000, 3000}, Window::Whole, {150, 150}, 8, 8},
        {{4000, 3000}, Window::Whole, {375, 375}, 8, 8},     // 3000 / 8 is exactly enough
        {{4000, 3000}, Window::Whole, {376, 376}, 4, 4},     // a pixel short at 8
        {{4000, 3000}, Window::Whole, {375.5, 200}, 4, 4},   // half a pixel short, turned upright
        {{2400, 3000}, Window::Whole, {300, 375}, 4, 4},     // fits at 8 only as it lies
        {{4000, 3004}, Window::Whole, {10, 10}, 4, 8},       // 3004 / 8 is no whole number
        {{4002, 3000}, Window::Whole, {10, 10}, 2, 8},       // nor 4002 / 4
        {{4001, 3000}, Window::Whole, {10, 10}, 1, 8},       // an odd side
        {{1201, 1501}, Window::Whole, {150, 150}, 1, 8},     // odd sides, 1201 / 8 just enough
        {{1201, 1501}, Window::Whole, {151, 150}, 1, 4},
        {{4000, 3000}, Window::Whole, {4000, 3000}, 1, 1},   // the picture's own size, turned
        {{4000, 3000}, Window::Whole, {8000, 6000}, 1, 1},   // larger than the picture
        {{4000, 3000}, Window::Whole, {0, 0}, 1, 1},         // nothing wanted
        {{4000, 3000}, Window::Whole, {0, 150}, 1, 1},
        {{4000, 3000}, Window::Whole, {150, -1}, 1, 1},
        {{0, 0}, Window::Whole, {150, 150}, 1, 1},           // no picture
        {{4000, 3000}, Window::CentreHalf, {150, 150}, 8, 8}, // 250 x 187.5 at 8
        {{4000, 3000}, Window::CentreHalf, {200, 200}, 4, 4},
        {{4000, 3000}, Window::TwiceOut, {800, 800}, 4, 4},  // 1000 x 750 at 8
        {{4000, 3000}, Window::Empty, {10, 10}, 1, 1},       // the crop shows nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 window %3 wanted %4x%5")
                         .arg(c.picture.width())
                         .arg(c.picture.height())
                         .arg(int(c.window))
                         .arg(c.wanted.width())
                         .arg(c.wanted.height())
                         .toStdString());
        const auto windowOf = [&c](QSize size) { return WindowOf(c.window, size); };
        EXPECT_EQ(DecodeReduction(c.picture, windowOf, c.wanted, DecodeFit::WholeWindowExactly), c.holder);
        EXPECT_EQ(DecodeReduction(c.picture, windowOf, c.wanted, DecodeFit::CutToWantedAspect), c.file);
    }
}

// The window is asked for the picture as it lies and turned; a window empty either way
// leaves the picture whole.
TEST(DecodeReduction, AsksTheWindowForBothWaysUp)
{
    std::vector<QSize> asked;
    const auto landscapeOnly = [&asked](QSize size) {
        asked.push_back(size);
        return size.width() > size.height() ? QRect(QPoint(0, 0), size) : QRect();
    };
    for (const DecodeFit fit : {DecodeFit::WholeWindowExactly, DecodeFit::CutToWantedAspect}) {
        asked.clear();
        EXPECT_EQ(DecodeReduction({4000, 3000}, landscapeOnly, {10, 10}, fit), 1);
        EXPECT_EQ(asked, (std::vector<QSize>{{4000, 3000}, {3000, 4000}}));
    }
}
