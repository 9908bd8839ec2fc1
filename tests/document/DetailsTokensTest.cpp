// Detail tokens, name parts, name patterns and name case.
#include "document/details/DetailTokens.h"

#include <gtest/gtest.h>

namespace {

struct Spec
{
    const char *name;
    std::int32_t type;
    std::int32_t special;
    const char *value; // null: no value
};

// Fields get the ids "1", "2" and so on in list order, so {"Lastname", ...} given first has id
// "1". Names and values are tied together by this id alone, which is why both lines in the loop
// use f.id.
DETAILS Make(std::initializer_list<Spec> specs)
{
    DETAILS d;
    int id = 1;
    for (const Spec &s : specs) {
        CDetailsFields::FIELD f;
        f.id = QString::number(id++);
        f.name = QString::fromLatin1(s.name);
        f.type = s.type;
        f.special = s.special;
        d.fields.Add(f);
        // A null value must skip SetValue: converting it would store an empty text, and a field
        // holding an empty text is not the same as a field without a value.
        if (s.value)
            d.values.SetValue(f.id, Variant(QString::fromLatin1(s.value)));
    }
    return d;
}

// Turns the three possible outcomes into text so that one table can hold them. An empty text comes
// back as "", which stays distinct from "<empty>" for a variant that holds nothing and from
// "<error>" for a token that was not resolved.
QString Evaluated(const DETAILS &d, const char *token, bool exact)
{
    const Variant v = EvaluateDetailToken(QString::fromLatin1(token), exact, d.fields, d.values);
    if (v.Type() == VT_ERROR)
        return QStringLiteral("<error>");
    if (v.IsEmpty())
        return QStringLiteral("<empty>");
    return v.Text();
}

} // namespace

