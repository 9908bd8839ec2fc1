#pragma once
// Sharpening of an image: on or off, a kernel of 3, 5 or 7 and a strength.
#include "common/Archive.h"

#include <QString>

#include <cstdint>

struct SharpenValues
{
    std::uint8_t on = 0;
    std::int16_t kernel = 3;
    std::int16_t strength = 100;

    /// Profile integers "On" (default 0), "Kernel" (default 3; other than 3, 5 or 7 reads as
    /// 3) and "Strength" (default 50) of the section.
    void Load(const QString &section);
    void Save(const QString &section) const;

    bool operator==(const SharpenValues &) const = default;
};

/// u8 42, u16 0x0100, u8 on, u16 kernel, u16 strength.
void WriteSharpenValues(jvq::Archive &ar, const SharpenValues &values);
void ReadSharpenValues(jvq::Archive &ar, SharpenValues &values);
