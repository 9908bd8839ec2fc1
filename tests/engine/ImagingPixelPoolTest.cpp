// Large pixel buffers are reused once their picture is gone, and never shared by two
// living pictures. Smooth scaling through pooled (and kept) 32-bit copies gives Qt's own
// pixels.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/JpegCodec.h"
#include "engine/imaging/PixelOps.h"
#include "engine/imaging/PixelPool.h"
#include "support/ImagingFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace jvqImage;
using namespace imaging_fixtures;

namespace {

TEST(ImagingPixelPool, BuffersOfGonePicturesAreReusedAndLivingOnesNeverShared)
{
    const uchar *first = nullptr;
    {
        QImage a = NewPixelImage(3000, 2000, QImage::Format_RGB888);
        ASSERT_FALSE(a.isNull());
        first = a.constBits();
        QImage b = NewPixelImage(3000, 2000, QImage::Format_RGB888);
        EXPECT_NE(b.constBits(), first);
        a.fill(Qt::red);
        b.fill(Qt::blue);
        EXPECT_EQ(a.pixel(10, 10), qRgb(255, 0, 0));
        // A copy that is changed detaches into a buffer of its own.
        QImage c = a;
        c.setPixel(0, 0, qRgb(1, 2, 3));
        EXPECT_EQ(a.pixel(0, 0), qRgb(255, 0, 0));
    }
    QImage again = NewPixelImage(3000, 2000, QImage::Format_RGB888);
    QImage other = NewPixelImage(3000, 2000, QImage::Format_RGB888);
    EXPECT_TRUE(again.constBits() == first || other.constBits() == first);
    EXPECT_NE(again.constBits(), other.constBits());

    // Small pictures are ordinary images.
    QImage small = NewPixelImage(10, 10, QImage::Format_Grayscale8);
    EXPECT_EQ(small.size(), QSize(10, 10));
    EXPECT_TRUE(NewPixelImage(0, 5, QImage::Format_RGB888).isNull());
}

TEST(ImagingPixelPool, BitmapsLoadInParallelWithoutInterfering)
{
    QTemporaryDir dir;
    std::vector<QString> paths;
    for (int i = 0; i < 4; ++i) {
        QImage img = Smooth(80 + i * 8, 60);
        img.setPixel(0, 0, qRgb(255, 0, 0));
        paths.push_back(dir.filePath(QStringLiteral("p%1.png").arg(i)));
        auto bmp = CreateBitmap();
        bmp->SetImage(img);
        bmp->SaveFile(paths.back(), i % 2 ? FormatPng : FormatJpeg, 24, 3);
    }
    std::vector<int> widths(4), failures(4);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                auto bmp = CreateBitmap();
                if (bmp->LoadFile(paths[size_t(t)], 0) != S_OK) {
                    ++failures[size_t(t)];
                    continue;
                }
                bmp->Resample(bmp->GetWidth() / 2, bmp->GetHeight() / 2, 24);
                bmp->Rotate(0.25f);
                widths[size_t(t)] = bmp->GetWidth();
            }
        });
    }
    for (auto &w : workers)
        w.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(failures[size_t(t)], 0) << t;
        EXPECT_EQ(widths[size_t(t)], 30) << t; // 60 high, halved, turned
    }
}

/// A colour picture with grain in every channel, so no two neighbours are alike.
QImage GrainyRgb(int w, int h, unsigned seed)
{
    QImage image = Smooth(w, h).convertToFormat(QImage::Format_RGB888);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(7874);
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < w * 3; ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = uchar(std::clamp(int(row[x]) + int((seed >> 16) % 31) - 15, 0, 255));
        }
    }
    return image;
}

/// What Qt makes of the picture scaled smoothly, as RGB888.
QImage QtScaled(const QImage &image, int w, int h)
{
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
}

void ExpectSamePixels(const QImage &got, const QImage &want, const char *what)
{
    ASSERT_EQ(got.format(), QImage::Format_RGB888) << what;
    ASSERT_EQ(got.size(), want.size()) << what;
    EXPECT_EQ(got.dotsPerMeterX(), want.dotsPerMeterX()) << what;
    EXPECT_EQ(got.dotsPerMeterY(), want.dotsPerMeterY()) << what;
    int differing = 0;
    for (int y = 0; y < got.height(); ++y)
        differing += std::memcmp(got.constScanLine(y), want.constScanLine(y), size_t(got.width()) * 3) != 0;
    EXPECT_EQ(differing, 0) << what << ": rows differing, " << got.width() << " x " << got.height();
}

TEST(ImagingPixelPool, SmoothScalingGivesQtsPixelsWithTheSourceKeptOrNot)
{
    // A million pixels and more, fewer, and a few; odd widths (padded rows); down to less
    // than half, just below and at half, slightly down, up, and to one pixel.
    const QImage large = GrainyRgb(1025, 1024, 1);
    const QImage medium = GrainyRgb(701, 523, 2);
    const QImage small = GrainyRgb(100, 100, 3);
    const QSize targets[] = {{313, 171}, {700, 522}, {1, 1}, {64, 800}, {1402, 1046}, {49, 49}, {50, 50}, {51, 40}};
    for (const QImage &image : {large, medium, small})
        for (const QSize &to : targets)
            ExpectSamePixels(pixels::Resampled(image, to.width(), to.height(), true),
                             QtScaled(image, to.width(), to.height()), "without a keep");

    pixels::KeepScalingSource keep;
    QImage picture = large;
    for (const QSize &to : targets)
        ExpectSamePixels(pixels::Resampled(picture, to.width(), to.height(), true),
                         QtScaled(picture, to.width(), to.height()), "kept");
    // A picture changed after its scaling is scaled from its new pixels.
    picture.setPixel(512, 500, qRgb(255, 0, 255));
    picture.scanLine(0)[0] = 0;
    ExpectSamePixels(pixels::Resampled(picture, 313, 171, true), QtScaled(picture, 313, 171), "changed");
    ExpectSamePixels(pixels::Resampled(medium, 20, 11, true), QtScaled(medium, 20, 11), "another picture");
    ExpectSamePixels(pixels::Resampled(picture, 100, 80, true), QtScaled(picture, 100, 80), "back to the first");
}

} // namespace
