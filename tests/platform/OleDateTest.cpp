// Automation dates (the day count from 30 December 1899, years 100 to 9999) and currency
// amounts, each with its valid, invalid or null status.
#include "platform/com/OleDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Checks conversion between calendar fields, day numbers and QDateTime, then the rejection of
// impossible dates, rounding to seconds, ordering, and currency arithmetic. A date's whole part
// selects the day and the size of its fraction the time of day, so negative numbers need their own
// handling in both conversion and comparison. Results are judged together with their status,
// because failure is reported there and not by an exception.
TEST(OleDateTest, FieldsAndDayCountsAgree)
{
    struct Case {
        int y, mo, d, h, mi, s;
        double date;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1900, 1, 1, 0, 0, 0, 2.0},
        {1899, 12, 29, 6, 0, 0, -1.25}, // before the epoch the fraction still counts forward
        {1899, 12, 30, 18, 0, 0, 0.75},
        {2003, 12, 25, 12, 0, 0, 37980.5},
        {100, 1, 1, 0, 0, 0, -657434.0},
        {9999, 12, 31, 0, 0, 0, 2958465.0},
        {2000, 2, 29, 23, 59, 59, 36585.0 + 86399.0 / 86400.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        const COleDateTime v(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(v.GetStatus(), COleDateTime::valid);
        EXPECT_DOUBLE_EQ(v.m_dt, c.date);
        // Starts again from the table's number instead of from v, so that an error in one
        // direction can't be cancelled by the same error in the other.
        const COleDateTime back(c.date);
        EXPECT_EQ(back.GetStatus(), COleDateTime::valid);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetMonth(), c.mo);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
        EXPECT_EQ(back.GetMinute(), c.mi);
        EXPECT_EQ(back.GetSecond(), c.s);
        EXPECT_EQ(back.ToQDateTime(), QDateTime(QDate(c.y, c.mo, c.d), QTime(c.h, c.mi, c.s)));
    }
}

