// The capture request fuzzer's seeds (tests/support/FuzzSeeds.h): requests as a capture
// program sends them, and the refused forms the capture server tests send. The first byte
// chooses the socket (0 "VortaneBitmapNo", 1 "VortaneBitmap"); for "VortaneBitmap" two bytes
// give the length of the requests, and the packed DIB for the shared-memory object follows
// them; the fuzzer sends the object name "/fuzz" as the name of that object.
#include "support/CaptureClient.h"
#include "support/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

using namespace capture_client;

QByteArray Bitmap(const QByteArray &requests, const QByteArray &dib)
{
    return U16(std::uint16_t(requests.size())) + requests + dib;
}

// A packed DIB of the given bit count, bottom-up, rows padded to whole 32-bit words.
QByteArray PackedDib(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t colours = 0)
{
    QByteArray dib = InfoHeader(width, height, bits, 0, colours);
    const int tableEntries = bits <= 8 ? int(colours ? colours : 1u << bits) : 0;
    for (int i = 0; i < tableEntries; ++i)
        dib += S32(i * 0x010101);
    const int stride = ((width * bits + 31) / 32) * 4;
    for (int i = 0; i < stride * height; ++i)
        dib.append(char(i * 7 + 3));
    return dib;
}

TEST(FuzzSeeds, CaptureRequestsAndTheirRefusedForms)
{
    const struct {
        const char *name;
        int socket;
        QByteArray bytes;
    } seeds[] = {
        {"number", 0, NumberRequest(41)},
        {"numbers-two", 0, NumberRequest(42) + NumberRequest(-1)},
        {"number-short", 0, QByteArray("\x07\x00", 2)},
        {"bitmap-24", 1, Bitmap(BitmapRequest("/fuzz", 4242), PackedDib(3, 2, 24))},
        {"bitmap-8-palette", 1, Bitmap(BitmapRequest("/fuzz", 4242), PackedDib(5, 3, 8, 4))},
        {"bitmap-32-twice", 1, Bitmap(BitmapRequest("/fuzz", 4242) + BitmapRequest("/fuzz", 4242), PackedDib(2, 2, 32))},
        {"bitmap-no-object", 1, Bitmap(BitmapRequest("/qv-no-such-object", 4242), QByteArray())},
        {"bitmap-refused-pid", 1, Bitmap(BitmapRequest("/fuzz", 0), PackedDib(1, 1, 24))},
        {"bitmap-empty-name", 1, Bitmap(S32(4242) + U16(0), QByteArray())},
        {"bitmap-long-name", 1, Bitmap(S32(4242) + U16(300) + QByteArray(300, 'a'), QByteArray())},
        {"bitmap-slash-in-name", 1, Bitmap(BitmapRequest("/a/b", 4242), QByteArray())},
        {"bitmap-top-down", 1, Bitmap(BitmapRequest("/fuzz", 4242), InfoHeader(2, -2, 24) + QByteArray(16, 'x'))},
    };
    for (const auto &s : seeds)
        fuzzseeds::Seed("fuzz_capture_request", QString::fromLatin1(s.name), s.bytes, s.socket);
}

} // namespace
