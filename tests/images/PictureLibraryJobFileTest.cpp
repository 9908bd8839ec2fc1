// The backgrounds and masks parts of the job file: reading and writing "@List" and "@Links",
// the picture streams, and the purge of unused pictures before a save. Every case that the
// two families share runs for both.

#include "PictureLibraryTestSupport.h"

#include "common/ArchiveStream.h"
#include "common/ByteVectorStream.h"
#include "engine/imaging/StreamForm.h"

using namespace picturetest;

namespace {

// Runs its cases for both families, mostly on a FakeHost whose streams can be written and read as
// raw bytes. That lets a case put damaged or newer data in place and compare what a save wrote.
class PicturePart : public ::testing::TestWithParam<const PICTURE_FAMILY *>
{
protected:
    const PICTURE_FAMILY &Family() const { return *GetParam(); }
    QString Storage() const { return Family().storage; }
    QString DocumentUnit() const { return QString::fromLatin1(Family().documentUnit); }

    // Fetches the way the family's users do: backgrounds in form 2, masks unturned.
    PictureBitmap Fetch(CPictureLibrary &library, const QString &id)
    {
        return Family().maskCaches ? library.GetMask(id, 0, false) : library.GetBackground(id, 2);
    }
    // Asks the cache kind that the family has, as the other one throws. For masks it looks at turn
    // 0 only, which is the turn Fetch uses.
    bool Cached(CPictureLibrary &library, const QString &id, bool fullSize)
    {
        return Family().maskCaches ? library.PictureCache(fullSize).Contains(id, 0)
                                   : library.BitmapCache(fullSize).Contains(id);
    }

    // The kind and message of the archive error that ReadPart throws; -1 when none.
    std::pair<int, QString> ReadError(CPictureLibrary &library)
    {
        try {
            library.ReadPart();
        } catch (const jvq::TArchiveException &e) {
            return {e.kind(), e.message()};
        }
        return {-1, {}};
    }

