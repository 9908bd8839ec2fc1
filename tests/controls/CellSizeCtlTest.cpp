#include "controls/CellSizeCtl.h"

#include "controls/OwnerMulDiv.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

void MoveTo(CCellSizeCtl &picker, const QPoint &screen)
{
    QMouseEvent ev(QEvent::MouseMove, QPointF(picker.mapFromGlobal(screen)), QPointF(screen), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&picker, &ev);
}

// Runs the popup at pt; `during` acts on it from inside its loop and must close it.
void Track(CCellSizeCtl &picker, const QPoint &pt, std::function<void()> during)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        during();
        if (picker.IsOpen()) {
            ADD_FAILURE() << "popup left open";
            QTest::keyClick(&picker, Qt::Key_Escape);
        }
    });
    EXPECT_TRUE(picker.TrackPopup(pt, nullptr));
    EXPECT_TRUE(ran);
}

} // namespace

TEST(CellSizeCtl, MulDivRoundsAndGuardsZero)
{
    struct Case
    {
        int a, b, c, r;
    } cases[] = {{450, 96, 1440, 30}, {16, 96, 1440, 1}, {5, 1, 2, 3}, {-5, 1, 2, -3}, {7, 3, 0, -1}, {1 << 30, 8, 1, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(ctl::MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

TEST(CellSizeCtl, GrowthCornerComparesWithHalfTheWorkArea)
{
    const QRect work(1000, 0, 800, 600); // a second monitor to the right
    EXPECT_EQ(CCellSizeCtl::GrowthCorner(QPoint(100, 100), QRect(0, 0, 800, 600)), 0);
    EXPECT_EQ(CCellSizeCtl::GrowthCorner(QPoint(700, 100), QRect(0, 0, 800, 600)), 1);
    EXPECT_EQ(CCellSizeCtl::GrowthCorner(QPoint(100, 500), QRect(0, 0, 800, 600)), 2);
    EXPECT_EQ(CCellSizeCtl::GrowthCorner(QPoint(700, 500), QRect(0, 0, 800, 600)), 3);
    // 1100 lies in the left half of that monitor but beyond half its width: the field grows left.
    EXPECT_EQ(CCellSizeCtl::GrowthCorner(QPoint(1100, 100), work), 1);
}

TEST(CellSizeCtl, BottomRightQuarterGrowsLeftAndUpAndEscapeRestores)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint pt(work.left() + work.width() * 7 / 8, work.top() + work.height() * 7 / 8);
    CCellSizeCtl picker;
    picker.m_columns = 2;
    picker.m_rows = 2;
    Track(picker, pt, [&] {
        EXPECT_EQ(picker.GetGrowthCorner(), 3);
        const QRect opened = picker.geometry();
        const int pitch = picker.GetCellWidth() + picker.GetGapWidth();
        // The pointer starts near the selection's far (top-left) corner.
        EXPECT_LE(std::abs(picker.GetSelectionRect().left() - pt.x()), pitch);
        MoveTo(picker, QPoint(pt.x() - 2 * pitch - 2, pt.y() - 1 * pitch - 2));
        EXPECT_GT(picker.m_columns, 2);
        EXPECT_GT(picker.m_rows, 2);
        const QRect grown = picker.geometry();
        EXPECT_EQ(grown.bottomRight(), opened.bottomRight());
        EXPECT_LT(grown.left(), opened.left());
        EXPECT_LT(grown.top(), opened.top());

        // Painted: the selected squares are dark blue (0x800000 is RGB 0, 0, 128) at the anchored corner.
        const QImage img = picker.grab().toImage();
        const int x = img.width() - 1 - CCellSizeCtl::FrameThickness - picker.GetGapWidth() - picker.GetCellWidth() / 2;
        const int y = img.height() - 1 - CCellSizeCtl::FrameThickness - picker.GetGapHeight() - picker.GetCellHeight() / 2;
        EXPECT_EQ(img.pixelColor(x, y), QColor(0, 0, 128));
        QTest::keyClick(&picker, Qt::Key_Escape);
    });
    EXPECT_EQ(picker.m_columns, 2);
    EXPECT_EQ(picker.m_rows, 2);
    // Escape is no choice, however far the pointer had moved.
    EXPECT_FALSE(picker.IsChosen());
}

TEST(CellSizeCtl, ShrinkingStopsAtOneAndTheFieldAtItsOpeningSize)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint pt(work.left() + 100, work.top() + 100);
    CCellSizeCtl picker;
    picker.m_columns = 3;
    picker.m_rows = 3;
    Track(picker, pt, [&] {
        EXPECT_EQ(picker.GetGrowthCorner(), 0);
        const QRect sel = picker.GetSelectionRect();
        MoveTo(picker, QPoint(sel.right() - 2, sel.bottom() - 2)); // within one pitch: the edge is crossed
        MoveTo(picker, sel.topLeft() - QPoint(40, 40));            // far inside and beyond
        EXPECT_EQ(picker.m_columns, 1);
        EXPECT_EQ(picker.m_rows, 1);
        EXPECT_EQ(picker.GetShownColumns(), 3);
        EXPECT_EQ(picker.GetShownRows(), 3);
        QTest::keyClick(&picker, Qt::Key_Right);
        QTest::keyClick(&picker, Qt::Key_Down);
        QTest::keyClick(&picker, Qt::Key_Down);
        QTest::keyClick(&picker, Qt::Key_Return);
    });
    EXPECT_EQ(picker.m_columns, 2);
    EXPECT_EQ(picker.m_rows, 3);
    EXPECT_TRUE(picker.IsChosen());
}

TEST(CellSizeCtl, LargeSelectionIsNotCutAndReleaseClosesOnlyOnceAccepted)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    CCellSizeCtl picker;
    EXPECT_GE(picker.m_maxColumns, 1);
    EXPECT_GE(picker.m_maxRows, 1);
    picker.m_columns = picker.m_maxColumns + 5;
    picker.m_rows = 1;
    Track(picker, work.topLeft() + QPoint(10, 10), [&] {
        // The release of the click that opened the popup does nothing.
        QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(picker.IsOpen());
        QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(picker.IsOpen());
    });
    EXPECT_EQ(picker.m_columns, picker.m_maxColumns + 5);
}

TEST(CellSizeCtl, HiddenFromOutsideEndsWithTheSelection)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    CCellSizeCtl picker;
    bool closedInLoop = false;
    QTimer::singleShot(0, [&] {
        QTest::keyClick(&picker, Qt::Key_Right);
        picker.hide(); // what a click outside a popup does
        closedInLoop = !picker.IsOpen();
    });
    EXPECT_TRUE(picker.TrackPopup(work.topLeft() + QPoint(20, 20), nullptr));
    EXPECT_TRUE(closedInLoop);
    EXPECT_FALSE(picker.IsOpen());
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.m_columns, 3);
}

