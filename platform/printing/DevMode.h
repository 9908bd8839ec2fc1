#pragma once
// DEVMODE: a printer's device settings in the program's own block form
// (docs/print-devmode.md): the fields printing reads, then the driver's private bytes.

#include <QByteArray>

#include <cstdint>
#include <optional>

/// The device-mode fields printing reads. Lengths are in tenths of a millimetre.
struct DEVMODE
{
    // Which fields hold a value (the usual bits).
    static constexpr std::uint32_t DM_ORIENTATION = 0x00000001u;
    static constexpr std::uint32_t DM_PAPERSIZE = 0x00000002u;
    static constexpr std::uint32_t DM_PAPERLENGTH = 0x00000004u;
    static constexpr std::uint32_t DM_PAPERWIDTH = 0x00000008u;
    static constexpr std::uint32_t DM_SCALE = 0x00000010u;
    static constexpr std::uint32_t DM_COPIES = 0x00000100u;
    static constexpr std::uint32_t DM_DEFAULTSOURCE = 0x00000200u;
    static constexpr std::uint32_t DM_PRINTQUALITY = 0x00000400u;
    static constexpr std::uint32_t DM_COLOR = 0x00000800u;
    static constexpr std::uint32_t DM_DUPLEX = 0x00001000u;
    static constexpr std::uint32_t DM_YRESOLUTION = 0x00002000u;
    static constexpr std::uint32_t DM_COLLATE = 0x00008000u;
    static constexpr std::uint32_t DM_MEDIATYPE = 0x02000000u;

    static constexpr std::int16_t DMORIENT_PORTRAIT = 1;
    static constexpr std::int16_t DMORIENT_LANDSCAPE = 2;
    static constexpr std::int16_t DMDUP_SIMPLEX = 1;
    static constexpr std::int16_t DMDUP_VERTICAL = 2;   // long edge
    static constexpr std::int16_t DMDUP_HORIZONTAL = 3; // short edge
    static constexpr std::int16_t DMCOLOR_MONOCHROME = 1;
    static constexpr std::int16_t DMCOLOR_COLOR = 2;

    /// The block version this build writes and reads.
    static constexpr std::uint16_t kVersion = 1;
    /// Length of the fixed part (the header and the fields below), in bytes.
    static constexpr std::uint16_t kFixedSize = 40;

    std::uint16_t dmDriverExtra = 0;
    std::uint32_t dmFields = 0;
    std::int16_t dmOrientation = 0;
    std::int16_t dmPaperSize = 0;
    std::int16_t dmPaperLength = 0;
    std::int16_t dmPaperWidth = 0;
    std::int16_t dmScale = 0;
    std::int16_t dmCopies = 0;
    std::int16_t dmDefaultSource = 0;
    std::int16_t dmPrintQuality = 0;
    std::int16_t dmColor = 0;
    std::int16_t dmDuplex = 0;
    std::int16_t dmYResolution = 0;
    std::int16_t dmCollate = 0;
    std::uint32_t dmMediaType = 0;
    /// The driver's private part, dmDriverExtra bytes.
    QByteArray driverExtra;

    /// The block: the fixed part, then the driver's bytes.
    QByteArray ToBlock() const;
    /// Nothing for a block shorter than it declares, of another version or fixed length.
    static std::optional<DEVMODE> FromBlock(const QByteArray &block);

    bool operator==(const DEVMODE &) const = default;
};
