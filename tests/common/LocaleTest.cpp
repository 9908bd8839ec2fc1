/*
 * Checks the helpers that format and parse dates, times and currency by comparing their results
 * with literal values. Where a result depends on the locale, the test first builds a PinnedLocale,
 * which swaps Qt's process-wide default and puts it back at the end of the scope. The other tests
 * pass the field order or raw amount themselves. Two tests also send formatted text back through
 * the parser, so that both directions must agree.
 */
#include "common/Locale.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Pins the default locale for one test and drops the cached patterns around it.
class PinnedLocale
{
public:
    // QLocale() yields the current default, so it is copied here before the body replaces it.
    explicit PinnedLocale(QLocale::Language language, QLocale::Territory territory) : previous(QLocale())
    {
        QLocale::setDefault(QLocale(language, territory));
        // Must follow setDefault: patterns cached under the earlier locale would otherwise answer
        // for the new one.
        ResetLocaleCache();
    }
    ~PinnedLocale()
    {
        QLocale::setDefault(previous);
        ResetLocaleCache();
    }

private:
    QLocale previous;
};

// The order code lists day as 1, month as 2 and year as 3 in the sequence they appear, so M/d/yyyy
// gives 213. A pattern without a usable order, such as the empty one, falls back to 321.
TEST(DateFieldOrder, FromPatterns)
{
    EXPECT_EQ(DateFieldOrderFromPattern("dd/MM/yyyy"), 123);
    EXPECT_EQ(DateFieldOrderFromPattern("M/d/yyyy"), 213);
    EXPECT_EQ(DateFieldOrderFromPattern("yyyy-MM-dd"), 321);
    EXPECT_EQ(DateFieldOrderFromPattern("dddd, d MMMM yyyy"), 321); // day twice: not a known order
    EXPECT_EQ(DateFieldOrderFromPattern(""), 321);
}

// The second scope fails if the order cached for the first one survives the change of locale.
TEST(DateFieldOrder, FollowsPinnedLocale)
{
    {
        PinnedLocale us(QLocale::English, QLocale::UnitedStates);
        EXPECT_EQ(GetDateFieldOrder(), 213);
    }
    {
        PinnedLocale uk(QLocale::English, QLocale::UnitedKingdom);
        EXPECT_EQ(GetDateFieldOrder(), 123);
        EXPECT_EQ(GetShortDatePattern(), QString("dd/MM/yyyy"));
    }
}

struct DateCase
{
    const char *text;
    int order;
    int year, month, day; // 0: the result is invalid
};