    FakeHost host;
};

// The bytes "@List" should hold for this table: the part version, then the table's record. Built
// from the library's table after a save, so a match also shows that the stream was written from
// the purged table.
QByteArray PartRecord(const CPictureTable &table)
{
    jvq::TArchiveMemory ar;
    jvq::WriteVersion(ar, 0x0100);
    WritePictureTable(ar, table);
    return ar.ToByteArray();
}

// The same for "@Links"; the argument type picks between the two.
QByteArray PartRecord(const CObjectLinksOneMany &links)
{
    jvq::TArchiveMemory ar;
    jvq::WriteVersion(ar, 0x0100);
    WriteObjectLinksOneMany(ar, links);
    return ar.ToByteArray();
}

TEST_P(PicturePart, MissingStorageOrStreamsReadAsEmpty)
{
    CPictureLibrary library(Family(), host);
    library.ReadPart();
    EXPECT_TRUE(library.Table().IsEmpty());
    EXPECT_TRUE(library.Links().IsEmpty());

    // "@List" without "@Links": the table, and no links.
    host.PutStream(Storage(), QStringLiteral("@List"),
                   Bytes().u16(0x0100).u16(0x0100).u32(1).id("P1").graphic("p.png", "", 0).b);
    library.ReadPart();
    EXPECT_EQ(library.Name(QStringLiteral("P1")), QStringLiteral("p.png"));
    EXPECT_TRUE(library.Links().IsEmpty());
}

TEST_P(PicturePart, NewerPartVersionsAreRefusedNamingTheirLine)
{
    struct Case {
        const char *stream;
        int line;
    };
    for (const Case &c : {Case{"@List", 52}, Case{"@Links", 64}}) {
        SCOPED_TRACE(c.stream);
        FakeHost fresh;
        // Only the first word is too new; what follows is an empty record, so the refusal can only
        // come from the part version. In the "@Links" case there is no "@List", which reads as
        // empty and lets the reading get as far as the links.
        fresh.PutStream(Storage(), QString::fromLatin1(c.stream), Bytes().u16(0x0200).u16(0x0100).u32(0).b);
        CPictureLibrary library(Family(), fresh);
        auto [kind, message] = ReadError(library);
        EXPECT_EQ(kind, jvq::TArchiveException::BadSchema);
        EXPECT_TRUE(message.endsWith(QStringLiteral("\n%1(%2)").arg(DocumentUnit()).arg(c.line))) << qPrintable(message);
    }
    // A part version word cut short.
    FakeHost cut;
    // One byte where the version word takes two.
    cut.PutStream(Storage(), QStringLiteral("@List"), Bytes().raw("\x01").b);
    CPictureLibrary library(Family(), cut);
    EXPECT_EQ(ReadError(library).first, jvq::TArchiveException::EndOfFile);
}

TEST_P(PicturePart, SavesWriteTheSameStreamsAndAShorterSaveLeavesNothingBehind)
{
    CPictureLibrary library(Family(), host);
    const QString first = library.Add(MakePicture(8, 6), QStringLiteral("first.png"));
    const QString second = library.Add(MakePicture(6, 8), QStringLiteral("second.png"));
    // WritePart purges first, so both images have to be in the job or their pictures would be gone
    // from the first save.
    host.images = {QStringLiteral("IMG1"), QStringLiteral("IMG2")};
    library.Links().SetOwner(QStringLiteral("IMG1"), first);
    library.Links().SetOwner(QStringLiteral("IMG2"), second);

    library.WritePart();
    const QByteArray list = host.StreamBytes(Storage(), QStringLiteral("@List"));
    const QByteArray links = host.StreamBytes(Storage(), QStringLiteral("@Links"));
    EXPECT_EQ(list, PartRecord(library.Table()));
    EXPECT_EQ(links, PartRecord(library.Links()));
    library.WritePart();
    EXPECT_EQ(host.StreamBytes(Storage(), QStringLiteral("@List")), list);
    EXPECT_EQ(host.StreamBytes(Storage(), QStringLiteral("@Links")), links);

    // The second image leaves the job: its picture is purged and both streams shrink.
    host.images.erase(QStringLiteral("IMG2"));
    library.WritePart();
    const QByteArray shorterList = host.StreamBytes(Storage(), QStringLiteral("@List"));
    EXPECT_LT(shorterList.size(), list.size());
    // Equal to the whole record and not just shorter: a tail of the old, longer stream would show
    // here.
    EXPECT_EQ(shorterList, PartRecord(library.Table()));
    EXPECT_EQ(host.StreamBytes(Storage(), QStringLiteral("@Links")), PartRecord(library.Links()));
    EXPECT_EQ(library.Table().Count(), 1u);

    // What was written reads back.
    CPictureLibrary reread(Family(), host);
    reread.ReadPart();
    EXPECT_EQ(reread.Table(), library.Table());
    EXPECT_EQ(reread.Links(), library.Links());
}

// Takes the stream apart by hand: a version of 2 bytes, a length of 4 and the reduced block, then
// a length of 4 and the full block. The reduced block starts at byte 6 and the full one at 10 plus
// the reduced length.
TEST_P(PicturePart, APictureStreamHoldsTheBudgetedCopyThenThePicture)
{
    struct Case {
        std::uint64_t budget;
        QSize reduced;
    };
    // 100 x 100 x 3 = 30000 bytes: within budgets of 0 (no reduction) and 30000, halved by 7500.
    for (const Case &c : {Case{0, {100, 100}}, Case{30000, {100, 100}}, Case{7500, {50, 50}}}) {
        SCOPED_TRACE(c.budget);
        FakeHost fresh;
        fresh.budget = c.budget;
        CPictureLibrary library(Family(), fresh);
        const QString id = library.Add(MakePicture(100, 100), QStringLiteral("p"));
        const QByteArray bytes = fresh.StreamBytes(Storage(), MakePictureStreamName(id));
        // The version and the two lengths alone take 2 + 4 + 4 bytes; with fewer the reads below
        // would run off the end.
        ASSERT_GE(bytes.size(), 10);

        jvq::TArchiveMemory ar(bytes);
        EXPECT_EQ(ar.ReadUInt16(), 0x0100);
        const std::uint32_t reducedLength = ar.ReadUInt32();
        const QByteArray reducedBlock = bytes.mid(6, int(reducedLength));
        // Moves on from the current position, past the reduced block, to the second length.
        ar.Seek(std::int32_t(reducedLength), 1);
        const std::uint32_t fullLength = ar.ReadUInt32();
        const QByteArray fullBlock = bytes.mid(10 + int(reducedLength), int(fullLength));
        // The full block runs to the end of the stream.
        EXPECT_EQ(qsizetype(10 + reducedLength + fullLength), bytes.size());

        jvqImage::StreamPicture reduced, full;
        ASSERT_TRUE(jvqImage::ParseStreamPicture(reducedBlock, reduced));
        ASSERT_TRUE(jvqImage::ParseStreamPicture(fullBlock, full));
        EXPECT_EQ(reduced.image.size(), c.reduced);
        EXPECT_EQ(full.image.size(), QSize(100, 100));

        // Loading picks the block by the flag.
        EXPECT_EQ(PicturePixels(library.LoadImage(id, false)).size(), c.reduced);
        EXPECT_EQ(PicturePixels(library.LoadImage(id, true)), imaging_fixtures::Gradient(100, 100));
    }
}

std::shared_ptr<IStream> MemoryStream(const QByteArray &bytes)
{
    auto stream = std::make_shared<CByteVectorStream>();
    std::uint32_t written = 0;
    stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written);
    // Writing leaves the position at the end, where a reader would find nothing.
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    return stream;
}

