#pragma once
// Automation dates and currency amounts as records and registry values store them.
//
// A DATE is a double counting days from 30 December 1899; the fraction is the time of
// day, and for days before the epoch the fraction still counts forward from midnight
// (-1.25 is 29 December 1899, 06:00). Valid years are 100 to 9999 (proleptic Gregorian).
// Each value carries a status: valid, invalid (a refused or impossible value) or null
// (deliberately no value).

#include <QDateTime>

#include <compare>
#include <cstdint>

using DATE = double;

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    // 30 December 1899, 00:00, valid.
    COleDateTime() = default;
    // Invalid when the value lies outside years 100 to 9999 or is not a number.
    COleDateTime(DATE date);
    // Invalid when any field is out of range or the day does not exist.
    COleDateTime(int year, int month, int day, int hour, int minute, int second);
    // Null QDateTime gives null status; the value's local date and time are taken.
    static COleDateTime FromQDateTime(const QDateTime &dateTime);
    static COleDateTime GetCurrentTime();

    // Set the fields; on failure the status becomes invalid and the value 0. Returns 0 on success.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    int SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // Fields of a valid value rounded to the nearest second; -1 when not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    // 1 = Sunday … 7 = Saturday; -1 when not valid.
    int GetDayOfWeek() const;
    // 1 … 366; -1 when not valid.
    int GetDayOfYear() const;

    // A local QDateTime, or an invalid QDateTime when the status is not valid.
    QDateTime ToQDateTime() const;
    QDate ToQDate() const { return ToQDateTime().date(); }

    operator DATE() const { return m_dt; }

    friend bool operator==(const COleDateTime &a, const COleDateTime &b)
    {
        return a.m_status == b.m_status && a.m_dt == b.m_dt;
    }
    // Orders by the moment in time (values before the epoch are not monotonic as doubles).
    friend bool operator<(const COleDateTime &a, const COleDateTime &b);

    static constexpr DATE MinDate = -657434.0;  // 1 January 100
    static constexpr DATE MaxDate = 2958465.99999; // 31 December 9999, end of day

    DATE m_dt = 0.0;
    DateTimeStatus m_status = valid;
};

// A DATE's fields; false when the value is out of range.
bool OleDateToFields(DATE date, int &year, int &month, int &day, int &hour, int &minute, int &second);
// Fields to a DATE; false when any field is out of range.
bool OleDateFromFields(int year, int month, int day, int hour, int minute, int second, DATE &date);

class COleCurrency {
public:
    enum CurrencyStatus { valid = 0, invalid = 1, null = 2 };

    COleCurrency() = default;
    // units + fractionalUnits / 10000 (both may be negative).
    COleCurrency(std::int64_t units, std::int64_t fractionalUnits);
    static COleCurrency FromRaw(std::int64_t tenThousandths)
    {
        COleCurrency c;
        c.m_cur = tenThousandths;
        return c;
    }

    void SetCurrency(std::int64_t units, std::int64_t fractionalUnits);
    CurrencyStatus GetStatus() const { return m_status; }
    void SetStatus(CurrencyStatus status) { m_status = status; }

    friend bool operator==(const COleCurrency &a, const COleCurrency &b)
    {
        return a.m_status == b.m_status && a.m_cur == b.m_cur;
    }
    friend bool operator<(const COleCurrency &a, const COleCurrency &b) { return a.m_cur < b.m_cur; }
    // Sums of valid amounts; an overflow or a non-valid operand gives an invalid result.
    COleCurrency operator+(const COleCurrency &other) const;
    COleCurrency operator-(const COleCurrency &other) const;

    // The amount in 1/10000 units.
    std::int64_t m_cur = 0;
    CurrencyStatus m_status = valid;
};
