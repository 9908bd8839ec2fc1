/*
 * Works out from the info header alone how many bytes a packed bitmap occupies, and yields a size
 * only when that many bytes fit in the object. Header fields are decoded byte by byte and checked
 * before use. The size is then summed in storage order: header, masks, colour table, rows.
 */
#include "platform/capture/PackedDibSize.h"

namespace capture {

namespace {

std::uint32_t U32(const std::uint8_t *p)
{
    // Assembling the value from single bytes needs no alignment and reads little-endian whatever
    // the host's byte order.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t U16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;

} // namespace

std::optional<std::uint64_t> PackedDibSize(const std::uint8_t *header, std::size_t headerBytes,
                                           std::uint64_t objectSize)
{
    if (!header || headerBytes < kDibInfoHeaderSize || objectSize < kDibInfoHeaderSize)
        return std::nullopt;
    const std::uint32_t biSize = U32(header);
    const std::int32_t biWidth = std::int32_t(U32(header + 4));
    // Kept signed so that a top-down bitmap's negative height is refused below instead of passing
    // as a huge row count.
    const std::int32_t biHeight = std::int32_t(U32(header + 8));
    const std::uint16_t biBitCount = U16(header + 14);
    const std::uint32_t biCompression = U32(header + 16);
    const std::uint32_t biClrUsed = U32(header + 32);

    if (biSize < kDibInfoHeaderSize || biSize > objectSize)
        return std::nullopt;
    if (biWidth <= 0 || biHeight <= 0)
        return std::nullopt;
    switch (biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        return std::nullopt;
    }

    std::uint64_t masks = 0;
    if (biCompression == BI_BITFIELDS) {
        if (biBitCount != 16 && biBitCount != 32)
            return std::nullopt;
        // Larger headers carry the masks inside themselves.
        if (biSize == kDibInfoHeaderSize)
            masks = 12;
    } else if (biCompression != BI_RGB) {
        return std::nullopt;
    }

    // A non-zero count is added at 16, 24 and 32 bits too, because those entries would still sit
    // before the rows.
    std::uint64_t colours = biClrUsed;
    if (colours == 0 && biBitCount <= 8)
        colours = std::uint64_t(1) << biBitCount;

    // Width below 2^31 and at most 32 bits a pixel: the row fits easily; the rest may not.
    const std::uint64_t rowBytes = (std::uint64_t(biWidth) * biBitCount + 31) / 32 * 4;
    // Example for rowBytes: 3 pixels at 24 bits are 72 bits, rounded up to three 32-bit words, so
    // 12 bytes.
    std::uint64_t pixels = 0;
    if (__builtin_mul_overflow(rowBytes, std::uint64_t(biHeight), &pixels))
        return std::nullopt;
    std::uint64_t size = std::uint64_t(biSize) + masks;
    if (__builtin_add_overflow(size, colours * 4, &size) || __builtin_add_overflow(size, pixels, &size))
        return std::nullopt;
    // Bytes after the bitmap are allowed, and the result is then smaller than objectSize.
    if (size > objectSize)
        return std::nullopt;
    return size;
}

} // namespace capture
