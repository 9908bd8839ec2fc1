// libFuzzer target: the eighth-size JPEG decode on arbitrary bytes, held to libjpeg's own
// decode of the same bytes. Where the program's fast path takes a file, its pixels must be
// libjpeg's; where it declines, libjpeg decodes; either way the program and libjpeg agree on
// whether there is a picture and on every pixel of it.

#include "engine/imaging/JpegCodec.h"
#include "tests/support/JpegReference.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (std::size_t(1) << 20))
        return 0;
    // Small pictures only: the time goes into the scan, not into pixels.
    jvqImage::JpegInfo info;
    if (!jvqImage::ReadJpegInfo(data, size, info) || qint64(info.width) * info.height > (1 << 22))
        return 0;
    const QImage program = jvqImage::DecodeJpeg(data, size, 8, qint64(1) << 22);
    const QImage reference =
        jpegref::Decode(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (program.isNull() != reference.isNull() || program != reference) {
        std::fprintf(stderr, "the eighth-size decode differs from libjpeg's: %s\n",
                     program.isNull() ? "no picture" : reference.isNull() ? "libjpeg made none" : "pixels differ");
        std::abort();
    }
    return 0;
}
