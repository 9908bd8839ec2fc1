#include "common/ArchivePieces.h"

#include "common/ArchiveStream.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::uint32_t kPieceTestRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// count records of many small fields, some texts long enough to cross a piece's end often.
void FillRecords(jvq::Archive &ar, int count, int seed)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteInt32(count);
    for (int i = 0; i < count; ++i) {
        ar.WriteUInt16(std::uint16_t(0x0100 + (i & 0xFF)));
        ar.WriteInt32(seed * 1000003 - i);
        jvq::WriteArchiveString(ar, QStringLiteral("record %1 of stream %2").arg(i).arg(seed));
        if (i % 97 == 0)
            jvq::WriteArchiveString(ar, QString(300 + i % 500, QChar(u'a' + i % 26)));
        ar.WriteVariant(Variant(QStringLiteral("Ga\u0308rtner %1").arg(i)));
        ar.WriteDouble(i / 4.0);
    }
}

QByteArray RecordBytes(int count, int seed)
{
    jvq::TArchiveMemory ar;
    FillRecords(ar, count, seed);
    return ar.ToByteArray();
}

class ArchivePiecesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(StgCreateDocfile(dir.filePath("a.cfb"), kPieceTestRW | STGM_CREATE, root), S_OK);
    }
    void TearDown() override { SetStorageFaultHook({}); }

    std::shared_ptr<IStream> Stream(const QString &name)
    {
        std::shared_ptr<IStream> stream;
        if (root->OpenStream(name, kPieceTestRW, stream) != S_OK) {
            EXPECT_EQ(root->CreateStream(name, kPieceTestRW, stream), S_OK);
        }
        return stream;
    }
    QByteArray Bytes(const QString &name)
    {
        std::shared_ptr<IStream> stream;
        if (root->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream) != S_OK)
            return "(missing)";
        return jvq::ReadWholeStream(stream);
    }

    QTemporaryDir dir;
    std::shared_ptr<IStorage> root;
};

// Records written a piece at a time reach the stream as a memory archive holds them: fields and
// texts that cross a piece's end whole, and a stream that held more before is cut after them.
TEST_F(ArchivePiecesTest, AStreamWrittenInPiecesHoldsTheBytesOfAMemoryArchive)
{
    const QByteArray expected = RecordBytes(60000, 1);
    ASSERT_GT(expected.size(), qsizetype(2 * jvq::kArchivePieceBytes) + 12345);
    {
        // The stream held a longer record before.
        jvq::TArchiveMemory longer;
        FillRecords(longer, 70000, 9);
        jvq::WriteWholeStream(Stream("Data"), longer);
    }
    jvq::WriteStreamInPieces(Stream("Data"), [](jvq::Archive &ar) { FillRecords(ar, 60000, 1); });
    EXPECT_EQ(Bytes("Data"), expected);

    // Writing nothing empties the stream; the writer refuses what a sequential write cannot do.
    jvq::WriteStreamInPieces(Stream("Data"), [](jvq::Archive &ar) {
        EXPECT_THROW(ar.Seek(0, 0), std::logic_error);
        EXPECT_THROW(ar.ReadByte(), std::logic_error);
        EXPECT_THROW(ar.SetLength(4), std::logic_error);
    });
    EXPECT_EQ(Bytes("Data"), QByteArray());
}

// Reading takes no piece from the save's store and leaves none in it, also with readers of
// streams larger than a piece open beside each other: pieces kept by an open would stay beside
// the records it makes. A save's pieces stay kept, at most kKeptArchivePieces.
TEST_F(ArchivePiecesTest, ReadersNeitherTakeNorLeavePiecesOfTheStore)
{
    const int counts[] = {60000, 45000, 30000};
    for (int i = 0; i < 3; ++i) {
        jvq::WriteStreamInPieces(Stream(QStringLiteral("R%1").arg(i)),
                                 [count = counts[i], i](jvq::Archive &ar) { FillRecords(ar, count, i); });
        ASSERT_GT(RecordBytes(counts[i], i).size(), qsizetype(jvq::kArchivePieceBytes));
    }
    EXPECT_GE(jvq::KeptArchivePieces(), 1u);
    EXPECT_LE(jvq::KeptArchivePieces(), std::size_t(jvq::kKeptArchivePieces));

    // Every kept piece held here: the store is empty while the streams are read.
    std::vector<std::uint8_t *> held;
    while (jvq::KeptArchivePieces() > 0)
        held.push_back(jvq::TakeArchivePiece());
    {
        std::vector<std::unique_ptr<jvq::TArchiveStreamReader>> readers;
        for (int i = 0; i < 3; ++i)
            readers.push_back(std::make_unique<jvq::TArchiveStreamReader>(Stream(QStringLiteral("R%1").arg(i))));
        for (int i = 0; i < 3; ++i) {
            QByteArray read(RecordBytes(counts[i], i).size() + 10, '\0');
            read.resize(readers[i]->Read(read.data(), std::uint32_t(read.size())));
            EXPECT_EQ(read, RecordBytes(counts[i], i)) << "stream " << i;
        }
    }
    EXPECT_EQ(jvq::KeptArchivePieces(), 0u);
    for (std::uint8_t *piece : held)
        jvq::GiveArchivePiece(piece);
    EXPECT_EQ(jvq::KeptArchivePieces(), held.size());
}