TEST(DetailsTokens, AliasesNamesAndComputedTokens)
{
    // No field here is called "surname", so that token can reach "Smith" only through an alias,
    // while "lastname" also matches by name. Score has no value, to separate a known field without
    // a value from an unknown token.
    const DETAILS roles = Make({{"Lastname", 0, 3, "Smith"}, {"Firstname", 0, 2, "John"}, {"Score", 1, 0, nullptr}});
    // This job has one field for the full name, so name parts must be cut out of its text. "Anna
    // van der Berg" gives "Anna" and "van der Berg" with no middle part, because the lower-case
    // particles stay with the surname, and the last initial is then "v".
    const DETAILS wholeName = Make({{"Name", 0, 0, "Anna van der Berg"}});
    const DETAILS threeWords = Make({{"Name", 0, 0, "Mary Anne Smith"}});
    // A single word cannot be split, so the surname token gives an empty text here and not an
    // error.
    const DETAILS oneWord = Make({{"Name", 0, 0, "Cher"}});
    // The name with a space must answer to the surname alias as well. The "id" field has special
    // 0, so it is its name that makes it the source of the unique id.
    const DETAILS listed = Make({{"Last Name", 0, 0, "Jones"}, {"id", 0, 0, "A17"}});

    const struct {
        const DETAILS *details;
        const char *token;
        bool exact;
        const char *expected;
    } cases[] = {
        {&roles, "surname", false, "Smith"},
        {&roles, "LASTNAME", false, "Smith"},
        {&roles, "last-name", false, "Smith"},
        {&roles, "lastname", true, "Smith"},    // an exact name finds the field by its name
        {&roles, "surname", true, "<error>"},  // but aliases are not tried
        {&roles, "firstinitial", false, "J"},
        {&roles, "middlename", false, ""},     // no middle field: an empty computed part
        {&roles, "Score", false, "<empty>"},   // a field without a value
        {&roles, "unique", false, "<error>"},
        {&roles, "nonsense", false, "<error>"},
        {&wholeName, "surname", false, "van der Berg"},
        {&wholeName, "firstname", false, "Anna"},
        {&wholeName, "middlename", false, ""},
        {&wholeName, "lastinitial", false, "v"},
        {&threeWords, "middlename", false, "Anne"},
        {&threeWords, "middleinitial", false, "A"},
        {&oneWord, "surname", false, ""},
        {&listed, "surname", false, "Jones"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.token) + (c.exact ? " exact" : ""));
        EXPECT_EQ(Evaluated(*c.details, c.token, c.exact), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(DETAILS::GetUniqueIdText(listed.fields, listed.values), QStringLiteral("A17"));
    // None of the fields in roles serves as a unique id, and the search says so with an empty
    // string. This agrees with the "unique" token giving an error for the same fields in the
    // table.
    EXPECT_EQ(FindUniqueIdField(roles.fields), QString());

    // The starting text shows whether a call wrote to the variable. A return of true means that
    // the token was known, not that out was set, so a caller must give out a sensible value
    // beforehand.
    Variant out(QStringLiteral("kept"));
    EXPECT_TRUE(roles.TryEvaluateToken(QStringLiteral("Score"), false, out));
    EXPECT_EQ(out.Text(), QStringLiteral("kept")); // an empty result leaves the value alone
    EXPECT_FALSE(roles.TryGetValueForToken(QStringLiteral("nonsense"), false, out));
    EXPECT_TRUE(roles.TryGetValueForToken(QStringLiteral("surname"), false, out));
    EXPECT_EQ(out.Text(), QStringLiteral("Smith"));
}

TEST(DetailsTokens, NamePatterns)
{
    // ID and Birthdate have no values but keep their places in a "@<>[, ]" list: four fields need
    // three separators, so the text is "Smith, John, , " with two empty places at the end.
    DETAILS all = Make({{"Lastname", 0, 3, "Smith"}, {"Firstname", 0, 2, "John"}, {"ID", 0, 6, nullptr}, {"Birthdate", 3, 5, nullptr}});
    // A numeric field without a value gives "0" in the "@<>[, ]" list but nothing when it is
    // named, as "[@Count]" becomes "[]". A change to one of the two paths must not carry over to
    // the other.
    const DETAILS counted = Make({{"Count", 1, 0, nullptr}, {"Home Room", 0, 0, "7B"}});
    const struct {
        const DETAILS *details;
        const char *pattern;
        const char *expected;
    } cases[] = {
        {&all, "@<>[, ]", "Smith, John, , "},
        {&all, "@Firstname.@Lastname", "John.Smith"},
        {&all, "a@@b", "a@b"},
        {&all, "x @unknown y", "x  y"},
        {&all, "end@", "end"},
        {&all, "@\"Lastname\"!", "Smith!"},
        {&all, "@<first name", ""},
        {&all, "@<Firstname>/@surname", "John/Smith"},
        {&counted, "@<>[, ]", "0, 7B"},
        {&counted, "[@Count]", "[]"},
        {&counted, "@<Home Room>", "7B"},
        {&counted, "@\"\"x", "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        // A plain token ends at the first character that cannot belong to it, so
        // "@Firstname.@Lastname" keeps the dot. Brackets or quotes allow spaces in a name, and a
        // doubled @ stands for one. Unknown, empty and unclosed tokens expand to nothing, while
        // the text around them stays: "x @unknown y" keeps both spaces.
        EXPECT_EQ(ExpandNamePattern(QString::fromLatin1(c.pattern), c.details->fields, c.details->values), QString::fromLatin1(c.expected));
    }
}

TEST(DetailsTokens, SplitNameCaseAndPositions)
{
    // The seeded middle shows that a name of two words leaves that argument untouched. A caller
    // that reuses its variables must clear middle first, as is done below before the next split.
    QString first, middle = QStringLiteral("kept"), last;
    EXPECT_FALSE(SplitFullName(QStringLiteral("  Cher "), first, middle, last));
    EXPECT_TRUE(SplitFullName(QStringLiteral("John   Smith"), first, middle, last));
    EXPECT_EQ(first, QStringLiteral("John"));
    EXPECT_EQ(last, QStringLiteral("Smith"));
    EXPECT_EQ(middle, QStringLiteral("kept"));
    middle.clear();
    // A prefix such as "Mac" or "Mc" joins the word after it. The five words therefore count as
    // three parts: "Ian", "Mac Leod" and "Mc Gregor".
    EXPECT_TRUE(SplitFullName(QStringLiteral("Ian Mac Leod Mc Gregor"), first, middle, last));
    EXPECT_EQ(middle, QStringLiteral("Mac Leod"));
    EXPECT_EQ(last, QStringLiteral("Mc Gregor"));

    const struct {
        const char *in, *out;
    } names[] = {{"MCDONALD-SMITH", "McDonald-Smith"}, {"o'neil", "O'Neil"}, {"mc", "Mc"}, {"ANNA 2nd", "Anna 2Nd"}, {"", ""}};
    // A letter after a non-letter starts a new run and becomes a capital, which gives "O'Neil" and
    // also "2Nd", since the digit is no letter. "mc" with nothing after it has no further letter
    // to raise.
    for (const auto &n : names)
        EXPECT_EQ(MakeNameCase(QString::fromLatin1(n.in)), QString::fromLatin1(n.out)) << n.in;
    // Letters of every script make the runs, accents belong to their letter, and the Greek
    // capital sigma that ends a run takes its final form.
    const struct {
        const char *in, *out;
    } scripts[] = {{"m\u00fcller", "M\u00fcller"},
                   {"M\u00dcLLER-L\u00dcDENSCHEID", "M\u00fcller-L\u00fcdenscheid"},
                   {"\u03a0\u0391\u03a0\u0391\u0394\u038c\u03a0\u039f\u03a5\u039b\u039f\u03a3",
                    "\u03a0\u03b1\u03c0\u03b1\u03b4\u03cc\u03c0\u03bf\u03c5\u03bb\u03bf\u03c2"},
                   {"\u0438\u0412\u0410\u041d\u041e\u0412 \u0438\u0432\u0430\u043d", "\u0418\u0432\u0430\u043d\u043e\u0432 \u0418\u0432\u0430\u043d"},
                   {"NGUY\u1ec4N V\u0102N", "Nguy\u1ec5n V\u0103n"},
                   {"ZOE\u0308 o\u0308zil", "Zoe\u0308 O\u0308zil"},
                   {"mcdonald", "McDonald"},
                   {"mc\u00e9lan", "Mc\u00c9lan"},
                   {"\u5c71\u7530 \u0645\u062d\u0645\u062f \U0001F600x", "\u5c71\u7530 \u0645\u062d\u0645\u062f \U0001F600X"}};
    for (const auto &n : scripts)
        EXPECT_EQ(MakeNameCase(QString::fromUtf8(n.in)), QString::fromUtf8(n.out)) << n.in;

    const QStringList list{QStringLiteral("a"), QStringLiteral("b")};
    // Positions count from 1, so both 0 and 3 lie outside a list of two and give an empty string
    // instead of failing.
    EXPECT_EQ(GetStringAt1Based(list, 0), QString());
    EXPECT_EQ(GetStringAt1Based(list, 1), QStringLiteral("a"));
    EXPECT_EQ(GetStringAt1Based(list, 2), QStringLiteral("b"));
    EXPECT_EQ(GetStringAt1Based(list, 3), QString());
}