TEST(CellSizeCtl, GrowingTowardsTheBottomEdgeTheFieldStaysOnScreenAndFillsIt)
{
    // Opened above half the work area's height the field grows down; the pointer taken to the
    // work area's bottom edge adds rows until the field fills the height, and the popup stays
    // whole on the screen however often the pointer moves along that edge.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    CCellSizeCtl picker;
    const int pitch = picker.GetCellHeight() + picker.GetGapHeight();
    const QPoint pt(work.left() + 100, work.top() + work.height() / 2 - 2);
    picker.m_columns = 2;
    picker.m_rows = work.height() / 2 / pitch + 2;
    const int fit = (work.height() - 2 * CCellSizeCtl::FrameThickness - picker.GetGapHeight()) / pitch;
    ASSERT_LT(picker.m_rows, fit);
    Track(picker, pt, [&] {
        EXPECT_EQ(picker.GetGrowthCorner(), 0);
        EXPECT_TRUE(work.contains(picker.geometry()));
        for (int i = 1; i <= 4; ++i) {
            MoveTo(picker, QPoint(pt.x() + i, work.bottom()));
            EXPECT_EQ(picker.m_rows, fit);
            EXPECT_TRUE(work.contains(picker.geometry())) << "grew off the screen's bottom edge, move " << i;
        }
        // The arrow keys still take the field beyond, as the caller's own size may be.
        QTest::keyClick(&picker, Qt::Key_Down);
        EXPECT_EQ(picker.m_rows, fit + 1);
        QTest::keyClick(&picker, Qt::Key_Return);
    });
    EXPECT_TRUE(picker.IsChosen());
}