// The bytes a picture takes up in a block, without the length. They are copied into the result
// because the stream they sit in ends with the function.
QByteArray Serialised(const PictureBitmap &picture)
{
    CByteVectorStream stream;
    picture->SaveToStream(&stream, 0);
    return QByteArray(reinterpret_cast<const char *>(stream.Bytes().data()), qsizetype(stream.Bytes().size()));
}

// Streams are read with the flag both ways. With it set, 37 bytes of junk are skipped by their
// length alone; without it the junk is taken for the picture and throws ComError.
TEST(PictureStream, TheFullSizeFlagSkipsExactlyTheFirstBlock)
{
    const auto small = MakePicture(3, 2), large = MakePicture(7, 5);
    // A first block that is no picture at all: only its length may be used to pass it.
    const QByteArray junk(37, '\xAB');
    const QByteArray bytes = Bytes()
                                 .u16(0x0100)
                                 .u32(std::uint32_t(junk.size()))
                                 .raw(junk)
                                 .u32(std::uint32_t(Serialised(large).size()))
                                 .raw(Serialised(large))
                                 .b;
    EXPECT_EQ(PicturePixels(ReadPictureStream(MemoryStream(bytes), true)), PicturePixels(large));
    EXPECT_THROW(ReadPictureStream(MemoryStream(bytes), false), ComError);

    const QByteArray good = Bytes()
                                .u16(0x0100)
                                .u32(std::uint32_t(Serialised(small).size()))
                                .raw(Serialised(small))
                                .u32(std::uint32_t(Serialised(large).size()))
                                .raw(Serialised(large))
                                .b;
    EXPECT_EQ(PicturePixels(ReadPictureStream(MemoryStream(good), false)), PicturePixels(small));
    EXPECT_EQ(PicturePixels(ReadPictureStream(MemoryStream(good), true)), PicturePixels(large));

    // Another major version is no picture; a stream cut short is EndOfFile.
    EXPECT_EQ(ReadPictureStream(MemoryStream(Bytes().u16(0x0200).u32(0).b), false), nullptr);
    try {
        // Only 2 of the 4 length bytes follow the version.
        ReadPictureStream(MemoryStream(Bytes().u16(0x0100).u16(0).b), false);
        ADD_FAILURE() << "no exception";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
    }
}

// Unlike ReadPictureStream, which throws on a stream cut short, LoadImage answers null for
// damaged, empty and missing streams alike.
TEST_P(PicturePart, DamagedPictureStreamsLoadAsNoPicture)
{
    CPictureLibrary library(Family(), host);
    const QString id = library.Add(MakePicture(5, 5), QStringLiteral("p"));
    QByteArray bytes = host.StreamBytes(Storage(), MakePictureStreamName(id));
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"newer version", Bytes().u16(0x0200).raw(bytes.mid(2)).b},
        {"cut inside the picture", bytes.left(bytes.size() - 3)},
        {"cut inside the version", bytes.left(1)},
        {"empty", QByteArray("", 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.PutStream(Storage(), MakePictureStreamName(id), c.bytes);
        // Full size is asked for because the cut of 3 bytes at the end falls in the second block;
        // the reduced picture before it would still be whole.
        EXPECT_EQ(library.LoadImage(id, true), nullptr);
    }
    EXPECT_EQ(library.LoadImage(QStringLiteral("NOSTREAM"), false), nullptr);
}