TEST(ParseLocalDate, Table)
{
    // Two-digit years turn over between 19 and 20: 19 becomes 2019, 20 becomes 1920. Digits
    // without separators are cut up by the order, so 25122003 under 123 and 20031225 under 321
    // name the same day. 29 February is accepted for 2004 but not for 2003, which is no leap year.
    const DateCase cases[] = {
        {"25/12/03", 123, 2003, 12, 25},
        {"1/2/99", 123, 1999, 2, 1},
        {"25/12/2003", 123, 2003, 12, 25},
        {"25122003", 123, 2003, 12, 25},
        {"12/ 5/2003", 123, 0, 0, 0},  // the blank skips the month field
        {"1/2/019", 123, 0, 0, 0},     // a three-character year stays 19
        {"12/25/2003", 213, 2003, 12, 25},
        {"2/29/2004", 213, 2004, 2, 29},
        {"2/29/2003", 213, 0, 0, 0},
        {"2003-12-25", 321, 2003, 12, 25},
        {"20031225", 321, 2003, 12, 25},
        {"03-12-25", 321, 2003, 12, 25},
        {"1/1/19", 123, 2019, 1, 1},
        {"1/1/20", 123, 1920, 1, 1},
        {"", 123, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with order " + std::to_string(c.order));
        const COleDateTime d = ParseLocalDate(QString::fromLatin1(c.text), c.order);
        if (c.year == 0) {
            EXPECT_EQ(d.GetStatus(), COleDateTime::invalid);
            continue;
        }
        ASSERT_EQ(d.GetStatus(), COleDateTime::valid);
        EXPECT_EQ(d.GetYear(), c.year);
        EXPECT_EQ(d.GetMonth(), c.month);
        EXPECT_EQ(d.GetDay(), c.day);
        EXPECT_EQ(d.GetHour(), 0);
    }
}

TEST(ParseLocalDate, UsesTheLocaleOrder)
{
    PinnedLocale uk(QLocale::English, QLocale::UnitedKingdom);
    // No order is passed, so it comes from the pinned locale. Read month first, 25 would be no
    // month and the result invalid.
    const COleDateTime d = ParseLocalDate("25/12/03");
    ASSERT_EQ(d.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(d.GetMonth(), 12);
}

TEST(FormatLocalDate, FormattedDateReadsBackAsTheSameDate)
{
    // The locale's own short format has a two-digit year; 2025 must not come back as 1925.
    PinnedLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(GetShortDatePattern(), QString("M/d/yyyy"));
    // With two-digit years, 1905 would come back as 2005 and 2119 as 2019, while 1999 and 2003
    // would survive; the list holds both sorts.
    for (int year : {1905, 1999, 2003, 2025, 2119}) {
        SCOPED_TRACE(year);
        const COleDateTime d(year, 12, 25, 0, 0, 0);
        const COleDateTime back = ParseLocalDate(FormatLocalDate(d));
        ASSERT_EQ(back.GetStatus(), COleDateTime::valid);
        EXPECT_EQ(back.GetYear(), year);
        EXPECT_EQ(back.GetMonth(), 12);
        EXPECT_EQ(back.GetDay(), 25);
    }
}

TEST(FormatLocalDate, PinnedPatternsAndInvalidValue)
{
    PinnedLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const COleDateTime d(2003, 12, 25, 14, 5, 9);
    EXPECT_EQ(FormatLocalDate(d), QString("25/12/2003"));
    EXPECT_EQ(FormatLocalTime(d), QString("14:05:09"));
    COleDateTime bad;
    // The status alone decides: the formatters must give no text for it.
    bad.SetStatus(COleDateTime::invalid);
    EXPECT_EQ(FormatLocalDate(bad), QString());
    EXPECT_EQ(FormatLocalTime(bad), QString());
}

TEST(CurrencyText, NumberTextHandedToFormatter)
{
    const struct
    {
        // Amount in ten-thousandths: 12345000 is 1234.5. The text has either four decimals or
        // none, and -5000 must keep its sign although its whole part is 0.
        std::int64_t raw;
        const char *text;
    } cases[] = {
        {12345000, "1234.5000"}, {-12500, "-1.2500"}, {70000, "7"}, {-5000, "-0.5000"}, {1, "0.0001"}, {0, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CurrencyNumberText(COleCurrency::FromRaw(c.raw)), QString(c.text));
    }
    COleCurrency null;
    null.SetStatus(COleCurrency::null);
    EXPECT_EQ(CurrencyNumberText(null), QString());
    EXPECT_EQ(FormatLocalCurrency(null), QString());
}

TEST(CurrencyText, FormatsInPinnedLocale)
{
    PinnedLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(FormatLocalCurrency(COleCurrency::FromRaw(12345000)), QString("$1,234.50"));
    EXPECT_EQ(FormatLocalCurrency(COleCurrency::FromRaw(70000)), QString("$7.00"));
    COleCurrency invalid = COleCurrency::FromRaw(5);
    // The raw 5 stays in place, so only the status can suppress the text.
    invalid.SetStatus(COleCurrency::invalid);
    EXPECT_EQ(FormatLocalCurrency(invalid), QString());
}

// Empty text is null, while text without a usable number is invalid. Parentheses mean a negative
// amount, and 0.00005, half the smallest unit, rounds up to 1. The largest 64-bit raw value still
// parses; one ten-thousandth more is invalid instead of wrapping round.
TEST(CurrencyParse, Table)
{
    PinnedLocale us(QLocale::English, QLocale::UnitedStates);
    const struct
    {
        const char *text;
        COleCurrency::CurrencyStatus status;
        std::int64_t raw;
    } cases[] = {
        {"", COleCurrency::null, 0},
        {"abc", COleCurrency::invalid, 0},
        {"$1,234.50", COleCurrency::valid, 12345000},
        {"1234.5", COleCurrency::valid, 12345000},
        {"-$1.25", COleCurrency::valid, -12500},
        {"($1.25)", COleCurrency::valid, -12500},
        {"  7 ", COleCurrency::valid, 70000},
        {"0.00005", COleCurrency::valid, 1},
        {"1.2.3", COleCurrency::invalid, 0},
        {"$", COleCurrency::invalid, 0},
        {"99999999999999999999", COleCurrency::invalid, 0},
        {"922337203685477.5807", COleCurrency::valid, 9223372036854775807},
        {"922337203685477.5808", COleCurrency::invalid, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const COleCurrency v = ParseLocalCurrency(QString::fromUtf8(c.text));
        EXPECT_EQ(v.GetStatus(), c.status);
        if (c.status == COleCurrency::valid) {
            EXPECT_EQ(v.m_cur, c.raw);
        }
    }
}

TEST(CurrencyParse, GermanSeparators)
{
    // Point and comma swap their US roles here: the point groups digits and the comma starts the
    // decimals.
    PinnedLocale de(QLocale::German, QLocale::Germany);
    const COleCurrency v = ParseLocalCurrency(QString::fromUtf8("1.234,50 €"));
    ASSERT_EQ(v.GetStatus(), COleCurrency::valid);
    EXPECT_EQ(v.m_cur, 12345000);
    EXPECT_EQ(ParseLocalCurrency(FormatLocalCurrency(COleCurrency::FromRaw(-12500))).m_cur, -12500);
}

} // namespace
