/*
 * Encodes small pictures with EncodePcx and checks the bytes it returns: header fields at fixed
 * offsets, the run-length data behind the 128-byte header and, at 8 bits, the palette that
 * follows. Decode expands the runs and reports where it stopped, which lets the tests require that
 * nothing, or exactly one palette, comes after the data.
 */
#include "engine/imaging/PcxWriter.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

int U16(const QByteArray &b, int at)
{
    return static_cast<uchar>(b[at]) | (static_cast<uchar>(b[at + 1]) << 8);
}

// Decodes the run-length data of one file into its lines.
QByteArray Decode(const QByteArray &file, int bytes, int *end)
{
    QByteArray out;
    int i = 128;
    while (out.size() < bytes && i < file.size()) {
        const uchar c = static_cast<uchar>(file[i++]);
        // Two set top bits mark a run: 0xC3 0x0A gives three bytes of 0x0A. A value of 0xC0 or
        // more, such as the 200 and 250 used below, can therefore only arrive inside a run.
        if ((c & 0xC0) == 0xC0)
            out.append(QByteArray(c & 0x3F, file[i++]));
        else
            out.append(static_cast<char>(c));
    }
    *end = i;
    return out;
}

TEST(PcxWriter, TwentyFourBitHeaderPlanesAndRuns)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(200, 10, 250));
    image.setPixel(1, 1, qRgb(1, 2, 3));
    const QByteArray file = EncodePcx(image, 24, 300);
    ASSERT_GE(file.size(), 128);
    EXPECT_EQ(file[0], 0x0A);
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[2], 1);
    EXPECT_EQ(file[3], 8);
    // The header stores the last column and row, so a 3 by 2 picture gives 2 and 1.
    EXPECT_EQ(U16(file, 8), 2);
    EXPECT_EQ(U16(file, 10), 1);
    EXPECT_EQ(U16(file, 12), 300);
    EXPECT_EQ(U16(file, 14), 300);
    EXPECT_EQ(file[65], 3);
    // Three pixels per plane, padded to an even count.
    EXPECT_EQ(U16(file, 66), 4);
    int end = 0;
    const QByteArray data = Decode(file, 2 * 3 * 4, &end);
    EXPECT_EQ(end, file.size());
    ASSERT_EQ(data.size(), 24);
    // Second line, red plane: 200, 1, 200, padding.
    EXPECT_EQ(static_cast<uchar>(data[12]), 200);
    EXPECT_EQ(static_cast<uchar>(data[13]), 1);
    EXPECT_EQ(static_cast<uchar>(data[14]), 200);
    // Second line, blue plane.
    EXPECT_EQ(static_cast<uchar>(data[20]), 250);
    EXPECT_EQ(static_cast<uchar>(data[21]), 3);
}

TEST(PcxWriter, EightBitCarriesPaletteAfterData)
{
    QImage image(4, 1, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    image.setPixel(3, 0, qRgb(0, 0, 255));
    const QByteArray file = EncodePcx(image, 8, 72);
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(U16(file, 66), 4);
    int end = 0;
    const QByteArray data = Decode(file, 4, &end);
    // One marker byte, then 256 entries of three bytes.
    ASSERT_EQ(file.size(), end + 1 + 768);
    EXPECT_EQ(file[end], 0x0C);
    const auto colour = [&](int index) {
        const int at = end + 1 + 3 * static_cast<uchar>(data[index]);
        return qRgb(static_cast<uchar>(file[at]), static_cast<uchar>(file[at + 1]), static_cast<uchar>(file[at + 2]));
    };
    EXPECT_EQ(colour(0), qRgb(255, 0, 0));
    EXPECT_EQ(colour(3), qRgb(0, 0, 255));
}

TEST(PcxWriter, NullPictureGivesNothing)
{
    EXPECT_TRUE(EncodePcx(QImage(), 24, 72).isEmpty());
}

} // namespace
