// The image record's archive form and the images list with its indexes.

#include "common/Archive.h"
#include "common/MyException.h"
#include "document/ItemsList.h"
#include "images/ImagesList.h"
#include "images/SharedStorageNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>

using jvq::TArchiveException;
using IMAGE = CImagesList::IMAGE;

namespace {

IMAGE Record(const QString &id, int number, const QString &fileName = QString(), std::uint32_t flags = 0)
{
    IMAGE image;
    image.id = id;
    image.number = number;
    image.fileName = fileName;
    image.flags = flags;
    return image;
}

QByteArray ListRecordBytes(const IMAGE &image)
{
    jvq::TArchiveMemory ar(256);
    WriteImageRecord(ar, image);
    return ar.ToByteArray();
}

IMAGE ReadRecord(const QByteArray &bytes)
{
    jvq::TArchiveMemory ar(bytes);
    IMAGE image;
    ReadImageRecord(ar, image);
    EXPECT_EQ(ar.BytesLeft().value_or(99), 0u) << "the reader leaves bytes of the record behind";
    return image;
}

// The bytes Write gives, whether or not the list repeats a number or an id.
QByteArray ListBytes(const CImagesList &list)
{
    jvq::TArchiveMemory ar(256);
    [[maybe_unused]] const CImagesList::Repeats repeats = list.Write(ar);
    return ar.ToByteArray();
}

QByteArray ListOf(const std::vector<QByteArray> &records)
{
    jvq::TArchiveMemory ar(256);
    ar.WriteUInt16(0x0100);
    ar.WriteUInt32(0);
    ar.WriteUInt32(0);
    ar.WriteUInt32(std::uint32_t(records.size()));
    for (const QByteArray &r : records)
        ar.WriteBytes(r.constData(), std::uint32_t(r.size()));
    return ar.ToByteArray();
}

QByteArray Le16(std::uint16_t v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    return QByteArray(b, 2);
}
QByteArray Le32(std::uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    return QByteArray(b, 4);
}
QByteArray F32(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return Le32(u);
}
QByteArray Text(const char *s) { return QByteArray(1, char(std::strlen(s))) + QByteArray(s); }

// The kind and the "<source>(<line>)" an archive error names.
void ExpectArchiveError(const std::function<void()> &work, int kind, const char *where)
{
    try {
        work();
        ADD_FAILURE() << "no archive error, expected " << where;
    } catch (const TArchiveException &e) {
        EXPECT_EQ(e.kind(), kind) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(where))) << e.what();
    }
}

IMAGE FullRecord()
{
    IMAGE image = Record("7QX2", 12, "C:\\Shoot\\IMG_0001.JPG", CImagesList::FlagPreviewOnly | CImagesList::FlagTagged);
    image.cropScale.x = 0.25;
    image.cropScale.y = -0.5;
    image.cropScale.scale = 1.75;
    image.colorCorrect.intensity = 7;
    image.colorCorrect.saturation = -12;
    image.rotation = -35;
    image.EditChromaKey().mode = ChromaKeyParameters;
    image.EditChromaKey().enabled = 1;
    image.EditChromaKey().parameters = "threshold=4";
    image.EditChromaKey().areas1 = {{1, 10, 20, 30, 40}};
    CDetailsValues values;
    values.SetValue("3", Variant(QString("Grade 4")));
    image.SetDetailValues(values);
    IMPORT_ADJUST adjust;
    adjust.quarterTurns = 3;
    adjust.flipHorizontal = 1;
    adjust.sharpen.on = 1;
    adjust.sharpen.kernel = 5;
    adjust.sharpen.strength = 80;
    image.SetCorrection(adjust);
    return image;
}

// ---- list order and lookups ----------------------------------------------------------

TEST(ImagesList, KeepsNumberOrderAndFindsByNumberAndId)
{
    CImagesList list;
    list.Add(Record("C", 3));
    list.Add(Record("A", 1));
    list.Add(Record("B", 2));
    ASSERT_EQ(list.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.GetAt(i)->number, i + 1);
    EXPECT_EQ(list.GetByNumber(2)->id, "B");
    EXPECT_EQ(list.Get("C")->number, 3);
    EXPECT_TRUE(list.HasNumber(1));
    EXPECT_FALSE(list.HasNumber(4));
    EXPECT_TRUE(list.Contains("A"));
    EXPECT_FALSE(list.Contains("Z"));

    EXPECT_THROW(list.GetAt(3), std::out_of_range);
    EXPECT_THROW(list.RemoveAt(-1), std::out_of_range);
    try {
        list.GetByNumber(9);
        ADD_FAILURE();
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_INVALIDARG);
        EXPECT_TRUE(e.message().contains("ImagesList(52)")) << e.what();
    }
    try {
        list.Remove("Z");
        ADD_FAILURE();
    } catch (const CMyException &e) {
        EXPECT_TRUE(e.message().contains("ImagesList(261)")) << e.what();
    }
    EXPECT_EQ(list.GetCount(), 3);
}

TEST(ImagesList, SetAtMovesTheRecordWhereItsNumberPutsIt)
{
    CImagesList list;
    list.Add(Record("A", 1, "a.jpg"));
    list.Add(Record("B", 2, "b.jpg"));
    list.Add(Record("C", 3, "c.jpg"));
    list.SetAt(0, Record("A", 5, "z.jpg"));
    EXPECT_EQ(list.GetAt(2)->id, "A");
    EXPECT_FALSE(list.HasNumber(1));
    EXPECT_EQ(list.GetByNumber(5)->id, "A");
    EXPECT_FALSE(list.HasFileName("a.jpg"));
    EXPECT_TRUE(list.HasFileName("Z.JPG"));
    // SetAt with the record found at that very position.
    list.SetAt(1, *list.GetAt(1));
    EXPECT_EQ(list.GetAt(1)->id, "C");
    EXPECT_EQ(list.GetCount(), 3);
}

