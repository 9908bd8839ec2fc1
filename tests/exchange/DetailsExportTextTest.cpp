// The export's text forms: cropping and corrections in every format, placeholders, the
// chroma-key hex forms, and how one value is fitted into a delimited or fixed-width line.
#include "exchange/DetailsExportText.h"

#include "common/ColorCorrect.h"
#include "common/Compress.h"
#include "images/ImagesList.h"

#include <gtest/gtest.h>

namespace {

// Leaves every other member of CROPSCALE as its own construction sets it. x and y are fractions
// and scale is a factor, so 0.12, 0.05 and 1.0 are written as 12, 5 and 100.
CROPSCALE Crop(double x, double y, double scale)
{
    CROPSCALE c;
    c.x = x;
    c.y = y;
    c.scale = scale;
    return c;
}

// Undoes the export in reverse order: hex to bytes, bytes unpacked, the result read as Latin-1.
// fromHex skips characters that are not hex digits, so a stray "%" would go unnoticed here and
// needs a check of its own on the raw text.
QString Unhexed(const QString &hex)
{
    const QByteArray packed = QByteArray::fromHex(hex.toLatin1());
    const std::vector<std::uint8_t> plain = UncompressBuffer(packed.constData(), std::size_t(packed.size()));
    return QString::fromLatin1(reinterpret_cast<const char *>(plain.data()), qsizetype(plain.size()));
}

TEST(DetailsExportText, CroppingInEveryFormat)
{
    const CROPSCALE c = Crop(0.12, 0.05, 1.0);
    // The vertical value is written with its sign reversed: y 0.05 gives -5, while x 0.12 gives
    // +12. The scale carries no sign. Format 9 is no known form and falls back to the lettered one
    // with slashes.
    const struct {
        int format;
        const char *want;
    } cases[] = {
        {CorrectionLetteredSlashed, "X+12/Y-5/S100"},
        {CorrectionLettered, "X+12Y-5S100"},
        {CorrectionSignPlaced, "+12-5 100"},
        {CorrectionDelimited, "+12,-5,100"},
        {CorrectionSlashed, "+12/-5/100"},
        {9, "X+12/Y-5/S100"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(FormatCropScaleText(c, k.format, QLatin1Char(',')), QString::fromLatin1(k.want)) << k.format;
}

TEST(DetailsExportText, CroppingRoundsHalfAwayFromZeroAndKeepsTheSignRule)
{
    // 0.29 * 100 is 28.999... in binary: it must write 29, as the import reads hundredths.
    EXPECT_EQ(FormatCropScaleText(Crop(0.29, 0.0, 1.15), CorrectionSlashed, QLatin1Char(',')),
              QStringLiteral("+29/0/115"));
    // x keeps its sign and y is turned round, so opposite inputs give the same text -29 twice.
    EXPECT_EQ(FormatCropScaleText(Crop(-0.29, 0.29, 1.0), CorrectionSlashed, QLatin1Char(',')),
              QStringLiteral("-29/-29/100"));
    // 0.005 * 100 is 0.5 and goes up to 1. For y the reversed value is +0.5, which also ends at
    // +1.
    EXPECT_EQ(FormatCropScaleText(Crop(0.005, -0.005, 1.0), CorrectionSlashed, QLatin1Char(',')),
              QStringLiteral("+1/+1/100"));
    // A positive product that rounds to 0 still carries its "+".
    EXPECT_EQ(FormatCropScaleText(Crop(0.001, 0.0, 1.0), CorrectionLettered, QLatin1Char(',')),
              QStringLiteral("X+0Y0S100"));
    // With a sign place: a space there at exactly zero.
    EXPECT_EQ(FormatCropScaleText(Crop(0.0, 0.0, 0.5), CorrectionSignPlaced, QLatin1Char(',')),
              QStringLiteral(" 0 0 50"));
}

TEST(DetailsExportText, CorrectionsInEveryFormat)
{
    COLORCORRECT cc;
    cc.intensity = 5;
    cc.contrast = 0;
    cc.redCyan = -3;
    cc.greenMagenta = 0;
    cc.blueYellow = 0;
    cc.saturation = 10;
    // Unlike the cropping, the values go out as stored, with no factor and no reversed sign. Zero
    // has no sign, except that the sign-placed form puts a space there, which also parts it from
    // the value before: "+5 0-3 0 0+10". Format -1 falls back like an unknown one.
    const struct {
        int format;
        const char *want;
    } cases[] = {
        {CorrectionLetteredSlashed, "I+5/C0/R-3/G0/B0/S+10"},
        {CorrectionLettered, "I+5C0R-3G0B0S+10"},
        {CorrectionSignPlaced, "+5 0-3 0 0+10"},
        {CorrectionDelimited, "+5,0,-3,0,0,+10"},
        {CorrectionSlashed, "+5/0/-3/0/0/+10"},
        {-1, "I+5/C0/R-3/G0/B0/S+10"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(FormatColorCorrectText(cc, k.format, QLatin1Char(',')), QString::fromLatin1(k.want)) << k.format;
}

TEST(DetailsExportText, PlaceholdersOfLinesWithoutImage)
{
    // The placeholder keeps the separators and drops the values: three cropping values leave two,
    // six corrections leave five. The two forms without separators therefore leave nothing.
    const struct {
        int format;
        const char *crop, *cc;
    } cases[] = {
        {CorrectionLetteredSlashed, "//", "/////"}, {CorrectionLettered, "", ""},       {CorrectionSignPlaced, "", ""},
        {CorrectionDelimited, ",,", ",,,,,"},       {CorrectionSlashed, "//", "/////"}, {7, "//", "/////"},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(FormatCropScalePlaceholder(k.format, QLatin1Char(',')), QString::fromLatin1(k.crop)) << k.format;
        EXPECT_EQ(FormatColorCorrectPlaceholder(k.format, QLatin1Char(',')), QString::fromLatin1(k.cc)) << k.format;
    }
}

TEST(DetailsExportText, ChromaKeyTextsAreHexOfCompressedTexts)
{
    // A fresh key has mode 0 and no areas, and both texts are then empty rather than a bare tag.
    CHROMAKEY key;
    EXPECT_EQ(FormatChromaKeyText(key), QString());
    EXPECT_EQ(FormatProtectAreasText(key), QString());

    key.parameters = QStringLiteral("hue=120;tol=5");
    EXPECT_EQ(FormatChromaKeyText(key), QString()) << "mode 0 writes no parameters";
    key.mode = ChromaKeyParameters;
    const QString pmt = FormatChromaKeyText(key);
    ASSERT_TRUE(pmt.startsWith(QStringLiteral("pmt%")));
    const QString hex = pmt.mid(4);
    // The hex digits are written in lower case; fromHex takes either case, so the round trip below
    // would not show a change.
    EXPECT_EQ(hex, hex.toLower());
    EXPECT_EQ(Unhexed(hex), key.parameters);

    // Each number is written with a space before it and nothing marks where an area ends, so a
    // reader has to count in fives: ten numbers are two areas.
    key.areas1 = {KEY_AREA{0, 1, 2, 3, 4}, KEY_AREA{1, -5, 6, 7, 8}};
    QString prt = FormatProtectAreasText(key);
    ASSERT_TRUE(prt.startsWith(QStringLiteral("prt%")));
    EXPECT_FALSE(prt.mid(4).contains(QLatin1Char('%')));
    EXPECT_EQ(Unhexed(prt.mid(4)), QStringLiteral(" 0 1 2 3 4 1 -5 6 7 8"));

    key.areas2 = {KEY_AREA{1, 9, 9, 9, 9}};
    prt = FormatProtectAreasText(key);
    const QStringList parts = prt.split(QLatin1Char('%'));
    // The parts are the tag, the first list and the second list. The check must stop the test,
    // because parts 1 and 2 are read next.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(Unhexed(parts[1]), AreaVectorToText(key.areas1));
    EXPECT_EQ(Unhexed(parts[2]), QStringLiteral(" 1 9 9 9 9"));

    // With its place dropped, the second list would move up and be read as the first.
    key.areas1.clear();
    prt = FormatProtectAreasText(key);
    ASSERT_EQ(prt.split(QLatin1Char('%')).size(), 3) << "an empty first list still takes its place";
    EXPECT_EQ(Unhexed(prt.split(QLatin1Char('%'))[1]), QString());
}

TEST(DetailsExportText, ValuesAreCleanedForTheLine)
{
    const QChar comma = QLatin1Char(',');
    // Delimited by ",": the delimiter and line breaks become "_"; values are never quoted.
    EXPECT_EQ(CleanExportValue(QStringLiteral("a,b"), true, false, comma, false), QStringLiteral("a_b"));
    // With the third argument set, the comma stays although it is passed as the delimiter.
    EXPECT_EQ(CleanExportValue(QStringLiteral("a,b"), true, true, comma, false), QStringLiteral("a,b"));
    EXPECT_EQ(CleanExportValue(QStringLiteral("a\"b"), true, false, comma, false), QStringLiteral("a\"b"));
    // Each character is replaced by itself, so CR LF gives two underscores and the length of the
    // value does not change.
    EXPECT_EQ(CleanExportValue(QStringLiteral("x\r\ny"), true, false, comma, false), QStringLiteral("x__y"));
    // A line break is replaced in the fixed layout too, since it would split the record in two.
    EXPECT_EQ(CleanExportValue(QStringLiteral("x\ny"), false, false, comma, false), QStringLiteral("x_y"));
    // A format-3 text keeps its commas in a comma-delimited file.
    EXPECT_EQ(CleanExportValue(QStringLiteral("+5,0,-3,0,0,+10"), true, false, comma, true),
              QStringLiteral("+5,0,-3,0,0,+10"));
    // The fixed layout leaves the delimiter alone.
    EXPECT_EQ(CleanExportValue(QStringLiteral("a,b"), false, false, comma, false), QStringLiteral("a,b"));
}

TEST(DetailsExportText, FixedWidthColumns)
{
    // Text is filled on the right and numbers on the left; a value that is too long loses its end.
    EXPECT_EQ(FitFixedWidth(QStringLiteral("ab"), 5, false), QStringLiteral("ab   "));
    EXPECT_EQ(FitFixedWidth(QStringLiteral("42"), 5, true), QStringLiteral("   42"));
    EXPECT_EQ(FitFixedWidth(QStringLiteral("abcdefg"), 5, false), QStringLiteral("abcde"));
    EXPECT_EQ(FitFixedWidth(QStringLiteral("abcde"), 5, true), QStringLiteral("abcde"));
    // A width of zero or less gives an empty text, not the whole value.
    EXPECT_EQ(FitFixedWidth(QStringLiteral("abc"), 0, false), QString());
    EXPECT_EQ(FitFixedWidth(QStringLiteral("abc"), -2, true), QString());
    // An empty value still fills its column, so the columns after it keep their positions.
    EXPECT_EQ(FitFixedWidth(QString(), 3, false), QStringLiteral("   "));
}

// A width counts characters: one outside the basic plane (two UTF-16 units) takes one
// position, and a cut keeps it whole or leaves it out.
TEST(DetailsExportText, FixedWidthCountsACharacterOutsideTheBasicPlaneOnce)
{
    const QString yoshi = QStringLiteral("\U00020BB7"); // 𠮷
    struct Case {
        QString value;
        int length;
        bool numeric;
        QString fitted;
    };
    // In the third case "abc", the character and "e" are five characters in six UTF-16 units. A
    // cut after four units would leave half a surrogate pair; a cut after four characters ends
    // behind the whole pair. The first case fills up with two spaces, as its two characters take
    // three units.
    const Case cases[] = {
        {yoshi + QStringLiteral("\u7530"), 4, false, yoshi + QStringLiteral("\u7530  ")},
        {yoshi, 3, true, QStringLiteral("  ") + yoshi},
        {QStringLiteral("abc") + yoshi + QStringLiteral("e"), 4, false, QStringLiteral("abc") + yoshi},
        {QStringLiteral("abc") + yoshi, 3, false, QStringLiteral("abc")},
        {yoshi + yoshi + yoshi, 2, false, yoshi + yoshi},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(FitFixedWidth(c.value, c.length, c.numeric), c.fitted);
    }
}

} // namespace
