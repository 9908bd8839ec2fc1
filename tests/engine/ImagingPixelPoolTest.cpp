// Large pixel buffers are reused once their picture is gone, and never shared by two
// living pictures.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/JpegCodec.h"
#include "engine/imaging/PixelOps.h"
#include "engine/imaging/PixelPool.h"
#include "support/ImagingFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
