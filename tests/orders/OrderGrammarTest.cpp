// The order-code grammar: entries and items, rejected codes, the percent form, the rule
// table and its forms, the three texts of an order and its total against a price list.
#include "orders/Order.h"
#include "orders/Packages.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <random>

namespace {

// "pkg|kind:code:copies,..." per entry, entries joined by " ; ".
QString Dump(const ORDER &order)
{
    // Prints the raw fields, so the tests can check CodeText and Format without relying on either.
    // "A/P12.2/C" dumps as "A|1:12:2,2::1". An order without entries gives an empty text, while
    // one empty entry gives "|".
    QStringList entries;
    for (const ORDER::ENTRY &entry : order.Entries()) {
        QStringList items;
        for (const ITEM &item : entry.items)
            items << QStringLiteral("%1:%2:%3").arg(item.kind).arg(item.code).arg(item.copies);
        entries << entry.package + QLatin1Char('|') + items.join(QLatin1Char(','));
    }
    return entries.join(QStringLiteral(" ; "));
}

// Checks ORDER by comparing dumps, texts and totals. The rule table is static and applies to every
// later parse, so a rule left over from one test would change the codes in the next; hence the
// reset on both sides.
class OrderGrammar : public ::testing::Test
{
protected:
    void SetUp() override { ORDER::ResetRules(); }
    void TearDown() override { ORDER::ResetRules(); }

