/*
 * Compares MD5 results with well-known digests, from the empty text to a million letters, which
 * spans many 64-byte blocks.
 */
#include "common/Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Md5, KnownDigests)
{
    struct Case {
        std::string input;
        const char *hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(Md5Hex(ComputeMd5(c.input.data(), c.input.size())), QString::fromLatin1(c.hex));
    }
    // The raw digest is in the standard byte order.
    const MD5_DIGEST d = ComputeMd5("abc", 3);
    // The hex text for abc starts with 90 and ends with 72, so both ends are checked.
    EXPECT_EQ(d[0], 0x90);
    EXPECT_EQ(d[15], 0x72);
}

} // namespace
