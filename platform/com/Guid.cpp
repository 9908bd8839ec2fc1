/*
 * Converts identifiers between the GUID struct, their text form and their 16 stored bytes. Both
 * parsers check the shape of their input first and return nothing if it is wrong, so an all-zero
 * identifier remains a legitimate result.
 */
#include "platform/com/Guid.h"

#include <QUuid>

#include <cctype>

namespace {

// QUuid holds its first three fields as numbers, not bytes, so they copy across without swapping.
GUID FromUuid(const QUuid &u)
{
    GUID g;
    g.Data1 = u.data1;
    g.Data2 = u.data2;
    g.Data3 = u.data3;
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = u.data4[i];
    return g;
}

} // namespace

GUID NewGuid() { return FromUuid(QUuid::createUuid()); }

QString GuidToString(const GUID &g)
{
    QString s = QStringLiteral("{%1-%2-%3-")
                    .arg(g.Data1, 8, 16, QLatin1Char('0'))
                    .arg(g.Data2, 4, 16, QLatin1Char('0'))
                    .arg(g.Data3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        // The first two bytes of Data4 form the fourth group, and the other six form the last.
        if (i == 2)
            s += QLatin1Char('-');
        s += QStringLiteral("%1").arg(g.Data4[i], 2, 16, QLatin1Char('0'));
    }
    s += QLatin1Char('}');
    return s.toUpper();
}

std::optional<GUID> GuidFromString(QStringView text)
{
    QStringView t = text.trimmed();
    // 36 characters plus two braces; a single brace makes 37 and is refused below.
    if (t.size() == 38) {
        if (t.front() != u'{' || t.back() != u'}')
            return std::nullopt;
        t = t.mid(1, 36);
    }
    if (t.size() != 36)
        return std::nullopt;
    // Checked here because QUuid::fromString answers malformed text with a null identifier, which
    // would look like a real all-zero one.
    for (int i = 0; i < 36; ++i) {
        const QChar c = t[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return std::nullopt;
    }
    return FromUuid(QUuid::fromString(t));
}

QByteArray GuidToBytes(const GUID &g)
{
    QByteArray b(16, '\0');
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        b[i] = char((g.Data1 >> (8 * i)) & 0xFF);
    b[4] = char(g.Data2 & 0xFF);
    b[5] = char(g.Data2 >> 8);
    b[6] = char(g.Data3 & 0xFF);
    b[7] = char(g.Data3 >> 8);
    for (int i = 0; i < 8; ++i)
        b[8 + i] = char(g.Data4[i]);
    return b;
}

std::optional<GUID> GuidFromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 16)
        return std::nullopt;
    // Going through unsigned char stops a byte such as 0x80 from being sign-extended and setting
    // all the higher bits of Data1.
    const auto u8 = [&](int i) { return std::uint32_t(static_cast<unsigned char>(bytes[i])); };
    GUID g;
    g.Data1 = u8(0) | (u8(1) << 8) | (u8(2) << 16) | (u8(3) << 24);
    g.Data2 = std::uint16_t(u8(4) | (u8(5) << 8));
    g.Data3 = std::uint16_t(u8(6) | (u8(7) << 8));
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = std::uint8_t(u8(8 + i));
    return g;
}
