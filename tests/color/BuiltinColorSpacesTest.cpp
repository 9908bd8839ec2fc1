/*
 * Turns rows of the built-in RGB spaces into calibrated descriptions and checks the numbers. A row
 * holds the gamma, the x and y of three primaries, then those of the white; a description holds
 * the gamma three times, then nine colorants from index 3. One test compares with installed colord
 * profiles, the others need only arithmetic or the name lookup.
 */
#include "color/BuiltinColorSpaces.h"
#include "common/MyException.h"

#include <gtest/gtest.h>

namespace {

TEST(BuiltinColorSpacesTest, ColorantsMatchColordProfiles)
{
    // Space 5 has no reference profile here; the next two tests cover it without one.
    const std::vector<std::pair<int, const char *>> pairs = {
        {1, "sRGB.icc"},     {2, "AdobeRGB1998.icc"}, {3, "AppleRGB.icc"},    {4, "CIE-RGB.icc"},
        {6, "NTSC-RGB.icc"}, {7, "PAL-RGB.icc"},      {8, "SMPTE-C-RGB.icc"}, {9, "WideGamutRGB.icc"}};
    for (const auto &[id, file] : pairs) {
        SCOPED_TRACE(file);
        const icm::Profile reference = icm::Profile::FromFile(QString("/usr/share/color/icc/colord/") + file);
        ASSERT_TRUE(reference.IsValid()) << "colord-data is not installed";
        const std::vector<double> expected = reference.Colorants();
        ASSERT_EQ(expected.size(), 9u);
        const icm::CalibratedDescription d = ComputeCalibratedDescription(BuiltinSpace(id));
        // 2.2 as a float differs from 2.2 as a double, so the row's gamma is narrowed before the
        // exact comparison.
        EXPECT_EQ(d[0], float(BuiltinSpace(id)[0]));
        EXPECT_EQ(d[1], d[0]);
        EXPECT_EQ(d[2], d[0]);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(d[3 + i], expected[i], 1e-3) << "component " << i;

        // The matrix-shaper profile made from the description carries the same colorants.
        const icm::Profile made = icm::Profile::MatrixShaper(d);
        const std::vector<double> carried = made.Colorants();
        ASSERT_EQ(carried.size(), 9u);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(carried[i], expected[i], 1e-3);
    }
}

TEST(BuiltinColorSpacesTest, D50WhitesAdaptByTheIdentity)
{
    for (int id : {5, 9}) {
        SCOPED_TRACE(id);
        const auto &row = BuiltinSpace(id);
        const double x = row[7], y = row[8];
        // With Y set to 1, X is x/y and Z is (1-x-y)/y: a white of 0.3457, 0.3585 gives about
        // 0.9643, 1, 0.8251.
        const Matrix3 a = BradfordToD50({x / y, 1.0, (1 - x - y) / y});
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(a[i], i % 4 == 0 ? 1.0 : 0.0, 5e-4);
    }
}

TEST(BuiltinColorSpacesTest, ColumnsSumToD50AndInversionIsExact)
{
    for (int id = kFirstBuiltinSpace; id <= kLastBuiltinSpace; ++id) {
        SCOPED_TRACE(id);
        const auto d = ComputeCalibratedDescription(BuiltinSpace(id));
        // Full red, green and blue together make white, so the X, Y and Z of the three colorants
        // must add up to D50.
        EXPECT_NEAR(d[3] + d[6] + d[9], 0.9642, 1e-5);
        EXPECT_NEAR(d[4] + d[7] + d[10], 1.0, 1e-5);
        EXPECT_NEAR(d[5] + d[8] + d[11], 0.8249, 1e-5);
    }
    // A matrix that needs pivoting on both rows and columns.
    const Matrix3 m = {0, 0, 2, 0, 3, 1, 5, 1, 0};
    // The first pivot is 0, yet the determinant is -30, so an inverse exists.
    const Matrix3 inverse = InvertMatrix3(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k)
                v += m[i * 3 + k] * inverse[k * 3 + j];
            EXPECT_NEAR(v, i == j ? 1.0 : 0.0, 1e-12);
        }
}

TEST(BuiltinColorSpacesTest, EqualPrimariesAreNotInvertable)
{
    // Equal primaries give three equal columns and so a determinant of 0.
    const BuiltinSpaceRow row = {2.2, 0.64, 0.33, 0.64, 0.33, 0.64, 0.33, 0.3127, 0.329};
    try {
        ComputeCalibratedDescription(row);
        FAIL() << "no exception";
    } catch (const CMyException &e) {
        EXPECT_STREQ(e.what(), "matrix is not invertable!");
    }
}

TEST(BuiltinColorSpacesTest, NamesAndIdRange)
{
    EXPECT_EQ(BuiltinSpaceName(2), "Adobe RGB (1998)");
    EXPECT_EQ(BuiltinSpaceShortName(2), "Adobe RGB");
    EXPECT_EQ(BuiltinSpaceShortName(7), "PAL/SECAM");
    EXPECT_EQ(BuiltinSpaceName(9), "Wide Gamut RGB");
    // Ids 0 and 10 lie just outside the range 1 to 9.
    EXPECT_TRUE(BuiltinSpaceName(0).isEmpty());
    EXPECT_TRUE(BuiltinSpaceName(10).isEmpty());
    EXPECT_FALSE(IsBuiltinSpace(-1));
}

} // namespace