TEST(ImagesList, FindByFileNameIgnoresAsciiCaseAndUsesLastComponentOfPreviews)
{
    CImagesList list;
    list.Add(Record("A", 1, "img_0001.jpg"));
    list.Add(Record("W", 2, "C:\\Shoot\\IMG_0002.JPG", CImagesList::FlagPreviewOnly));
    list.Add(Record("P", 3, "/shoot/IMG_0003.JPG", CImagesList::FlagPreviewOnly));
    list.Add(Record("S", 4, "IMG_0004"));
    list.Add(Record("N", 5, "ÄBC.JPG"));

    const struct {
        const char *query;
        std::vector<QString> ids;
    } cases[] = {
        {"IMG_0001.JPG", {"A"}},
        {"img_0002.jpg", {"W"}},
        {"IMG_0002", {"W"}},
        {"img_0003.jpg", {"P"}},
        {"img_0003", {"P"}},
        {"IMG_0004", {"S"}},
        {"IMG_0001", {}},                // not a preview: its title key is the whole name
        {"C:\\Shoot\\IMG_0002.JPG", {}}, // previews are keyed by their last component
        {"äbc.jpg", {}},                 // only ASCII letters fold
        {"ÄBC.jpg", {"N"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(list.FindByFileName(QString::fromUtf8(c.query)).Items(), c.ids) << c.query;
        EXPECT_EQ(list.HasFileName(QString::fromUtf8(c.query)), !c.ids.empty()) << c.query;
    }
}

TEST(ImagesList, NameFoundBeforeTitle)
{
    CImagesList list;
    list.Add(Record("T", 1, "/a/IMG_7.JPG", CImagesList::FlagPreviewOnly)); // title key IMG_7
    list.Add(Record("N", 2, "img_7"));                                      // name key img_7
    EXPECT_EQ(list.FindByFileName("IMG_7").Items(), std::vector<QString>{"N"});
    list.Remove("N");
    EXPECT_EQ(list.FindByFileName("IMG_7").Items(), std::vector<QString>{"T"});
}

TEST(ImagesList, RemovingOneOfTwoRecordsOfOneNameLeavesTheOtherFound)
{
    for (int removeFirst = 0; removeFirst < 2; ++removeFirst) {
        CImagesList list;
        list.Add(Record("A", 1, "same.jpg"));
        list.Add(Record("B", 2, "SAME.JPG"));
        EXPECT_EQ(list.FindByFileName("same.jpg").size(), 2u);
        list.Remove(removeFirst ? "A" : "B");
        EXPECT_EQ(list.FindByFileName("Same.Jpg").Items(), std::vector<QString>{removeFirst ? "B" : "A"});
        EXPECT_TRUE(list.HasFileName("same.jpg"));
    }
}

// Records of one name are found in the order they were added, whichever of them goes, and a
// record added again under a known id or number leaves the first one found by that id or number.
TEST(ImagesList, RecordsOfOneNameKeepTheirOrderAndRepeatsLeaveTheFirstFound)
{
    const struct {
        const char *removed;
        std::vector<QString> left;
    } cases[] = {
        {"A", {"B", "C", "D"}},
        {"B", {"A", "C", "D"}},
        {"D", {"A", "B", "C"}},
    };
    for (const auto &c : cases) {
        CImagesList list;
        list.Add(Record("A", 1, "same.jpg"));
        list.Add(Record("B", 2, "SAME.JPG"));
        list.Add(Record("X", 3, "other.jpg"));
        list.Add(Record("C", 4, "Same.jpg"));
        list.Add(Record("D", 5, "/p/same.JPG", CImagesList::FlagPreviewOnly));
        ASSERT_EQ(list.FindByFileName("same.jpg").Items(), (std::vector<QString>{"A", "B", "C", "D"}));
        list.Remove(c.removed);
        EXPECT_EQ(list.FindByFileName("sAME.jpg").Items(), c.left) << c.removed;
        EXPECT_EQ(list.FindByFileName("other.JPG").Items(), std::vector<QString>{"X"});
    }

    CImagesList list;
    list.Add(Record("A", 1, "a.jpg"));
    list.Add(Record("A", 2, "b.jpg")); // the id again
    list.Add(Record("B", 1, "c.jpg")); // the number again
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Get("A")->fileName, "a.jpg");
    EXPECT_EQ(list.GetByNumber(1)->fileName, "a.jpg");
    EXPECT_EQ(list.FindByFileName("B.JPG").Items(), std::vector<QString>{"A"});
    ASSERT_EQ(list.GetAt(0)->fileName, "c.jpg"); // a number again goes before the records of it
    list.RemoveAt(0);
    EXPECT_TRUE(list.FindByFileName("c.jpg").Items().empty());
    EXPECT_EQ(list.GetByNumber(1)->fileName, "a.jpg");
    list.Remove("A"); // the record the id index holds: the id goes, b.jpg stays by its name
    EXPECT_FALSE(list.Contains("A"));
    EXPECT_FALSE(list.HasNumber(1));
    EXPECT_EQ(list.FindByFileName("b.jpg").Items(), std::vector<QString>{"A"});
}

TEST(ImagesList, RecordsAreCopiesAndRemoveAllEmpties)
{
    CImagesList list;
    IMAGE image = Record("A", 1, "a.jpg");
    list.Add(image);
    image.colorCorrect.contrast = 9;
    EXPECT_EQ(list.Get("A")->colorCorrect.contrast, 0);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.Contains("A"));
    EXPECT_FALSE(list.HasFileName("a.jpg"));
}

TEST(ImagesList, ThreadsAddingAtOnceKeepTheIndexesInStep)
{
    CImagesList list;
    auto addRange = [&list](int first) {
        for (int n = first; n < first + 400; ++n) {
            list.Add(Record(QString("id%1").arg(n), n, QString("f%1.jpg").arg(n)));
            list.FindByFileName(QString("F%1.JPG").arg(n - 1));
        }
    };
    std::thread a(addRange, 1), b(addRange, 401);
    a.join();
    b.join();
    ASSERT_EQ(list.GetCount(), 800);
    for (int i = 0; i < 800; ++i) {
        ASSERT_EQ(list.GetAt(i)->number, i + 1);
        ASSERT_EQ(list.FindByFileName(QString("F%1.JPG").arg(i + 1)).Items(), std::vector<QString>{QString("id%1").arg(i + 1)});
    }
}

// ---- record archive form -------------------------------------------------------------

// What the list answers by number and by file name after each kind of change. The start:
// names equal but for ASCII case, a preview filed under its last component and its title,
// and names that differ in a non-ASCII letter's case (never folded).
struct IndexCase {
    const char *change;
    std::function<void(CImagesList &)> apply;
    std::vector<std::pair<std::int32_t, QString>> numbers; // a null id: the number is not there
    std::vector<std::pair<QString, std::vector<QString>>> names;
};

int PositionOf(const CImagesList &list, const QString &id)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->id == id)
            return i;
    ADD_FAILURE() << "no record " << id.toStdString();
    return 0;
}

void FillIndexStart(CImagesList &list)
{
    list.Add(Record("A", 1, "img_0001.jpg"));
    list.Add(Record("B", 2, "IMG_0001.JPG"));
    list.Add(Record("C", 3, "/card/Img_0001.Jpg", CImagesList::FlagPreviewOnly));
    list.Add(Record("D", 4, QString::fromUtf8("Ärger.jpg")));
    list.Add(Record("E", 5, QString::fromUtf8("ärger.jpg")));
    list.Add(Record("F", 6, "x.jpg"));
}

