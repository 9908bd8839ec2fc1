// The operators a page or form content writes, in one table.

#include "PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Runs drawing calls on page contents and compares the operator text they collect with exact
// strings. Each table row pairs a draw function with its expected text, and one parameterised test
// runs the rows. Separate tests check how images and masks get their names and that sines and
// cosines are exact at quarter turns. Each test that draws makes its own content, so names start
// again at Img1 and GS1.
const CPdf::IMAGE_INFO kPdfFirstImage{9, 100, 50};
// The first number is the object number that names are kept under. It does not appear in the
// operators: object 5 becomes Img2 when it is drawn after object 9.
const CPdf::IMAGE_INFO kPdfSecondImage{5, 10, 10};
const CPdf::IMAGE_INFO kPdfMaskImage{12, 2, 2};
// Object number 0 marks an image that was not written; drawing it or masking with it must leave no
// text and use up no name.
const CPdf::IMAGE_INFO kPdfUnwrittenImage{0, 0, 0};

struct PdfContentCase {
    const char *name;
    std::function<void(CPdf::CONTENT &)> draw;
    std::string expected;
};

// GoogleTest finds this through the argument's namespace and prints the row's name on failure
// instead of the raw bytes of the struct.
void PrintTo(const PdfContentCase &c, std::ostream *os) { *os << c.name; }

// A turn is written as cosine, sine, minus sine, cosine, so 0.25 gives 0 1 -1 0 and 0.5 gives -0
// as its third number. A full turn is computed, not exact, which leaves a sine of about -2.4e-16,
// written out without an exponent.
const std::vector<PdfContentCase> &PdfContentCases()
{
    static const std::vector<PdfContentCase> cases = {
        {"IdentityTransformWritesNothing", [](CPdf::CONTENT &c) { c.Transform(0, 0, 1, 1, 0); }, ""},
        {"Translation", [](CPdf::CONTENT &c) { c.Transform(5, 7, 1, 1, 0); }, "1 0 0 1 5 7 cm\r\n"},
        {"ScaleAndTranslationBeforeRotation", [](CPdf::CONTENT &c) { c.Transform(1.5, -2, 300, 0.125, 0.75); },
         "300 0 0 0.125 1.5 -2 cm\r\n0 -1 1 0 0 0 cm\r\n"},
        {"QuarterTurnExact", [](CPdf::CONTENT &c) { c.Transform(0, 0, 1, 1, 0.25); }, "0 1 -1 0 0 0 cm\r\n"},
        {"HalfTurnKeepsMinusZero", [](CPdf::CONTENT &c) { c.Transform(0, 0, 1, 1, 0.5); }, "-1 0 -0 -1 0 0 cm\r\n"},
        {"FullTurnWithoutExponent", [](CPdf::CONTENT &c) { c.Transform(0, 0, 1, 1, 1.0); },
         "1 -0.000000000000000244929 0.000000000000000244929 1 0 0 cm\r\n"},
        {"SixSignificantDigits", [](CPdf::CONTENT &c) { c.Transform(1234567, 0.1234567, 1.0 / 14400, 123456.7, 0); },
         "0.0000694444 0 0 123457 1234570 0.123457 cm\r\n"},
        {"SaveRestore",
         [](CPdf::CONTENT &c) {
             c.SaveState();
             c.RestoreState();
         },
         "q\r\nQ\r\n"},
        {"DrawImageIdentityOnlyDo", [](CPdf::CONTENT &c) { c.DrawImage(kPdfFirstImage, 0, 0, 1, 1, 0); }, "/Img1 Do\r\n"},
        {"DrawImagePlacedInsideSaveRestore", [](CPdf::CONTENT &c) { c.DrawImage(kPdfFirstImage, 10, 20, 30, 40, 0); },
         "q\r\n30 0 0 40 10 20 cm\r\n/Img1 Do\r\nQ\r\n"},
        {"SecondImageImg2FirstAgainImg1",
         [](CPdf::CONTENT &c) {
             c.DrawImage(kPdfFirstImage, 0, 0, 1, 1, 0);
             c.DrawImage(kPdfSecondImage, 0, 0, 1, 1, 0);
             // Object 9 already has a name, so this draw repeats Img1 rather than taking Img3.
             c.DrawImage(kPdfFirstImage, 0, 0, 1, 1, 0);
         },
         "/Img1 Do\r\n/Img2 Do\r\n/Img1 Do\r\n"},
        {"UnwrittenImageNothing", [](CPdf::CONTENT &c) { c.DrawImage(kPdfUnwrittenImage, 10, 20, 30, 40, 0); }, ""},
        {"ClipNonZero",
         [](CPdf::CONTENT &c) {
             // The last point does not repeat the first, because h closes the path.
             const CPdf::POINT p[] = {{0, 0}, {10.5, 0}, {10.5, 20}};
             c.ClipPolygon(p, true);
         },
         "0 0 m\r\n10.5 0 l\r\n10.5 20 l\r\nh\r\nW n\r\n"},
        {"ClipEvenOdd",
         [](CPdf::CONTENT &c) {
             const CPdf::POINT p[] = {{1, 2}, {3, 4}};
             // False selects the even-odd rule, W* in place of W; n then ends the path without
             // painting it.
             c.ClipPolygon(p, false);
         },
         "1 2 m\r\n3 4 l\r\nh\r\nW* n\r\n"},
        {"ClipWithoutPointsNothing", [](CPdf::CONTENT &c) { c.ClipPolygon({}, true); }, ""},
        {"SoftMaskZeroWidthNothing", [](CPdf::CONTENT &c) { c.SetSoftMask(kPdfMaskImage, 1, 2, 0, 4, 0); }, ""},
        {"SoftMaskZeroHeightNothing", [](CPdf::CONTENT &c) { c.SetSoftMask(kPdfMaskImage, 1, 2, 3, 0, 0); }, ""},
        {"SoftMaskUnwrittenNothing", [](CPdf::CONTENT &c) { c.SetSoftMask(kPdfUnwrittenImage, 1, 2, 3, 4, 0); }, ""},
        {"SoftMaskTransformsStateAndInverses", [](CPdf::CONTENT &c) { c.SetSoftMask(kPdfMaskImage, 10, 20, 14400, 4, 0.25); },
         "1 0 0 1 10 20 cm\r\n14400 0 0 4 0 0 cm\r\n0 1 -1 0 0 0 cm\r\n/GS1 gs\r\n"
         // A negative quarter turn is not one of the exact ones: its cosine is a tiny number.
         "0.0000000000000000612323 -1 1 0.0000000000000000612323 0 0 cm\r\n"
         "0.0000694444 0 0 0.25 0 0 cm\r\n1 0 0 1 -10 -20 cm\r\n"},
        {"WriteRawUnchanged", [](CPdf::CONTENT &c) { c.WriteRaw("0 g\r\n", 5); }, "0 g\r\n"},
    };
    return cases;
}

