// A page with every kind of object the writer makes, opened by outside readers: qpdf checks
// the file, pdftoppm renders it, and the colours land where the content put them.

#include "PdfTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pdf_test;

namespace {

// A grey mask: black (the picture shows) on the left half, white on the right.
QImage PdfHalfMask(int w, int h)
{
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(qRgb(255, 255, 255));
    for (int y = 0; y < h; ++y)
        std::fill(mask.scanLine(y), mask.scanLine(y) + w / 2, uchar(0));
    return mask;
}

::testing::AssertionResult PdfPixelNear(QRgb pixel, int r, int g, int b, int tolerance)
{
    if (std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance
        && std::abs(qBlue(pixel) - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel)
                                         << " is not " << r << "," << g << "," << b << " within " << tolerance;
}

TEST(PdfReaders, PageWithImagesProfileClipAndSoftMaskRendersAsDrawn)
{
    QTemporaryDir dir;
    const auto path = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    ASSERT_TRUE(SaveJpeg(Filled(64, 64, qRgb(200, 100, 50)), path("rgb.jpg")));
    ASSERT_TRUE(SaveJpeg(FilledGrey(64, 64, 50), path("grey.jpg")));
    ASSERT_TRUE(SaveJpeg(PdfHalfMask(64, 64), path("mask.jpg")));
    const std::string profile = ReadAll(QStringLiteral("/usr/share/color/icc/sRGB.icc"));
    ASSERT_FALSE(profile.empty()) << "sRGB.icc (icc-profiles-free) is missing";

    // A page 300 by 200 points, rendered at 72 pixels per inch: one pixel per point, with
    // PDF's y axis pointing up and the picture's down.
    {
        CPdf pdf(Local(path("page.pdf")), 1.5);
        const std::uint32_t srgb = pdf.AddIccColorSpace(profile.data(), profile.size());
        const CPdf::IMAGE_INFO rgb = pdf.WriteImageXObject(Local(path("rgb.jpg")), false, {srgb, 0});
        const CPdf::IMAGE_INFO grey = pdf.WriteImageXObject(Local(path("grey.jpg")), false, {srgb, 0});
        const CPdf::IMAGE_INFO mask =
            pdf.WriteImageXObject(Local(path("mask.jpg")), false, {}, CPdf::IMAGE_KIND::MASK);
        ASSERT_NE(rgb.objectNumber, 0u);
        ASSERT_NE(grey.objectNumber, 0u);
        ASSERT_NE(mask.objectNumber, 0u);

        CPdf::PAGE_CONTENT page(300, 200);
        // Top left: the colour photograph clipped to 10..140 by 110..190 inside 0..150 by 100..200.
        page.SaveState();
        const CPdf::POINT clip[] = {{10, 110}, {140, 110}, {140, 190}, {10, 190}};
        page.ClipPolygon(clip, true);
        page.DrawImage(rgb, 0, 100, 150, 100, 0);
        page.RestoreState();
        // Top right: the grey photograph.
        page.DrawImage(grey, 160, 110, 130, 80, 0);
        // Bottom: the colour photograph under the soft mask, 10..290 by 10..90.
        page.SaveState();
        page.SetSoftMask(mask, 10, 10, 280, 80, 0);
        page.DrawImage(rgb, 10, 10, 280, 80, 0);
        page.RestoreState();
        pdf.WritePage(page);
        pdf.Finish();
    }
    ASSERT_TRUE(QpdfAccepts(path("page.pdf")));

    const ToolResult render = RunTool(QStringLiteral("pdftoppm"),
                                      {QStringLiteral("-r"), QStringLiteral("72"), path("page.pdf"), path("render")});
    ASSERT_EQ(render.exitCode, 0);
    EXPECT_TRUE(render.err.isEmpty()) << render.err.toStdString();
    const QImage image(path("render-1.ppm"));
    ASSERT_EQ(image.size(), QSize(300, 200));
    // Image rows run down from the top: PDF y = 200 - row.
    const auto at = [&](int x, int pdfY) { return image.pixel(x, 200 - pdfY); };
    EXPECT_TRUE(PdfPixelNear(at(75, 150), 200, 100, 50, 3));  // inside the clip
    EXPECT_TRUE(PdfPixelNear(at(12, 112), 200, 100, 50, 3));  // just inside
    EXPECT_TRUE(PdfPixelNear(at(5, 150), 255, 255, 255, 0));  // clipped away on the left
    EXPECT_TRUE(PdfPixelNear(at(145, 150), 255, 255, 255, 0)); // and on the right
    EXPECT_TRUE(PdfPixelNear(at(75, 105), 255, 255, 255, 0));  // and below
    EXPECT_TRUE(PdfPixelNear(at(225, 150), 50, 50, 50, 2));    // grey shown as it is, not inverted
    EXPECT_TRUE(PdfPixelNear(at(60, 50), 200, 100, 50, 3));    // the mask's black half shows the picture
    EXPECT_TRUE(PdfPixelNear(at(100, 30), 200, 100, 50, 3));
    EXPECT_TRUE(PdfPixelNear(at(200, 50), 255, 255, 255, 3));  // its white half shows the page
    EXPECT_TRUE(PdfPixelNear(at(260, 70), 255, 255, 255, 3));
    EXPECT_TRUE(PdfPixelNear(at(150, 95), 255, 255, 255, 0));  // outside everything
}

} // namespace
