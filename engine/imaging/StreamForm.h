#pragma once
// The bitmap's own stream form (see docs/imaging-stream-form.md): a small versioned header,
// then either the unchanged JPEG the pixels came from or the rows deflated at a fixed
// level. The same pixels from the same source always give the same bytes, because picture
// ids are the MD5 of these bytes.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

class IStream;

namespace jvqImage {

struct StreamPicture {
    QImage image;           // RGB888, Grayscale8 or Indexed8, with its resolution
    int kind = 0;           // 0, 2 or 3
    std::uint32_t color = 0; // kind 2: COLORREF
    QImage mask;            // kind 3: Grayscale8
    QByteArray jpegSource;  // when not empty, the pixels are exactly this JPEG decoded whole
};

constexpr std::uint16_t StreamFormVersion = 1;

// How the rows and the mask are deflated. Fixed is zlib at level 6 and gives the same bytes
// for the same pixels, which the digest ids of masks, backgrounds and graphics depend on.
// Fast is a quicker compressor writing the same standard zlib streams (any reader inflates
// them), for bitmaps whose ids are not digests of their bytes.
enum class RowDeflate { Fixed, Fast };

QByteArray SerializeStreamPicture(const StreamPicture &picture, RowDeflate deflate = RowDeflate::Fixed);

// Reads one stream form from the stream's current position. On failure (wrong magic,
// unknown version, truncation, damaged payload, sizes beyond the pixel limit) returns false
// with a reason; out is then unspecified, so callers read into a scratch value.
bool ReadStreamPicture(IStream *stream, StreamPicture &out, QString *error = nullptr);

// The picture's size from the header at the stream's current position, without reading the
// pixels (the stream is left past the header); an empty size when the header is not one.
QSize ReadStreamPictureSize(IStream *stream);

// The same from bytes in memory (used by tests and the fuzzer).
bool ParseStreamPicture(const QByteArray &bytes, StreamPicture &out, QString *error = nullptr);

} // namespace jvqImage
