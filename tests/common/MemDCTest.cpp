/*
 * Checks that drawing through TMemDC stays in a separate image until BlitBack copies it to the
 * target, and that without such an image it goes straight to the target painter.
 */
#include "common/MemDC.h"

#include <gtest/gtest.h>

TEST(MemDC, DrawsOffScreenInTheTargetsCoordinatesUntilBlitBack)
{
    QImage target(100, 100, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter p(&target);
    jvq::TMemDC<> mem;
    mem.Create(&p, QRect(10, 10, 50, 50));
    ASSERT_TRUE(mem.IsOffScreen());
    EXPECT_FALSE(mem.IsPaletteDevice());
    mem->fillRect(QRect(20, 20, 10, 10), Qt::red);
    EXPECT_EQ(target.pixel(25, 25), qRgb(255, 255, 255)); // nothing shown yet
    // The image starts at target point (10, 10), so target (25, 25) is image pixel (15, 15).
    EXPECT_EQ(mem.GetImage().pixel(15, 15), qRgb(255, 0, 0));
    EXPECT_TRUE(mem.BlitBack());
    p.end();
    EXPECT_EQ(target.pixel(25, 25), qRgb(255, 0, 0));
    // This point lies inside the copied rectangle but was not drawn on.
    EXPECT_EQ(target.pixel(12, 12), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 255, 255));
}

TEST(MemDC, CopyFlagStartsFromTheTargetsPixels)
{
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    target.setPixel(15, 15, qRgb(0, 0, 255));
    QPainter p(&target);
    jvq::TMemDC<> mem;
    mem.Create(&p, QRect(10, 10, 20, 20), true);
    ASSERT_TRUE(mem.IsOffScreen());
    EXPECT_EQ(mem.GetImage().pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(mem.GetImage().pixel(0, 0), qRgb(255, 255, 255));
}

TEST(MemDC, WithoutAnImageDrawingGoesToTheTarget)
{
    QImage target(20, 20, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter p(&target);
    jvq::TMemDC<> mem;
    // A width of 0 leaves nothing to buffer, so no image is made.
    mem.Create(&p, QRect(5, 5, 0, 10));
    EXPECT_FALSE(mem.IsOffScreen());
    EXPECT_EQ(mem.GetDC(), &p);
    // With nothing to copy, this still reports success.
    EXPECT_TRUE(mem.BlitBack());
    mem->fillRect(QRect(1, 1, 2, 2), Qt::green);
    p.end();
    EXPECT_EQ(target.pixel(1, 1), qRgb(0, 255, 0));

    QPainter again(&target);
    jvq::TMemDC<> early;
    early.Create(&again, QRect(0, 0, 10, 10));
    // Dropping the image makes the target painter current again.
    early.FreeResources();
    EXPECT_EQ(early.GetDC(), &again);
}
