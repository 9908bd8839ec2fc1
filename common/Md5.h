#pragma once
// MD5 digests (RFC 1321) of byte buffers: identical image data is recognised by its digest.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

using MD5_DIGEST = std::array<std::uint8_t, 16>;

// The 16-byte digest in its standard byte order.
MD5_DIGEST ComputeMd5(const void *data, std::size_t length);
// The digest as 32 lower-case hex digits.
QString Md5Hex(const MD5_DIGEST &digest);
