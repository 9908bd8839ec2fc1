// The composite records' archive forms byte by byte, their refusals, and the page defaults
// kept in the settings store.
#include "common/Archive.h"
#include "composite/CompositeRecords.h"
#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the given writer against a fresh in-memory archive and returns everything it produced, so a
// test can compare a record's exact bytes. The 64 is no ceiling: the whole composites written
// below come out longer than that.
QByteArray Written(const std::function<void(jvq::Archive &)> &write)
{
    jvq::TArchiveMemory ar(64);
    write(ar);
    return ar.ToByteArray();
}

QByteArray Hex(const char *text) { return QByteArray::fromHex(text); }

// The page size is the only parameter because it alone decides which version of the designs record
// is written. The name lengths 4, 1, 1 and 2 feed the byte strings and offsets below, so changing
// a name here means recounting those.
COMPOSITE_DESIGNS SampleDesigns(const QString &pageSize)
{
    COMPOSITE_DESIGNS d;
    d.boardPlacement = 2;
    d.pageTemplate = QStringLiteral("Page");
    d.blockTemplate = QStringLiteral("B");
    d.mainBlockTemplate = QStringLiteral("B");
    d.boardTemplate = QStringLiteral("Bd");
    d.options = 0x2;
    d.pageSize = pageSize;
    return d;
}

} // namespace

TEST(CompositeRecords, DesignsWriteTheSizeTextOnlyInTheSecondVersion)
{
    // An empty page size selects version 1. Each object id is its own version word, a length byte
    // and the text: "Page" becomes 00 01, 04, 50 61 67 65, seven bytes in all.
    const QByteArray plain = Written([](jvq::Archive &ar) { WriteCompositeDesigns(ar, SampleDesigns(QString())); });
    // version, four object ids, placement, options: nothing after the options.
    EXPECT_EQ(plain, Hex("0001"
                         "0001045061676500010142000101420001024264"
                         "02000000"
                         "02000000"));
    const QByteArray sized =
        Written([](jvq::Archive &ar) { WriteCompositeDesigns(ar, SampleDesigns(QStringLiteral("21589:27939:1"))); });
    EXPECT_EQ(sized.left(2), Hex("0002"));
    // Both forms are the same length up to the options, so whatever lies past plain.size() is the
    // added size text: length byte 0x0d for 13 characters, then the characters. The literal is
    // split after \x0d because the escape would otherwise swallow the digits that follow.
    EXPECT_EQ(sized.mid(plain.size()), QByteArray("\x0d" "21589:27939:1"));

    for (const QByteArray &bytes : {plain, sized}) {
        jvq::TArchiveMemory in(bytes);
        COMPOSITE_DESIGNS back;
        // A version 1 record carries no size text, so the reader has to clear the field itself.
        // The stale value would survive in the comparison if it did not.
        back.pageSize = QStringLiteral("stale");
        ReadCompositeDesigns(in, back);
        EXPECT_EQ(back, SampleDesigns(bytes == plain ? QString() : QStringLiteral("21589:27939:1")));
    }
}

TEST(CompositeRecords, DesignsCompareTemplateNamesWithTheirCase)
{
    COMPOSITE_DESIGNS a = SampleDesigns(QString());
    COMPOSITE_DESIGNS b = a;
    EXPECT_EQ(a, b);
    // "B" and "b" differ only in case, and designs that differ this way must be unequal. Page
    // tweaks depend on this comparison, since they are dropped when the designs change.
    b.blockTemplate = QStringLiteral("b");
    EXPECT_FALSE(a == b);
}

TEST(CompositeRecords, FreshSettingsSortByNameAndATypeZeroKeyIsVersionAndTypeOnly)
{
    const COMPOSITE_SETTINGS fresh;
    EXPECT_EQ(fresh.sort.keys[0].type, CItemsSort::KeyItemField);
    EXPECT_TRUE(fresh.sort.keys[0].field.isEmpty());
    EXPECT_EQ(fresh.sort.keys[0].ascending, 1);
    EXPECT_EQ(fresh.unmatched, 1u);
    const QByteArray bytes = Written([&](jvq::Archive &ar) { WriteCompositeSettings(ar, fresh); });
    // A key with a type takes 8 bytes here: version 2, type 4, empty field 1, ascending flag 1. A
    // type 0 key stops after 6. The record is therefore 2 + 11 + 8 + 3 * 6 + 4 + 1 = 44 bytes, the
    // same sum the offsets of the refusal test use.
    EXPECT_EQ(bytes, Hex("0001"                 // settings version
                         "0001" "01" "00000000" "00000000" // sort: version, flag, key count, 0
                         "0001" "01000000" "00" "01"       // key 1: name ascending
                         "0001" "00000000"                 // keys 2 to 4: type 0 only
                         "0001" "00000000"
                         "0001" "00000000"
                         "01000000" "00"));
}

