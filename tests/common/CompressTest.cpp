#include "common/Compress.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

namespace {

TEST(Compress, EmptyInputMakesAValidStreamThatRestoresToNothing)
{
    const std::vector<std::uint8_t> z = CompressBuffer("", 0, Z_DEFAULT_COMPRESSION);
    ASSERT_FALSE(z.empty());
    EXPECT_LT(z.size(), 16u);
    EXPECT_EQ(z[0] & 0x0F, 8); // deflate
    EXPECT_EQ(((z[0] << 8) | z[1]) % 31, 0);
    EXPECT_TRUE(UncompressBuffer(z.data(), z.size()).empty());
}

TEST(Compress, RoundTripsIncompressibleAndHighlyCompressibleData)
{
    std::mt19937 rng(7);
    std::vector<std::uint8_t> noise(100000);
    for (auto &b : noise)
        b = std::uint8_t(rng());
    // Random data grows slightly under deflate: the first capacity guess must still do.
    const auto zn = CompressBuffer(noise.data(), noise.size(), 9);
    EXPECT_EQ(UncompressBuffer(zn.data(), zn.size()), noise);

    // Expands about 1000 times: needs several doublings past the first 16x guess, and comes
    // back whole, not cut or padded.
    const std::vector<std::uint8_t> zeros(1000000, 0);
    const auto zz = CompressBuffer(zeros.data(), zeros.size(), 9);
    ASSERT_LT(zz.size() * 500, zeros.size());
    EXPECT_EQ(UncompressBuffer(zz.data(), zz.size()), zeros);
}

TEST(Compress, DamagedOversizedOrRefusedInputGivesEmpty)
{
    const std::vector<std::uint8_t> zeros(1000000, 0);
    const auto zz = CompressBuffer(zeros.data(), zeros.size(), 6);
    // Past the output cap: empty, whatever the stream claims.
    EXPECT_TRUE(UncompressBuffer(zz.data(), zz.size(), 999999).empty());
    EXPECT_EQ(UncompressBuffer(zz.data(), zz.size(), 1000000).size(), 1000000u);
    // Cut short, or corrupted.
    EXPECT_TRUE(UncompressBuffer(zz.data(), zz.size() / 2).empty());
    std::vector<std::uint8_t> bad = zz;
    bad[bad.size() / 2] ^= 0xFF;
    bad[2] ^= 0x55;
    EXPECT_TRUE(UncompressBuffer(bad.data(), bad.size()).empty());
    EXPECT_TRUE(UncompressBuffer("garbage", 7).empty());
    // zlib refuses the level.
    EXPECT_TRUE(CompressBuffer("abc", 3, 42).empty());
}

} // namespace
