#pragma once
// Small colour profiles whose counts describe far more data than they hold: a sound profile
// the program made, with one tag added (or its tag table changed) so that a reader that sizes
// its tables by the counts would allocate and fill hundreds of megabytes for a few hundred
// bytes. Each must be refused as damaged before Little CMS reads it.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <cstring>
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

/// A multiProcessElementsType (three channels in and out) of `entries` element entries that all
/// name one curve-set element, whose `channels` channels all name one segmented curve of
/// `segments` formula segments: every count is held by the bytes, but a reader that reads an
/// element for each entry, and a curve for each channel, does entries x channels x segments
/// work for a tag of about 8 x (entries + channels) + 32 x segments bytes.
inline QByteArray ProcessElementsSharingOneElement(int entries, int channels, int segments)
{
    const auto f32 = [](float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return BigEndianBytes(bits);
    };
    QByteArray curve("curf\0\0\0\0", 8);
    curve += BigEndianBytes(std::uint32_t(segments), 2) + BigEndianBytes(0, 2);
    for (int i = 1; i < segments; ++i)
        curve += f32(float(i) / float(segments)); // break points, rising
    for (int i = 0; i < segments; ++i) {
        // Y = (1 X + 0)^1 + 0
        curve += QByteArray("parf\0\0\0\0\0\0\0\0", 12);
        curve += f32(1.0f) + f32(1.0f) + f32(0.0f) + f32(0.0f);
    }
    QByteArray element("cvst\0\0\0\0", 8);
    element += BigEndianBytes(std::uint32_t(channels), 2) + BigEndianBytes(std::uint32_t(channels), 2);
    const std::uint32_t curveAt = 12 + 8 * std::uint32_t(channels);
    for (int c = 0; c < channels; ++c)
        element += BigEndianBytes(curveAt) + BigEndianBytes(std::uint32_t(curve.size()));
    element += curve;
    QByteArray body("mpet\0\0\0\0\0\x03\0\x03", 12);
    body += BigEndianBytes(std::uint32_t(entries));
    const std::uint32_t elementAt = 16 + 8 * std::uint32_t(entries);
    for (int e = 0; e < entries; ++e)
        body += BigEndianBytes(elementAt) + BigEndianBytes(std::uint32_t(element.size()));
    return body + element;
}

/// The profile with `count` more tags (private signatures 'q000', 'q001', ...) that all start
/// at one body placed at the end, each a size 4 bytes larger than the one before (the first
/// the body's own size), the room for the largest following the body.
inline QByteArray WithTagsSharingOneBody(const QByteArray &profile, int count, const QByteArray &body)
{
    const auto *data = reinterpret_cast<const uchar *>(profile.constData());
    const std::uint32_t tags = qFromBigEndian<std::uint32_t>(data + 128);
    const std::uint32_t shift = 12 * std::uint32_t(count);
    QByteArray table = BigEndianBytes(tags + std::uint32_t(count));
    for (std::uint32_t i = 0; i < tags; ++i) {
        const uchar *entry = data + 132 + 12 * i;
        table += QByteArray(reinterpret_cast<const char *>(entry), 4);
        table += BigEndianBytes(qFromBigEndian<std::uint32_t>(entry + 4) + shift);
        table += QByteArray(reinterpret_cast<const char *>(entry + 8), 4);
    }
    QByteArray rest = profile.mid(132 + 12 * qsizetype(tags));
    while ((132 + table.size() - 4 + qsizetype(shift) + rest.size()) % 4 != 0)
        rest += '\0';
    const std::uint32_t offset = std::uint32_t(128 + table.size() + qsizetype(shift) + rest.size());
    for (int i = 0; i < count; ++i) {
        table += 'q' + QByteArray::number(i).rightJustified(3, '0');
        table += BigEndianBytes(offset) + BigEndianBytes(std::uint32_t(body.size() + 4 * i));
    }
    QByteArray out = profile.left(128) + table + rest + body + QByteArray(4 * count, '\0');
    out.replace(0, 4, BigEndianBytes(std::uint32_t(out.size())));
    return out;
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
