#pragma once
// The byte count of a packed DIB (info header, colour masks, colour table, rows) as a
// capture program hands it over, computed only from a header that is safe to trust.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace capture {

/// The first bytes of the object that the size check needs: the 40-byte info header.
inline constexpr std::size_t kDibInfoHeaderSize = 40;

/// The size of the packed DIB whose first bytes are `header` (at least `headerBytes`
/// of them, and at most 40 are read) inside an object of `objectSize` bytes; nothing when
/// the header is not one we take or the bitmap does not fit the object:
/// objectSize >= 40, 40 <= biSize <= objectSize, biWidth > 0, biHeight > 0 (bottom-up
/// only), a bit count of 1, 4, 8, 16, 24 or 32, no compression, or bit fields at 16 or 32
/// bits (three 32-bit masks after a 40-byte header are counted), a colour table of
/// biClrUsed entries (2, 16 or 256 when 0 at 1, 4 or 8 bits), and
/// rows of whole 32-bit words. All arithmetic is checked 64-bit.
std::optional<std::uint64_t> PackedDibSize(const std::uint8_t *header, std::size_t headerBytes,
                                           std::uint64_t objectSize);

} // namespace capture