void ExpectIndexAnswers(const CImagesList &list, const IndexCase &c)
{
    for (const auto &[number, id] : c.numbers) {
        EXPECT_EQ(list.HasNumber(number), !id.isNull()) << c.change << ": number " << number;
        if (!id.isNull() && list.HasNumber(number))
            EXPECT_EQ(list.GetByNumber(number)->id, id) << c.change << ": number " << number;
        else
            EXPECT_THROW(list.GetByNumber(number), CMyException) << c.change << ": number " << number;
    }
    for (const auto &[name, ids] : c.names) {
        EXPECT_EQ(list.FindByFileName(name).Items(), ids) << c.change << ": " << name.toStdString();
        EXPECT_EQ(list.HasFileName(name), !ids.empty()) << c.change << ": " << name.toStdString();
    }
    for (int i = 1; i < list.GetCount(); ++i)
        EXPECT_LE(list.GetAt(i - 1)->number, list.GetAt(i)->number) << c.change << ": number order at " << i;
}

TEST(ImagesListIndexes, LookupsByNumberAndNameFollowEveryChange)
{
    const QString none;
    const QString upperUmlaut = QString::fromUtf8("ÄRGER.JPG");
    const QString lowerUmlaut = QString::fromUtf8("ärger.JPG");
    const QString startUmlaut = QString::fromUtf8("Ärger.JPG");
    const std::vector<IndexCase> cases = {
        {"as added",
         [](CImagesList &) {},
         {{0, none}, {1, "A"}, {3, "C"}, {6, "F"}, {7, none}},
         {{"IMG_0001.jpg", {"A", "B", "C"}},
          {"img_0001", {"C"}}, // only the preview has a title of its own
          {"/card/Img_0001.Jpg", {}},
          {startUmlaut, {"D"}},
          {lowerUmlaut, {"E"}},
          {upperUmlaut, {"D"}},
          {"X.JPG", {"F"}},
          {"x.jp", {}},
          {"", {}}}},
        {"the middle record of a name removed",
         [](CImagesList &l) { l.Remove("B"); },
         {{2, none}, {3, "C"}},
         {{"img_0001.JPG", {"A", "C"}}}},
        {"the first record of a name removed, then one of that name added",
         [](CImagesList &l) {
             l.RemoveAt(0);
             l.Add(Record("G", 7, "IMG_0001.jpg"));
         },
         {{1, none}, {7, "G"}},
         {{"img_0001.jpg", {"B", "C", "G"}}}},
        {"every record of a name removed",
         [](CImagesList &l) {
             for (const char *id : {"C", "A", "B"})
                 l.Remove(id);
         },
         {{1, none}, {2, none}, {3, none}, {4, "D"}},
         {{"img_0001.jpg", {}}, {"img_0001", {}}, {"x.jpg", {"F"}}}},
        {"SetAt renames a record onto another name and moves its number",
         [](CImagesList &l) { l.SetAt(PositionOf(l, "B"), Record("B", 9, "X.jpg")); },
         {{2, none}, {9, "B"}},
         {{"img_0001.jpg", {"A", "C"}}, {"x.JPG", {"F", "B"}}}},
        {"SetAt makes the preview a plain record",
         [](CImagesList &l) { l.SetAt(PositionOf(l, "C"), Record("C", 3, "/card/Img_0001.Jpg")); },
         {{3, "C"}},
         {{"img_0001.jpg", {"A", "B"}}, {"img_0001", {}}, {"/CARD/img_0001.jpg", {"C"}}}},
        {"renumbered by position after a removal",
         [](CImagesList &l) {
             l.Remove("A");
             for (int i = 0; i < l.GetCount(); ++i) {
                 IMAGE image = *l.GetAt(i);
                 image.number = i + 1;
                 l.SetAt(i, image);
             }
         },
         {{1, "B"}, {2, "C"}, {5, "F"}, {6, none}},
         {{"img_0001.jpg", {"B", "C"}}, {"img_0001", {"C"}}}},
        {"a number added again",
         [](CImagesList &l) { l.Add(Record("G", 3, "g.jpg")); },
         {{3, "C"}, {4, "D"}},
         {{"G.JPG", {"G"}}}},
        // The list holds a number twice (Add does not refuse it): the other record keeps it.
        {"the first record of a number held twice removed",
         [](CImagesList &l) {
             l.Add(Record("G", 3, "g.jpg"));
             l.Remove("C");
         },
         {{3, "G"}},
         {{"img_0001", {}}, {"g.jpg", {"G"}}}},
        {"written and read back",
         [](CImagesList &l) {
             jvq::TArchiveMemory ar(ListBytes(l));
             l.Read(ar);
         },
         {{0, none}, {1, "A"}, {3, "C"}, {6, "F"}},
         {{"IMG_0001.jpg", {"A", "B", "C"}}, {"img_0001", {"C"}}, {lowerUmlaut, {"E"}}, {upperUmlaut, {"D"}}}},
        {"read with a number met twice",
         [](CImagesList &l) {
             jvq::TArchiveMemory ar(ListOf({ListRecordBytes(Record("P", 2, "p.jpg")),
                                            ListRecordBytes(Record("Q", 1, "P.JPG")),
                                            ListRecordBytes(Record("R", 2, "r.jpg"))}));
             l.Read(ar);
         },
         {{1, "Q"}, {2, "P"}, {3, "R"}, {4, none}},
         {{"p.jpg", {"P", "Q"}}, {"R.jpg", {"R"}}, {"img_0001.jpg", {}}}},
    };
    for (const IndexCase &c : cases) {
        CImagesList list;
        FillIndexStart(list);
        c.apply(list);
        ExpectIndexAnswers(list, c);
    }
}

