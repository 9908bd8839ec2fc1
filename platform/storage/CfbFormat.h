#pragma once
// The compound file's numbers as stored: the special sector numbers, the fixed sizes, the
// element types, and the little-endian reads and writes that every record of the file (the
// header, the tables, the directory entries) goes through. Nothing here touches a file.

#include <cstdint>
#include <vector>

namespace qv::cfb {

constexpr std::uint32_t MAXREGSECT = 0xFFFFFFFAu;
constexpr std::uint32_t DIFSECT = 0xFFFFFFFCu;
constexpr std::uint32_t FATSECT = 0xFFFFFFFDu;
constexpr std::uint32_t ENDOFCHAIN = 0xFFFFFFFEu;
constexpr std::uint32_t FREESECT = 0xFFFFFFFFu;
constexpr std::uint32_t NOSTREAM = 0xFFFFFFFFu;
constexpr std::uint32_t MiniStreamCutoff = 4096;
constexpr std::uint32_t MiniSectorSize = 64;
constexpr std::uint32_t DirEntrySize = 128;
constexpr std::uint32_t HeaderDifatCount = 109;
constexpr std::uint32_t MaxNameLength = 31;
constexpr std::uint64_t V3MaxStreamSize = 0x80000000ull;

constexpr std::uint8_t TypeFree = 0;
constexpr std::uint8_t TypeStorage = 1;
constexpr std::uint8_t TypeStream = 2;
constexpr std::uint8_t TypeRoot = 5;

// The first 8 bytes of every compound file.
inline constexpr std::uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

inline std::uint16_t Get16(const std::uint8_t *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t Get32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t Get64(const std::uint8_t *p) { return Get32(p) | (std::uint64_t(Get32(p + 4)) << 32); }
inline void Put16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void Put32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
inline void Put64(std::uint8_t *p, std::uint64_t v)
{
    Put32(p, std::uint32_t(v));
    Put32(p + 4, std::uint32_t(v >> 32));
}

inline std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// Links a chain into a FAT image.
inline void LinkChain(std::vector<std::uint32_t> &fat, const std::vector<std::uint32_t> &chain)
{
    for (std::size_t i = 0; i < chain.size(); ++i)
        fat[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : ENDOFCHAIN;
}

} // namespace qv::cfb