TEST(OleDateTest, ImpossibleValuesAreInvalid)
{
    // Each row has one field out of range and the rest acceptable, so a missing check on that
    // field shows up by itself.
    const int bad[][6] = {
        {99, 12, 31, 0, 0, 0}, {10000, 1, 1, 0, 0, 0}, {2003, 2, 29, 0, 0, 0}, {2003, 13, 1, 0, 0, 0},
        {2003, 0, 1, 0, 0, 0}, {2003, 1, 0, 0, 0, 0}, {2003, 1, 1, 24, 0, 0}, {2003, 1, 1, 0, 60, 0},
        {2003, 1, 1, 0, 0, 60}, {2005, 0, 12, 0, 0, 0},
    };
    for (const auto &f : bad) {
        SCOPED_TRACE(testing::Message() << f[0] << "-" << f[1] << "-" << f[2]);
        COleDateTime v(f[0], f[1], f[2], f[3], f[4], f[5]);
        EXPECT_EQ(v.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(v.GetYear(), -1);
        EXPECT_FALSE(v.ToQDateTime().isValid());
    }
    // The first two lie one day outside the limits -657434 and 2958465. NaN compares false with
    // both limits, so a test written only as "below the minimum or above the maximum" would let it
    // through.
    for (double d : {-657435.0, 2958466.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(COleDateTime(d).GetStatus(), COleDateTime::invalid) << d;

    COleDateTime v;
    // SetDate returns 1 on failure and 0 on success, and a later good date makes an invalid object
    // valid again.
    EXPECT_EQ(v.SetDate(2003, 2, 29), 1);
    EXPECT_EQ(v.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(v.SetDate(2004, 2, 29), 0);
    EXPECT_EQ(v.GetStatus(), COleDateTime::valid);
}

TEST(OleDateTest, QDateTimeConversionsAndStatus)
{
    EXPECT_EQ(COleDateTime::FromQDateTime(QDateTime()).GetStatus(), COleDateTime::null);
    const COleDateTime v = COleDateTime::FromQDateTime(QDateTime(QDate(2003, 12, 25), QTime(12, 0, 0, 400)));
    EXPECT_DOUBLE_EQ(v.m_dt, 37980.5) << "milliseconds are dropped";
    // Year 50 is a proper QDateTime but lies below year 100, so the result is invalid, while an
    // unset QDateTime gives null.
    EXPECT_EQ(COleDateTime::FromQDateTime(QDateTime(QDate(50, 1, 1), QTime(0, 0))).GetStatus(), COleDateTime::invalid);

    // 25 December 2003 was a Thursday: 1 = Sunday … 5 = Thursday.
    EXPECT_EQ(COleDateTime(37980.5).GetDayOfWeek(), 5);
    // 2003 has 365 days, and 25 December is six days before the last: 365 - 6 = 359.
    EXPECT_EQ(COleDateTime(37980.5).GetDayOfYear(), 359);
    // Half a second rounds to the next second, and the last half second of a day to the next day.
    EXPECT_EQ(COleDateTime(0.5 + 0.5 / 86400).GetSecond(), 1);
    // 86399.6 seconds round to 86400, a full day, so the carry has to reach the date: the 26th at
    // hour 0, not hour 24 of the 25th.
    const COleDateTime late(37980.0 + 86399.6 / 86400.0);
    EXPECT_EQ(late.GetDay(), 26);
    EXPECT_EQ(late.GetHour(), 0);

    const COleDateTime now = COleDateTime::GetCurrentTime();
    EXPECT_EQ(now.GetStatus(), COleDateTime::valid);
    EXPECT_GE(now.GetYear(), 2024);
}

TEST(OleDateTest, OrderFollowsTimeAlsoBeforeTheEpoch)
{
    // -1.25 is 29 December 06:00, -1.5 is 29 December 12:00, -0.5 is 30 December 12:00.
    EXPECT_TRUE(COleDateTime(-1.25) < COleDateTime(-1.5));
    // Here the plain numeric order happens to agree, unlike the pair above, where -1.5 is the
    // smaller number but the later time.
    EXPECT_TRUE(COleDateTime(-1.5) < COleDateTime(-0.5));
    EXPECT_TRUE(COleDateTime(-2.0) < COleDateTime(-1.25));
    EXPECT_TRUE(COleDateTime(0.25) < COleDateTime(1.0));
    EXPECT_FALSE(COleDateTime(1.0) < COleDateTime(1.0));
}

TEST(OleDateTest, CurrencyAmounts)
{
    // Amounts are held as whole ten-thousandths: 1234 * 10000 + 5000 = 12345000. In a negative
    // amount both parts carry the sign, as the next line shows.
    EXPECT_EQ(COleCurrency(1234, 5000).m_cur, 12345000);
    EXPECT_EQ(COleCurrency(-1, -2500).m_cur, -12500);
    EXPECT_EQ(COleCurrency().GetStatus(), COleCurrency::valid);
    EXPECT_EQ(COleCurrency().m_cur, 0);

    // One unit more than fits once multiplied by 10000, so the overflow must show in the status
    // instead of wrapping.
    const COleCurrency huge(std::numeric_limits<std::int64_t>::max() / 10000 + 1, 0);
    EXPECT_EQ(huge.GetStatus(), COleCurrency::invalid);

    const COleCurrency sum = COleCurrency(1, 2500) + COleCurrency(2, 7500);
    EXPECT_EQ(sum.m_cur, 40000);
    EXPECT_EQ(sum.GetStatus(), COleCurrency::valid);
    EXPECT_EQ((COleCurrency(1, 0) - COleCurrency(3, 0)).m_cur, -20000);

    COleCurrency null;
    null.SetStatus(COleCurrency::null);
    // A null operand makes the sum invalid, not null.
    EXPECT_EQ((null + COleCurrency(1, 0)).GetStatus(), COleCurrency::invalid);
    const COleCurrency max = COleCurrency::FromRaw(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ((max + COleCurrency::FromRaw(1)).GetStatus(), COleCurrency::invalid);
    EXPECT_TRUE(COleCurrency(1, 0) < COleCurrency(1, 1));
}
