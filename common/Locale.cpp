/*
 * Formats dates, times and currency amounts with the default QLocale and reads typed dates and
 * amounts back. Qt's locale patterns are adjusted once and kept in globals behind one mutex; the
 * field order is derived from the cached date pattern, so shown and typed dates agree on it. Typed
 * dates are split by separators and field widths, not matched against the pattern. Amounts are
 * 64-bit counts of ten-thousandths and pass through a plain text with '.' as decimal point in both
 * directions.
 */
#include "common/Locale.h"

#include <QLocale>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace {

// Guards the three cached values below. An empty pattern or an order of 0 means not read yet; 0 is
// never a real order.
std::mutex g_cacheMutex;
QString g_shortDatePattern;
QString g_timePattern;
int g_dateOrder = 0;

// The long time format without its time-zone part: the time itself with seconds, as
// the regional time format has it.
QString TimePatternOf(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // An unquoted t stands for the time zone in Qt patterns, while quoted text is literal and
        // stays. "HH:mm:ss t" becomes "HH:mm:ss " and the final trim drops the blank.
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

// Qt's short formats often show the year with two digits ("M/d/yy"), where the regional
// settings this replaces show four. Dates are typed back in the same form, and a two-digit
// year is read as 1920-2019, so a short year would turn 2025 into 1925 on the way back:
// every year run becomes four digits.
QString WithFullYear(const QString &pattern)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (quoted || c != QLatin1Char('y')) {
            out += c;
            ++i;
            continue;
        }
        while (i < pattern.size() && pattern[i] == QLatin1Char('y'))
            ++i;
        out += QLatin1String("yyyy");
    }
    return out;
}

} // namespace

QString GetShortDatePattern()
{
    std::lock_guard lock(g_cacheMutex);
    if (g_shortDatePattern.isEmpty())
        g_shortDatePattern = WithFullYear(QLocale().dateFormat(QLocale::ShortFormat));
    return g_shortDatePattern;
}

QString GetTimePattern()
{
    std::lock_guard lock(g_cacheMutex);
    if (g_timePattern.isEmpty())
        g_timePattern = TimePatternOf(QLocale());
    return g_timePattern;
}

int DateFieldOrderFromPattern(const QString &pattern)
{
    int code = 0;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i].toLower();
        int digit = 0;
        if (c == QLatin1Char('d'))
            digit = 1;
        else if (c == QLatin1Char('m'))
            digit = 2;
        else if (c == QLatin1Char('y'))
            digit = 3;
        if (digit == 0) {
            ++i;
            continue;
        }
        // The cap keeps the code to six digits, so a long pattern cannot overflow it. "dd.MM.yyyy"
        // goes through 1 and 12 to 123, and "M/d/yyyy" gives 213.
        if (code < 100000)
            code = code * 10 + digit;
        const QChar run = pattern[i];
        while (i < pattern.size() && pattern[i] == run)
            ++i;
    }
    return (code == DateOrderDMY || code == DateOrderMDY) ? code : DateOrderYMD;
}

int GetDateFieldOrder()
{
    // Fetched before the lock is taken: GetShortDatePattern locks the same mutex, which is not
    // recursive, so calling it below would deadlock.
    const QString pattern = GetShortDatePattern();
    std::lock_guard lock(g_cacheMutex);
    if (g_dateOrder == 0)
        g_dateOrder = DateFieldOrderFromPattern(pattern);
    return g_dateOrder;
}

void ResetLocaleCache()
{
    std::lock_guard lock(g_cacheMutex);
    g_shortDatePattern.clear();
    g_timePattern.clear();
    g_dateOrder = 0;
}

QString FormatLocalDate(const COleDateTime &date)
{
    if (date.GetStatus() != COleDateTime::valid)
        return QString();
    return QLocale().toString(date.ToQDate(), GetShortDatePattern());
}

