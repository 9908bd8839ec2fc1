/*
 * Converts between day-count doubles and calendar fields, and does checked arithmetic on currency
 * held as whole ten-thousandths. Reading a date passes through Split, which range-checks and
 * rounds it, then OleDateToFields, then FieldsOf, which the getters and ToQDateTime share. Writing
 * goes through OleDateFromFields, which SetDateTime wraps with a status. Failures are carried in
 * the status or the return value and are not thrown.
 */
#include "platform/com/OleDate.h"

#include <cmath>

namespace {

constexpr qint64 kSecondsPerDay = 86400;

// Julian day of day 0. QDate counts in Julian days, so adding or subtracting this converts between
// the two scales.
qint64 EpochJulianDay()
{
    static const qint64 jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}

// Days from the epoch and seconds into that day, rounded to the nearest second.
bool Split(DATE date, qint64 &days, qint64 &seconds)
{
    // NaN needs its own test because both range comparisons are false for it.
    if (std::isnan(date) || date < COleDateTime::MinDate || date > COleDateTime::MaxDate)
        return false;
    const double whole = std::trunc(date);
    days = static_cast<qint64>(whole);
    // Rounds because most times have no exact binary fraction, and truncating could show a time
    // one second early. The absolute value is taken because the fraction counts forward from
    // midnight on negative days too.
    seconds = std::llround(std::fabs(date - whole) * double(kSecondsPerDay));
    // Rounding can reach a full day: -1.999999 gives day -1 and 86400 seconds, which becomes day 0
    // at 00:00. Adding one is right on both sides of the epoch.
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        days += 1;
    }
    return true;
}

// A value that grows with time (a DATE's fraction counts forward even before the epoch).
double Monotonic(DATE date)
{
    // Example: -1.25 and -1.75 are 06:00 and 18:00 of the same day, yet the later one is the
    // smaller double. They map to -0.75 and -0.25, which sort correctly.
    if (date >= 0)
        return date;
    const double whole = std::trunc(date);
    return whole + std::fabs(date - whole);
}

} // namespace

bool OleDateToFields(DATE date, int &year, int &month, int &day, int &hour, int &minute, int &second)
{
    qint64 days = 0, seconds = 0;
    if (!Split(date, days, seconds))
        return false;
    // The outputs are written only after the checks below, so a failed call leaves the caller's
    // variables untouched.
    const QDate d = QDate::fromJulianDay(EpochJulianDay() + days);
    if (!d.isValid() || d.year() < 100 || d.year() > 9999)
        return false;
    year = d.year();
    month = d.month();
    day = d.day();
    hour = int(seconds / 3600);
    minute = int((seconds / 60) % 60);
    second = int(seconds % 60);
    return true;
}

bool OleDateFromFields(int year, int month, int day, int hour, int minute, int second, DATE &date)
{
    // Second 60 is refused, so a leap second cannot be stored. Month and day are left to QDate,
    // which knows the month lengths and leap years.
    if (year < 100 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59)
        return false;
    const QDate d(year, month, day);
    if (!d.isValid())
        return false;
    const qint64 days = d.toJulianDay() - EpochJulianDay();
    const double fraction = double(hour * 3600 + minute * 60 + second) / double(kSecondsPerDay);
    // Before the epoch the time is subtracted, to move away from zero: 29 December 1899, 06:00 is
    // day -1 with fraction 0.25, giving -1.25.
    date = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return true;
}

COleDateTime::COleDateTime(DATE date) : m_dt(date)
{
    // Split is called only for its verdict. A refused number stays in m_dt, whereas SetDateTime
    // resets it to 0.
    qint64 days = 0, seconds = 0;
    m_status = Split(date, days, seconds) ? valid : invalid;
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    DATE d = 0;
    if (OleDateFromFields(year, month, day, hour, minute, second, d)) {
        m_dt = d;
        m_status = valid;
        return 0;
    }
    m_dt = 0;
    m_status = invalid;
    return 1;
}

