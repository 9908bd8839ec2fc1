/*
 * Checks a growable in-memory byte stream with the IStream calls and result codes. Reads and
 * writes share one position, which Seek moves only within the data, so the cases set it before
 * reading back what they wrote. Digest and FreeBuffer concern the whole contents, wherever the
 * position is.
 */
#include "common/ByteVectorStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::uint64_t SeekOk(CByteVectorStream &s, std::int64_t move, std::uint32_t origin)
{
    // Starts at a value no valid seek gives, so a position left unwritten shows up.
    std::uint64_t pos = ~0ull;
    EXPECT_EQ(s.Seek(move, origin, &pos), S_OK);
    return pos;
}

TEST(ByteVectorStream, SeekStaysInsideTheData)
{
    CByteVectorStream s;
    const char five[] = "12345";
    ASSERT_EQ(s.Write(five, 5, nullptr), S_OK);

    // To exactly the size is fine, and reading there gives nothing.
    EXPECT_EQ(SeekOk(s, 0, STREAM_SEEK_END), 5u);
    char buf[8];
    std::uint32_t got = 99;
    EXPECT_EQ(s.Read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(got, 0u);

    // One further is refused and the position is kept.
    std::uint64_t pos = 1234;
    EXPECT_EQ(s.Seek(1, STREAM_SEEK_END, &pos), STG_E_INVALIDPOINTER);
    EXPECT_EQ(pos, 1234u);
    EXPECT_EQ(s.Position(), 5u);

    EXPECT_EQ(SeekOk(s, -1, STREAM_SEEK_CUR), 4u);
    // Origins are 0 to 2 for start, current and end, so 3 is refused even with a move of 0.
    EXPECT_EQ(s.Seek(0, 3, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s.Position(), 4u);

    CByteVectorStream empty;
    EXPECT_EQ(empty.Seek(1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDPOINTER);
}

TEST(ByteVectorStream, OverlappingWritesGrowFromThePosition)
{
    CByteVectorStream s;
    ASSERT_EQ(s.Write("abcd", 4, nullptr), S_OK);
    SeekOk(s, 2, STREAM_SEEK_SET);
    std::uint32_t written = 0;
    // From position 2 the ten bytes replace "cd" and add eight more: 2 + 10 = 12.
    ASSERT_EQ(s.Write("0123456789", 10, &written), S_OK);
    EXPECT_EQ(written, 10u);
    ASSERT_EQ(s.Bytes().size(), 12u);
    EXPECT_EQ(std::memcmp(s.Bytes().data(), "ab0123456789", 12), 0);

    // SetSize reports success and changes nothing.
    EXPECT_EQ(s.SetSize(3), S_OK);
    EXPECT_EQ(s.Bytes().size(), 12u);

    SeekOk(s, 1, STREAM_SEEK_SET);
    char buf[4] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(s.Read(buf, 3, &got), S_OK);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::memcmp(buf, "b01", 3), 0);
}

TEST(ByteVectorStream, UnsupportedOperationsAnswerNotImplemented)
{
    CByteVectorStream s;
    STATSTG st;
    std::shared_ptr<IStream> clone;
    EXPECT_EQ(s.CopyTo(nullptr, 1, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(s.Commit(0), E_NOTIMPL);
    EXPECT_EQ(s.Revert(), E_NOTIMPL);
    EXPECT_EQ(s.LockRegion(0, 1, 0), E_NOTIMPL);
    EXPECT_EQ(s.UnlockRegion(0, 1, 0), E_NOTIMPL);
    EXPECT_EQ(s.Stat(st, 0), E_NOTIMPL);
    EXPECT_EQ(s.Clone(clone), E_NOTIMPL);
}

TEST(ByteVectorStream, DigestCoversEveryByteAndFreeBufferEmpties)
{
    CByteVectorStream s;
    EXPECT_EQ(Md5Hex(s.GetDigest()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    ASSERT_EQ(s.Write("abc", 3, nullptr), S_OK);
    // The position is at the end after the write, yet the digest is that of all of "abc".
    EXPECT_EQ(Md5Hex(s.GetDigest()), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // The position goes back to 0 with the data, since 3 would lie outside an empty stream.
    s.FreeBuffer();
    EXPECT_TRUE(s.Bytes().empty());
    EXPECT_EQ(s.Position(), 0u);
}

} // namespace
