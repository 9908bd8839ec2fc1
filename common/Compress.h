#pragma once
// zlib's one-call compression and decompression on byte buffers (the PDF writer's
// compressed streams, subject data exchange).

#include <cstddef>
#include <cstdint>
#include <vector>

// The zlib stream of the data at the given level; empty when zlib refuses (a bad level).
std::vector<std::uint8_t> CompressBuffer(const void *data, std::size_t length, int level);

// The largest output UncompressBuffer makes unless told otherwise.
constexpr std::size_t DefaultMaxUncompressedSize = std::size_t(256) << 20;

// The restored data; empty for damaged or truncated input, and for data that would restore
// to more than maxOutput bytes (nothing larger than maxOutput is allocated).
std::vector<std::uint8_t> UncompressBuffer(const void *data, std::size_t length,
                                           std::size_t maxOutput = DefaultMaxUncompressedSize);