QString FormatLocalTime(const COleDateTime &date)
{
    if (date.GetStatus() != COleDateTime::valid)
        return QString();
    return QLocale().toString(date.ToQDateTime().time(), GetTimePattern());
}

COleDateTime ParseLocalDate(const QString &text)
{
    return ParseLocalDate(text, GetDateFieldOrder());
}

COleDateTime ParseLocalDate(const QString &text, int order)
{
    const qsizetype n = text.size();
    int widths[3] = {2, 2, 4};
    // The widths matter for dates typed without separators: year first, "20251231" splits into
    // 2025, 12, 31 and "251231" into 25, 12, 31. "25-12-31" also has 8 characters, but its dash
    // closes the year after two digits.
    if (order == DateOrderYMD) {
        widths[0] = n >= 8 ? 4 : 2;
        widths[2] = 2;
    }
    QString fields[3];
    int current = 0;
    for (qsizetype i = 0; i < n && current < 3; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // A full field passes the digit on to the next one, so "31122025" with the day first
            // fills 31, 12 and 2025. A digit too many for the last field ends the loop, and the
            // rest is ignored.
            if (fields[current].size() >= widths[current]) {
                if (++current >= 3)
                    break;
            }
            fields[current] += c;
        } else {
            ++current;
        }
    }
    int day = 0, month = 0, year = 0;
    QString yearText;
    const int values[3] = {fields[0].toInt(), fields[1].toInt(), fields[2].toInt()};
    switch (order) {
    case DateOrderDMY:
        day = values[0];
        month = values[1];
        year = values[2];
        yearText = fields[2];
        break;
    case DateOrderMDY:
        month = values[0];
        day = values[1];
        year = values[2];
        yearText = fields[2];
        break;
    default:
        year = values[0];
        yearText = fields[0];
        month = values[1];
        day = values[2];
        break;
    }
    // The length check keeps a year typed in full: "0025" stays 25, while "25" becomes 1925 and
    // "05" becomes 2005.
    if (year < 100 && yearText.size() <= 2)
        year += year < 20 ? 2000 : 1900;
    return COleDateTime(year, month, day, 0, 0, 0);
}

QString CurrencyNumberText(const COleCurrency &amount)
{
    if (amount.GetStatus() != COleCurrency::valid)
        return QString();
    const std::int64_t c = amount.m_cur;
    // Division truncates toward zero and the remainder takes the sign of the amount: -12345 gives
    // units -1 and fraction -2345, written as "-1.2345".
    const std::int64_t units = c / 10000;
    const std::int64_t fraction = c % 10000;
    QString text = QString::number(units);
    if (fraction != 0) {
        // Units of 0 carry no sign, so without this -5000 would read "0.5000".
        if (units == 0 && c < 0)
            text = QStringLiteral("-0");
        text += QLatin1Char('.') + QString::number(std::llabs(fraction)).rightJustified(4, QLatin1Char('0'));
    }
    return text;
}

QString FormatLocalCurrency(const COleCurrency &amount)
{
    const QString number = CurrencyNumberText(amount);
    if (number.isEmpty())
        return QString();
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        return QString();
    return QLocale().toCurrencyString(value);
}

