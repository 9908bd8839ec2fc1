#include "controls/DragFrame.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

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