// Thousands of records, many under one name and many with none: the indexes grow while they
// fill and close up as records go, and every name still finds its records in their order.
TEST(ImagesListIndexes, ManyRecordsOfSharedNamesSurviveGrowthAndRemoval)
{
    CImagesList list;
    constexpr int kKeys = 700;
    constexpr int kPerKey = 4;
    const auto nameOf = [](int key, int copy) {
        QString name = QString("Shot_%1.jpg").arg(key);
        return copy % 2 ? name.toUpper() : name.toLower();
    };
    std::vector<std::vector<QString>> expected(kKeys);
    std::vector<QString> unnamed;
    int number = 0;
    for (int copy = 0; copy < kPerKey; ++copy)
        for (int key = 0; key < kKeys; ++key) {
            const QString id = QString("k%1c%2").arg(key).arg(copy);
            const bool preview = key % 7 == 0;
            list.Add(Record(id, ++number, preview ? "/p/" + nameOf(key, copy) : nameOf(key, copy),
                            preview ? std::uint32_t(CImagesList::FlagPreviewOnly) : 0u));
            expected[std::size_t(key)].push_back(id);
            const QString blank = QString("u%1").arg(number);
            list.Add(Record(blank, ++number));
            unnamed.push_back(blank);
        }
    // Every second key loses its first record, every third its last, every fifth all of them;
    // half the records without a name go.
    for (int key = 0; key < kKeys; ++key) {
        std::vector<QString> &ids = expected[std::size_t(key)];
        if (key % 2 == 0) {
            list.Remove(ids.front());
            ids.erase(ids.begin());
        }
        if (key % 3 == 0) {
            list.Remove(ids.back());
            ids.pop_back();
        }
        if (key % 5 == 0) {
            for (const QString &id : ids)
                list.Remove(id);
            ids.clear();
        }
    }
    for (std::size_t i = 0; i < unnamed.size(); i += 2)
        list.Remove(unnamed[i]);
    std::vector<QString> unnamedLeft;
    for (std::size_t i = 1; i < unnamed.size(); i += 2)
        unnamedLeft.push_back(unnamed[i]);

    for (int key = 0; key < kKeys; ++key) {
        const QString query = QString("SHOT_%1.Jpg").arg(key);
        ASSERT_EQ(list.FindByFileName(query).Items(), expected[std::size_t(key)]) << query.toStdString();
        const std::vector<QString> byTitle = key % 7 == 0 ? expected[std::size_t(key)] : std::vector<QString>{};
        ASSERT_EQ(list.FindByFileName(QString("shot_%1").arg(key)).Items(), byTitle) << key;
    }
    EXPECT_EQ(list.FindByFileName("").Items(), unnamedLeft);
    EXPECT_FALSE(list.HasFileName(QString("shot_%1.jpg").arg(kKeys)));
}

// A record whose name was changed in place (which the list asks its callers not to do) still
// leaves the name index when it goes: nothing is left pointing at the removed record.
TEST(ImagesListIndexes, ARecordRenamedInPlaceStillLeavesTheIndexWhenRemoved)
{
    CImagesList list;
    list.Add(Record("A", 1, "a.jpg"));
    list.Add(Record("B", 2, "A.JPG"));
    list.Add(Record("C", 3, "c.jpg"));
    list.Get("A")->fileName = "renamed.jpg";
    list.Get("C")->fileName = "other.jpg";
    list.Remove("A");
    list.Remove("C");
    EXPECT_EQ(list.FindByFileName("a.jpg").Items(), std::vector<QString>{"B"});
    EXPECT_FALSE(list.HasFileName("c.jpg"));
    EXPECT_FALSE(list.HasFileName("other.jpg"));
    list.Remove("B");
    EXPECT_FALSE(list.HasFileName("a.jpg"));
}

TEST(ImageRecordArchive, VersionFollowsRotationAndChromaKey)
{
    const IMAGE plain = Record("A1", 1, "IMG_1.JPG");
    const QByteArray base = ListRecordBytes(plain);
    ASSERT_EQ(base.left(2), Le16(0x0100));

    // Fine rotation 5 with a default key: version 0x0300, the hue block, the rotation.
    IMAGE rotated = plain;
    rotated.rotation = 5;
    const QByteArray hueBlock = Le16(0x0100) + QByteArray(1, 0) + Le32(0) + Le16(0) + Le16(10) + Le16(3) +
                                F32(0.05f) + F32(0.2f);
    EXPECT_EQ(ListRecordBytes(rotated), Le16(0x0300) + base.mid(2) + hueBlock + Le32(5));
    EXPECT_EQ(ReadRecord(ListRecordBytes(rotated)).rotation, 5);

    // Mode 1 with an empty text: stored as no key at all, and reads back as the default.
    IMAGE textKey = plain;
    textKey.EditChromaKey().mode = ChromaKeyParameters;
    textKey.EditChromaKey().enabled = 1;
    EXPECT_EQ(ListRecordBytes(textKey), base);
    EXPECT_EQ(ReadRecord(base).GetChromaKey(), CHROMAKEY());

    // Mode 1 with a text: version 0x0200 and the text block.
    textKey.EditChromaKey().parameters = "k=1";
    EXPECT_EQ(ListRecordBytes(textKey), Le16(0x0200) + base.mid(2) + Le16(0x0200) + QByteArray(1, 1) + Text("k=1"));
    const IMAGE back = ReadRecord(ListRecordBytes(textKey));
    EXPECT_EQ(back.GetChromaKey().mode, ChromaKeyParameters);
    EXPECT_EQ(back.GetChromaKey().parameters, "k=1");
}

TEST(ImageRecordArchive, AreaListsAreWrittenAsTheirTextForm)
{
    const KEY_AREA_LIST areas{{1, 10, 20, 30, 40}, {0, 5, 6, 7, 8}};
    EXPECT_EQ(AreaVectorToText(areas), " 1 10 20 30 40 0 5 6 7 8");
    EXPECT_EQ(AreaVectorToText({}), "");

    IMAGE image = Record("A1", 1);
    const QByteArray base = ListRecordBytes(image);
    image.EditChromaKey().areas1 = areas;
    image.EditChromaKey().areas2 = {{0, -1, 2, -3, 4}};
    EXPECT_EQ(ListRecordBytes(image), Le16(0x0200) + base.mid(2) + Le16(0x0300) + QByteArray(1, 0) + Text("") +
                                      Text(" 1 10 20 30 40 0 5 6 7 8") + Text(" 0 -1 2 -3 4"));
}

