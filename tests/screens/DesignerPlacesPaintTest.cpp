// A page template with nothing selected shows where its places are: the main-image hole, a
// labeled image and the subject-blocks area are drawn as outlines with their names.
#include "DesignerViewSupport.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace designer_view_test;

namespace {

bool PlaceInked(const QColor &c)
{
    return c.red() < 200 || c.green() < 200 || c.blue() < 200;
}

// The share of the pixels along the best of the rows around `y`, from x0 to x1, that are not white.
double EdgeShare(const QImage &image, int x0, int x1, int y)
{
    double best = 0;
    for (int row = y - 1; row <= y + 1; ++row) {
        int inked = 0;
        for (int x = x0; x <= x1; ++x)
            inked += PlaceInked(image.pixelColor(x, row));
        best = std::max(best, double(inked) / (x1 - x0 + 1));
    }
    return best;
}

// The same down a column.
double SideShare(const QImage &image, int x, int y0, int y1)
{
    double best = 0;
    for (int column = x - 1; column <= x + 1; ++column) {
        int inked = 0;
        for (int y = y0; y <= y1; ++y)
            inked += PlaceInked(image.pixelColor(column, y));
        best = std::max(best, double(inked) / (y1 - y0 + 1));
    }
    return best;
}

int InkedIn(const QImage &image, const QRect &rect)
{
    int inked = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            inked += PlaceInked(image.pixelColor(x, y));
    return inked;
}

} // namespace

TEST(DesignerPlaces, NothingSelectedShowsTheOutlinesOfTheHoleTheLabeledImageAndTheBlocksArea)
{
    ViewFixture fx;
    struct Place {
        int command;
        double left, top, right, bottom; // inches
    };
    const Place places[] = {
        {CDesignImageView::ID_ADD_HOLE, 1, 1, 3, 4},
        {CDesignImageView::ID_ADD_LABELED, 1, 5, 3.5, 7},
        {CDesignImageView::ID_ADD_BLOCKS_AREA, 4.5, 1, 9, 7},
    };
    for (const Place &place : places) {
        ASSERT_TRUE(fx.Run(place.command));
        ViewDrag(fx.Canvas(), At(place.left, place.top), At(place.right, place.bottom));
    }
    ASSERT_EQ(fx.Page()->GetCount(), 3);
    fx.Select({});
    QApplication::processEvents();
    ASSERT_EQ(fx.view.SelectionCount(), 0);

    const QImage shown = fx.Canvas()->grab().toImage();
    for (const Place &place : places) {
        SCOPED_TRACE(place.command);
        const QPoint topLeft = At(place.left, place.top), bottomRight = At(place.right, place.bottom);
        // Dashed: well over a third of each edge is drawn.
        EXPECT_GT(EdgeShare(shown, topLeft.x() + 3, bottomRight.x() - 3, topLeft.y()), 0.35);
        EXPECT_GT(EdgeShare(shown, topLeft.x() + 3, bottomRight.x() - 3, bottomRight.y()), 0.35);
        EXPECT_GT(SideShare(shown, topLeft.x(), topLeft.y() + 3, bottomRight.y() - 3), 0.35);
        EXPECT_GT(SideShare(shown, bottomRight.x(), topLeft.y() + 3, bottomRight.y() - 3), 0.35);
        // Its name inside the top-left corner; the middle is left as the page is.
        EXPECT_GT(InkedIn(shown, QRect(topLeft + QPoint(3, 3), QSize(40, 10))), 10);
        const QPoint middle = (topLeft + bottomRight) / 2;
        EXPECT_EQ(InkedIn(shown, QRect(middle - QPoint(5, 5), QSize(10, 10))), 0);
    }

    // Selected, a place shows the selection frame instead: no name over it.
    fx.Select({1});
    QApplication::processEvents();
    const QImage selected = fx.Canvas()->grab().toImage();
    const QPoint hole = At(1, 1);
    EXPECT_LT(InkedIn(selected, QRect(hole + QPoint(6, 4), QSize(30, 8))), InkedIn(shown, QRect(hole + QPoint(6, 4), QSize(30, 8))));
}
