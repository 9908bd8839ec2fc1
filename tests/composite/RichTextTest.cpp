// Tokens in rich texts: field values, style changes, choices and repeated parts replaced by
// a source's answers, with the formats around them kept.
#include "composite/RichText.h"

#include "tests/composite/PageTokenSource.h"

#include <gtest/gtest.h>

using namespace jvqImage;
using pagetest::TableSource;

namespace {

std::shared_ptr<TextObject> Text(const QString &text)
{
    auto object = CreateTextObject();
    object->SetText(text);
    return object;
}

// Each call fills a new text object, but the source comes by reference, so what it records while
// answering stays with the caller. A test can therefore drop the returned text and look only at
// the source.
QString Filled(const QString &text, TableSource &source)
{
    auto object = Text(text);
    FillTextObject(*object, &source);
    return object->GetText(0, -1);
}

// The keys hold the whole question as it is put to the source, index and format included, so
// "Photo(2)" and "Date:yyyy" are plain table entries here. Nick is an empty text, Age a number and
// Empty a variant without a value, three different ways of having nothing to print.
TableSource Subjects()
{
    TableSource source;
    source.values = {{QStringLiteral("First"), Variant(QStringLiteral("Ann"))},
                     {QStringLiteral("Last"), Variant(QStringLiteral("Lee"))},
                     {QStringLiteral("Nick"), Variant(QString())},
                     {QStringLiteral("Age"), Variant(std::int32_t(12))},
                     {QStringLiteral("Photo(2)"), Variant(QStringLiteral("second"))},
                     {QStringLiteral("First Name"), Variant(QStringLiteral("Quoted"))},
                     {QStringLiteral("Date:yyyy"), Variant(QStringLiteral("2026"))},
                     {QStringLiteral("Empty"), Variant()}};
    return source;
}

TEST(RichTextTokens, TokensAreReplacedByTheSourcesTexts)
{
    struct Case
    {
        const char *text;
        const char *expected;
    };
    // A doubled @, ^ or { gives one literal character. Punctuation after a token is not part of
    // it: the full stops after @Last and @Date:yyyy stay in the text. A choice whose name answers
    // with an empty text takes its second part, or gives nothing if it has none.
    const Case cases[] = {
        {"Hello", "Hello"},
        {"", ""},
        {"Dear @First @Last.", "Dear Ann Lee."},
        {"a@@b a^^b {{x", "a@b a^b {x"},
        {"[[x]]", "[[x]]"},                       // only a multiple source repeats
        {"@Unknown!", "!"},                        // nothing answers: the token goes
        {"<@Age>", "<>"},                          // not a text: the token goes
        {"x^Empty^y", "xy"},                       // an empty style changes nothing
        {"{@First|Hi @First|Hello}", "Hi Ann"},
        {"{@Nick|Hi @Nick|Hello}", "Hello"},
        {"{@Nick|only}!", "!"},
        {"{Nick}", "{Nick}"},                      // a name alone in braces is text
        {"{@First|open", "{Ann|open"},             // never closed: text, tokens still filled
        {"@Photo(2)", "second"},
        {"@\"First Name\"/@<First Name>", "Quoted/Quoted"},
        {"@Date:yyyy.", "2026."},
        {"Two\rlines @First", "Two\rlines Ann"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A new source for each row keeps one row's questions from reaching the next.
        TableSource source = Subjects();
        EXPECT_EQ(Filled(QString::fromUtf8(c.text), source), QString::fromUtf8(c.expected));
    }
}

TEST(RichTextTokens, FieldTokensAskForTheirNameFormatAndQuoting)
{
    TableSource source = Subjects();
    Filled(QStringLiteral("@Photo(2) @\"First Name\" @Date:yyyy @Last(x @Name:"), source);
    // The index and the format are asked for as part of the name, and quoting is passed on as
    // well. The bracket in "@Last(x" is never closed, so only Last is asked for, and "@Name:" with
    // no format after its colon adds no entry.
    EXPECT_EQ(source.asked, (QStringList{QStringLiteral("Photo(2)"), QStringLiteral("First Name quoted"),
                                         QStringLiteral("Date:yyyy"), QStringLiteral("Last")}));
}

TEST(RichTextTokens, ATextWithoutTokensKeepsCharactersFormatsAndParagraphs)
{
    auto object = Text(QStringLiteral("Ab\rCd"));
    TEXT_FORMAT bold;
    bold.mask = TFM_BOLD | TFM_COLOR;
    bold.effects = TFE_BOLD;
    bold.color = RGB(0, 128, 0);
    // The second argument is a count: this covers characters 1 and 2, the "b" and the paragraph
    // break, so the format has to survive across the break.
    object->SetCharFormat(1, 2, bold);
    PARA_FORMAT centre;
    centre.mask = PFM_ALIGNMENT;
    centre.alignment = ALIGN_CENTER;
    object->SetParaFormat(3, 2, centre);
    // Held by value, because filling rewrites the object in place and a reference would compare
    // the result with itself.
    const RichTextContent before = object->Content();

    TableSource source;
    FillTextObject(*object, &source);
    const RichTextContent &after = object->Content();
    // This has to stop the test on failure, since the loop below uses positions from the new text
    // to index the old one.
    ASSERT_EQ(after.Chars(), before.Chars());
    for (int i = 0; i < after.GetCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after.FormatAt(i).ToBytes(), before.FormatAt(i).ToBytes());
        EXPECT_EQ(after.AlignmentOfParagraphAt(i), before.AlignmentOfParagraphAt(i));
    }
}

TEST(RichTextTokens, AFieldValueTakesTheFormatWrittenAtItsToken)
{
    auto object = Text(QStringLiteral("a @First b"));
    TEXT_FORMAT red;
    red.mask = TFM_COLOR | TFM_ITALIC;
    red.color = RGB(255, 0, 0);
    red.effects = TFE_ITALIC;
    // The value is shorter than its token: the six characters at 2 to 7 become "Ann" at 2 to 4,
    // and the final "b" moves from 9 to 6, which is where the checks below look.
    object->SetCharFormat(2, 6, red); // "@First"
    TableSource source = Subjects();
    FillTextObject(*object, &source);
    ASSERT_EQ(object->GetText(0, -1), QStringLiteral("a Ann b"));
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(object->Content().FormatAt(i).color, RGB(255, 0, 0));
        EXPECT_TRUE(object->Content().FormatAt(i).effects & TFE_ITALIC);
        EXPECT_EQ(object->Content().FormatAt(i).codePage, 1252u);
    }
    EXPECT_EQ(object->Content().FormatAt(0).color, DefaultTextFormat().color);
    EXPECT_EQ(object->Content().FormatAt(6).color, DefaultTextFormat().color);
}