class PdfContentOperators : public ::testing::TestWithParam<PdfContentCase> {};

TEST_P(PdfContentOperators, WritesExactText)
{
    CPdf::PAGE_CONTENT content(612, 792);
    GetParam().draw(content);
    EXPECT_EQ(content.Text(), GetParam().expected);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, PdfContentOperators, ::testing::ValuesIn(PdfContentCases()),
                         [](const ::testing::TestParamInfo<PdfContentCase> &info) { return std::string(info.param.name); });

TEST(PdfContentNames, ImagesAndMasksNamedOnFirstUseAndNothingForObjectZero)
{
    CPdf::PAGE_CONTENT content(612, 792);
    content.DrawImage(kPdfFirstImage, 0, 0, 1, 1, 0);
    content.DrawImage(kPdfUnwrittenImage, 0, 0, 1, 1, 0);
    content.SetSoftMask(kPdfMaskImage, 0, 0, 1, 1, 0);
    content.SetSoftMask(kPdfUnwrittenImage, 0, 0, 1, 1, 0);
    // Another size needs no new name: the mask is still object 12, so GS1 stays the only entry.
    content.SetSoftMask(kPdfMaskImage, 0, 0, 2, 2, 0);
    EXPECT_EQ(content.ImageNames(), (std::map<std::uint32_t, std::string>{{9, "Img1"}}));
    EXPECT_EQ(content.GraphicsStateNames(), (std::map<std::uint32_t, std::string>{{12, "GS1"}}));
    // The unwritten image took no number, so the next new image is Img2.
    EXPECT_EQ(content.GetImageName(kPdfSecondImage), "Img2");
    // Object 9 is already Img1, yet gets GS2 here: images and graphics states are numbered
    // separately.
    EXPECT_EQ(content.GetGraphicsStateName(kPdfFirstImage), "GS2");
}

TEST(PdfContentNames, TurnSineAndCosineExactAtQuarterTurns)
{
    struct Turn {
        double turn, sine, cosine;
    } const turns[] = {{0, 0, 1}, {0.25, 1, 0}, {0.5, 0, -1}, {0.75, -1, 0}};
    for (const Turn &t : turns) {
        // Compared exactly, because a plain sine of half a turn in radians gives about 1.2e-16
        // instead of 0.
        EXPECT_EQ(CPdf::CONTENT::TurnSine(t.turn), t.sine) << t.turn;
        EXPECT_EQ(CPdf::CONTENT::TurnCosine(t.turn), t.cosine) << t.turn;
    }
    EXPECT_NEAR(CPdf::CONTENT::TurnSine(0.125), std::sqrt(0.5), 1e-15);
}

} // namespace
