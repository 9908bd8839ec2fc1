// Text rules for every script: the A-Z-blind order by UTF-16 code, case changes that keep
// every character, the text files that stay Windows-1252 while they can, and the UTF-8 check
// of imported files.
#include "platform/text/CodePage.h"
#include "platform/text/UnicodeText.h"

#include <gtest/gtest.h>

namespace {

using namespace text;

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(TextScripts, CompareFoldsOnlyAToZAndOrdersTheRestByUtf16Code)
{
    struct Case
    {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"Smith", "smith", 0},
        {"\u0418\u0432\u0430\u043d\u043e\u0432", "\u0418\u0432\u0430\u043d\u043e\u0432", 0},
        // Cyrillic letters that differ: apart, by code (and their case is not folded).
        {"\u0418\u0432\u0430\u043d\u043e\u0432", "\u0418\u0432\u0430\u043d\u0435\u0432", 1},
        {"\u0438\u0432\u0430\u043d", "\u0418\u0412\u0410\u041d", 1},
        // By UTF-16 code, not by Windows-1252 byte: e-acute (E9) before the euro sign (20AC).
        {"\u00e9", "\u20ac", -1},
        // Folding to lower case puts '_' (5F) before the letters.
        {"_", "a", -1},
        {"_", "A", -1},
        // A surrogate pair (D83D ...) sorts before the private and compatibility area (E000-FFFF).
        {"\U0001F600", "\uFF21", -1},
        {"Ann", "Anna", -1},
        {"", "a", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sign(CompareNoCaseAsciiUtf16(U(c.a), U(c.b))), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(CompareNoCaseAsciiUtf16(U(c.b), U(c.a))), -c.expected) << c.b << " / " << c.a;
    }
    EXPECT_EQ(Sign(CompareUtf16(U("Smith"), U("smith"))), -1);
}

TEST(TextScripts, CaseChangesWorkOnEveryScriptAndLoseNothing)
{
    struct Case
    {
        const char *text, *upper, *lower;
    } cases[] = {
        {"m\u00fcller", "M\u00dcLLER", "m\u00fcller"},
        {"\u03a0\u0391\u03a0\u0391\u0394\u038c\u03a0\u039f\u03a5\u039b\u039f\u03a3",
         "\u03a0\u0391\u03a0\u0391\u0394\u038c\u03a0\u039f\u03a5\u039b\u039f\u03a3",
         "\u03c0\u03b1\u03c0\u03b1\u03b4\u03cc\u03c0\u03bf\u03c5\u03bb\u03bf\u03c2"},
        // A sigma alone or inside a word is not final; one before a space or a hyphen is.
        {"\u03a3 \u039f\u03a3\u039f\u03a3-\u039f\u03a3", "\u03a3 \u039f\u03a3\u039f\u03a3-\u039f\u03a3",
         "\u03c3 \u03bf\u03c3\u03bf\u03c2-\u03bf\u03c2"},
        {"Nguy\u1ec5n", "NGUY\u1ec4N", "nguy\u1ec5n"},
        {"\u0418\u0432\u0430\u043d\u043e\u0432", "\u0418\u0412\u0410\u041d\u041e\u0412", "\u0438\u0432\u0430\u043d\u043e\u0432"},
        {"Stra\u00dfe", "STRASSE", "stra\u00dfe"},
        {"\u5c71\u7530 \u0645\u062d\u0645\u062f \U0001F600", "\u5c71\u7530 \u0645\u062d\u0645\u062f \U0001F600",
         "\u5c71\u7530 \u0645\u062d\u0645\u062f \U0001F600"},
        {"Zoe\u0308", "ZOE\u0308", "zoe\u0308"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ToUpperText(U(c.text)), U(c.upper)) << c.text;
        EXPECT_EQ(ToLowerText(U(c.text)), U(c.lower)) << c.text;
    }
}

TEST(TextScripts, TextFilesStayWindows1252WhileTheTextFitsAndAreMarkedUtf8Otherwise)
{
    EXPECT_EQ(ToWindows1252OrMarkedUtf8(U("Zo\u00eb \u20ac5")), QByteArray("Zo\xEB \x80" "5"));
    EXPECT_EQ(ToWindows1252OrMarkedUtf8(QString()), QByteArray());
    EXPECT_EQ(ToWindows1252OrMarkedUtf8(U("Zo\u00eb \u0418")), QByteArray("\xEF\xBB\xBFZo\xC3\xAB \xD0\x98"));
}

// A text whose Windows-1252 bytes would begin EF BB BF is read by everyone as UTF-8 behind
// its mark: it is written so, and only a start of exactly those three characters does it.
TEST(TextScripts, ATextThatBeginsLikeTheUtf8MarkIsWrittenInUtf8BehindIt)
{
    const struct {
        const char *text;
        QByteArray bytes;
    } cases[] = {
        {"\u00ef\u00bb\u00bfZo\u00eb", QByteArray("\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBFZo\xC3\xAB")},
        {"\u00ef\u00bb\u00bf", QByteArray("\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBF")},
        {"\u00ef\u00bb", QByteArray("\xEF\xBB")},
        {"\u00ef\u00bb\u00be", QByteArray("\xEF\xBB\xBE")},
        {"Zo\u00ef\u00bb\u00bf", QByteArray("Zo\xEF\xBB\xBF")},
        {" \u00ef\u00bb\u00bf", QByteArray(" \xEF\xBB\xBF")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = U(c.text);
        const QByteArray bytes = ToWindows1252OrMarkedUtf8(text);
        EXPECT_EQ(bytes.toHex(' '), c.bytes.toHex(' '));
        EXPECT_EQ(StartsLikeUtf8Mark(text), bytes.startsWith(kUtf8Mark));
        // Read back as every reader reads it: UTF-8 behind the mark, else Windows-1252.
        const QString back = bytes.startsWith(kUtf8Mark) ? QString::fromUtf8(bytes.mid(3)) : FromWindows1252(bytes);
        EXPECT_EQ(back, text);
    }
}

TEST(TextScripts, Utf8CheckAcceptsWellFormedBytesFedInPiecesOnly)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool valid, nonAscii;
    } cases[] = {
        {"ASCII", QByteArray("Smith,Ann\r\n"), true, false},
        {"two, three and four bytes", QByteArray("Garc\xC3\xAD" "a \xE5\xB1\xB1 \xF0\x9F\x98\x80"), true, true},
        {"Windows-1252 e-acute", QByteArray("Garc\xED" "a"), false, true},
        {"a cut sequence at the end", QByteArray("Zo\xC3"), false, true},
        {"an overlong slash", QByteArray("\xC0\xAF"), false, true},
        {"an overlong three-byte form", QByteArray("\xE0\x80\xAF"), false, true},
        {"a surrogate", QByteArray("\xED\xA0\x80"), false, true},
        {"above U+10FFFF", QByteArray("\xF4\x90\x80\x80"), false, true},
        {"a lone continuation byte", QByteArray("a\x80"), false, true},
    };
    for (const Case &c : cases) {
        // Whole, and one byte at a time: a sequence split between pieces is still one.
        Utf8Check whole;
        whole.Feed(c.bytes.constData(), std::size_t(c.bytes.size()));
        Utf8Check pieces;
        for (char b : c.bytes)
            pieces.Feed(&b, 1);
        EXPECT_EQ(whole.Valid(), c.valid) << c.name;
        EXPECT_EQ(pieces.Valid(), c.valid) << c.name;
        EXPECT_EQ(whole.SawNonAscii(), c.nonAscii) << c.name;
    }
}

} // namespace