TEST(RichTextTokens, StyleTokensChangeTheFormatOfWhatFollows)
{
    struct Case
    {
        const char *style;
        int bold, italic;       // effect expected after the token: 1 on, 0 off
        const char *face;       // expected face, empty: unchanged
        COLORREF colour;
    };
    const COLORREF black = DefaultTextFormat().color;
    // Every row starts from italic Courier New, so an italic of 0 proves that /I- cleared it. A
    // colour with two numbers takes 0 for the third, and three bare numbers are read as a colour
    // without /C:.
    const Case cases[] = {
        {"/B /I- /F:Arial /C:255 0 0", 1, 0, "Arial", RGB(255, 0, 0)},
        {"/C:1 2", 0, 1, "", RGB(1, 2, 0)},
        {"0 0 255", 0, 1, "", RGB(0, 0, 255)},
        {"/X /Y", 0, 1, "", black}, // no item known: no style
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        auto object = Text(QStringLiteral("x^Style^yz"));
        TEXT_FORMAT italic;
        // Colour is left out of the mask, so the text keeps the default colour that the rows call
        // black.
        italic.mask = TFM_ITALIC | TFM_FACE;
        italic.effects = TFE_ITALIC;
        italic.SetFace(QStringLiteral("Courier New"));
        object->SetCharFormat(0, -1, italic);
        TableSource source;
        source.values[QStringLiteral("Style")] = Variant(QString::fromUtf8(c.style));
        FillTextObject(*object, &source);
        ASSERT_EQ(object->GetText(0, -1), QStringLiteral("xyz"));
        const RichTextContent &text = object->Content();
        // Both remaining characters are checked, as the style has to last beyond the first one
        // after the token.
        for (int i : {1, 2}) {
            EXPECT_EQ((text.FormatAt(i).effects & TFE_BOLD) != 0, c.bold == 1);
            EXPECT_EQ((text.FormatAt(i).effects & TFE_ITALIC) != 0, c.italic == 1);
            EXPECT_EQ(text.FormatAt(i).Face(), *c.face ? QString::fromUtf8(c.face) : QStringLiteral("Courier New"));
            EXPECT_EQ(text.FormatAt(i).color, c.colour);
        }
        // What came before the token keeps its format.
        EXPECT_TRUE(text.FormatAt(0).effects & TFE_ITALIC);
        EXPECT_EQ(text.FormatAt(0).color, black);
    }
}