TEST(CompositeRecords, CompositeRoundTripsAndOnlyTheMajorVersionCounts)
{
    COMPOSITE c;
    c.name = QStringLiteral("Class 5");
    c.items.foldersIn.Add(QStringLiteral("7"));
    c.items.labels.Set(QStringLiteral("9"), QStringLiteral("Staff"));
    c.items.extraCopies = 3;
    c.items.copiesFromOrder = true;
    // Fresh settings have unmatched at 1, so 0 shows that the value was really read and not left
    // at its default.
    c.settings.unmatched = 0;
    c.settings.flag = 5;
    c.designs = SampleDesigns(QStringLiteral("21589:27939:1"));
    c.reserved = 0xDEADBEEF;
    c.arrangement = 0x1102;
    QByteArray bytes = Written([&](jvq::Archive &ar) { WriteComposite(ar, c); });
    COMPOSITE back;
    {
        jvq::TArchiveMemory in(bytes);
        ReadComposite(in, back);
    }
    EXPECT_EQ(back, c);

    // Version words are stored low byte first, so 00 01 is 0x0100. Raising the first byte gives
    // 0x0101, which has the same major in its high byte and has to be read as before.
    bytes[0] = char(0x01); // 0x0101
    {
        jvq::TArchiveMemory in(bytes);
        COMPOSITE minor;
        EXPECT_NO_THROW(ReadComposite(in, minor));
        EXPECT_EQ(minor, c);
    }
}

// Each record refuses a major version it does not know, naming its own source and line.
TEST(CompositeRecords, UnknownVersionsAreRefusedNamingTheRecord)
{
    COMPOSITE c;
    c.designs = SampleDesigns(QString());
    const QByteArray good = Written([&](jvq::Archive &ar) { WriteComposite(ar, c); });
    // An empty name is one length byte, so items starts at 2 + 1 = 3 and settings at 3 + 2 + 2 +
    // 36 + 6 = 49. The designs follow the 44 bytes of settings at 93, and the first template name
    // follows their version word at 95. These sums hold only for a composite with an empty name
    // and empty item lists.
    const int name = 2, items = name + 1, settings = items + 2 + 2 + 6 * 6 + 6 + 0;
    // Offsets of the version words inside the record of an empty-named composite.
    struct Case
    {
        const char *what;
        int offset;
        const char *source;
    } cases[] = {
        {"composite", 0, "Composite(28)"},
        {"items record", items, "CompositeItems(40)"},
        {"settings", settings, "CompositeSettings(42)"},
        {"designs", settings + 2 + 11 + 8 + 6 * 3 + 4 + 1, "CompositeDesigns(45)"},
        {"template name", settings + 2 + 11 + 8 + 6 * 3 + 4 + 1 + 2, "ObjectID(74)"},
    };
    for (const Case &k : cases) {
        QByteArray bytes = good;
        // Proves that the offset really points at a version word with major 1. If a record's
        // layout changes, the test stops here instead of corrupting some unrelated byte.
        ASSERT_EQ(bytes[k.offset + 1], char(0x01)) << k.what;
        bytes[k.offset] = 0;
        // Major 2 is unknown to the other records, but designs already use it for the size text,
        // so that case needs 3. The std::string makes this a comparison of text and not of
        // pointers.
        bytes[k.offset + 1] = char(k.what == std::string("designs") ? 0x03 : 0x02);
        jvq::TArchiveMemory in(bytes);
        COMPOSITE back;
        try {
            ReadComposite(in, back);
            ADD_FAILURE() << k.what << " was read";
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), jvq::TArchiveException::BadSchema) << k.what;
            // The source name and number are part of the expected message, so a change to the text
            // a record reports has to be repeated in the table above.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.source))) << k.what << ": " << e.what();
        }
    }
    // Cuts the record after 1, 8, 15 and so on bytes, always short of the full length. Wherever
    // the cut falls, in a version word, a count or a text, the reader must report the end of the
    // data and not return a partial composite as read.
    for (int cut = 1; cut < good.size(); cut += 7) {
        jvq::TArchiveMemory in(good.left(cut));
        COMPOSITE back;
        try {
            ReadComposite(in, back);
            ADD_FAILURE() << "cut at " << cut << " was read";
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile) << cut;
        }
    }
}

