#include "platform/text/UnicodeText.h"

#include "platform/text/CodePage.h"

#include <QChar>

#include <algorithm>

namespace text {
namespace {

char16_t FoldAscii(char16_t u)
{
    return (u >= 'A' && u <= 'Z') ? char16_t(u + 0x20) : u;
}

template <typename KeyOf>
int CompareUnits(QStringView a, QStringView b, KeyOf keyOf)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = keyOf(a[i].unicode());
        const char16_t y = keyOf(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The code point at i and how many UTF-16 units it takes.
char32_t CodePointAt(QStringView s, qsizetype i, qsizetype *units)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    *units = 1;
    return c.unicode();
}

bool IsCased(char32_t c)
{
    return QChar::toLower(c) != c || QChar::toUpper(c) != c || QChar::category(c) == QChar::Letter_Titlecase;
}

// Characters a word's case ignores: accents, format characters, modifier letters and the
// apostrophes and full stops inside words.
bool IsCaseIgnorable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        return c == U'\'' || c == U'.' || c == U':' || c == 0x2019 || c == 0x00B7;
    }
}

// Whether the capital sigma at i ends a word: a cased letter before it and none after it
// (case-ignorable characters between are passed over).
bool IsFinalSigma(QStringView s, qsizetype i)
{
    bool casedBefore = false;
    for (qsizetype k = i; k > 0;) {
        --k;
        if (k > 0 && s[k].isLowSurrogate() && s[k - 1].isHighSurrogate())
            --k;
        qsizetype units = 0;
        const char32_t c = CodePointAt(s, k, &units);
        if (IsCaseIgnorable(c))
            continue;
        casedBefore = IsCased(c);
        break;
    }
    if (!casedBefore)
        return false;
    for (qsizetype k = i + 1; k < s.size();) {
        qsizetype units = 0;
        const char32_t c = CodePointAt(s, k, &units);
        k += units;
        if (IsCaseIgnorable(c))
            continue;
        return !IsCased(c);
    }
    return true;
}

} // namespace

int CompareNoCaseAsciiUtf16(QStringView a, QStringView b)
{
    return CompareUnits(a, b, FoldAscii);
}

int CompareUtf16(QStringView a, QStringView b)
{
    return CompareUnits(a, b, [](char16_t u) { return u; });
}

QString ToUpperText(QStringView text)
{
    return text.toString().toUpper();
}

QString FindKey(QStringView text)
{
    // Capitals by the full mappings: the medial and the final small sigma both become Σ, and
    // ß meets SS, which the simple case folding leaves apart.
    return ToUpperText(text);
}

QString ToLowerText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 0;
        const char32_t c = CodePointAt(text, i, &units);
        if (c == 0x03A3)
            out += QChar(char16_t(IsFinalSigma(text, i) ? 0x03C2 : 0x03C3));
        else
            out += text.mid(i, units).toString().toLower();
        i += units;
    }
    return out;
}

bool IsLetterCodePoint(char32_t c)
{
    return QChar::isLetter(c);
}

bool IsCombiningMark(char32_t c)
{
    return QChar::isMark(c);
}

QString TitleCaseCodePoint(char32_t c)
{
    const char32_t t = QChar::toTitleCase(c);
    return QString::fromUcs4(&t, 1);
}

QByteArray Windows1252OrderKey(QStringView text)
{
    QByteArray key;
    key.reserve(text.size() * 3);
    for (QChar c : text) {
        const auto byte = UnicodeToWindows1252(c);
        const unsigned k = byte ? *byte : 0x100u + c.unicode();
        key += char((k >> 16) & 0xFF);
        key += char((k >> 8) & 0xFF);
        key += char(k & 0xFF);
    }
    return key;
}

bool StartsLikeUtf8Mark(QStringView text)
{
    return text.startsWith(u"\u00ef\u00bb\u00bf");
}

QByteArray ToWindows1252OrMarkedUtf8(QStringView text)
{
    if (!StartsLikeUtf8Mark(text))
        if (const auto bytes = ToWindows1252(text))
            return *bytes;
    return QByteArray(kUtf8Mark) + text.toUtf8();
}

void Utf8Check::Feed(const char *bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length && !m_bad; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (m_pending > 0) {
            if (b < m_low || b > m_high) {
                m_bad = true;
                break;
            }
            m_low = 0x80;
            m_high = 0xBF;
            --m_pending;
            continue;
        }
        if (b < 0x80)
            continue;
        m_nonAscii = true;
        if (b >= 0xC2 && b <= 0xDF) {
            m_pending = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            m_pending = 2;
            if (b == 0xE0)
                m_low = 0xA0; // no overlong forms
            else if (b == 0xED)
                m_high = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            m_pending = 3;
            if (b == 0xF0)
                m_low = 0x90;
            else if (b == 0xF4)
                m_high = 0x8F; // nothing above U+10FFFF
        } else {
            m_bad = true; // a continuation byte without a lead, C0, C1 or F5-FF
        }
    }
}

} // namespace text