TEST(ImageRecordArchive, ParsesAreaTexts)
{
    const struct {
        const char *text;
        KEY_AREA_LIST areas;
    } cases[] = {
        {" 1 10 20 30 40 0 5 6 7 8", {{1, 10, 20, 30, 40}, {0, 5, 6, 7, 8}}},
        {"1 2 3 4 5 7 1 1 1 1 0 9 9 9 9", {{1, 2, 3, 4, 5}}}, // kind 7 ends the list
        {"1 2 3 4 5 0 6 7", {{1, 2, 3, 4, 5}}},               // incomplete item dropped
        {"", {}},
        {"1 2 x 4 5", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseKeyRegionListText(c.text), c.areas) << c.text;
}

TEST(ImageRecordArchive, MendedKeyWithAreasKeepsAreasThroughTwoSaves)
{
    IMAGE image = Record("A1", 1);
    image.EditChromaKey().mode = ChromaKeyHue;
    image.EditChromaKey().enabled = 1;
    image.EditChromaKey().areas1 = {{1, 1, 2, 3, 4}};
    image.EditChromaKey().areas2 = {{0, 5, 6, 7, 8}};
    EXPECT_FALSE(image.GetChromaKey().IsDefault());

    IMAGE once = ReadRecord(ListRecordBytes(image));
    EXPECT_EQ(once.GetChromaKey().mode, ChromaKeyParameters); // the area form is a text-mode block
    IMAGE twice = ReadRecord(ListRecordBytes(once));
    EXPECT_EQ(twice.GetChromaKey().areas1, image.GetChromaKey().areas1);
    EXPECT_EQ(twice.GetChromaKey().areas2, image.GetChromaKey().areas2);
    EXPECT_EQ(twice.GetChromaKey().enabled, 1);
}

TEST(ImageRecordArchive, IsDefaultCases)
{
    CHROMAKEY key;
    EXPECT_TRUE(key.IsDefault());
    const std::vector<std::function<void(CHROMAKEY &)>> changes = {
        [](CHROMAKEY &k) { k.enabled = 1; },       [](CHROMAKEY &k) { k.baseColor = 2; },
        [](CHROMAKEY &k) { k.hueOffset = -1; },    [](CHROMAKEY &k) { k.range1 = 11; },
        [](CHROMAKEY &k) { k.range2 = 4; },        [](CHROMAKEY &k) { k.tolerance1 = 0.06f; },
        [](CHROMAKEY &k) { k.tolerance2 = 0.21f; }, [](CHROMAKEY &k) { k.areas2 = {{0, 0, 0, 0, 0}}; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        CHROMAKEY k;
        changes[i](k);
        EXPECT_FALSE(k.IsDefault()) << i;
    }
    CHROMAKEY text;
    text.mode = 1;
    text.enabled = 1;
    text.baseColor = 1; // not looked at in mode 1
    EXPECT_TRUE(text.IsDefault());
    text.parameters = "x";
    EXPECT_FALSE(text.IsDefault());
}

TEST(ImageRecordArchive, FullRecordRoundTrips)
{
    const IMAGE image = FullRecord();
    const QByteArray bytes = ListRecordBytes(image);
    const IMAGE back = ReadRecord(bytes);
    EXPECT_EQ(back.id, image.id);
    EXPECT_EQ(back.number, 12);
    EXPECT_EQ(back.fileName, image.fileName);
    EXPECT_EQ(back.cropScale, image.cropScale);
    EXPECT_EQ(back.colorCorrect, image.colorCorrect);
    EXPECT_EQ(back.GetChromaKey(), image.GetChromaKey());
    EXPECT_EQ(back.rotation, -35);
    EXPECT_EQ(back.flags, image.flags);
    EXPECT_EQ(back.GetDetailValues(), image.GetDetailValues());
    EXPECT_EQ(back.GetStoredCorrection(), image.GetStoredCorrection());
    EXPECT_EQ(ListRecordBytes(back), bytes);

    const IMPORT_ADJUST adjust = back.GetCorrection();
    EXPECT_EQ(adjust.quarterTurns, 3);
    EXPECT_EQ(adjust.flipVertical, 0);
    EXPECT_EQ(adjust.flipHorizontal, 1);
    EXPECT_TRUE(adjust.lut.IsIdentity());
    EXPECT_EQ(adjust.sharpen, (SharpenValues{1, 5, 80}));
}

// The parts nearly every image leaves at their defaults live in a block a record makes only
// for a part that differs: each part alone makes it, a record read back makes it exactly when
// the written one had it, copies own their block, and a part set back to its default lets it go.
TEST(ImageRecordArchive, RarePartsLiveInABlockMadeOnlyWhenOneDiffers)
{
    const struct {
        const char *part;
        std::function<void(IMAGE &)> set;
        bool block;
    } cases[] = {
        {"none", [](IMAGE &) {}, false},
        {"a default key given", [](IMAGE &i) { i.SetChromaKey(CHROMAKEY()); }, false},
        {"empty details given",
         [](IMAGE &i) {
             i.SetDetailValues(CDetailsValues());
             i.SetExtraDetails(DETAILS());
         },
         false},
        {"key enabled", [](IMAGE &i) { i.EditChromaKey().enabled = 1; }, true},
        {"key areas",
         [](IMAGE &i) {
             CHROMAKEY key;
             key.areas2 = {{KeyAreaEllipse, 1, 2, 3, 4}};
             i.SetChromaKey(key);
         },
         true},
        {"detail values",
         [](IMAGE &i) {
             CDetailsValues values;
             values.SetValue("F1", Variant(QString("Pose 3")));
             i.SetDetailValues(values);
         },
         true},
        {"extra details",
         [](IMAGE &i) {
             DETAILS details;
             CDetailsFields::FIELD field;
             field.id = "F9";
             field.name = "Retouch";
             details.fields.Add(field);
             details.values.SetValue("F9", Variant(QString("eyes")));
             i.SetExtraDetails(details);
         },
         true},
        {"import correction",
         [](IMAGE &i) {
             IMPORT_ADJUST adjust;
             adjust.quarterTurns = 1;
             i.SetCorrection(adjust);
         },
         true},
    };
    for (const auto &c : cases) {
        IMAGE image = Record("A", 1, "a.jpg");
        c.set(image);
        EXPECT_EQ(image.HasExtras(), c.block) << c.part;
        const QByteArray bytes = ListRecordBytes(image);
        const IMAGE back = ReadRecord(bytes);
        EXPECT_EQ(back.HasExtras(), c.block) << c.part;
        EXPECT_EQ(ListRecordBytes(back), bytes) << c.part;
        EXPECT_EQ(back.GetExtraDetails().fields.GetCount(), image.GetExtraDetails().fields.GetCount()) << c.part;

        IMAGE copy = image;
        IMAGE assigned = Record("B", 2);
        assigned.EditChromaKey().hueOffset = 40;
        assigned = image;
        copy.EditChromaKey().hueOffset = 7;
        EXPECT_EQ(image.GetChromaKey().hueOffset, 0) << c.part << ": the copy shares the original's block";
        EXPECT_EQ(ListRecordBytes(assigned), bytes) << c.part;
        EXPECT_EQ(ListRecordBytes(image), bytes) << c.part;
    }

    IMAGE image = Record("A", 1);
    image.EditChromaKey().enabled = 1;
    CDetailsValues values;
    values.SetValue("F1", Variant(QString("x")));
    image.SetDetailValues(values);
    image.SetChromaKey(CHROMAKEY());
    EXPECT_TRUE(image.HasExtras()) << "the detail values still differ";
    image.SetDetailValues(CDetailsValues());
    EXPECT_FALSE(image.HasExtras());
    EXPECT_EQ(ListRecordBytes(image), ListRecordBytes(Record("A", 1)));
}

TEST(ImageRecordArchive, CorrectionIsDefaultWithoutItsFlag)
{
    IMAGE image = FullRecord();
    image.flags &= ~std::uint32_t(CImagesList::FlagCorrection);
    const IMPORT_ADJUST adjust = image.GetCorrection();
    EXPECT_EQ(adjust.quarterTurns, 0);
    EXPECT_EQ(adjust.flipVertical, 0);
    EXPECT_EQ(adjust.flipHorizontal, 0);
    EXPECT_TRUE(adjust.lut.IsIdentity());
    EXPECT_EQ(adjust.sharpen, (SharpenValues{0, 3, 100}));
    // Without the flag the buffers are not stored either.
    EXPECT_LT(ListRecordBytes(image).size(), ListRecordBytes(FullRecord()).size());
}

TEST(ImageRecordArchive, ReaderRefusesUnknownVersionsAndCutRecords)
{
    const QByteArray plain = ListRecordBytes(Record("A1", 1, "x.jpg"));

    QByteArray v0201 = plain;
    v0201.replace(0, 2, Le16(0x0201));
    ExpectArchiveError([&] { ReadRecord(v0201); }, TArchiveException::BadSchema, "ImagesList(386)");

    // 0x01FF is a version 1 record: no key, no rotation follow.
    QByteArray v01ff = plain;
    v01ff.replace(0, 2, Le16(0x01FF));
    EXPECT_EQ(ReadRecord(v01ff).GetChromaKey(), CHROMAKEY());

    IMAGE keyed = Record("A1", 1);
    keyed.EditChromaKey().enabled = 1;
    QByteArray badBlock = ListRecordBytes(keyed);
    badBlock.replace(badBlock.size() - 21, 2, Le16(0x0400));
    ExpectArchiveError([&] { ReadRecord(badBlock); }, TArchiveException::BadSchema, "ChromaKey(291)");

    QByteArray badCrop = plain;
    const int cropAt = plain.indexOf(Text("x.jpg")) + 6;
    badCrop.replace(cropAt, 2, Le16(0x0200));
    ExpectArchiveError([&] { ReadRecord(badCrop); }, TArchiveException::BadSchema, "CropScale(149)");

    const QByteArray full = ListRecordBytes(FullRecord());
    for (int cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        jvq::TArchiveMemory ar(full.left(cut));
        IMAGE image;
        try {
            ReadImageRecord(ar, image);
            ADD_FAILURE() << "a cut record was read";
        } catch (const TArchiveException &e) {
            EXPECT_EQ(e.kind(), TArchiveException::EndOfFile) << e.what();
        }
    }
}

// ---- list archive form ---------------------------------------------------------------

TEST(ImagesListArchive, EmptyListBytes)
{
    CImagesList list;
    EXPECT_EQ(ListBytes(list), Le16(0x0100) + QByteArray(12, 0));
}

TEST(ImagesListArchive, ReadPutsRecordsInOrderAndReplacesTheList)
{
    CImagesList list;
    list.Add(Record("OLD", 4));
    jvq::TArchiveMemory ar(ListOf({ListRecordBytes(Record("B", 2, "b.jpg")), ListRecordBytes(FullRecord()),
                                   ListRecordBytes(Record("A", 1, "a.jpg"))}));
    list.Read(ar);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0)->id, "A");
    EXPECT_EQ(list.GetAt(1)->id, "B");
    EXPECT_EQ(list.GetAt(2)->id, "7QX2");
    EXPECT_FALSE(list.Contains("OLD"));

    // Written back in number order, and read again to the same bytes.
    const QByteArray written = ListBytes(list);
    CImagesList second;
    jvq::TArchiveMemory again(written);
    second.Read(again);
    EXPECT_EQ(ListBytes(second), written);

    // A count of 0 (or less) empties.
    for (std::uint32_t count : {0u, 0xFFFFFFFFu}) {
        QByteArray empty = Le16(0x0100) + QByteArray(8, 0) + Le32(count);
        jvq::TArchiveMemory e(empty);
        list.Read(e);
        EXPECT_EQ(list.GetCount(), 0);
    }
}