    // Checks Parse's result with EXPECT, since ASSERT cannot be used in a function that returns a
    // value. The order is returned even when the result is not the expected one.
    static ORDER Parsed(const QString &code, bool expected = true)
    {
        ORDER order;
        EXPECT_EQ(order.Parse(code), expected) << code.toStdString();
        return order;
    }
};

TEST_F(OrderGrammar, CodesParseIntoEntriesAndItems)
{
    // "//" ends an entry and a single '/' starts an item. In "/C///G.3" the third slash therefore
    // opens an item in an entry without a package, while in "A/P12//G.3" the text after "//" is a
    // package named "G.3", dot included. A closing "//" adds no further entry, yet "//" alone is
    // one empty entry.
    const struct
    {
        const char *code;
        const char *dump;
    } cases[] = {
        {"A", "A|"},
        {"A/P12.2/C/G.3", "A|1:12:2,2::1,3::3"},
        {"/P12", "|1:12:1"},
        {"A//B/C", "A| ; B|2::1"},
        {"A//", "A|"},
        {"//", "|"},
        {"A/p1.2x", "A|1:1:2"},
        {"A/P1.3.5", "A|1:1:3"},
        {"a/p1/c/g", "a|1:1:1,2::1,3::1"},
        {"A B/P1", "A B|1:1:1"},
        {"", ""},
        {"/P12%X.2/C///G.3", "|1:12%X:2,2::1 ; |3::3"},
        {"A/P12//G.3", "A|1:12:1 ; G.3|"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const ORDER order = Parsed(QString::fromUtf8(c.code));
        EXPECT_EQ(Dump(order), QString::fromUtf8(c.dump));
    }
    EXPECT_EQ(Parsed(QString()).GetCount(), 0);
    EXPECT_EQ(Parsed(QStringLiteral("//")).GetCount(), 1);
}

TEST_F(OrderGrammar, CopiesAreTheLeadingNumberUpToTheNextSlash)
{
    // "A/P1.3.5": the copies text is "3.5", whose leading number is 3.
    const ORDER order = Parsed(QStringLiteral("A/P1.3.5"));
    // The first dot ends the item code, so the code is 1 and not "1.3".
    ASSERT_EQ(order.GetCount(), 1);
    EXPECT_EQ(order.GetAt(0).items[0].copies, 3);
    EXPECT_EQ(order.GetAt(0).items[0].code, QStringLiteral("1"));
}

TEST_F(OrderGrammar, MalformedCodesAreRejected)
{
    // A slash must be followed by a known kind letter, which rules out "A/", "/", "A///" and
    // "A/X1". Once a dot is present, a number of at least 1 has to follow it.
    for (const char *code : {"A///", "A/", "/", "A/X1", "A/P1.", "A/P1.0", "A/P1.-2"}) {
        SCOPED_TRACE(code);
        ORDER order;
        EXPECT_FALSE(order.Parse(QString::fromUtf8(code)));
    }
    // Entries parsed before the rejected part stay in the scratch order.
    ORDER order;
    // A false result does not mean an unchanged order: A was complete when "/X" failed, and it
    // stays. Parse into a scratch order when the old contents matter.
    EXPECT_FALSE(order.Parse(QStringLiteral("A//B/X")));
    EXPECT_EQ(Dump(order), QStringLiteral("A|"));
}

TEST_F(OrderGrammar, PercentFormSetsOrClearsThePortraitPackItem)
{
    // The form names one or more kinds between the percent signs, then the text for the item part.
    // A text fills only an empty part: 12%%C becomes 12%X%C, but 12%Y is left alone and the result
    // is false. An empty text clears the part; 12%Y%C becomes 12%%C, keeping the '%' so that C
    // remains the part after it.
    const struct
    {
        const char *order;
        const char *form;
        bool result;
        const char *dump;
    } cases[] = {
        {"/P12", "%P%X", true, "|1:12%X:1"},
        {"/P12%%C", "%P%X", true, "|1:12%X%C:1"},
        {"/P12%Y", "%P%X", false, "|1:12%Y:1"},
        {"/P12%Y%C", "%P%", true, "|1:12%%C:1"},
        {"/P12%Y", "%P%", true, "|1:12:1"},
        {"/C", "%P%X", false, "|2::1"},
        {"/P12/G", "%pg%Z", true, "|1:12%Z:1,3:%Z:1"},
        {"/G%Q", "%G%Z", false, "|3:%Q:1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + c.form);
        ORDER order = Parsed(QString::fromUtf8(c.order));
        // This second Parse works on the entries already held and does not replace them, unlike
        // the parse of an entry list.
        EXPECT_EQ(order.Parse(QString::fromUtf8(c.form)), c.result);
        EXPECT_EQ(Dump(order), QString::fromUtf8(c.dump));
    }
}

TEST_F(OrderGrammar, DollarRuleChangesEveryLaterParse)
{
    ORDER scratch;
    EXPECT_FALSE(scratch.Parse(QStringLiteral("$/P2X")));
    EXPECT_EQ(scratch.GetCount(), 0);
    // The digit counts from one, so P2 means the part after the layout and 12 becomes 12%X. A rule
    // also replaces a part that is filled, unlike the percent form: 7%Y becomes 7%X below. P8
    // there follows a bare "//" and is a package, so the rule leaves it alone.
    EXPECT_EQ(Dump(Parsed(QStringLiteral("A/P12"))), QStringLiteral("A|1:12%X:1"));
    // A second, unrelated order sees the same rule.
    EXPECT_EQ(Dump(Parsed(QStringLiteral("/P7%Y//P8"))), QStringLiteral("|1:7%X:1 ; P8|"));
    // Invalid keys change nothing.
    EXPECT_FALSE(scratch.Parse(QStringLiteral("$/P0X")));
    // The three bad keys are a digit of 0, an unknown letter and a missing digit.
    EXPECT_FALSE(scratch.Parse(QStringLiteral("$/Q1X")));
    EXPECT_FALSE(scratch.Parse(QStringLiteral("$/P")));
    // Parse returns false for stored and refused rules alike, so only the size of the table shows
    // that the bad keys neither added nor removed one.
    EXPECT_EQ(ORDER::Rules().size(), 1u);
    // The same key without a text removes the rule.
    EXPECT_FALSE(scratch.Parse(QStringLiteral("$/P2")));
    EXPECT_TRUE(ORDER::Rules().empty());
    EXPECT_EQ(Dump(Parsed(QStringLiteral("A/P12"))), QStringLiteral("A|1:12:1"));
}

TEST_F(OrderGrammar, RulesRewriteTheNamedPart)
{
    // Parts count from 0 here, with the layout as part 0. Replacing part 0 keeps the rest, so 12%Y
    // becomes 40%Y. Clearing part 2 turns 12%Y%Z into 12%Y, but 12 into "12%", since the empty
    // part 1 still leaves its '%'.
    const struct
    {
        std::int32_t part;
        const char *text;
        const char *code;
        const char *result;
    } cases[] = {
        {1, "X", "12", "12%X"},     {1, "X", "12%Y%Z", "12%X%Z"}, {0, "40", "12%Y", "40%Y"},
        {2, "", "12%Y%Z", "12%Y"}, {2, "", "12", "12%"},          {0, "", "12", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        ORDER::ENTRY entry;
        entry.items.push_back(ITEM{OrderPortraitPack, QString::fromUtf8(c.code), 1});
        entry.items.push_back(ITEM{OrderCompositeGroup, QStringLiteral("k"), 1});
        ORDER::RULE rule{OrderPortraitPack, c.part, QString::fromUtf8(c.text)};
        EXPECT_TRUE(ORDER::ApplyRule(entry, rule));
        EXPECT_EQ(entry.items[0].code, QString::fromUtf8(c.result));
        EXPECT_EQ(entry.items[1].code, QStringLiteral("k")) << "other kinds are left alone";
    }
    ORDER::ENTRY groups;
    groups.items.push_back(ITEM{OrderCompositeGroup, QString(), 1});
    // ApplyRule returns false when the entry has no item of the rule's kind.
    EXPECT_FALSE(ORDER::ApplyRule(groups, ORDER::RULE{OrderPortraitPack, 1, QStringLiteral("X")}));
}

TEST_F(OrderGrammar, RuleKeysNeedALetterAndADigitFromOne)
{
    // The typed digit is one more than the stored part: "c9" gives part 8, "g1a/b" part 0. Letter
    // case does not matter, and everything after the digit is the text, slashes included. A bad
    // key gives -1 for both numbers and an empty text.
    const struct
    {
        const char *text;
        std::int32_t kind, part;
        const char *rest;
    } cases[] = {
        {"P2X", 1, 1, "X"}, {"c9", 2, 8, ""}, {"g1a/b", 3, 0, "a/b"}, {"P0X", -1, -1, ""},
        {"Q1X", -1, -1, ""}, {"P", -1, -1, ""}, {"PX", -1, -1, ""},   {"", -1, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ORDER::RULE rule = ORDER::ParseRuleKey(QString::fromUtf8(c.text));
        EXPECT_EQ(rule.kind, c.kind);
        EXPECT_EQ(rule.part, c.part);
        EXPECT_EQ(rule.text, QString::fromUtf8(c.rest));
    }
}

TEST_F(OrderGrammar, PlusRuleRewritesOnlyTheLastEntry)
{
    ORDER order = Parsed(QStringLiteral("A/P12//B/P13"));
    const ORDER before = order;
    // Only entry B changes, from 13 to 13%Y. The copy above shares its item lists with this order,
    // so the rewrite has to detach them first.
    EXPECT_TRUE(order.Parse(QStringLiteral("+/P2Y")));
    EXPECT_EQ(Dump(order), QStringLiteral("A|1:12:1 ; B|1:13%Y:1"));
    // The copy taken before shares nothing that was rewritten.
    EXPECT_EQ(Dump(before), QStringLiteral("A|1:12:1 ; B|1:13:1"));
    ORDER empty;
    // There is no last entry to rewrite in an empty order. The next line fails for another reason,
    // the unknown letter Q.
    EXPECT_FALSE(empty.Parse(QStringLiteral("+/P2Y")));
    EXPECT_FALSE(order.Parse(QStringLiteral("+/Q2Y")));
    EXPECT_FALSE(order.Parse(QStringLiteral("+/C1Y"))) << "the last entry has no composite group";
    EXPECT_TRUE(ORDER::Rules().empty()) << "the plus form never changes the rule table";
}

TEST_F(OrderGrammar, CopyingAnOrderSharesItemsUntilOneIsRewritten)
{
    ORDER order = Parsed(QStringLiteral("/P12///P13"));
    ORDER copy = order;
    // Two owners of one item list show that copying an order does not copy its items.
    EXPECT_EQ(copy.GetAt(0).items.RefCount(), 2);
    // The percent form reaches both entries, so each one's list must be detached from the original
    // before it is written.
    EXPECT_TRUE(copy.Parse(QStringLiteral("%P%X")));
    EXPECT_EQ(Dump(order), QStringLiteral("|1:12:1 ; |1:13:1"));
    EXPECT_EQ(Dump(copy), QStringLiteral("|1:12%X:1 ; |1:13%X:1"));
}

TEST_F(OrderGrammar, TextsOfAnOrder)
{
    const QString dot(kOrderPercentShown);
    // Two entries: package A with a portrait pack and a composite, then a traditional group.
    const ORDER order = Parsed(QStringLiteral("A/P12%X.2/C///G.3"));
    // Format joins the items of an entry with a blank and the entries with " / ". It writes the
    // dot for '%', whereas CodeText keeps the '%' that Parse needs.
    EXPECT_EQ(order.Format(), QStringLiteral("[A] pp(12") + dot + QStringLiteral("X).2 cmp / grp.3"));
    EXPECT_EQ(order.CodeText(), QStringLiteral("A/P12%X.2/C///G.3"));
    EXPECT_EQ(Parsed(order.CodeText()), order);

    PACKAGES prices;
    EXPECT_EQ(Parsed(QStringLiteral("/P12%X.2/C")).Describe(prices),
              QStringLiteral("Portrait Pack 12") + dot + QStringLiteral("X x 2 / Composite Group"));
    // An entry with a package is described by the package alone, so P1 is not mentioned. With no
    // price listed the text is "Package A"; once A is in the list its name is used, and a
    // lower-case code finds it too.
    EXPECT_EQ(Parsed(QStringLiteral("A/P1///G.2")).Describe(prices), QStringLiteral("Package A / Traditional Group x 2"));
    prices.AddPackage(QStringLiteral("A"), QStringLiteral("Basic"), COleCurrency(20, 0));
    EXPECT_EQ(Parsed(QStringLiteral("a/P1")).Describe(prices), QStringLiteral("Basic"));

    // A package code holding '%' shows the dot only when a portrait pack follows it.
    EXPECT_EQ(Parsed(QStringLiteral("5%1/C")).Format(), QStringLiteral("[5%1] cmp"));
    EXPECT_EQ(Parsed(QStringLiteral("5%1/P2")).Format(), QStringLiteral("[5") + dot + QStringLiteral("1] pp(2)"));

    // Group codes are written; a kind the parser never makes goes in the exact form.
    ORDER withCodes;
    ORDER::ENTRY entry;
    entry.items.push_back(ITEM{OrderCompositeGroup, QStringLiteral("k"), 1});
    entry.items.push_back(ITEM{7, QStringLiteral("z"), 2});
    withCodes.Add(entry);
    // Kind 7 has no letter, so it is written as its number between backslashes and then the code:
    // "\7\z" with ".2" for the copies. The composite group keeps the plain form "Ck".
    EXPECT_EQ(withCodes.CodeText(), QStringLiteral(R"(/Ck/\7\z.2)"));
    EXPECT_EQ(Parsed(withCodes.CodeText()), withCodes);
    // Format leaves out the group's code k, and for kind 7 it has only the copies to show.
    EXPECT_EQ(withCodes.Format(), QStringLiteral("cmp .2"));
}

TEST_F(OrderGrammar, EveryAcceptedCodeTextParsesBackToTheSameOrder)
{
    // Entry lists of random entries: packages with the characters that start the special
    // forms, portrait pack codes with '%' parts and blanks, copies in every accepted form,
    // and empty entries anywhere.
    const char *packages[] = {"", "", "A", "B C", "+", "$", "%X", "a%b", "x.y", "-", "$%"};
    const char *letters[] = {"P", "p", "C", "c", "G", "g"};
    const char *codes[] = {"", "12", "12%X", "%", "x%%y", " 7 ", "#", "%P"};
    const char *copies[] = {"", "", ".2", ".+3", ". 4x", ".2147483647", ".0", ".-1", "."};
    // A fixed seed repeats the same texts on the next run, so a failure can be reproduced.
    std::mt19937 random(59);
    // Picks one element with equal chance, so a value listed twice comes up twice as often; this
    // makes empty packages and missing copies more frequent.
    auto pick = [&random](const auto &table) {
        return QString::fromUtf8(table[std::uniform_int_distribution<std::size_t>(0, std::size(table) - 1)(random)]);
    };
    int accepted = 0;
    for (int n = 0; n < 6000; ++n) {
        QString text;
        const int entries = std::uniform_int_distribution<int>(1, 4)(random);
        for (int e = 0; e < entries; ++e) {
            if (e > 0)
                text += QStringLiteral("//");
            text += pick(packages);
            const int items = std::uniform_int_distribution<int>(0, 3)(random);
            for (int i = 0; i < items; ++i)
                text += QLatin1Char('/') + pick(letters) + pick(codes) + pick(copies);
        }
        // About one text in five gets a closing "//", which must not add an entry after a filled
        // one but must keep an empty one.
        if (std::uniform_int_distribution<int>(0, 4)(random) == 0)
            text += QStringLiteral("//");
        if (text.startsWith(QLatin1Char('%')) || text.startsWith(QLatin1String("$/")) ||
            text.startsWith(QLatin1String("+/")))
            continue; // the special forms, not entry lists
        ORDER order;
        // Rejected texts are skipped, not counted as failures: the tables contain copies such as
        // ".0" and "." on purpose.
        if (!order.Parse(text))
            continue;
        ++accepted;
        const QString code = order.CodeText();
        ORDER back;
        ASSERT_TRUE(back.Parse(code)) << text.toStdString() << " -> " << code.toStdString();
        // The dumps are compared and not the texts, because CodeText may spell an order
        // differently from what was typed: the 'x' in copies like ".2x" is not part of the held
        // order.
        ASSERT_EQ(Dump(back), Dump(order)) << text.toStdString() << " -> " << code.toStdString();
    }
    // Without a minimum, the loop would also pass if every text were skipped.
    EXPECT_GT(accepted, 1000) << "the generator must reach the parser's accepted texts";
}

// Every order the program can hold comes back from its code text: orders the percent and
// rule forms gave a '/' or '.', and what only a job file holds (other kinds, copies below 1,
// packages with '/', a first package that reads as a special form). A plain text stays plain.
TEST_F(OrderGrammar, EveryHeldOrderParsesBackFromItsCodeText)
{
    auto item = [](std::int32_t kind, const char *code, std::int32_t copies) {
        return ITEM{kind, QString::fromUtf8(code), copies};
    };
    // Builds the order through Add and not Parse, so it can hold values that the parser refuses in
    // plain text, such as 0 copies.
    auto order = [](std::vector<std::pair<const char *, std::vector<ITEM>>> entries) {
        ORDER o;
        for (const auto &[package, items] : entries) {
            ORDER::ENTRY e;
            e.package = QString::fromUtf8(package);
            for (const ITEM &i : items)
                e.items.push_back(i);
            o.Add(e);
        }
        return o;
    };
    // Parses a code and then applies further forms to the same order. Their results are ignored
    // because "$/" returns false even when it works. The reset matters: a rule left in the table
    // would also alter the parse that reads the code text back.
    const auto edited = [](const char *code, std::initializer_list<const char *> forms) {
        ORDER o = Parsed(QString::fromUtf8(code));
        for (const char *form : forms)
            o.Parse(QString::fromUtf8(form));
        ORDER::ResetRules();
        return o;
    };
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // An item that the plain form cannot carry is written as \kind\code, with a backslash before
    // each '/', '.' and backslash in the code. Thus 12%a/b.c with 2 copies becomes
    // "\1\12%a\/b\.c.2". Copies below 1 need this form as well. A package that holds '/' is
    // written as "\=" after an empty package. So is a first package that looks like a special
    // form; later ones stay plain, as those forms are recognised only at the start of the text.
    const struct {
        const char *what;
        ORDER order;
        const char *text; // the code text
    } cases[] = {
        {"percent form with '/' and '.'", edited("A/P12.2///P7", {"%P%a/b.c"}), R"(A/\1\12%a\/b\.c.2///\1\7%a\/b\.c)"},
        {"rule with '/'", edited("", {"$/P2x/y", "/P1/C"}), R"(/\1\1%x\/y/C)"},
        {"rule with '.'", edited("", {"$/C1.5", "/C.3"}), R"(/\2\\.5.3)"},
        {"plus form with a backslash", edited("/P1", {R"(+/P2a\b)"}), R"(/P1%a\b)"},
        {"group codes", edited("/Ck/Gq r.2", {}), "/Ck/Gq r.2"},
        {"kinds only a file holds", order({{"", {item(0, "", 1), item(7, "x", 3), item(-1, "", 1)}}}),
         R"(/\0\/\7\x.3/\-1\)"},
        {"copies only a file holds", order({{"B", {item(1, "12", 0), item(2, "", -4), item(3, "z", kMin)}}}),
         R"(B/\1\12.0/\2\.-4/\3\z.-2147483648)"},
        {"most copies", order({{"", {item(1, "1", kMax)}}}), "/P1.2147483647"},
        {"package with '/'", order({{"a/b", {item(1, "1", 1)}}, {R"(c\/)", {}}}), R"(/\=a\/b/P1///\=c\\\/)"},
        {"first package like the percent form", order({{"%X", {}}}), R"(/\=%X)"},
        {"first package like the rule form", order({{"$", {item(1, "1", 1)}}}), R"(/\=$/P1)"},
        {"first package like the plus form", order({{"+", {}}, {"", {}}}), R"(/\=+////)"},
        {"later packages stay plain", order({{"", {}}, {"%X", {}}, {"$", {item(1, "1", 1)}}}), "//%X//$/P1"},
        {"code ending in a backslash", order({{"", {item(1, R"(a.\)", 1)}}}), R"(/\1\a\.\\)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = c.order.CodeText();
        // The exact text is checked as well as the way back, so that codes which need no escaping
        // are seen to stay plain.
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        ORDER back;
        ASSERT_TRUE(back.Parse(text)) << text.toStdString();
        EXPECT_EQ(Dump(back), Dump(c.order)) << text.toStdString();
    }

    // Random orders of such values: every one comes back.
    const std::int32_t kinds[] = {1, 1, 2, 3, 0, 7, -1};
    const std::int32_t copies[] = {1, 1, 2, 0, -1, kMin, kMax};
    const char *texts[] = {"", "", "12", "/", ".", "\\", "%", "$", "+", "=", ",", " ", "P", "//", "\\/", "a%b", "-"};
    std::mt19937 random(71);
    auto pick = [&random](const auto &table) {
        return table[std::uniform_int_distribution<std::size_t>(0, std::size(table) - 1)(random)];
    };
    // Joins up to three pieces, so that combinations missing from the table turn up too, such as a
    // backslash before a dot or "$" before "/".
    auto text = [&] {
        QString t;
        for (int n = std::uniform_int_distribution<int>(0, 3)(random); n > 0; --n)
            t += QString::fromUtf8(pick(texts));
        return t;
    };
    // Nothing is skipped here, unlike in the typed-text test: CodeText itself must avoid the
    // special forms, so each order has to come back. An order without entries is among them.
    for (int n = 0; n < 3000; ++n) {
        ORDER held;
        for (int e = std::uniform_int_distribution<int>(0, 3)(random); e > 0; --e) {
            ORDER::ENTRY entry;
            entry.package = text();
            for (int i = std::uniform_int_distribution<int>(0, 3)(random); i > 0; --i)
                entry.items.push_back(ITEM{pick(kinds), text(), pick(copies)});
            held.Add(entry);
        }
        const QString code = held.CodeText();
        ORDER back;
        ASSERT_TRUE(back.Parse(code)) << Dump(held).toStdString() << " -> " << code.toStdString();
        ASSERT_EQ(Dump(back), Dump(held)) << code.toStdString();
    }
}

// The exact forms are read only where they are whole.
TEST_F(OrderGrammar, BrokenExactFormsAreRejected)
{
    // Among the faults are a kind that is not a number or does not fit 32 bits, a missing second
    // backslash, a lone backslash at the end and an unescaped dot. Copies must be a whole number:
    // ".1x" fails here, though the plain form reads "2x" as 2. The "\=" form needs a name and is
    // accepted only as the first item after an empty package, so "A/\=b" and "/P1/\=b" fail.
    for (const char *code : {R"(/\)", R"(/\1)", R"(/\x\a)", R"(/\1\a.)", R"(/\1\a.y)", R"(/\1\a.1x)", R"(/\\a)",
                             R"(/\-\a)", R"(/\99999999999\a)", R"(/\1\a.99999999999)", R"(/\1\a\)", R"(/\=)",
                             R"(/\=a\)", R"(/\=a.b)", R"(A/\=b)", R"(/P1/\=b)", R"(/\=a/\=b)"}) {
        SCOPED_TRACE(code);
        Parsed(QString::fromUtf8(code), false);
    }
}

TEST_F(OrderGrammar, EmptyEntriesKeepTheirPlaceInTheCodeText)
{
    // An empty last entry needs its own "//", or it would be lost when read back: "A////" is A
    // plus an empty entry and stays as typed. A filled last entry needs none, so "A//" shortens to
    // "A". In "////B" the two empty entries come before B, making three.
    const struct
    {
        const char *code;
        const char *text;
        int entries;
    } cases[] = {
        {"//", "//", 1},
        {"////", "////", 2},
        {"A//", "A", 1},
        {"A////", "A////", 2},
        {"////B", "////B", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const ORDER order = Parsed(QString::fromUtf8(c.code));
        EXPECT_EQ(order.GetCount(), c.entries);
        EXPECT_EQ(order.CodeText(), QString::fromUtf8(c.text));
    }
}

TEST_F(OrderGrammar, TotalsAndCopyCounts)
{
    PACKAGES prices;
    prices.AddPackage(QStringLiteral("A"), QStringLiteral("Basic"), COleCurrency(20, 0));
    // A listed package with a null price adds nothing and does not make the total invalid. In
    // "N//Z///C.2" N has no price and Z is not listed, leaving 2 x 8 = 16.
    prices.AddPackage(QStringLiteral("N"), QStringLiteral("No price"), NullCurrency());
    prices.AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
    prices.SetCompositeGroupPrice(COleCurrency(8, 0));
    const struct
    {
        const char *code;
        std::int64_t total; // in whole units
        std::int32_t composites, groups;
    } cases[] = {
        {"A", 20, 0, 0},
        {"A/P12.2/C/G.3", 20, 1, 3}, // a package entry's items are unpriced, yet counted
        {"/P12%X.2", 10, 0, 0},      // priced by the layout
        {"/p12", 5, 0, 0},
        {"/P99.4", 0, 0, 0},         // unlisted
        {"/G.3", 0, 0, 3},           // no traditional price
        {"N//Z///C.2", 16, 2, 0},
        {"", 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const ORDER order = Parsed(QString::fromUtf8(c.code));
        const COleCurrency total = order.Total(prices);
        EXPECT_EQ(total.GetStatus(), COleCurrency::valid);
        // The currency value counts ten-thousandths of a unit, so a total of 20 is held as 200000.
        EXPECT_EQ(total.m_cur, c.total * 10000);
        EXPECT_EQ(order.CountCopies(OrderCompositeGroup), c.composites);
        EXPECT_EQ(order.CountCopies(OrderTraditionalGroup), c.groups);
    }
    // Copies of equal codes are added across entries: 2 from the first and 1 from "p12" make 3.
    // 12%X is counted apart, although its price comes from layout 12.
    const ORDER order = Parsed(QStringLiteral("/P12.2/P13///P12%X/p12"));
    const std::map<QString, std::int32_t> byCode = order.GetCopiesByCode(OrderPortraitPack);
    const std::map<QString, std::int32_t> expected{
        {QStringLiteral("12"), 3}, {QStringLiteral("13"), 1}, {QStringLiteral("12%X"), 1}};
    EXPECT_EQ(byCode, expected);
    const auto inOrder = order.GetCopiesByCodeInOrder(OrderPortraitPack);
    ASSERT_EQ(inOrder.size(), 3u);
    // The list keeps the order of first appearance. The map would put 12%X before 13, so these
    // three lines tell the two apart.
    EXPECT_EQ(inOrder[0].first, QStringLiteral("12"));
    EXPECT_EQ(inOrder[1].first, QStringLiteral("13"));
    EXPECT_EQ(inOrder[2].first, QStringLiteral("12%X"));
}

TEST_F(OrderGrammar, CopySumsStopAtTheEndsOfTheRange)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // Typed or imported: each count fits, their sum does not.
    const ORDER typed = Parsed(QStringLiteral("/C.2147483647/C.5//A/C.9/P1.2000000000/P1.2000000000/P2"));
    EXPECT_EQ(typed.CountCopies(OrderCompositeGroup), kMax);
    EXPECT_EQ(typed.CountCopies(OrderPortraitPack), kMax);
    const std::map<QString, std::int32_t> byCode = typed.GetCopiesByCode(OrderPortraitPack);
    EXPECT_EQ(byCode.at(QStringLiteral("1")), kMax);
    // The limit applies to each code by itself, so pack 2 keeps its exact count of 1.
    EXPECT_EQ(byCode.at(QStringLiteral("2")), 1);
    const auto inOrder = typed.GetCopiesByCodeInOrder(OrderPortraitPack);
    ASSERT_EQ(inOrder.size(), 2u);
    EXPECT_EQ(inOrder[0].second, kMax);

    // A job file may hold any count, below zero too.
    ORDER stored;
    ORDER::ENTRY entry;
    // Built through Add because Parse refuses counts below 1. Adding -3 to the smallest value must
    // stay at that value, and so must adding the smallest value to itself.
    entry.items.push_back(ITEM{OrderTraditionalGroup, QString(), kMin});
    entry.items.push_back(ITEM{OrderTraditionalGroup, QString(), -3});
    entry.items.push_back(ITEM{OrderPortraitPack, QStringLiteral("7"), kMin});
    entry.items.push_back(ITEM{OrderPortraitPack, QStringLiteral("7"), kMin});
    stored.Add(entry);
    EXPECT_EQ(stored.CountCopies(OrderTraditionalGroup), kMin);
    EXPECT_EQ(stored.GetCopiesByCode(OrderPortraitPack).at(QStringLiteral("7")), kMin);
    EXPECT_EQ(stored.GetCopiesByCodeInOrder(OrderPortraitPack).at(0).second, kMin);
    // Away from the ends the sums are exact.
    EXPECT_EQ(AddOrderCopies(kMax, -1), kMax - 1);
    EXPECT_EQ(AddOrderCopies(kMin, 1), kMin + 1);
    EXPECT_EQ(AddOrderCopies(-2, 5), 3);
}

TEST_F(OrderGrammar, ItemCodeParts)
{
    // The code splits at each '%' into 12, X, an empty part and Z, numbered from 0; -1 asks for
    // the whole code. A part past the end gives the same empty text as part 2, so the result alone
    // does not tell whether the part exists.
    const ITEM item{OrderPortraitPack, QStringLiteral("12%X%%Z"), 1};
    EXPECT_EQ(item.GetCode(-1), QStringLiteral("12%X%%Z"));
    EXPECT_EQ(item.GetCode(0), QStringLiteral("12"));
    EXPECT_EQ(item.GetCode(1), QStringLiteral("X"));
    EXPECT_EQ(item.GetCode(2), QString());
    EXPECT_EQ(item.GetCode(3), QStringLiteral("Z"));
    EXPECT_EQ(item.GetCode(4), QString());
}

} // namespace
