// The graphics library record, the "Graphics" settings, the graphic cache and the graphic
// stream form, each checked byte for byte or object for object.

#include "../images/PictureLibraryTestSupport.h"

#include "common/Archive.h"
#include "common/ByteVectorStream.h"
#include "common/MyException.h"
#include "design/GraphicCache.h"
#include "design/GraphicImages.h"
#include "design/GraphicStream.h"
#include "design/GraphicsList.h"
#include "engine/imaging/VectorPicture.h"
#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

using namespace picturetest;

namespace {

// Checks graphic records from both ends: objects built in memory are written and compared with
// literal bytes, and hand-built bytes are read back into objects. The helpers join the two sides,
// with ListBytes and WrittenStream going out and ListReadError and ReadBack coming in, so a test
// can alter bytes in between. The cache tests need no storage; they fill a cache with small
// bitmaps and watch its entries and reference counts. The settings test works on process-wide
// state, the current settings and the profile, so its order of load and save matters.
QByteArray ListBytes(const CGraphicsList &list)
{
    jvq::TArchiveMemory ar;
    WriteGraphicsList(ar, list);
    return ar.ToByteArray();
}

// The archive error a list record gives, as "kind unit line".
std::string ListReadError(const QByteArray &bytes)
{
    // Only archive errors are turned into text; another exception type passes through and fails
    // the test. A record that reads without error gives "none", which contains none of the error
    // names looked for, so a wrongly accepted record fails too.
    CGraphicsList list;
    jvq::TArchiveMemory ar(bytes);
    try {
        ReadGraphicsList(ar, list);
    } catch (const jvq::TArchiveException &e) {
        return std::string(e.what());
    }
    return "none";
}

TEST(GraphicsListRecord, EntriesAreWrittenInObjectIdOrderWithTheirFullRecord)
{
    // The ids are set as 10, 9, A, which is also their plain text order. The expected A, 9, 10
    // therefore rules out both insertion order and text sorting: letters come first and numbers
    // compare by value.
    CGraphicsList list;
    list.Set(QStringLiteral("10"), GRAPHIC{QStringLiteral("ten.png"), QString(), 0});
    list.Set(QStringLiteral("9"), GRAPHIC{QStringLiteral("nine.png"), QString(), 0});
    list.Set(QStringLiteral("A"), GRAPHIC{QStringLiteral("logo.png"), QStringLiteral("m"), 7});
    std::vector<QString> order;
    for (const auto &entry : list.Entries())
        order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("A"), QStringLiteral("9"), QStringLiteral("10")}));

    CGraphicsList one;
    // The bytes read in order as list version 0x0100, a count of 1 in four bytes, id version
    // 0x0100 with length 1 and "A", then record version 0x0100 with length 8 and "logo.png".
    // Numbers are little-endian, so 0x0100 appears as 00 01. An entry with no mask and value 0
    // closes with nine zero bytes.
    one.Set(QStringLiteral("A"), GRAPHIC{QStringLiteral("logo.png"), QString(), 0});
    EXPECT_EQ(ListBytes(one).toHex(' '), QByteArray("00 01 01 00 00 00 00 01 01 41 00 01 08 6c 6f 67 6f 2e 70 6e 67 "
                                                    "00 00 00 00 00 00 00 00 00"));

    // Mask and value pass through; an id met twice keeps its later entry.
    const QByteArray twice = Bytes()
                                 .u16(0x0100)
                                 .u32(2)
                                 .id("A")
                                 .graphic("old.png", "", 0)
                                 .id("A")
                                 .graphic("new.png", "mask", 42)
                                 .b;
    CGraphicsList read;
    // The list starts with an entry that is not in the record. A final count of 1 shows two things
    // at once: reading replaces the old contents, and the two "A" entries became one.
    read.Set(QStringLiteral("stale"), GRAPHIC{});
    jvq::TArchiveMemory ar(twice);
    ReadGraphicsList(ar, read);
    ASSERT_EQ(read.Count(), 1u);
    EXPECT_EQ(read.Get(QStringLiteral("A")), (GRAPHIC{QStringLiteral("new.png"), QStringLiteral("mask"), 42}));

    CGraphicsList back;
    // This round trip also carries the entry with mask "m" and value 7, which the literal bytes
    // above do not cover.
    jvq::TArchiveMemory again(ListBytes(list));
    ReadGraphicsList(again, back);
    EXPECT_EQ(back, list);
}