// A read makes its records in one block of their count: removed, replaced and added records
// leave the list as it would be with records of the heap, and the block goes, whichever list or
// thread frees its last record, once every record made in it is gone.
TEST(ImagesListArchive, ARecordsBlockOutlivesEditsAndGoesWithItsLastRecord)
{
    const std::size_t blocksBefore = bulk::RecordBlocks();
    const std::size_t recordsBefore = bulk::RecordsInBlocks();
    CImagesList source;
    for (int n = 1; n <= 500; ++n)
        source.Add(Record(QString::asprintf("I%d", n), n, QString::asprintf("f%d.jpg", n)));
    const QByteArray bytes = ListBytes(source);

    auto list = std::make_unique<CImagesList>();
    jvq::TArchiveMemory ar(bytes);
    list->Read(ar);
    ASSERT_EQ(list->GetCount(), 500);
    EXPECT_EQ(bulk::RecordBlocks(), blocksBefore + 1);
    EXPECT_EQ(bulk::RecordsInBlocks(), recordsBefore + 500);

    list->Remove(QStringLiteral("I7"));
    IMAGE changed = *list->Get(QStringLiteral("I8"));
    changed.fileName = QStringLiteral("renamed.jpg");
    list->SetAt(7 - 1, changed); // I8 is at place 7 once I7 went
    list->Add(Record(QStringLiteral("NEW"), 900, QStringLiteral("new.jpg")));
    EXPECT_EQ(list->Get(QStringLiteral("I8"))->fileName, QStringLiteral("renamed.jpg"));
    EXPECT_LT(bulk::RecordsInBlocks(), recordsBefore + 500) << "removed and replaced records left the block";

    // Written and read again: the list as edited.
    source.Remove(QStringLiteral("I7"));
    source.SetAt(7 - 1, changed);
    source.Add(Record(QStringLiteral("NEW"), 900, QStringLiteral("new.jpg")));
    EXPECT_EQ(ListBytes(*list), ListBytes(source));

    // The records handed to another list keep the block; it goes with the last of them, freed on
    // another thread.
    CImagesList other;
    other.TakeFrom(*list);
    list.reset();
    EXPECT_EQ(bulk::RecordBlocks(), blocksBefore + 1);
    std::thread([&other] { other.RemoveAll(); }).join();
    EXPECT_EQ(bulk::RecordBlocks(), blocksBefore);
    EXPECT_EQ(bulk::RecordsInBlocks(), recordsBefore);
}