// PageDefaults() hands out one shared object and the settings store outlives a single test, so
// both are reset before and after each test.
class PageDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PageDefaults() = PAGE_DEFAULTS();
        // Passing nullopt instead of a text clears the stored value, so a following load finds
        // nothing under these four names.
        for (const char *v : {"Settings", "Designs", "Algorithm", "CopiesFrom"})
            WriteProfileString(kSection, QString::fromUtf8(v), std::nullopt);
    }
    void TearDown() override { SetUp(); }
    const QString kSection = QStringLiteral("Page Defaults");
};

TEST_F(PageDefaultsTest, NothingStoredKeepsTheInitialValues)
{
    LoadPageDefaults();
    // 257 is 0x0101. Loading with nothing stored must leave this and the other initial values as
    // they are, not overwrite them with zeros.
    EXPECT_EQ(PageDefaults().arrangement, 257);
    EXPECT_FALSE(PageDefaults().copiesFromOrder);
    EXPECT_EQ(PageDefaults().settings, COMPOSITE_SETTINGS());
    EXPECT_EQ(PageDefaults().designs, COMPOSITE_DESIGNS());
}

TEST_F(PageDefaultsTest, SavedDefaultsLoadBackAndATruncatedDesignsKeepsWhatWasRead)
{
    PAGE_DEFAULTS &d = PageDefaults();
    d.settings.unmatched = 2;
    d.designs = SampleDesigns(QStringLiteral("100:200:0"));
    d.arrangement = 0x1003;
    d.copiesFromOrder = true;
    SavePageDefaults();
    // Resetting the shared object means that the values checked next can only have come from the
    // store. The reference d stays valid, because the object is assigned to and not replaced.
    PageDefaults() = PAGE_DEFAULTS();
    LoadPageDefaults();
    EXPECT_EQ(PageDefaults().settings.unmatched, 2u);
    EXPECT_EQ(PageDefaults().designs, SampleDesigns(QStringLiteral("100:200:0")));
    EXPECT_EQ(PageDefaults().arrangement, 0x1003);
    EXPECT_TRUE(PageDefaults().copiesFromOrder);

    // Cut inside the block template's name: the page template was read, the rest kept.
    const QByteArray stored = *GetProfileBinary(kSection, QStringLiteral("Designs"));
    // Keeps 11 bytes: the record version (2), the whole page template id (2 + 1 + 4 = 7) and only
    // the version word (2) of the block template's id, so the read runs out at that name's length
    // byte.
    WriteProfileBinary(kSection, QStringLiteral("Designs"), stored.left(2 + 7 + 2));
    PageDefaults() = PAGE_DEFAULTS();
    // The default name is empty, so a marker is needed to tell a field the load left alone from
    // one it cleared.
    PageDefaults().designs.blockTemplate = QStringLiteral("kept");
    LoadPageDefaults();
    EXPECT_EQ(PageDefaults().designs.pageTemplate, QStringLiteral("Page"));
    EXPECT_EQ(PageDefaults().designs.blockTemplate, QStringLiteral("kept"));
}

// A record whose writing fails leaves the value stored before it whole.
TEST_F(PageDefaultsTest, AFailedWriteKeepsThePreviousRecord)
{
    ASSERT_TRUE(WriteCompositeDesignsBlob(kSection, QStringLiteral("Designs"), SampleDesigns(QString())));
    const QByteArray before = *GetProfileBinary(kSection, QStringLiteral("Designs"));
    // The writer completes a different record before it throws, so bytes already exist when the
    // failure comes. WriteRecordBlob must discard them and turn the exception into a false result.
    const bool written = WriteRecordBlob(kSection, QStringLiteral("Designs"), [](jvq::Archive &ar) {
        WriteCompositeDesigns(ar, COMPOSITE_DESIGNS());
        throw jvq::TArchiveException(jvq::TArchiveException::Generic);
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(*GetProfileBinary(kSection, QStringLiteral("Designs")), before);
}