TEST(RichTextTokens, ARepeatOverThreeSubjectsGivesBodySeparatorBodySeparatorBody)
{
    TableSource source = Subjects();
    // This flag makes single brackets a repeat and also makes "[[" collapse to "[", which it does
    // not do for a source without it.
    source.multiple = true;
    for (const char *first : {"Ann", "Bo", "Cy"})
        source.items.push_back({{QStringLiteral("First"), Variant(QString::fromUtf8(first))}});
    auto object = Text(QStringLiteral("Class: [@First|, ] [[x"));
    FillTextObject(*object, &source);
    EXPECT_EQ(object->GetText(0, -1), QStringLiteral("Class: Ann, Bo, Cy [x"));
    // The source is reset and finished once for the whole repeat, not once per item.
    EXPECT_EQ(source.resets, 1);
    EXPECT_EQ(source.dones, 1);
    // The last character before each item is marked (the blank before "Ann", and the
    // separators' blanks); a multiple text keeps its items whole on a line.
    const RichTextContent &text = object->Content();
    std::vector<int> marked;
    for (int i = 0; i < text.GetCount(); ++i)
        if (text.FormatAt(i).itemBoundary)
            marked.push_back(i);
    // Ann, Bo and Cy start at 7, 12 and 16, so the marks fall one before each. The blank at 18,
    // after the last item, has none.
    EXPECT_EQ(marked, (std::vector<int>{6, 11, 15}));
    EXPECT_EQ(object->GetItemLayout(), 1);

    // A repeat with a choice inside its body, and an empty list.
    TableSource none = Subjects();
    // The table still answers First with Ann, yet without items the body is not written even once.
    none.multiple = true;
    EXPECT_EQ(Filled(QStringLiteral("<[{@First|@First|-}|; ]>"), none), QStringLiteral("<>"));
    // The bars inside the braces belong to the choice, so the separator is "; ". Filling from the
    // same source again gives all three names, so each repeat starts over at the first item.
    EXPECT_EQ(Filled(QStringLiteral("<[{@First|@First|-}|; ]>"), source), QStringLiteral("<Ann; Bo; Cy>"));
}

TEST(RichTextTokens, ParsersFindTheTokensParts)
{
    RICHTEXT_SNAPSHOT s;
    s.chars = QStringLiteral("{Name|one [a|b] two|other}");
    s.length = int(s.chars.size());
    // With the last argument true, the bar at 12 is skipped as part of the brackets and the first
    // part runs from 6 up to, but not including, 19.
    const CHOICE_TOKEN choice = ParseChoiceToken(s, 0, s.length, true);
    EXPECT_EQ(choice.name, QStringLiteral("Name"));
    EXPECT_EQ(s.chars.mid(choice.firstStart, choice.firstEnd - choice.firstStart), QStringLiteral("one [a|b] two"));
    EXPECT_EQ(s.chars.mid(choice.secondStart, choice.secondEnd - choice.secondStart), QStringLiteral("other"));
    // The end lies one past the closing brace.
    EXPECT_EQ(choice.end, s.length);
    // Without the multiple source the '|' inside the brackets ends the first part.
    EXPECT_EQ(ParseChoiceToken(s, 0, s.length, false).firstEnd, 12);

    s.chars = QStringLiteral("[x{a|]|b}y|, ]");
    // The length is kept apart from the characters and must be set again with them; the old 26
    // would reach beyond this text of 14.
    s.length = int(s.chars.size());
    const REPEAT_TOKEN repeat = ParseRepeatToken(s, 0, s.length);
    ASSERT_TRUE(repeat.wellFormed);
    // Braces shield what they hold: neither the bars at 4 and 6 nor the bracket at 5 ends the
    // body, which runs from 1 to the bar at 10.
    EXPECT_EQ(s.chars.mid(repeat.bodyStart, repeat.bodyEnd - repeat.bodyStart), QStringLiteral("x{a|]|b}y"));
    EXPECT_EQ(s.chars.mid(repeat.separatorStart, repeat.separatorEnd - repeat.separatorStart), QStringLiteral(", "));
    // Position 1 holds "x", and a repeat has to start on its opening bracket.
    EXPECT_FALSE(ParseRepeatToken(s, 1, s.length).wellFormed);
}

} // namespace