// A read that fails keeps the records before the first bad one, and reports that record's
// fault even when a later record is also bad (here the list is cut short after it).
TEST(ImagesListArchive, AFailedReadKeepsTheRecordsBeforeTheFirstBadOne)
{
    const struct {
        const char *name;
        int records;  // records numbered 1 to this, ids "I<number>"
        int sameIdAt; // this record takes the id of the one before (0: none)
        int unsafeAt; // this record's id is unusable (0: none)
        bool cut;     // the last record is cut short
        int kind;
        int kept;
    } cases[] = {
        {"cut after many", 20, 0, 0, true, TArchiveException::EndOfFile, 19},
        {"same id, then cut", 20, 15, 0, true, TArchiveException::BadIndex, 14},
        {"same id early, then cut", 3, 2, 0, true, TArchiveException::BadIndex, 1},
        {"unusable id, then same id", 12, 11, 5, false, TArchiveException::BadIndex, 4},
        {"same id, then unusable id", 12, 5, 11, false, TArchiveException::BadIndex, 4},
        // Records are read in runs of a few dozen: faults past the first run, and across runs.
        {"cut in a later run", 70, 0, 0, true, TArchiveException::EndOfFile, 69},
        {"unusable id in a later run, then cut", 70, 0, 40, true, TArchiveException::BadIndex, 39},
        {"same id as the last of the run before", 70, 33, 0, false, TArchiveException::BadIndex, 32},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> records;
        for (int n = 1; n <= c.records; ++n) {
            QString id = QString("I%1").arg(n == c.sameIdAt ? n - 1 : n);
            if (n == c.unsafeAt)
                id = "a/b";
            records.push_back(ListRecordBytes(Record(id, n, QString("f%1.jpg").arg(n))));
        }
        QByteArray bytes = ListOf(records);
        if (c.cut)
            bytes.chop(3);
        CImagesList list;
        ExpectArchiveError(
            [&] {
                jvq::TArchiveMemory ar(bytes);
                list.Read(ar);
            },
            c.kind, "");
        ASSERT_EQ(list.GetCount(), c.kept);
        for (int i = 0; i < c.kept; ++i) {
            EXPECT_EQ(list.GetAt(i)->number, i + 1);
            EXPECT_EQ(list.FindByFileName(QString("F%1.JPG").arg(i + 1)).Items(),
                      std::vector<QString>{QString("I%1").arg(i + 1)});
            EXPECT_EQ(list.Get(QString("I%1").arg(i + 1)), list.GetAt(i));
        }
        // The ids of the records not kept are not found, and can be added again.
        for (int n = c.kept + 1; n <= c.records; ++n)
            EXPECT_FALSE(list.Contains(QString("I%1").arg(n))) << n;
        list.Add(Record(QString("I%1").arg(c.kept + 1), c.kept + 1));
        EXPECT_EQ(list.Get(QString("I%1").arg(c.kept + 1))->number, c.kept + 1);
    }
}

// Records that meet a number an earlier record of the file holds are kept, each under a number
// past every number of the file, and noted; an id met after that still fails the read, and a
// number that cannot go higher fails it as well.
TEST(ImagesListArchive, ANumberMetTwiceIsReadUnderANumberOfItsOwn)
{
    const auto read = [](const std::vector<std::pair<QString, std::int32_t>> &records, CImagesList &list) {
        std::vector<QByteArray> bytes;
        for (const auto &[id, number] : records)
            bytes.push_back(ListRecordBytes(Record(id, number, id + ".jpg")));
        jvq::TArchiveMemory ar(ListOf(bytes));
        list.Read(ar);
    };
    CImagesList list;
    read({{"A", 1}, {"B", 2}, {"C", 2}, {"D", 4}, {"E", 2}, {"F", 3}}, list);
    ASSERT_EQ(list.GetCount(), 6);
    QStringList layout;
    for (int i = 0; i < list.GetCount(); ++i)
        layout << QString("%1:%2").arg(list.GetAt(i)->number).arg(list.GetAt(i)->id);
    EXPECT_EQ(layout, (QStringList{"1:A", "2:B", "3:F", "4:D", "5:C", "6:E"}));
    EXPECT_EQ(list.GetByNumber(5)->id, "C");
    EXPECT_EQ(list.FindByFileName("E.JPG").Items(), std::vector<QString>{"E"});
    ASSERT_EQ(list.RenumberedOnRead().size(), 2u);
    EXPECT_EQ(list.RenumberedOnRead()[0].id, "C");
    EXPECT_EQ(list.RenumberedOnRead()[0].from, 2);
    EXPECT_EQ(list.RenumberedOnRead()[0].to, 5);
    EXPECT_EQ(list.RenumberedOnRead()[1].id, "E");
    EXPECT_EQ(list.RenumberedOnRead()[1].to, 6);
    // Written back, the list reads without a note.
    CImagesList again;
    jvq::TArchiveMemory written(ListBytes(list));
    again.Read(written);
    EXPECT_TRUE(again.RenumberedOnRead().empty());
    EXPECT_EQ(ListBytes(again), ListBytes(list));

    // An id met twice: the records before it are kept, a renumbered one past their numbers.
    ExpectArchiveError([&] { read({{"A", 1}, {"B", 1}, {"C", 3}, {"B", 4}}, list); }, TArchiveException::BadIndex,
                       "ImagesList(459)");
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Get("B")->number, 4);
    // No number past the highest.
    const std::int32_t top = std::numeric_limits<std::int32_t>::max();
    ExpectArchiveError([&] { read({{"A", top}, {"B", top}}, list); }, TArchiveException::BadIndex, "ImagesList(459)");
    EXPECT_EQ(list.GetCount(), 1);
}

