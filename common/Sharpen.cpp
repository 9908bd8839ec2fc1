/*
 * Keeps sharpening values in two forms: three profile integers, and an archive record that opens
 * with a marker byte and a version.
 */
#include "common/Sharpen.h"

#include "platform/registry/Profile.h"

namespace {
constexpr std::uint8_t kSharpenMarker = 42;
}

void SharpenValues::Load(const QString &section)
{
    // Folds a nonzero integer to 1, so 2 in the profile loads as 1.
    on = GetProfileInt(section, QStringLiteral("On"), 0) != 0 ? 1 : 0;
    const int k = GetProfileInt(section, QStringLiteral("Kernel"), 3);
    // Tested as an int before narrowing: 65541 falls back to 3, though its low 16 bits alone would
    // pass as 5.
    kernel = static_cast<std::int16_t>(k == 3 || k == 5 || k == 7 ? k : 3);
    strength = static_cast<std::int16_t>(GetProfileInt(section, QStringLiteral("Strength"), 50));
}

void SharpenValues::Save(const QString &section) const
{
    WriteProfileInt(section, QStringLiteral("On"), on);
    WriteProfileInt(section, QStringLiteral("Kernel"), kernel);
    WriteProfileInt(section, QStringLiteral("Strength"), strength);
}

void WriteSharpenValues(jvq::Archive &ar, const SharpenValues &values)
{
    ar.WriteByte(kSharpenMarker);
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteByte(values.on);
    ar.WriteInt16(values.kernel);
    ar.WriteInt16(values.strength);
}

void ReadSharpenValues(jvq::Archive &ar, SharpenValues &values)
{
    // Checked before any field is assigned, so a wrong marker throws with values unchanged.
    if (ar.ReadByte() != kSharpenMarker)
        throw jvq::TArchiveException(jvq::TArchiveException::BadSchema, "SharpenValues", 56);
    jvq::ReadVersion(ar, {1}, "SharpenValues", 59);
    values.on = ar.ReadByte();
    values.kernel = ar.ReadInt16();
    values.strength = ar.ReadInt16();
}
