/*
 * Converts between UTF-16 text and Windows-1252 bytes, and folds and compares text by the rules of
 * that code page. Both directions share one table for 0x80-0x9F; outside that range a byte and its
 * character have the same number. The comparisons send characters through the same conversion to
 * get a sort key and stop at the first pair whose keys differ.
 */
#include "platform/text/CodePage.h"

#include <algorithm>
#include <array>

namespace text {
namespace {

// 0x80-0x9F; the unassigned bytes keep the control character of their own number.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QChar Windows1252ToUnicode(unsigned char byte)
{
    // Byte 0x80 reads index 0 and gives U+20AC; 0xE9 lies outside the table and gives U+00E9.
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHigh[byte - 0x80]);
    return QChar(char16_t(byte));
}

std::optional<unsigned char> UnicodeToWindows1252(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<unsigned char>(u);
    // Reads the table backwards: U+0178 is found at index 31 and gives 0x80 + 31 = 0x9F. U+0081
    // stands at its own index and gives 0x81, but U+0080 is not in the table, as its byte means
    // U+20AC, and so gives nothing.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == u)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

QString FromWindows1252(const char *bytes, qsizetype length)
{
    // Can start uninitialized because the loop writes each position.
    QString out(length, Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < length; ++i)
        d[i] = Windows1252ToUnicode(static_cast<unsigned char>(bytes[i]));
    return out;
}

QString FromWindows1252(const QByteArray &bytes) { return FromWindows1252(bytes.constData(), bytes.size()); }

bool FitsWindows1252(QStringView text)
{
    for (QChar c : text)
        if (!UnicodeToWindows1252(c))
            return false;
    return true;
}

QByteArray ToWindows1252Lossy(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    // Works by UTF-16 unit, so a character stored as a surrogate pair becomes two question marks.
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(UnicodeToWindows1252(text[i]).value_or('?'));
    return out;
}

std::optional<QByteArray> ToWindows1252(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto b = UnicodeToWindows1252(text[i]);
        if (!b)
            return std::nullopt;
        out[i] = static_cast<char>(*b);
    }
    return out;
}

QChar ToLowerAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') ? QChar(char16_t(u + 0x20)) : c;
}

QChar ToUpperAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(char16_t(u - 0x20)) : c;
}

namespace {

// The value a character compares by: its byte in the code page, as the single-byte
// comparison saw it; characters the code page lacks sort after all of those.
int SingleByteKey(QChar c)
{
    if (const auto b = UnicodeToWindows1252(c))
        return *b;
    // The offset lifts these keys above the largest byte, 0xFF: U+0080, which has no byte, gets
    // 0x180.
    return 0x100 + c.unicode();
}

template <typename KeyOf>
int CompareByKeys(QStringView a, QStringView b, KeyOf keyOf)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        const int ca = keyOf(a[i]);
        const int cb = keyOf(b[i]);
        // Different characters may share a key, as 'A' and 'a' do when folded; the walk then goes
        // on to the next pair.
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

int CompareNoCaseAscii(QStringView a, QStringView b)
{
    // Folding is to lower case, so '_' (0x5F) sorts before every letter, not after A-Z.
    return CompareByKeys(a, b, [](QChar c) { return SingleByteKey(ToLowerAscii(c)); });
}

int CompareWindows1252(QStringView a, QStringView b)
{
    return CompareByKeys(a, b, SingleByteKey);
}

bool EqualsNoCaseAscii(QStringView a, QStringView b)
{
    return a.size() == b.size() && CompareNoCaseAscii(a, b) == 0;
}

QChar CharUpper1252(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'a' && u <= 'z')
        return QChar(char16_t(u - 0x20));
    // 0xE9 becomes 0xC9. Without the exception 0xF7 (÷) would turn into 0xD7 (×). 0xFF stays out
    // of the range because 0xFF - 0x20 is 0xDF (ß); its capital is U+0178, handled in the switch.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7)
        return QChar(char16_t(u - 0x20));
    switch (u) {
    case 0x0161: return QChar(char16_t(0x0160)); // š
    case 0x0153: return QChar(char16_t(0x0152)); // œ
    case 0x017E: return QChar(char16_t(0x017D)); // ž
    case 0x00FF: return QChar(char16_t(0x0178)); // ÿ
    default: return c;
    }
}

QChar CharLower1252(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return QChar(char16_t(u + 0x20));
    // The range ends at 0xDE because 0xDF (ß) is already a small letter and adding 0x20 would make
    // it ÿ.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
        return QChar(char16_t(u + 0x20));
    switch (u) {
    case 0x0160: return QChar(char16_t(0x0161));
    case 0x0152: return QChar(char16_t(0x0153));
    case 0x017D: return QChar(char16_t(0x017E));
    case 0x0178: return QChar(char16_t(0x00FF));
    default: return c;
    }
}

QString CharUpper1252(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        c = CharUpper1252(c);
    return out;
}

QString CharLower1252(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        c = CharLower1252(c);
    return out;
}

} // namespace text