// Two ids that differ in letter case alone would share one bitmap storage in the job file:
// the later one fails the read as an id met twice does, the records before it kept, and the
// first bad record in the file is the one reported. Ids that differ otherwise all read.
TEST(ImagesListArchive, AnIdThatDiffersFromAnEarlierOneInCaseAloneIsRefused)
{
    std::vector<QByteArray> records;
    for (int n = 1; n <= 9; ++n)
        records.push_back(ListRecordBytes(Record(QString("id%1").arg(n), n)));
    records.push_back(ListRecordBytes(Record("ID4", 10)));
    records.push_back(ListRecordBytes(Record("id1", 11)));
    CImagesList list;
    ExpectArchiveError(
        [&] {
            jvq::TArchiveMemory ar(ListOf(records));
            list.Read(ar);
        },
        TArchiveException::BadIndex, "ImagesList(459)");
    ASSERT_EQ(list.GetCount(), 9);
    EXPECT_FALSE(list.Contains("ID4"));
    EXPECT_EQ(list.Get("id4")->number, 4);

    // Before a cut record, the id is still the fault reported.
    QByteArray cut =
        ListOf({ListRecordBytes(Record("a", 1)), ListRecordBytes(Record("A", 2)), ListRecordBytes(Record("b", 3))});
    cut.chop(3);
    ExpectArchiveError(
        [&] {
            jvq::TArchiveMemory ar(cut);
            list.Read(ar);
        },
        TArchiveException::BadIndex, "ImagesList(459)");
    EXPECT_EQ(list.GetCount(), 1);

    CImagesList good;
    jvq::TArchiveMemory ar(ListOf({ListRecordBytes(Record("ab", 1)), ListRecordBytes(Record("abc", 2)),
                                   ListRecordBytes(Record("a-b", 3)), ListRecordBytes(Record("aB0", 4))}));
    good.Read(ar);
    EXPECT_EQ(good.GetCount(), 4);
}

TEST(ImagesListArchive, ReaderRefusesBadVersionsIdsAndDuplicates)
{
    QByteArray v0200 = Le16(0x0200) + QByteArray(12, 0);
    CImagesList list;
    ExpectArchiveError(
        [&] {
            jvq::TArchiveMemory ar(v0200);
            list.Read(ar);
        },
        TArchiveException::BadSchema, "ImagesList(449)");

    const struct {
        const char *name;
        std::vector<QByteArray> records;
    } bad[] = {
        {"empty id", {ListRecordBytes(Record("", 1))}},
        {"long id", {ListRecordBytes(Record(QString(30, 'A'), 1))}},
        {"slash", {ListRecordBytes(Record("a/b", 1))}},
        {"backslash", {ListRecordBytes(Record("a\\b", 1))}},
        {"colon", {ListRecordBytes(Record("a:b", 1))}},
        {"bang", {ListRecordBytes(Record("a!b", 1))}},
        {"control", {ListRecordBytes(Record("a\tb", 1))}},
        {"same id", {ListRecordBytes(Record("A", 1)), ListRecordBytes(Record("A", 2))}},
        // The job file finds an image's storage by its id without letter case.
        {"same id in another case", {ListRecordBytes(Record("img7", 1)), ListRecordBytes(Record("IMG7", 2))}},
        {"same accented id in another case",
         {ListRecordBytes(Record(QStringLiteral("\u00e9l\u00e8ve"), 1)), ListRecordBytes(Record("B", 2)),
          ListRecordBytes(Record(QStringLiteral("\u00c9L\u00c8VE"), 3))}},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        ExpectArchiveError(
            [&] {
                jvq::TArchiveMemory ar(ListOf(c.records));
                list.Read(ar);
            },
            TArchiveException::BadIndex, "ImagesList");
    }
    EXPECT_TRUE(IsSafeImageId(QString(29, 'Z')));

    // A cut list stops with EndOfFile.
    QByteArray cut = ListOf({ListRecordBytes(Record("A", 1)), ListRecordBytes(Record("B", 2))});
    cut.chop(3);
    ExpectArchiveError(
        [&] {
            jvq::TArchiveMemory ar(cut);
            list.Read(ar);
        },
        TArchiveException::EndOfFile, "");
}

} // namespace

// The list's write says where it first repeats a number and where an id first names the storage
// of an earlier one (letter case aside), in lists large enough that the ids are sorted into many
// buckets by their hashes: the first repeat is the earliest over all of them, wherever the twins
// lie in the list.
TEST(ImagesListArchive, WriteFindsTheFirstRepeatsOfLargeLists)
{
    constexpr int kCount = 20000;
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> twins; // (position given the id, of the position copied)
        int numberTwiceAt;                      // -1: no number twice
        int idAt;                               // the position expected, kCount when none
    };
    const Case cases[] = {
        {"none", {}, -1, kCount},
        {"one pair at the ends", {{kCount - 1, 0}}, -1, kCount - 1},
        {"one pair near the start", {{2, 1}}, -1, 2},
        {"the earliest of several pairs", {{19000, 3}, {15000, 14999}, {9000, 8000}, {12000, 100}}, -1, 9000},
        {"a number twice", {{17000, 16}}, 5000, 17000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QString> ids(kCount);
        for (int i = 0; i < kCount; ++i)
            ids[std::size_t(i)] = QStringLiteral("{8C1F%1-2B4A-4D0E-9A77-%2}")
                                      .arg(i, 4, 16, QLatin1Char('0'))
                                      .arg(i * 7919, 12, 16, QLatin1Char('0'))
                                      .toUpper();
        for (const auto &[at, of] : c.twins)
            ids[std::size_t(at)] = ids[std::size_t(of)].toLower();
        CImagesList list;
        for (int i = 0; i < kCount; ++i)
            list.Add(Record(ids[std::size_t(i)], c.numberTwiceAt == i ? i : i + 1));
        jvq::TArchiveMemory ar(1 << 16);
        const CImagesList::Repeats repeats = list.Write(ar);
        EXPECT_EQ(repeats.number, c.numberTwiceAt < 0 ? kCount : c.numberTwiceAt);
        EXPECT_EQ(repeats.id, c.idAt);
        EXPECT_EQ(ar.ToByteArray(), ListBytes(list)) << "the check changed what is written";
    }
}

// Ids whose hashes are equal are told apart by their names: with every hash the same, or the
// hashes of two twins shared by other ids too, only a real twin counts.
TEST(SharedStorageNames, EqualHashesAreSettledByTheNames)
{
    const std::vector<QString> ids = {"a", "b", "c", "d", "B", "e", "A"};
    const auto idAt = [&ids](std::size_t i) -> const QString & { return ids[i]; };
    EXPECT_EQ(FirstSharedStorageName(std::vector<std::uint64_t>(ids.size(), 42), idAt), 4u);
    EXPECT_EQ(FirstSharedStorageName(std::vector<std::uint64_t>{1, 2, 1, 1, 2, 3, 1}, idAt), 4u);
    const std::vector<QString> apart = {"a", "b", "c", "d"};
    EXPECT_EQ(FirstSharedStorageName(std::vector<std::uint64_t>(apart.size(), 7),
                                     [&apart](std::size_t i) -> const QString & { return apart[i]; }),
              4u);
    // The hashes the job file gives, through the form that takes them itself.
    EXPECT_EQ(FirstSharedStorageName(ids.size(), idAt), 4u);
    EXPECT_EQ(FirstSharedStorageName(0, idAt), 0u);
}