TEST(GraphicsListRecord, DamagedRecordsNameTheirSourceAndLine)
{
    // Each row damages one level of the record: the list header, an id, an entry, or the number of
    // entries. The kind and the place are searched for separately in the error text.
    struct Row
    {
        const char *name;
        QByteArray bytes;
        const char *kind;
        const char *where;
    };
    // Three version numbers are checked independently, so raising any one to 0x0200 gives
    // BadSchema from its own place. The unusable ids give BadIndex instead; an id becomes part of
    // a stream name in the job's storage, where a slash is not allowed. The short record promises
    // two entries and holds one, so the read of the second runs off the end.
    const Row rows[] = {
        {"list major 2", Bytes().u16(0x0200).u32(0).b, "BadSchema", "Graphics(236)"},
        {"id major 2", Bytes().u16(0x0100).u32(1).u16(0x0200).text("A").b, "BadSchema", "ObjectID(74)"},
        {"record major 2", Bytes().u16(0x0100).u32(1).id("A").graphic("f", "", 0, 0, 0x0200).b, "BadSchema",
         "Graphics(208)"},
        {"id with a slash", Bytes().u16(0x0100).u32(1).id("a/b").graphic("f", "", 0).b, "BadIndex", "Graphics("},
        {"empty id", Bytes().u16(0x0100).u32(1).id("").graphic("f", "", 0).b, "BadIndex", "Graphics("},
        {"id of 30 characters", Bytes().u16(0x0100).u32(1).id(QByteArray(30, 'A')).graphic("f", "", 0).b, "BadIndex",
         "Graphics("},
        {"short", Bytes().u16(0x0100).u32(2).id("A").graphic("f", "", 0).b, "EndOfFile", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string error = ListReadError(row.bytes);
        EXPECT_NE(error.find(row.kind), std::string::npos) << error;
        EXPECT_NE(error.find(row.where), std::string::npos) << error;
    }
}

TEST(GraphicsListRecord, LookupsOfUnknownIdsThrowInvalidArgument)
{
    // Contains answers false for an unknown id, while Get and Remove throw, so callers that are
    // unsure must ask first. ADD_FAILURE stands right after each call and is reached only if
    // nothing was thrown.
    CGraphicsList list;
    EXPECT_FALSE(list.Contains(QStringLiteral("X")));
    try {
        list.Get(QStringLiteral("X"));
        ADD_FAILURE();
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_INVALIDARG);
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("Graphics(171)")));
    }
    try {
        list.Remove(QStringLiteral("X"));
        ADD_FAILURE();
    } catch (const CMyException &e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("Graphics(179)")));
    }
}

TEST(GraphicsSettings, MissingValuesReadAsDefaultsAndStoredOnesComeBack)
{
    // Both flags start opposite to their defaults and the path is filled, so a load that skipped a
    // missing value would leave a trace of this line.
    GetGraphicsSettings() = GRAPHICS_SETTINGS{QStringLiteral("x"), false, false};
    LoadGraphicsSettings();
    EXPECT_EQ(GetGraphicsSettings(), (GRAPHICS_SETTINGS{QString(), true, true}));

    GetGraphicsSettings() = GRAPHICS_SETTINGS{QStringLiteral("/art/"), false, true};
    SaveGraphicsSettings();
    // The fallback of 9 tells a stored 0 from a missing value: if Reference had not been written,
    // 9 would come back.
    EXPECT_EQ(GetProfileInt(QStringLiteral("Graphics"), QStringLiteral("Reference"), 9), 0);
    // Resets the settings in memory, so that what the next load gives can only have come from the
    // profile.
    GetGraphicsSettings() = GRAPHICS_SETTINGS{};
    LoadGraphicsSettings();
    EXPECT_EQ(GetGraphicsSettings(), (GRAPHICS_SETTINGS{QStringLiteral("/art/"), false, true}));
    // SaveGraphicsSettings has put this test's own values in the profile, so the two that were
    // changed are overwritten before other tests read them.
    WriteProfileString(QStringLiteral("Graphics"), QStringLiteral("Path"), QString());
    WriteProfileInt(QStringLiteral("Graphics"), QStringLiteral("Reference"), 1);
}

// ---- cache ----------------------------------------------------------------------------

GRAPHIC_CACHE_ENTRY CacheEntry(const PictureBitmap &bitmap, const char *file = "")
{
    // The cache entry extends GRAPHIC_IMAGES. Assigning through the base reference fills the
    // picture part only, and the entry's own members keep their initial values until the file text
    // is set.
    GRAPHIC_CACHE_ENTRY entry;
    static_cast<GRAPHIC_IMAGES &>(entry) = MakeBitmapGraphic(bitmap);
    entry.file = QString::fromLatin1(file);
    return entry;
}