// A record refused before its first piece is full leaves the file as it was: the stream is not
// even made. One refused later has its stream made, as it had to be written to.
TEST_F(ArchivePiecesTest, ARecordRefusedBeforeItsFirstPieceMakesNoStream)
{
    int opened = 0;
    const std::function<std::shared_ptr<IStream>()> open = [&] {
        ++opened;
        return Stream("Late");
    };
    EXPECT_THROW(jvq::WriteStreamInPieces(open,
                                          [](jvq::Archive &ar) {
                                              FillRecords(ar, 100, 2);
                                              throw std::runtime_error("refused");
                                          }),
                 std::runtime_error);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(Bytes("Late"), QByteArray("(missing)"));

    jvq::WriteStreamInPieces(open, [](jvq::Archive &ar) { FillRecords(ar, 100, 2); });
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Bytes("Late"), RecordBytes(100, 2));
}

// Streams made on the pool are written in the order added, each whole, however far each job ran
// ahead; streams far larger than the pieces the jobs may keep ahead arrive whole too.
TEST_F(ArchivePiecesTest, StreamsMadeOnThePoolAreWrittenInTheirOrderWhole)
{
    const int counts[] = {0, 150000, 10, 700000, 40000, 1};
    {
        jvq::OrderedStreamWrites writes;
        for (int i = 0; i < 6; ++i)
            writes.Add([count = counts[i], i](jvq::Archive &ar) { FillRecords(ar, count, i); });
        for (int i = 0; i < 6; ++i)
            writes.WriteNext(Stream(QStringLiteral("S%1").arg(i)));
        EXPECT_THROW(writes.WriteNext(Stream("Extra")), std::logic_error);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Bytes(QStringLiteral("S%1").arg(i)), RecordBytes(counts[i], i)) << "stream " << i;
}

// A stream added in segments holds what its segments write, in the order given, whichever of
// their jobs ran first and however far each ran ahead; streams of one segment, of none and of
// many follow each other in the order added.
TEST_F(ArchivePiecesTest, AStreamOfSegmentsHoldsItsSegmentsInTheirOrder)
{
    const std::vector<std::vector<int>> streams = {
        {200000, 0, 5, 300000}, {10}, {}, {90000, 90000, 1, 90000, 90000, 90000, 90000}, {40000, 2}};
    {
        jvq::OrderedStreamWrites writes;
        for (std::size_t s = 0; s < streams.size(); ++s) {
            std::vector<std::function<void(jvq::Archive &)>> segments;
            for (std::size_t k = 0; k < streams[s].size(); ++k)
                segments.push_back([count = streams[s][k], seed = int(s * 10 + k)](jvq::Archive &ar) {
                    FillRecords(ar, count, seed);
                });
            writes.Add(std::move(segments));
        }
        for (std::size_t s = 0; s < streams.size(); ++s)
            writes.WriteNext(Stream(QStringLiteral("S%1").arg(s)));
    }
    for (std::size_t s = 0; s < streams.size(); ++s) {
        QByteArray expected;
        for (std::size_t k = 0; k < streams[s].size(); ++k)
            expected += RecordBytes(streams[s][k], int(s * 10 + k));
        EXPECT_EQ(Bytes(QStringLiteral("S%1").arg(s)), expected) << "stream " << s;
    }
}

// What a job throws is thrown where its stream is written; a stream that fails to be written
// throws its error there; and a set that ends with streams unwritten stops their jobs, also those
// waiting for their pieces to be taken, and waits for them.
TEST_F(ArchivePiecesTest, FailuresAreThrownWhereTheirStreamIsWrittenAndTheRestStop)
{
    {
        jvq::OrderedStreamWrites writes;
        writes.Add([](jvq::Archive &ar) {
            FillRecords(ar, 20000, 1);
            throw std::runtime_error("record refused");
        });
        writes.Add([](jvq::Archive &ar) { FillRecords(ar, 10, 2); });
        EXPECT_THROW(writes.WriteNext(Stream("A")), std::runtime_error);
        writes.WriteNext(Stream("B"));
    }
    EXPECT_EQ(Bytes("B"), RecordBytes(10, 2));

    {
        // A segment that fails fails its stream, where it is written, after the segments before it.
        jvq::OrderedStreamWrites writes;
        std::vector<std::function<void(jvq::Archive &)>> segments;
        segments.push_back([](jvq::Archive &ar) { FillRecords(ar, 50000, 5); });
        segments.push_back([](jvq::Archive &) { throw std::runtime_error("segment refused"); });
        segments.push_back([](jvq::Archive &ar) { FillRecords(ar, 50000, 6); });
        writes.Add(std::move(segments));
        writes.Add([](jvq::Archive &ar) { FillRecords(ar, 10, 7); });
        EXPECT_THROW(writes.WriteNext(Stream("D")), std::runtime_error);
        writes.WriteNext(Stream("E"));
    }
    EXPECT_EQ(Bytes("E"), RecordBytes(10, 7));

    std::atomic<bool> finished{false};
    {
        jvq::OrderedStreamWrites writes;
        writes.Add([](jvq::Archive &ar) { FillRecords(ar, 150000, 3); });
        // Far more pieces than the jobs after the one written may keep: this job waits for its
        // turn until the set ends.
        writes.Add([&finished](jvq::Archive &ar) {
            FillRecords(ar, 1200000, 4);
            finished = true;
        });
        SetStorageFaultHook([](StorageFileCall call, std::uint64_t, std::size_t length) {
            return call == StorageFileCall::Write && length > 0 ? ENOSPC : 0;
        });
        try {
            writes.WriteNext(Stream("C"));
            ADD_FAILURE() << "a full disk wrote a stream";
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find("ArchiveStream COM Error"), std::string::npos) << e.what();
        }
        SetStorageFaultHook({});
    }
    EXPECT_FALSE(finished.load());
}

} // namespace