namespace {

// Reads "digits[.digits]" into ten-thousandths, rounding half away from zero at the fifth
// decimal. False for any other text or a value beyond the currency range.
bool ParsePlainAmount(const QString &text, bool negative, std::int64_t &result)
{
    if (text.isEmpty())
        return false;
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t units = 0;
    qsizetype i = 0;
    bool anyDigit = false;
    for (; i < text.size() && text[i].isDigit(); ++i) {
        const int d = text[i].digitValue();
        // Tested before multiplying, so units itself cannot overflow.
        if (units > (limit - d) / 10)
            return false;
        units = units * 10 + d;
        anyDigit = true;
    }
    std::int64_t fraction = 0;
    int decimals = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        for (++i; i < text.size() && text[i].isDigit(); ++i) {
            anyDigit = true;
            if (decimals < 4) {
                fraction = fraction * 10 + text[i].digitValue();
                ++decimals;
            } else if (decimals == 4) {
                // Only the fifth decimal decides the rounding; later digits are read but do not
                // count. "1.23455" becomes 12346 and "1.234549" becomes 12345.
                roundUp = text[i].digitValue() >= 5;
                ++decimals;
            }
        }
    }
    // Refuses a lone "." and a text with anything left after the number, such as a second point.
    if (!anyDigit || i != text.size())
        return false;
    for (; decimals < 4; ++decimals)
        fraction *= 10;
    // The product can exceed 64 bits, so the sum is formed in 128 bits and then compared. The
    // limit applies to the magnitude, so the negation below cannot overflow.
    const __int128 value = static_cast<__int128>(units) * 10000 + fraction + (roundUp ? 1 : 0);
    if (value > limit)
        return false;
    result = negative ? -std::int64_t(value) : std::int64_t(value);
    return true;
}

} // namespace

COleCurrency ParseLocalCurrency(const QString &text)
{
    COleCurrency result;
    // Tested before trimming, so only a text without characters is null. Blanks alone reach
    // ParsePlainAmount as an empty text and end up invalid.
    if (text.isEmpty()) {
        result.SetStatus(COleCurrency::null);
        return result;
    }
    const QLocale locale;
    QString s = text.trimmed();
    bool negative = false;
    if (s.startsWith(QLatin1Char('(')) && s.endsWith(QLatin1Char(')'))) {
        negative = true;
        s = s.mid(1, s.size() - 2).trimmed();
    }
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    const QString minus = locale.negativeSign();
    // Removes one sign from the start or end of s and tells whether it found one. The locale's
    // sign may differ from the ASCII hyphen, so both are tried.
    const auto takeSign = [&]() {
        for (const QString &sign : {minus, QStringLiteral("-")}) {
            if (sign.isEmpty())
                continue;
            if (s.startsWith(sign)) {
                s = s.mid(sign.size()).trimmed();
                return true;
            }
            if (s.endsWith(sign)) {
                s.chop(sign.size());
                s = s.trimmed();
                return true;
            }
        }
        return false;
    };
    bool signSeen = takeSign();
    if (!symbol.isEmpty() && s.contains(symbol))
        s.remove(symbol);
    s = s.trimmed();
    // Finds a sign that the currency symbol hid: "-$5" is settled by the first call, "$-5" only
    // once the symbol is gone. After a first hit it is skipped, so "--5" keeps one minus and is
    // refused by ParsePlainAmount.
    if (!signSeen)
        signSeen = takeSign();
    if (signSeen) {
        // Parentheses and a minus together, as in "(-5)", are refused.
        if (negative) {
            result.SetStatus(COleCurrency::invalid);
            return result;
        }
        negative = true;
    }
    // Down to the plain number: group separators and blanks go, the decimal point is '.'.
    const QString group = locale.groupSeparator();
    const QString decimal = locale.decimalPoint();
    QString plain;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // Separators are strings that may be longer than one character, so the index skips size -
        // 1 and the loop adds the last step. With English separators "1,234.50" becomes "1234.50"
        // and then 12345000.
        if (QStringView(s).mid(i).startsWith(decimal)) {
            plain += QLatin1Char('.');
            i += decimal.size() - 1;
        } else if (!group.isEmpty() && QStringView(s).mid(i).startsWith(group)) {
            i += group.size() - 1;
        } else if (c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F)) {
            continue;
        } else {
            plain += c;
        }
    }
    std::int64_t value = 0;
    if (!ParsePlainAmount(plain, negative, value)) {
        // A text the parser refuses is not an amount: invalid, never a valid zero.
        result.SetStatus(COleCurrency::invalid);
        return result;
    }
    result.m_cur = value;
    result.SetStatus(COleCurrency::valid);
    return result;
}
