#include "common/BlendTable.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

// Every mask byte over every picture byte and every base byte blends to the table's bytes:
// table(255 - mask, picture) + table(mask, base), as the cells have always been drawn.
TEST(BlendThroughMask, EveryByteCombinationGivesTheTablesBytes)
{
    const BLENDTABLE table;
    // One row per mask byte; along it every (picture, base) pair, four bytes to a pixel.
    constexpr int kPairs = 256 * 256;
    QImage base(kPairs / 4, 256, QImage::Format_RGB32);
    QImage picture(base.size(), QImage::Format_RGB32);
    QImage mask(base.size(), QImage::Format_RGB32);
    for (int m = 0; m < 256; ++m) {
        std::uint8_t *a = base.scanLine(m);
        std::uint8_t *p = picture.scanLine(m);
        std::uint8_t *k = mask.scanLine(m);
        for (int i = 0; i < kPairs; ++i) {
            p[i] = std::uint8_t(i >> 8);
            a[i] = std::uint8_t(i & 0xFF);
            k[i] = std::uint8_t(m);
        }
    }
    ASSERT_TRUE(BlendThroughMask(table, base, picture, mask));
    int wrong = 0;
    for (int m = 0; m < 256; ++m) {
        const std::uint8_t *out = base.constScanLine(m);
        for (int i = 0; i < kPairs; ++i) {
            const int expected = table.Get(255 - m, i >> 8) + table.Get(m, i & 0xFF);
            if (out[i] != expected && ++wrong <= 5)
                ADD_FAILURE() << "mask " << m << " picture " << (i >> 8) << " base " << (i & 0xFF) << ": "
                              << int(out[i]) << " for " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(BlendThroughMask, RefusesLayersThatDoNotMatch)
{
    const BLENDTABLE table;
    QImage base(8, 8, QImage::Format_RGB32);
    base.fill(Qt::white);
    const QImage picture(8, 8, QImage::Format_RGB32);
    const QImage smaller(8, 7, QImage::Format_RGB32);
    const QImage grey(8, 8, QImage::Format_Grayscale8);
    EXPECT_FALSE(BlendThroughMask(table, base, picture, smaller));
    EXPECT_FALSE(BlendThroughMask(table, base, grey, picture));
    EXPECT_EQ(base.pixel(3, 3), QColor(Qt::white).rgb()); // left as it was
}

TEST(CropMovedRect, ACropOfAnyStoredRealLandsFarOffAndKeepsItsShape)
{
    const QRect fill(0, 0, 100, 80);
    EXPECT_EQ(CropMovedRect(fill, 0.5, -0.25, 1.5), QRect(25, -40, 150, 120)); // the offsets truncated
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, y, scale;
        QRect rect;
    } cases[] = {
        // A damaged job's crop: the picture moves 2^24 pixels away, whole.
        {1e30, -1e30, 1.0, QRect(1 << 24, -(1 << 24), 100, 80)},
        {-inf, inf, 1.0, QRect(-(1 << 24), 1 << 24, 100, 80)},
        {0.0, 0.0, 1e30, QRect(-(1 << 24), -(1 << 24), 100 + (1 << 25), 80 + (1 << 25))},
        {nan, nan, nan, fill},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CropMovedRect(fill, c.x, c.y, c.scale), c.rect) << c.x << " " << c.y << " " << c.scale;
    EXPECT_EQ(CropPixels(-1e300), -(1 << 24));
}
