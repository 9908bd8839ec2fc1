#pragma once
// Small colour profiles whose counts describe far more data than they hold: a sound profile
// the program made, with one tag added (or its tag table changed) so that a reader that sizes
// its tables by the counts would allocate and fill hundreds of megabytes for a few hundred
// bytes. Each must be refused as damaged before Little CMS reads it.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <vector>

namespace testsupport {

struct DamagedProfile {
    const char *name;
    QByteArray bytes;
    const char *tag; // the tag the refusal names; empty when the tag table itself is damaged
};

inline QByteArray BigEndianBytes(std::uint32_t value, int count = 4)
{
    QByteArray out;
    for (int i = count - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

/// The profile with one more tag, its body placed at the end of the profile.
inline QByteArray WithExtraTag(const QByteArray &profile, const char (&signature)[5], const QByteArray &body)
{
    const auto *data = reinterpret_cast<const uchar *>(profile.constData());
    const std::uint32_t count = qFromBigEndian<std::uint32_t>(data + 128);
    QByteArray table = BigEndianBytes(count + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const uchar *entry = data + 132 + 12 * i;
        table += QByteArray(reinterpret_cast<const char *>(entry), 4);
        table += BigEndianBytes(qFromBigEndian<std::uint32_t>(entry + 4) + 12);
        table += QByteArray(reinterpret_cast<const char *>(entry + 8), 4);
    }
    QByteArray rest = profile.mid(132 + 12 * qsizetype(count));
    while ((132 + table.size() - 4 + 12 + rest.size()) % 4 != 0)
        rest += '\0';
    const std::uint32_t offset = std::uint32_t(128 + table.size() + 12 + rest.size());
    table += QByteArray(signature, 4) + BigEndianBytes(offset) + BigEndianBytes(std::uint32_t(body.size()));
    QByteArray out = profile.left(128) + table + rest + body;
    out.replace(0, 4, BigEndianBytes(std::uint32_t(out.size())));
    return out;
}

/// A lut16Type (inputs to outputs, two-entry curves) whose colour table of gridPoints per
/// input is declared but absent.
inline QByteArray Lut16WithoutItsTable(int inputs, int outputs, int gridPoints)
{
    QByteArray body("mft2\0\0\0\0", 8);
    body += char(inputs);
    body += char(outputs);
    body += char(gridPoints);
    body += '\0';
    for (int i = 0; i < 9; ++i)
        body += BigEndianBytes(i % 4 == 0 ? 0x10000 : 0);
    body += BigEndianBytes(2, 2) + BigEndianBytes(2, 2);
    for (int i = 0; i < inputs; ++i)
        body += BigEndianBytes(0, 2) + BigEndianBytes(0xFFFF, 2);
    return body;
}

/// Damaged profiles made from a sound one (the program's sRGB profile), each one way.
inline std::vector<DamagedProfile> DamagedProfiles(const QByteArray &sound)
{
    std::vector<DamagedProfile> out;
    // A 16-bit table of 255 grid points for three inputs: 195 million bytes, none there.
    out.push_back({"16-bit table", WithExtraTag(sound, "A2B0", Lut16WithoutItsTable(3, 3, 255)), "A2B0"});
    // The same in 8 bits, without its input tables either.
    QByteArray lut8("mft1\0\0\0\0", 8);
    lut8 += QByteArray("\x03\x03\xFF\x00", 4) + QByteArray(36, '\0');
    out.push_back({"8-bit table", WithExtraTag(sound, "A2B1", lut8), "A2B1"});
    // A lutAtoBType whose colour table has 255 points each way, 16-bit.
    QByteArray lutAtoB("mAB \0\0\0\0\x03\x03\0\0", 12);
    lutAtoB += BigEndianBytes(0) + BigEndianBytes(0) + BigEndianBytes(0) + BigEndianBytes(32) + BigEndianBytes(0);
    lutAtoB += QByteArray("\xFF\xFF\xFF", 3) + QByteArray(13, '\0') + QByteArray("\x02\0\0\0", 4);
    out.push_back({"A to B table", WithExtraTag(sound, "A2B2", lutAtoB), "A2B2"});
    // A curve of two thousand million entries.
    out.push_back({"curve", WithExtraTag(sound, "kTRC", QByteArray("curv\0\0\0\0\x7F\xFF\xFF\xFF\0\0", 14)), "kTRC"});
    // A multi-process tag of 268 million elements.
    QByteArray elements("mpet\0\0\0\0\0\x03\0\x03\x10\0\0\0", 16);
    out.push_back({"process elements", WithExtraTag(sound, "D2B0", elements), "D2B0"});
    // A named-colour list of sixteen million colours.
    QByteArray named("ncl2\0\0\0\0\0\0\0\0\0\xFF\xFF\xFF\0\0\0\x03", 20);
    named += QByteArray(64, '\0');
    out.push_back({"named colours", WithExtraTag(sound, "ncl2", named), "ncl2"});
    // A text of a hundred million languages.
    out.push_back(
        {"texts", WithExtraTag(sound, "dscm", QByteArray("mluc\0\0\0\0\x05\xF5\xE1\0\0\0\0\x0C", 16)), "dscm"});
    // A tag table of sixteen million tags.
    QByteArray tags = sound;
    tags.replace(128, 4, BigEndianBytes(0x00FFFFFF));
    out.push_back({"tag table", tags, ""});
    // A tag that lies past the end.
    QByteArray outside = sound;
    outside.replace(132 + 8, 4, BigEndianBytes(0x7FFFFFFF));
    out.push_back({"tag outside", outside, nullptr});
    return out;
}

} // namespace testsupport
