#pragma once
// Dates, times and money amounts shown and typed in the user's regional settings: the
// default QLocale (the system's unless the program sets another). The two patterns and
// the date field order are read once and kept; ResetLocaleCache drops them (after the
// default locale changed, and in tests that pin a locale).
//
// Thread-safe.

#include "platform/com/OleDate.h"

#include <QString>

/// Day, month, year (123); month, day, year (213); year, month, day (321).
enum DateFieldOrder { DateOrderDMY = 123, DateOrderMDY = 213, DateOrderYMD = 321 };

/// The locale's short date pattern (Qt pattern letters), always with a four-digit year so
/// that a formatted date reads back as the same date.
QString GetShortDatePattern();
/// The locale's time pattern with seconds.
QString GetTimePattern();
/// The order of day, month and year in the short date pattern: 123, 213 or 321.
int GetDateFieldOrder();
/// The order a date pattern gives: each run of d, m or y (either case) adds a digit; any
/// code but 123 and 213 is 321.
int DateFieldOrderFromPattern(const QString &pattern);
void ResetLocaleCache();

/// The date (or time) in the cached pattern; empty for a value that is not valid.
QString FormatLocalDate(const COleDateTime &date);
QString FormatLocalTime(const COleDateTime &date);

/// A typed date, its fields in the locale's order: digits fill the current field up to its
/// width (2, 2 and 4; for year first, 4 when the text has at least 8 characters, else 2),
/// any other character closes it. Years typed with one or two digits below 20 are 20xx,
/// others 19xx. An impossible date has the invalid status.
COleDateTime ParseLocalDate(const QString &text);
COleDateTime ParseLocalDate(const QString &text, int order);

/// The amount as the text handed to the currency formatter: the integer part, then '.'
/// and exactly four decimals unless the fraction is 0 ("1234.5000", "-0.5000", "7").
/// Empty for an amount that is not valid.
QString CurrencyNumberText(const COleCurrency &amount);
/// The amount in the locale's currency format ("$1,234.50"); empty when not valid.
QString FormatLocalCurrency(const COleCurrency &amount);
/// A typed amount in the locale's form (currency symbol, group separators, a leading or
/// trailing minus or parentheses allowed). An empty text is a null amount; a text that is
/// not an amount, or one beyond the currency range, is invalid.
COleCurrency ParseLocalCurrency(const QString &text);
