// The Windows-1252 code page: every byte round-trips, texts that fit are told from those that
// do not, and the single-byte case rules.
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

using namespace text;

TEST(TextCodePageTest, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString decoded = FromWindows1252(all);
    ASSERT_EQ(decoded.size(), 256);
    EXPECT_TRUE(FitsWindows1252(decoded));
    EXPECT_EQ(ToWindows1252(decoded), all);
    EXPECT_EQ(ToWindows1252Lossy(decoded), all);
    // Distinct bytes give distinct characters.
    for (int i = 0; i < 256; ++i)
        for (int j = i + 1; j < 256; ++j)
            ASSERT_NE(decoded[i], decoded[j]) << i << " " << j;
}

TEST(TextCodePageTest, HighHalfMapping)
{
    struct Case {
        unsigned char byte;
        char16_t unicode;
    } cases[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
        {0x92, 0x2019}, {0x96, 0x2013}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
        {0xFF, 0x00FF}, {0x41, 0x0041},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(Windows1252ToUnicode(c.byte).unicode(), c.unicode);
        EXPECT_EQ(UnicodeToWindows1252(QChar(c.unicode)), c.byte);
    }
    // Characters the code page lacks, including the C1 controls it does not reserve.
    for (char16_t u : {char16_t(0x0080), char16_t(0x0141), char16_t(0x65E5), char16_t(0x0100), char16_t(0x009E)})
        EXPECT_FALSE(UnicodeToWindows1252(QChar(u))) << int(u);
}

TEST(TextCodePageTest, FitsAndConversions)
{
    EXPECT_TRUE(FitsWindows1252(QStringLiteral("€5 café")));
    EXPECT_FALSE(FitsWindows1252(QStringLiteral("Łukasz")));
    EXPECT_TRUE(FitsWindows1252(QString()));
    EXPECT_EQ(ToWindows1252(QStringLiteral("€5")), QByteArray("\x80" "5"));
    EXPECT_FALSE(ToWindows1252(QStringLiteral("Łukasz")));
    EXPECT_EQ(ToWindows1252Lossy(QStringLiteral("Łukasz")), QByteArray("?ukasz"));
}

TEST(TextCodePageTest, AsciiOnlyCaseInsensitiveComparison)
{
    struct Case {
        QString a, b;
        int sign;
    } cases[] = {
        {QStringLiteral("Smith"), QStringLiteral("SMITH"), 0},
        {QStringLiteral("abc"), QStringLiteral("abd"), -1},
        {QStringLiteral("abc"), QStringLiteral("ab"), 1},
        {QString(), QString(), 0},
        // Only A-Z fold: accented letters compare by code.
        {QStringLiteral("é"), QStringLiteral("É"), 1},
        // Folding goes to lower case, so '_' (0x5F) sorts before every letter.
        {QStringLiteral("a_"), QStringLiteral("aZ"), -1},
        {QStringLiteral("[x"), QStringLiteral("Ax"), -1},
        // Characters compare by their byte: € is 0x80, é is 0xE9; Ł has no byte and comes last.
        {QStringLiteral("€"), QStringLiteral("é"), -1},
        {QStringLiteral("ÿ"), QStringLiteral("Ł"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a + QLatin1Char('|') + c.b).toStdString());
        const int r = CompareNoCaseAscii(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        EXPECT_EQ(EqualsNoCaseAscii(c.a, c.b), c.sign == 0);
    }
}

TEST(TextCodePageTest, ByteComparisonOfTheCodePage)
{
    struct Case {
        QString a, b;
        int sign;
    } cases[] = {
        {QStringLiteral("Staff"), QStringLiteral("Staff"), 0},
        // Case counts: 'S' (0x53) before 's' (0x73), 'Z' before 'a'.
        {QStringLiteral("Staff"), QStringLiteral("staff"), -1},
        {QStringLiteral("Zed"), QStringLiteral("abc"), -1},
        // A text that begins a longer one comes first.
        {QStringLiteral("ab"), QStringLiteral("abc"), -1},
        {QString(), QStringLiteral("a"), -1},
        // By the byte, not the code: € is 0x80 but U+20AC, é is 0xE9.
        {QStringLiteral("€"), QStringLiteral("é"), -1},
        {QStringLiteral("ÿ"), QStringLiteral("Ł"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a + QLatin1Char('|') + c.b).toStdString());
        const int r = CompareWindows1252(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        const int back = CompareWindows1252(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}

TEST(TextCodePageTest, CharUpperOfTheCodePage)
{
    EXPECT_EQ(CharUpper1252(QStringLiteral("straße àéïõü ÿšœž µ ÷ ł")), QStringLiteral("STRAßE ÀÉÏÕÜ ŸŠŒŽ µ ÷ ł"));
    EXPECT_EQ(CharLower1252(QStringLiteral("ÀÉÏÕÜ ŸŠŒŽ × Ł ABC")), QStringLiteral("àéïõü ÿšœž × Ł abc"));
    for (int b = 0; b < 256; ++b) {
        const QChar c = Windows1252ToUnicode(static_cast<unsigned char>(b));
        // Upper-casing never leaves the code page.
        EXPECT_TRUE(UnicodeToWindows1252(CharUpper1252(c))) << b;
    }
}