// Covers three ways a picture can be unused: linked by no image, linked only by an image that left
// the job, or a stream with no table entry. A table entry without a stream is the opposite case
// and outlives the purge.
TEST_P(PicturePart, TheSavePurgesEveryPictureNoImageUses)
{
    CPictureLibrary library(Family(), host);
    const QString used = library.Add(MakePicture(4, 4), QStringLiteral("used"));
    const QString unused = library.Add(MakePicture(5, 4), QStringLiteral("unused"));
    const QString goneImage = library.Add(MakePicture(6, 4), QStringLiteral("gone"));
    host.images = {QStringLiteral("IMG1")};
    library.Links().SetOwner(QStringLiteral("IMG1"), used);
    library.Links().SetOwner(QStringLiteral("IMG9"), goneImage); // an image no longer in the job
    // A stream nobody lists and an entry without a stream.
    library.WriteImage(QStringLiteral("ORPHAN"), MakePicture(2, 2));
    library.Table().SetEntry(QStringLiteral("NOSTREAM"), GRAPHIC{QStringLiteral("n"), {}, 0});
    // Fills the caches, so that their being empty after the save is the purge's doing.
    for (const QString &id : {used, unused, goneImage}) {
        ASSERT_NE(Fetch(library, id), nullptr);
        ASSERT_TRUE(Cached(library, id, false));
    }
    // One picture about to be purged is cached at full size too, as the purge has to clear both
    // caches.
    if (!Family().maskCaches) {
        ASSERT_NE(library.GetBackgroundFull(unused), nullptr);
    } else {
        ASSERT_NE(library.GetMask(unused, 0, true), nullptr);
    }
    // The Adds above set the flag; once cleared, it shows whether the purge sets it.
    host.modified = false;

    library.WritePart();

    EXPECT_TRUE(host.modified);
    EXPECT_EQ(host.Elements(Storage()), (QStringList{MakePictureStreamName(used), QStringLiteral("@Links"),
                                                     QStringLiteral("@List")}));
    EXPECT_TRUE(library.Table().Contains(used));
    EXPECT_TRUE(library.Table().Contains(QStringLiteral("NOSTREAM")));
    EXPECT_EQ(library.Table().Count(), 2u);
    EXPECT_TRUE(Cached(library, used, false));
    for (const QString &id : {unused, goneImage}) {
        // The caches are asked before Fetch, so that the fetch cannot influence the answer.
        EXPECT_FALSE(Cached(library, id, false));
        EXPECT_FALSE(Cached(library, id, true));
        EXPECT_EQ(Fetch(library, id), nullptr);
        EXPECT_TRUE(library.Name(id).isEmpty());
    }
    EXPECT_TRUE(library.Links().GetOwner(QStringLiteral("IMG9")).isEmpty());
    EXPECT_EQ(library.Links().GetOwner(QStringLiteral("IMG1")), used);

    // Nothing left to purge: the next save changes nothing.
    host.modified = false;
    library.WritePart();
    // WritePart itself does not set the flag; a purge that removes something does.
    EXPECT_FALSE(host.modified);
}

TEST_P(PicturePart, ClearEmptiesTableLinksAndCaches)
{
    CPictureLibrary library(Family(), host);
    const QString id = library.Add(MakePicture(4, 4), QStringLiteral("p"));
    library.Links().SetOwner(QStringLiteral("IMG1"), id);
    ASSERT_NE(Fetch(library, id), nullptr);
    // Links and caches have to go with the table, or a job opened next could be answered with
    // pictures of the one before.
    library.Clear();
    EXPECT_TRUE(library.Table().IsEmpty());
    EXPECT_TRUE(library.Links().IsEmpty());
    EXPECT_FALSE(Cached(library, id, false));
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, PicturePart, PICTURE_FAMILIES);

} // namespace
