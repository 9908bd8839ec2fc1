#include "common/Compress.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

std::vector<std::uint8_t> CompressBuffer(const void *data, std::size_t length, int level)
{
    std::size_t capacity = length * 110 / 100 + 12;
    for (;;) {
        std::vector<std::uint8_t> out(capacity, 0);
        uLongf size = uLongf(capacity);
        const int rc = compress2(out.data(), &size, static_cast<const Bytef *>(data), uLong(length), level);
        if (rc == Z_OK) {
            out.resize(size);
            return out;
        }
        if (rc != Z_BUF_ERROR)
            return {};
        capacity *= 2;
    }
}

std::vector<std::uint8_t> UncompressBuffer(const void *data, std::size_t length, std::size_t maxOutput)
{
    if (length == 0 || length > std::numeric_limits<uLong>::max())
        return {};
    // The first guess grows by doubling, but never beyond maxOutput: the input comes from
    // outside, and a small stream can claim to restore to any size.
    std::size_t capacity = std::min(length * 16, maxOutput);
    for (;;) {
        std::vector<std::uint8_t> out(capacity, 0);
        uLongf size = uLongf(capacity);
        const int rc = uncompress(out.data(), &size, static_cast<const Bytef *>(data), uLong(length));
        if (rc == Z_OK) {
            out.resize(size);
            return out;
        }
        // Z_BUF_ERROR means the output was full; damaged or cut input gives Z_DATA_ERROR.
        if (rc != Z_BUF_ERROR || capacity >= maxOutput || capacity == 0)
            return {};
        capacity = capacity > maxOutput / 2 ? maxOutput : capacity * 2;
    }
}