// Pads to two digits, so Name(5) is "g05".
QString Name(int i) { return QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')); }

TEST(GraphicCacheTest, EvictsTheLeastRecentlyUsedAndNeverGrowsPastItsCapacity)
{
    // Each row begins with a full cache, runs its uses and then puts newName. The columns give the
    // entry that must have gone and the count afterwards.
    struct Row
    {
        const char *name;
        std::function<void(CGraphicCache &)> uses; // after g00..g15 were put in order
        QString newName;
        QString evicted; // empty: nothing
        std::size_t count;
    };
    const auto bitmap = MakePicture(2, 2);
    // After the fill g00 is the oldest. A Get or Put of g00 makes it the newest, so "new" pushes
    // out g01 instead. Putting the known g05 replaces it and needs no room. The last row removes
    // g15 first, leaving 15 entries: the count reaches 16 only if "G00" is added beside g00 and
    // does not replace it.
    const Row rows[] = {
        {"17th name evicts the first put", [](CGraphicCache &) {}, QStringLiteral("new"), Name(0), 16},
        {"a get renews", [](CGraphicCache &c) { c.Get(Name(0)); }, QStringLiteral("new"), Name(1), 16},
        {"a put renews", [&](CGraphicCache &c) { c.Put(Name(0), CacheEntry(bitmap)); }, QStringLiteral("new"),
         Name(1), 16},
        {"a known name is replaced", [](CGraphicCache &) {}, Name(5), QString(), 16},
        {"letter case makes two names", [](CGraphicCache &c) { c.Remove(Name(15)); }, QStringLiteral("G00"),
         QString(), 16},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CGraphicCache cache(16);
        for (int i = 0; i < 16; ++i)
            cache.Put(Name(i), CacheEntry(bitmap));
        row.uses(cache);
        // The text "replaced" and the file time 5 mark this put. In the row with a known name they
        // show that the contents were exchanged and not merely renewed.
        cache.Put(row.newName, CacheEntry(bitmap, "replaced"), 5);
        EXPECT_EQ(cache.Count(), row.count);
        EXPECT_TRUE(cache.Contains(row.newName));
        EXPECT_EQ(cache.Get(row.newName).file, QStringLiteral("replaced"));
        EXPECT_EQ(cache.GetFileTime(row.newName), 5);
        if (!row.evicted.isEmpty()) {
            EXPECT_FALSE(cache.Contains(row.evicted));
        }
        // g00 may be missing only in the row that names it as evicted; in the two renewing rows
        // this proves that the use saved it.
        EXPECT_TRUE(cache.Contains(Name(0)) || row.evicted == Name(0));
    }

    // Puts in quick succession (the same clock tick once) still evict.
    CGraphicCache cache(16);
    // With 40 puts and room for 16, g00 to g23 go and g24 to g39 stay, so the next checks sit on
    // either side of that border. Entries put within one clock tick have equal times, and time
    // alone could not order them.
    for (int i = 0; i < 40; ++i)
        cache.Put(Name(i), CacheEntry(bitmap));
    EXPECT_EQ(cache.Count(), 16u);
    EXPECT_FALSE(cache.Contains(Name(23)));
    EXPECT_TRUE(cache.Contains(Name(24)));
    // A miss in the cache is no error: Get returns an entry that is not loaded, unlike Get of the
    // graphics list, which throws.
    EXPECT_FALSE(cache.Get(QStringLiteral("absent")).IsLoaded());
}

TEST(GraphicCacheTest, ClearAndTheDestructorReleaseEachObjectOnce)
{
    // The weak pointer is declared outside the inner block, so it can tell whether any owner of
    // the bitmap survives the block without being an owner itself.
    std::weak_ptr<jvqImage::IBitmap> watched;
    {
        auto bitmap = MakePicture(3, 3);
        watched = bitmap;
        CGraphicCache cache(16);
        cache.Put(QStringLiteral("a"), CacheEntry(bitmap));
        cache.Put(QStringLiteral("b"), CacheEntry(bitmap));
        // Counted while both entries are in the cache and the temporaries that built them are
        // gone, so the drop after Clear is due to the cache alone.
        const long held = bitmap.use_count();
        cache.Clear();
        EXPECT_EQ(cache.Count(), 0u);
        // Each entry held the bitmap twice (record and picture item): four references gone.
        EXPECT_EQ(bitmap.use_count(), held - 4);
        // This entry is still cached when the block ends, which leaves its release to the
        // destructor. The cache was declared after the bitmap and is destroyed first.
        cache.Put(QStringLiteral("c"), CacheEntry(bitmap));
    }
    EXPECT_TRUE(watched.expired());
}

// ---- stream form ----------------------------------------------------------------------

std::shared_ptr<CByteVectorStream> WrittenStream(bool referenced, const GRAPHIC_IMAGES &images, std::uint64_t budget)
{
    // With referenced set, the full picture is left out and only the draft is stored. The budget
    // is the largest size of the draft in bytes, at three bytes a pixel.
    auto stream = std::make_shared<CByteVectorStream>();
    WriteGraphicStreamTo(stream, referenced, images, budget);
    return stream;
}

QByteArray StreamBytesOf(const CByteVectorStream &stream)
{
    // The bytes are copied, so the result stays valid when the caller passes a temporary stream
    // that dies at the end of the statement.
    return QByteArray(reinterpret_cast<const char *>(stream.Bytes().data()), qsizetype(stream.Bytes().size()));
}

std::uint32_t U32At(const QByteArray &b, qsizetype at)
{
    // Reads four bytes, lowest first: 2C 01 00 00 gives 300. Each goes through uint8_t because a
    // plain char may be signed, and 0xFF would then spread ones over the higher bytes. The caller
    // must make sure that at + 3 is inside the array.
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

GRAPHIC_IMAGES ReadBack(const QByteArray &bytes, bool forPrint)
{
    auto stream = std::make_shared<CByteVectorStream>();
    std::uint32_t written = 0;
    stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written);
    // Writing leaves the position at the end, so without this seek the reader would find nothing.
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    return ReadGraphicStreamFrom(stream, forPrint);
}

const QByteArray kTestSvg = QByteArrayLiteral(
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='20' height='20' fill='red'/>"
    "<rect x='20' width='20' height='20' fill='blue'/></svg>");

TEST(GraphicStreamForm, BitmapsKeepTheirDraftAndUnlessReferencedTheirFullPicture)
{
    const QImage pixels = imaging_fixtures::Gradient(60, 40);
    const auto bitmap = MakePicture(pixels);
    // This allows 900 bytes, while the 60 by 40 picture takes 7200, so the draft has to be scaled
    // down.
    const std::uint64_t budget = 20 * 15 * 3;

    // The header is version 0x0100, kind 1 and colour -1, then a 16-bit 0x0100 that ends at offset
    // 12. The draft's length stands there and its data starts at 16. After the draft comes the
    // length of the full picture, which is 0 for a referenced graphic.
    const QByteArray referenced = StreamBytesOf(*WrittenStream(true, MakeBitmapGraphic(bitmap), budget));
    EXPECT_EQ(referenced.left(12).toHex(' '), QByteArray("00 01 01 00 00 00 ff ff ff ff 00 01"));
    const std::uint32_t l1 = U32At(referenced, 12);
    ASSERT_EQ(qsizetype(16 + l1 + 4), referenced.size());
    EXPECT_EQ(U32At(referenced, 16 + l1), 0u);
    const GRAPHIC_IMAGES draft = ReadBack(referenced, false);
    ASSERT_EQ(draft.kind, 1);
    EXPECT_LE(qint64(draft.bitmap->GetWidth()) * draft.bitmap->GetHeight() * 3, qint64(budget));
    EXPECT_FALSE(ReadBack(referenced, true).IsLoaded()) << "a referenced graphic has no full picture to read";

    // The colour sits at offset 6, after two bytes of version and four of kind. Here the second
    // length is not 0, and its block must reach exactly to the end of the stream.
    const QByteArray embedded = StreamBytesOf(*WrittenStream(false, MakeBitmapGraphicWithColour(bitmap, 0xFF), budget));
    EXPECT_EQ(embedded.mid(6, 4).toHex(' '), QByteArray("ff 00 00 00"));
    const std::uint32_t e1 = U32At(embedded, 12);
    const std::uint32_t e2 = U32At(embedded, 16 + e1);
    EXPECT_EQ(qsizetype(16 + e1 + 4 + e2), embedded.size());
    // A read for print takes the second block, which must match the source pixel for pixel,
    // whatever the budget did to the draft.
    const GRAPHIC_IMAGES full = ReadBack(embedded, true);
    ASSERT_EQ(full.kind, 1);
    EXPECT_EQ(PicturePixels(full.bitmap), pixels);
    EXPECT_EQ(full.transparentColour, 0xFF);
    EXPECT_TRUE(full.bitmap->GetMaskBitmap()) << "the stored colour is applied";
    ASSERT_TRUE(full.frame);

    // A mask makes version 0x0200 and follows the colour.
    const auto mask = MakePicture(imaging_fixtures::Gradient(60, 40).convertToFormat(QImage::Format_Grayscale8));
    // In version 0x0200 the mask starts at offset 10, directly after the colour, where version
    // 0x0100 has its 16-bit field. The colour stays -1.
    const QByteArray masked = StreamBytesOf(*WrittenStream(false, MakeBitmapGraphicWithMask(bitmap, mask), budget));
    EXPECT_EQ(masked.left(10).toHex(' '), QByteArray("00 02 01 00 00 00 ff ff ff ff"));
    EXPECT_EQ(masked.mid(10, 4), QByteArray("QVBM"));
    const GRAPHIC_IMAGES withMask = ReadBack(masked, false);
    ASSERT_EQ(withMask.kind, 1);
    EXPECT_EQ(withMask.transparentColour, -1);
    ASSERT_TRUE(withMask.mask);
    // The budget limits the picture's draft, not the mask: even a display read gives the mask at
    // its full width of 60.
    EXPECT_EQ(withMask.mask->GetWidth(), 60);
}

TEST(GraphicStreamForm, VectorPicturesAndOlderAndDamagedStreams)
{
    auto object = std::make_shared<jvqImage::VectorPicture>();
    ASSERT_EQ(object->LoadBytes(kTestSvg), S_OK);
    // A vector picture has one block and no second length: 16 plus the length at offset 12 is the
    // whole stream. The read for print below therefore takes that same block.
    const QByteArray vector = StreamBytesOf(*WrittenStream(false, MakeObjectGraphic(object), 0));
    EXPECT_EQ(vector.left(12).toHex(' '), QByteArray("00 01 02 00 00 00 ff ff ff ff 00 01"));
    EXPECT_EQ(qsizetype(U32At(vector, 12)) + 16, vector.size());
    const GRAPHIC_IMAGES read = ReadBack(vector, true);
    ASSERT_EQ(read.kind, 2);
    EXPECT_EQ(read.object->Bytes(), object->Bytes());

    // A 0x0100 stream keeps its colour and has no mask.
    auto colour = std::make_shared<CByteVectorStream>();
    WriteGraphicStreamTo(colour, false, MakeBitmapGraphicWithColour(MakePicture(4, 4), 0x00FF00), 0);
    colour->Seek(0, STREAM_SEEK_SET, nullptr);
    // Both outputs start with values the stream does not hold, 0 and a real bitmap, so the checks
    // show that the call sets the colour and clears the mask.
    std::int32_t c = 0;
    std::shared_ptr<jvqImage::IBitmap> m = MakePicture(1, 1);
    ReadGraphicStreamTransparencyFrom(colour, c, m);
    EXPECT_EQ(c, 0x00FF00);
    EXPECT_FALSE(m);

    // Another version reads as no transparency, not as black.
    auto other = std::make_shared<CByteVectorStream>();
    // Version 0x0300, kind 1 and a colour field of 0. c still holds 0x00FF00 from the read above,
    // so -1 proves that the call wrote it and did not take over the 0.
    const QByteArray v3 = Bytes().u16(0x0300).u32(1).u32(0).b;
    std::uint32_t written = 0;
    other->Write(v3.constData(), std::uint32_t(v3.size()), &written);
    other->Seek(0, STREAM_SEEK_SET, nullptr);
    ReadGraphicStreamTransparencyFrom(other, c, m);
    EXPECT_EQ(c, -1);
    EXPECT_FALSE(ReadBack(v3, false).IsLoaded());

    // A block length beyond the stream is refused before anything is allocated.
    QByteArray lying = vector;
    // Bytes 12 to 15 become 0x7FFFFFFF, the largest positive 32-bit signed number. It is not
    // negative, so only a comparison with the bytes left in the stream can refuse it.
    lying[12] = char(0xFF);
    lying[13] = char(0xFF);
    lying[14] = char(0xFF);
    lying[15] = char(0x7F);
    EXPECT_THROW(ReadBack(lying, false), jvq::TArchiveException);
}

} // namespace
