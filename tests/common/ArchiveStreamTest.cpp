/*
 * Checks archive records written to and read from a real compound-file stream, through the
 * read-write archive and through a read-only reader with a small window. The fixture makes a fresh
 * file in a temporary directory with one open stream, so the tests pass that stream to an archive
 * and look at it again through the same pointer. Further tests pin which exception an archive
 * without a stream throws, and how a failing storage call becomes an error text.
 */
#include "common/ArchiveStream.h"

#include "platform/com/ComError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr std::uint32_t RW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The directory is declared before the storage and the stream because members are destroyed in
// reverse: the stream and the file are let go before the directory is removed.
class ArchiveStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may use root and
        // stream without checking them.
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(StgCreateDocfile(dir.filePath("a.cfb"), RW | STGM_CREATE, root), S_OK);
        ASSERT_EQ(root->CreateStream("Data", RW, stream), S_OK);
    }
    QTemporaryDir dir;
    std::shared_ptr<IStorage> root;
    std::shared_ptr<IStream> stream;
};

TEST_F(ArchiveStreamTest, RecordsRoundTripThroughACompoundFileStream)
{
    jvq::TArchiveStream ar(stream);
    EXPECT_TRUE(ar.IsStream());
    EXPECT_TRUE(ar.CanClone());
    ar.WriteUInt16(0x0100);
    ar.WriteInt32(-7);
    jvq::WriteArchiveString(ar, QStringLiteral("hello"));
    // A seek by 0 from the current position reports where the archive is: 2 bytes of UInt16, 4 of
    // Int32, then 1 length byte and 5 letters make 12.
    EXPECT_EQ(ar.Seek(0, 1), 12);

    // Seek (-4, current) moves back four bytes.
    EXPECT_EQ(ar.Seek(-4, 1), 8);
    EXPECT_EQ(ar.Seek(0, 0), 0);
    EXPECT_EQ(ar.ReadUInt16(), 0x0100);
    EXPECT_EQ(ar.ReadInt32(), -7);
    EXPECT_EQ(ar.BytesLeft().value_or(0), 6u);

    // A clone keeps its own position.
    std::unique_ptr<jvq::Archive> clone = ar.Clone();
    ASSERT_TRUE(clone);
    // Rewinding the clone must leave ar at 6, behind its two numbers; otherwise the text read next
    // would start inside them.
    EXPECT_EQ(clone->Seek(0, 0), 0);
    EXPECT_EQ(jvq::ReadCString(ar), QStringLiteral("hello"));
    EXPECT_EQ(clone->ReadUInt16(), 0x0100);

    // SetLength sets the stream's size; a read past it is the typed read's EndOfFile.
    EXPECT_EQ(ar.SetLength(3), 3);
    STATSTG st;
    ASSERT_EQ(stream->Stat(st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.size, 3u);
    // Three bytes remain where the Int32 needs four, so the typed read has to turn a short read
    // into an exception.
    ar.Seek(0, 0);
    try {
        ar.ReadInt32();
        FAIL() << "no exception";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
    }
}

// The reader's window is far smaller than the records: fields and texts that cross its end read
// whole, the bytes left count from the stream's size, and the end is the typed reads' EndOfFile.
TEST_F(ArchiveStreamTest, AReaderThroughASmallWindowReadsRecordsAcrossItsEnds)
{
    jvq::TArchiveMemory records;
    for (int i = 0; i < 40; ++i) {
        records.WriteUInt16(std::uint16_t(0x0100 + i));
        records.WriteInt32(-i * 1000003);
        jvq::WriteArchiveString(records, QStringLiteral("record %1 of forty").arg(i));
        records.WriteVariant(Variant(QStringLiteral("Ga\u0308rtner %1").arg(i)));
        records.WriteDouble(i / 4.0);
    }
    jvq::WriteWholeStream(stream, records);

    // A window of 16 bytes is shorter than the text in a single record, so refills fall inside
    // fields as well as between them.
    jvq::TArchiveStreamReader ar(stream, 16);
    EXPECT_EQ(ar.BytesLeft().value_or(0), records.Length());
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(ar.ReadUInt16(), 0x0100 + i);
        EXPECT_EQ(ar.ReadInt32(), -i * 1000003);
        EXPECT_EQ(jvq::ReadCString(ar), QStringLiteral("record %1 of forty").arg(i));
        Variant value;
        ar.ReadVariant(value);
        EXPECT_EQ(value.Text(), QStringLiteral("Ga\u0308rtner %1").arg(i));
        EXPECT_EQ(ar.ReadDouble(), i / 4.0);
    }
    // The fallback is 1 here, so a reader that cannot tell its remaining bytes fails the check
    // instead of passing as 0.
    EXPECT_EQ(ar.BytesLeft().value_or(1), 0u);
    try {
        ar.ReadByte();
        FAIL() << "a read past the end gave a byte";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
    }
    EXPECT_THROW(ar.WriteInt32(1), std::logic_error);

    // A text that claims more than the stream holds is refused before anything is read for it.
    jvq::TArchiveMemory claim;
    // 0xFF and then 0xFFFF lead to the four-byte length, here 1 << 30 characters in a stream of 7
    // bytes.
    claim.WriteByte(0xFF);
    claim.WriteUInt16(0xFFFF);
    claim.WriteUInt32(1u << 30);
    jvq::WriteWholeStream(stream, claim);
    jvq::TArchiveStreamReader damaged(stream, 16);
    try {
        jvq::ReadCString(damaged);
        FAIL() << "a text longer than its stream was read";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
    }
}

// Two kinds of failure are told apart: Read and Write throw invalid_argument with a fixed text,
// while Seek, SetLength and Clone throw a ComError carrying E_POINTER.
TEST(ArchiveStream, WithoutAStreamReadWriteAreUninitializedAndTheRestEPointer)
{
    jvq::TArchiveStream ar;
    char b[4];
    auto expectUninitialized = [](auto &&call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "Archive Uninitialized");
        }
    };
    expectUninitialized([&] { ar.Read(b, 4); });
    expectUninitialized([&] { ar.Write(b, 4); });
    auto expectPointer = [](auto &&call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const ComError &e) {
            EXPECT_EQ(e.Error(), E_POINTER);
        }
    };
    expectPointer([&] { ar.Seek(0, 0); });
    expectPointer([&] { ar.SetLength(1); });
    expectPointer([&] { ar.Clone(); });
}

TEST_F(ArchiveStreamTest, AFailingCallThrowsTheCodeAndItsText)
{
    // The fixture holds this stream share-exclusive, so its handle is dropped before the stream is
    // opened a second time, now for reading.
    stream.reset();
    std::shared_ptr<IStream> readOnly;
    ASSERT_EQ(root->OpenStream("Data", STGM_READ | STGM_SHARE_EXCLUSIVE, readOnly), S_OK);
    jvq::TArchiveStream ar(readOnly);
    // The message is the code in hexadecimal, a line break and the system's text for that code;
    // the text is fetched here because it depends on the platform.
    const std::string expected =
        "ArchiveStream COM Error 0x80030005\n" + SystemMessageText(STG_E_ACCESSDENIED).toStdString();
    try {
        ar.WriteInt32(1);
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    try {
        jvq::ThrowArchiveStreamError(STG_E_DOCFILECORRUPT);
    } catch (const std::runtime_error &e) {
        // The first 35 characters end with the line break, so the check covers the code and leaves
        // out the system's text.
        EXPECT_EQ(std::string(e.what()).substr(0, 35), "ArchiveStream COM Error 0x80030109\n");
    }
}

} // namespace
