#include "controls/DragFrame.h"
#include "controls/DragHandles.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <ostream>

namespace ctl {
template <typename T>
void PrintTo(const HandlePoint<T> &p, std::ostream *os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
} // namespace ctl

namespace {

QImage WhiteImage(int w = 120, int h = 120)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

QImage DrawnOnWhite(const CDragFrame &frame)
{
    QImage img = WhiteImage();
    QPainter p(&img);
    frame.Draw(&p);
    return img;
}

struct H
{
    int y, x1, x2;
    bool operator==(const H &) const = default;
};

std::vector<H> RowSegments(const CDragFrame &f, int y)
{
    std::vector<H> out;
    for (int i = 0; i < f.GetHorizontalCount(); ++i) {
        const auto &l = f.GetLines()[i];
        if (l.start.y() == y)
            out.push_back({y, l.start.x(), l.end.x()});
    }
    return out;
}

} // namespace

TEST(DragFrame, SharedEdgeIsOneSegmentAndDrawsBlack)
{
    CDragFrame f(1);
    f.AddRect(QRect(10, 10, 20, 20)); // {10,10,30,30}
    f.AddRect(QRect(30, 10, 20, 20)); // {30,10,50,30}: touches on x = 30
    EXPECT_EQ(f.GetBoundingRect(), QRect(10, 10, 40, 20));
    // Top row: the bounding edge and both tops merge into one span.
    EXPECT_EQ(RowSegments(f, 10), (std::vector<H>{{10, 10, 50}}));
    // Segments never overlap or touch within one row or column.
    for (int i = 0; i + 1 < int(f.GetLines().size()); ++i) {
        const auto &a = f.GetLines()[i], &b = f.GetLines()[i + 1];
        if (i + 1 < f.GetHorizontalCount() && a.start.y() == b.start.y()) {
            EXPECT_LT(a.end.x(), b.start.x());
        }
        if (i >= f.GetHorizontalCount() && a.start.x() == b.start.x()) {
            EXPECT_LT(a.end.y(), b.start.y());
        }
    }

    const QImage img = DrawnOnWhite(f);
    // The right edge of the first object (x = 29) and the left edge of the second (x = 30) are both drawn
    // once, so each stays black.
    EXPECT_EQ(img.pixel(29, 20), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(30, 20), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(20, 10), qRgb(0, 0, 0)); // top edge, away from handles
    EXPECT_EQ(img.pixel(20, 20), qRgb(255, 255, 255));
}

TEST(DragFrame, DrawingTwiceRestoresTheImage)
{
    for (int style : {1, 2}) {
        CDragFrame f(style);
        f.AddRect(QRect(10, 10, 30, 30));
        f.AddRect(QRect(35, 20, 40, 50));
        f.AddRect(QRect(15, 15, 10, 10));
        QImage img(120, 120, QImage::Format_RGB32);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                img.setPixel(x, y, qRgb(x * 2, y * 2, (x + y) % 256));
        const QImage before = img;
        {
            QPainter p(&img);
            f.Draw(&p);
        }
        EXPECT_NE(img, before) << style;
        {
            QPainter p(&img);
            f.Draw(&p);
        }
        EXPECT_EQ(img, before) << style;
    }
}

TEST(DragFrame, RemovingInnerObjectRemovesExactlyItsOutline)
{
    CDragFrame f(1);
    f.AddRect(QRect(10, 10, 80, 80));
    const QImage outer = DrawnOnWhite(f);
    f.AddRect(QRect(30, 30, 20, 20));
    EXPECT_NE(DrawnOnWhite(f), outer);
    f.RemoveRect(QRect(30, 30, 20, 20));
    EXPECT_EQ(DrawnOnWhite(f), outer);
    EXPECT_EQ(f.GetRectCount(), 1);
}

TEST(DragFrame, RemovingEdgeObjectShrinksBoundsHandlesAndOutline)
{
    CDragFrame f(1);
    f.AddRect(QRect(10, 10, 30, 30));
    CDragFrame expected(1);
    expected.AddRect(QRect(10, 10, 30, 30));

    f.AddRect(QRect(60, 60, 20, 20));
    EXPECT_EQ(f.GetBoundingRect(), QRect(10, 10, 70, 70));
    EXPECT_EQ(f.GetHandleRect(5), QRect(76, 76, 7, 7)); // right/bottom anchors centre on the last pixel

    f.RemoveRect(QRect(60, 60, 20, 20));
    EXPECT_EQ(f.GetBoundingRect(), QRect(10, 10, 30, 30));
    for (int h = 1; h <= 9; ++h)
        EXPECT_EQ(f.GetHandleRect(h), expected.GetHandleRect(h)) << h;
    EXPECT_EQ(DrawnOnWhite(f), DrawnOnWhite(expected));
}

TEST(DragFrame, RemoveOnlyOrUnknownRect)
{
    CDragFrame f(1);
    f.AddRect(QRect(10, 10, 30, 30));
    f.AddRect(QRect(20, 20, 5, 5));
    const auto lines = f.GetLines().size();
    f.RemoveRect(QRect(0, 0, 5, 5));
    EXPECT_EQ(f.GetLines().size(), lines);
    EXPECT_EQ(f.GetRectCount(), 2);

    CDragFrame one(1);
    one.AddRect(QRect(10, 10, 30, 30));
    one.AddRect(QRect(10, 10, 0, 5)); // empty: ignored
    EXPECT_EQ(one.GetRectCount(), 1);
    one.RemoveRect(QRect(10, 10, 30, 30));
    EXPECT_TRUE(one.GetLines().empty());
    EXPECT_TRUE(one.GetBoundingRect().isEmpty());
    EXPECT_EQ(one.HitTestHandle(QPoint(10, 10)), 0);
    EXPECT_EQ(DrawnOnWhite(one), WhiteImage());
}

TEST(DragFrame, HitTests)
{
    CDragFrame f(1);
    f.AddRect(QRect(100 - 90, 20, 10, 10)); // {10,20,20,30}: 10 wide and high
    // Boundaries at left + 3 and left + 7.
    struct Case
    {
        QPoint pt;
        int zone;
    } cases[] = {
        {{12, 22}, 1}, {{13, 22}, 2}, {{16, 22}, 2}, {{17, 22}, 3}, {{13, 23}, 9}, {{19, 29}, 5},
        {{10, 25}, 8}, {{19, 25}, 4}, {{11, 28}, 7}, {{15, 29}, 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(f.HitTestZone(c.pt), c.zone) << c.pt.x() << "," << c.pt.y();

    EXPECT_TRUE(f.HitTestInside(QPoint(10, 20)));
    EXPECT_FALSE(f.HitTestInside(QPoint(20, 25)));
    EXPECT_EQ(f.HitTestHandle(QPoint(7, 17)), 1); // 7x7 around (10, 20)
    EXPECT_EQ(f.HitTestHandle(QPoint(6, 17)), 0);
    EXPECT_EQ(f.GetHandlePoint(5), QPoint(20, 30));
    EXPECT_EQ(f.GetHandlePoint(9), QPoint(15, 25));
    EXPECT_EQ(f.GetHandlePoint(10), QPoint(0, 0));
}

// The handle points the frame and the designer's canvas share, on integer and on real boxes,
// empty and inverted ones included: an integer box's centre rounds toward zero, a real one's
// does not, and a number outside 1 to 9 has no point on the box.
TEST(DragHandles, PointsOnIntegerAndRealBoxes)
{
    struct IntBox {
        int left, top, right, bottom;
    };
    struct RealBox {
        double left, top, right, bottom;
    };
    struct Case {
        const char *name;
        int left, top, right, bottom, handle;
        ctl::HandlePoint<int> onInt;
        ctl::HandlePoint<double> onReal;
    } cases[] = {
        {"top-left", 10, 20, 21, 31, 1, {10, 20}, {10, 20}},
        {"top-centre of an odd width", 10, 20, 21, 31, 2, {15, 20}, {15.5, 20}},
        {"top-right", 10, 20, 21, 31, 3, {21, 20}, {21, 20}},
        {"right-middle", 10, 20, 21, 31, 4, {21, 25}, {21, 25.5}},
        {"bottom-right", 10, 20, 21, 31, 5, {21, 31}, {21, 31}},
        {"bottom-centre", 10, 20, 21, 31, 6, {15, 31}, {15.5, 31}},
        {"bottom-left", 10, 20, 21, 31, 7, {10, 31}, {10, 31}},
        {"left-middle", 10, 20, 21, 31, 8, {10, 25}, {10, 25.5}},
        {"centre", 10, 20, 21, 31, 9, {15, 25}, {15.5, 25.5}},
        {"centre left of the origin rounds toward zero", -5, -7, 0, 0, 9, {-2, -3}, {-2.5, -3.5}},
        {"empty box", 0, 0, 0, 0, 5, {0, 0}, {0, 0}},
        {"no width", 12, 4, 12, 9, 8, {12, 6}, {12, 6.5}},
        {"inverted box, top-left", 30, 30, 10, 10, 1, {30, 30}, {30, 30}},
        {"inverted box, centre", 30, 30, 10, 11, 9, {20, 20}, {20, 20.5}},
        {"number 0", 10, 20, 21, 31, 0, {0, 0}, {0, 0}},
        {"number 10", 10, 20, 21, 31, 10, {0, 0}, {0, 0}},
        {"number -1", 10, 20, 21, 31, -1, {0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ctl::HandlePointOn(IntBox{c.left, c.top, c.right, c.bottom}, c.handle), c.onInt);
        EXPECT_EQ(ctl::HandlePointOn(RealBox{double(c.left), double(c.top), double(c.right), double(c.bottom)}, c.handle),
                  c.onReal);
        CDragFrame f(1);
        f.AddRect(QRect(c.left, c.top, c.right - c.left, c.bottom - c.top));
        if (!f.GetBoundingRect().isEmpty()) {
            EXPECT_EQ(f.GetHandlePoint(c.handle), QPoint(c.onInt.x, c.onInt.y));
        }
    }
}

// The 7 x 7 squares sit on the anchors: centred on left, top and centre anchors, and on the
// last pixel inside for right and bottom ones.
TEST(DragHandles, SquaresOfAnOddSizedFrame)
{
    CDragFrame f(1);
    f.AddRect(QRect(10, 20, 11, 11)); // {10,20,21,31}: anchors at x 10, 15, 21 and y 20, 25, 31
    const QPoint corners[9] = {{7, 17},  {12, 17}, {17, 17}, {17, 22}, {17, 27},
                               {12, 27}, {7, 27},  {7, 22},  {12, 22}};
    for (int h = 1; h <= 9; ++h)
        EXPECT_EQ(f.GetHandleRect(h), QRect(corners[h - 1], QSize(7, 7))) << h;
    EXPECT_EQ(f.HitTestHandle(QPoint(20, 30)), 5); // the last pixel inside is the bottom-right square's centre
}