COleDateTime COleDateTime::FromQDateTime(const QDateTime &dateTime)
{
    COleDateTime result;
    // Must come before the isValid() test: a null QDateTime is also invalid and would otherwise
    // lose its null status.
    if (dateTime.isNull()) {
        result.m_status = null;
        return result;
    }
    if (!dateTime.isValid()) {
        result.m_status = invalid;
        return result;
    }
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    // Milliseconds are dropped, not rounded.
    result.SetDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    return result;
}

COleDateTime COleDateTime::GetCurrentTime() { return FromQDateTime(QDateTime::currentDateTime()); }

namespace {

// The -1 defaults are what the getters return for a value that is not valid.
struct Fields {
    int y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
};

Fields FieldsOf(const COleDateTime &v)
{
    Fields f;
    // The status is tested first because SetStatus can mark a value null or invalid while m_dt
    // still holds a usable number.
    if (v.GetStatus() != COleDateTime::valid || !OleDateToFields(v.m_dt, f.y, f.mo, f.d, f.h, f.mi, f.s))
        return Fields();
    return f;
}

} // namespace

int COleDateTime::GetYear() const { return FieldsOf(*this).y; }
int COleDateTime::GetMonth() const { return FieldsOf(*this).mo; }
int COleDateTime::GetDay() const { return FieldsOf(*this).d; }
int COleDateTime::GetHour() const { return FieldsOf(*this).h; }
int COleDateTime::GetMinute() const { return FieldsOf(*this).mi; }
int COleDateTime::GetSecond() const { return FieldsOf(*this).s; }

int COleDateTime::GetDayOfWeek() const
{
    const Fields f = FieldsOf(*this);
    // Real years start at 100, so a negative year reliably means there are no fields.
    if (f.y < 0)
        return -1;
    // Sunday is 7 % 7 + 1 = 1, Monday 2 and Saturday 7.
    return QDate(f.y, f.mo, f.d).dayOfWeek() % 7 + 1; // Qt: Monday 1 … Sunday 7
}

int COleDateTime::GetDayOfYear() const
{
    const Fields f = FieldsOf(*this);
    return f.y < 0 ? -1 : QDate(f.y, f.mo, f.d).dayOfYear();
}

QDateTime COleDateTime::ToQDateTime() const
{
    const Fields f = FieldsOf(*this);
    if (f.y < 0)
        return QDateTime();
    return QDateTime(QDate(f.y, f.mo, f.d), QTime(f.h, f.mi, f.s));
}

bool operator<(const COleDateTime &a, const COleDateTime &b) { return Monotonic(a.m_dt) < Monotonic(b.m_dt); }

COleCurrency::COleCurrency(std::int64_t units, std::int64_t fractionalUnits) { SetCurrency(units, fractionalUnits); }

void COleCurrency::SetCurrency(std::int64_t units, std::int64_t fractionalUnits)
{
    std::int64_t scaled = 0, sum = 0;
    // Units 12 with 3400 give 123400, that is 12.34; units -1 with 5000 give -5000, that is -0.5.
    // Both steps are checked, since either can leave the 64-bit range.
    if (__builtin_mul_overflow(units, std::int64_t(10000), &scaled)
        || __builtin_add_overflow(scaled, fractionalUnits, &sum)) {
        m_cur = 0;
        m_status = invalid;
        return;
    }
    m_cur = sum;
    m_status = valid;
}

COleCurrency COleCurrency::operator+(const COleCurrency &other) const
{
    COleCurrency r;
    // The status tests come first, so a null operand also gives an invalid sum. On overflow the
    // builtin has already stored a wrapped number in r.m_cur, hence the reset to 0.
    if (m_status != valid || other.m_status != valid || __builtin_add_overflow(m_cur, other.m_cur, &r.m_cur)) {
        r.m_cur = 0;
        r.m_status = invalid;
    }
    return r;
}

COleCurrency COleCurrency::operator-(const COleCurrency &other) const
{
    COleCurrency r;
    // Subtracts directly instead of adding a negated amount, because the lowest 64-bit value has
    // no positive counterpart.
    if (m_status != valid || other.m_status != valid || __builtin_sub_overflow(m_cur, other.m_cur, &r.m_cur)) {
        r.m_cur = 0;
        r.m_status = invalid;
    }
    return r;
}
