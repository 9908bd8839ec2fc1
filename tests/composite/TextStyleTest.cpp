// Style texts as subject fields give them: items by letter, a colour alone, and texts that
// give no style.
#include "composite/TextStyle.h"

#include <gtest/gtest.h>

// Parses each style text into a fresh TEXT_STYLE and compares every field, so an item the text
// leaves out must end at its neutral value.
TEST(TextStyle, ItemsAndColoursDecode)
{
    struct Case
    {
        const char *text;
        bool changed;
        // 1 is on, -1 (a minus after the letter) is off, 0 means not mentioned; "//u /s-" gives
        // underline 1 and strike -1.
        int bold, italic, strike, underline;
        bool hasFace;
        const char *face;
        bool hasColour;
        // Red sits in the low byte, then green, then blue, so "0 128 255" gives 0xFF8000; a
        // missing part counts as 0, and 300 keeps only its low byte, 44.
        std::uint32_t colour;
    } cases[] = {
        {"/B /I- /F:Arial /C:255 0 0", true, 1, -1, 0, 0, true, "Arial", true, 0x0000FF},
        {"/C:1 2", true, 0, 0, 0, 0, false, "", true, 0x000201},
        {"  //u /s-", true, 0, 0, -1, 1, false, "", false, 0},
        {"/F:  Times New Roman /B", true, 1, 0, 0, 0, true, "Times New Roman", false, 0},
        {"0 128 255", true, 0, 0, 0, 0, false, "", true, 0xFF8000},
        {"/X", false, 0, 0, 0, 0, false, "", false, 0},
        {"", false, 0, 0, 0, 0, false, "", false, 0},
        {"/C:300 99999999999 7", true, 0, 0, 0, 0, false, "", true, (7u << 16) | (0xFFu << 8) | (300u & 0xFF)},
    };
    for (const Case &c : cases) {
        TEXT_STYLE style;
        style.bold = 5; // a parse starts from nothing
        style.Parse(QString::fromUtf8(c.text));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(style.changed, c.changed);
        EXPECT_EQ(style.bold, c.bold);
        EXPECT_EQ(style.italic, c.italic);
        EXPECT_EQ(style.strike, c.strike);
        EXPECT_EQ(style.underline, c.underline);
        EXPECT_EQ(style.hasFace, c.hasFace);
        EXPECT_EQ(style.face, QString::fromUtf8(c.face));
        EXPECT_EQ(style.hasColour, c.hasColour);
        EXPECT_EQ(style.colour, c.colour);
    }
}
