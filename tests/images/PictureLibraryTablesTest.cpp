// The backgrounds and masks tables: their record, order, look-ups and settings. Every case
// runs for both families.

#include "PictureLibraryTestSupport.h"

#include "images/PictureTables.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

using namespace picturetest;

namespace {

// Checks a picture table by laying out record bytes by hand, reading them through an archive and
// comparing the outcome as entries, as an error or as bytes written back. The parameter points to
// a family, so the table under test and the unit name expected in error texts come from the same
// place. Read turns an archive exception into a value a case can compare, and Written gives the
// bytes for exact checks. The settings case leaves the archive aside and works on profile values
// instead.
class PictureTable : public ::testing::TestWithParam<const PICTURE_FAMILY *>
{
protected:
    const PICTURE_FAMILY &Family() const { return *GetParam(); }
    QString Unit() const { return QString::fromLatin1(Family().tableUnit); }

    QByteArray Written(const CPictureTable &table) const
    {
        jvq::TArchiveMemory ar;
        WritePictureTable(ar, table);
        return ar.ToByteArray();
    }

    // Reads bytes into table; the archive error's kind and message, or kind -1 when none.
    std::pair<int, QString> Read(const QByteArray &bytes, CPictureTable &table) const
    {
        jvq::TArchiveMemory ar(bytes);
        // Only archive exceptions become a result; one of another type leaves the helper and fails
        // the case. The table keeps what was read before the throw, and callers look at that.
        try {
            ReadPictureTable(ar, table);
        } catch (const jvq::TArchiveException &e) {
            return {e.kind(), e.message()};
        }
        return {-1, {}};
    }

    static GRAPHIC Entry(const char *file, const char *mask = "", std::uint32_t value = 0)
    {
        GRAPHIC g;
        g.file = QString::fromLatin1(file);
        g.mask = QString::fromLatin1(mask);
        g.value = value;
        return g;
    }
};

TEST_P(PictureTable, ReadReplacesTheContentAndRefusesNewerRecords)
{
    CPictureTable table(Family());
    // The old entry tells a refused read apart from one that clears the table before it checks the
    // version.
    table.SetEntry(QStringLiteral("OLD"), Entry("old.png"));

    // A newer record leaves the table as it was.
    auto [kind, message] = Read(Bytes().u16(0x0200).u32(0).b, table);
    EXPECT_EQ(kind, jvq::TArchiveException::BadSchema);
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n") + Unit() + QStringLiteral("(161)"))) << qPrintable(message);
    EXPECT_TRUE(table.Contains(QStringLiteral("OLD")));

    // Count 0 empties it.
    EXPECT_EQ(Read(Bytes().u16(0x0100).u32(0).b, table).first, -1);
    // A read that merged into the table would still hold OLD here, since the record brings no
    // entry of its own.
    EXPECT_TRUE(table.IsEmpty());
}

TEST_P(PictureTable, AnIdMetTwiceKeepsTheLaterEntry)
{
    CPictureTable table(Family());
    const QByteArray bytes = Bytes()
                                 .u16(0x0100)
                                 .u32(2)
                                 .id("ABC")
                                 .graphic("first.png", "", 1)
                                 .id("ABC")
                                 .graphic("second.png", "x", 2)
                                 .b;
    ASSERT_EQ(Read(bytes, table).first, -1);
    // The record announces 2 entries and both are consumed, but they share one key, so a single
    // entry remains.
    ASSERT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.Get(QStringLiteral("ABC")), Entry("second.png", "x", 2));
}

TEST_P(PictureTable, MaskTextAndValueRoundTripWithTheReservedFieldWrittenZero)
{
    CPictureTable table(Family());
    const QByteArray read = Bytes().u16(0x0100).u32(1).id("P1").graphic("p.png", "m", 7, 0xDEADBEEF).b;
    ASSERT_EQ(Read(read, table).first, -1);
    EXPECT_EQ(table.Get(QStringLiteral("P1")), Entry("p.png", "m", 7));
    // The input carries 0xDEADBEEF in the reserved field, which the entry comparison above does
    // not show. Writing must give 0 there, so the output differs from the input in its last four
    // bytes.
    EXPECT_EQ(Written(table).toHex(), Bytes().u16(0x0100).u32(1).id("P1").graphic("p.png", "m", 7, 0).b.toHex());
}

TEST_P(PictureTable, EntriesAreWalkedByNumberFirstThenByBytes)
{
    CPictureTable table(Family());
    // The ids go in neither by number nor by bytes, so insertion order cannot pass for the right
    // one. Each file name equals its id, which lets the byte check below show that entries stay
    // with their ids.
    for (const char *id : {"10", "7", "9", "007", "B", "A"})
        table.SetEntry(QString::fromLatin1(id), Entry(id));
    // 9 comes before 10, where a plain text order would put 10 first. 007 and 7 are both number 7,
    // so the bytes decide and '0' precedes '7'; A and B tie at 0 in the same way.
    QStringList order;
    for (const auto &[id, entry] : table.Entries())
        order << id;
    // Texts without digits count as 0.
    EXPECT_EQ(order, (QStringList{"A", "B", "007", "7", "9", "10"}));

    // The stored record has to follow the walk's order, not the order of the SetEntry calls.
    const QByteArray expected = Bytes()
                                    .u16(0x0100)
                                    .u32(6)
                                    .id("A").graphic("A", "", 0)
                                    .id("B").graphic("B", "", 0)
                                    .id("007").graphic("007", "", 0)
                                    .id("7").graphic("7", "", 0)
                                    .id("9").graphic("9", "", 0)
                                    .id("10").graphic("10", "", 0)
                                    .b;
    EXPECT_EQ(Written(table).toHex(), expected.toHex());
}

TEST_P(PictureTable, LongNamesTakeTheWideLengthPrefix)
{
    struct Case {
        int length;
        QByteArray prefix;
    };
    // 254 still fits the single length byte, as fe. The byte ff announces a 16-bit length, low
    // byte first: 300 is 0x012C, so the prefix is ff 2c 01.
    for (const Case &c : {Case{254, QByteArray::fromHex("fe")}, Case{300, QByteArray::fromHex("ff2c01")}}) {
        SCOPED_TRACE(c.length);
        CPictureTable table(Family());
        GRAPHIC g;
        g.file = QString(c.length, QLatin1Char('n'));
        table.SetEntry(QStringLiteral("Z"), g);
        const QByteArray bytes = Written(table);
        // version, count, id record (2 + 1 + 1), the graphic's version, then the name.
        const int nameAt = 2 + 4 + 4 + 2;
        // With the one-letter id Z the prefix starts at byte 12; a longer id would move it.
        EXPECT_EQ(bytes.mid(nameAt, c.prefix.size()).toHex(), c.prefix.toHex());

        CPictureTable back(Family());
        ASSERT_EQ(Read(bytes, back).first, -1);
        EXPECT_EQ(back, table);
    }
}

TEST_P(PictureTable, IdsThatCannotNameAStreamAreRefused)
{
    // An id of 29 characters is accepted while one of 30 is among the refused, so the limit is
    // checked from both sides.
    const QByteArray longest(29, 'X');
    for (const QByteArray &id : {QByteArray(), QByteArray(30, 'X'), QByteArray("a/b"), QByteArray("a\\b"),
                                 QByteArray("a:b"), QByteArray("a!b"), QByteArray("a\tb"), QByteArray("a\x7f")}) {
        SCOPED_TRACE(id.toHex().constData());
        CPictureTable table(Family());
        // The good entry comes first, so the read fails on the second one and the table shows that
        // the bad id was not added.
        const QByteArray bytes =
            Bytes().u16(0x0100).u32(2).id(longest).graphic("ok", "", 0).id(id).graphic("bad", "", 0).b;
        auto [kind, message] = Read(bytes, table);
        EXPECT_EQ(kind, jvq::TArchiveException::BadIndex);
        // Only the unit and the opening bracket are matched, so this case does not depend on a
        // line number in the text.
        EXPECT_TRUE(message.contains(QStringLiteral("\n") + Unit() + QStringLiteral("("))) << qPrintable(message);
        // What was read before the bad entry stays, as after any failed read.
        EXPECT_TRUE(table.Contains(QString::fromLatin1(longest)));
        EXPECT_EQ(table.Count(), 1u);
    }
}

TEST_P(PictureTable, DamagedEntriesFailWithTheArchiveError)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        int kind;
        const char *where;
    };
    // The third record promises 2 entries but ends after one. In the last, two bytes follow the
    // version where the count needs four, so the read ends inside the count.
    const Case cases[] = {
        {"newer graphic", Bytes().u16(0x0100).u32(1).id("A").graphic("f", "", 0, 0, 0x0200).b,
         jvq::TArchiveException::BadSchema, "(133)"},
        {"newer id", Bytes().u16(0x0100).u32(1).u16(0x0200).text("A").graphic("f", "", 0).b,
         jvq::TArchiveException::BadSchema, "\nObjectID(74)"},
        {"count beyond the entries", Bytes().u16(0x0100).u32(2).id("A").graphic("f", "", 0).b,
         jvq::TArchiveException::EndOfFile, ""},
        {"no count", Bytes().u16(0x0100).u16(0).b, jvq::TArchiveException::EndOfFile, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPictureTable table(Family());
        auto [kind, message] = Read(c.bytes, table);
        EXPECT_EQ(kind, c.kind);
        QString where = QString::fromLatin1(c.where);
        // The case table is the same for both families and cannot hold the unit name, so a bare
        // "(133)" is completed here. The ObjectID text needs no unit, and an empty text matches
        // every message.
        if (where == QStringLiteral("(133)"))
            where = QStringLiteral("\n") + Unit() + where;
        EXPECT_TRUE(message.endsWith(where)) << qPrintable(message);
    }
}

TEST_P(PictureTable, LookupsOfAnAbsentIdThrowWhileContainsAnswersFalse)
{
    CPictureTable table(Family());
    table.SetEntry(QStringLiteral("A"), Entry("a"));
    EXPECT_FALSE(table.Contains(QStringLiteral("B")));
    // Returning normally counts as a failure too, through ADD_FAILURE. An exception that is not a
    // CMyException escapes the lambda and fails the case.
    const auto expectInvalidArg = [&](auto &&call, int line) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const CMyException &e) {
            EXPECT_EQ(e.hr(), E_INVALIDARG);
            EXPECT_TRUE(e.message().endsWith(QStringLiteral(" %1(%2)").arg(Unit()).arg(line))) << e.what();
        }
    };
    expectInvalidArg([&] { table.Get(QStringLiteral("B")); }, 96);
    expectInvalidArg([&] { table.Remove(QStringLiteral("B")); }, 104);
    // The refused Remove must leave the entry A in place.
    EXPECT_EQ(table.Count(), 1u);

    // SetEntry overwrites; Remove erases.
    table.SetEntry(QStringLiteral("A"), Entry("again", "m", 3));
    EXPECT_EQ(table.Get(QStringLiteral("A")), Entry("again", "m", 3));
    table.Remove(QStringLiteral("A"));
    EXPECT_FALSE(table.Contains(QStringLiteral("A")));
}

TEST_P(PictureTable, SettingsDefaultAndFlagsAreStoredAsZeroOrOne)
{
    const QString section = Family().section;
    {
        ScopedAppSettings scoped;
        // Stale values go in first, so the load has to put the defaults over them; a load that
        // skips missing values would leave "stale" behind.
        GetPictureSettings(Family()) = PICTURE_SETTINGS{QStringLiteral("stale"), false, false, QStringLiteral("x")};
        LoadPictureSettings(Family());
        EXPECT_EQ(GetPictureSettings(Family()), PICTURE_SETTINGS{});
    }
    {
        ScopedAppSettings scoped;
        // 5 stands for any nonzero number: it loads as true and is saved back as 1, so the number
        // itself is not kept.
        WriteProfileInt(section, QStringLiteral("Reference"), 5);
        WriteProfileInt(section, QStringLiteral("KeepPath"), 0);
        WriteProfileString(section, QStringLiteral("Path"), QStringLiteral("/pictures/"));
        WriteProfileString(section, QStringLiteral("FromField"), QStringLiteral("Team"));
        LoadPictureSettings(Family());
        const PICTURE_SETTINGS &s = GetPictureSettings(Family());
        EXPECT_TRUE(s.reference);
        EXPECT_FALSE(s.keepPath);
        EXPECT_EQ(s.path, QStringLiteral("/pictures/"));
        EXPECT_EQ(s.fromField, QStringLiteral("Team"));

        SavePictureSettings(Family());
        // The fallback -1 is neither 0 nor 1, so a value that was never saved cannot pass for a
        // stored flag.
        EXPECT_EQ(GetProfileInt(section, QStringLiteral("Reference"), -1), 1);
        EXPECT_EQ(GetProfileInt(section, QStringLiteral("KeepPath"), -1), 0);
        EXPECT_EQ(GetProfileString(section, QStringLiteral("Path")), QStringLiteral("/pictures/"));
        EXPECT_EQ(GetProfileString(section, QStringLiteral("FromField")), QStringLiteral("Team"));
    }
}

// Only the Masks section gets a path, and both families are loaded afterwards. If they shared a
// section or a settings record, "/masks/" would turn up in the backgrounds as well.
TEST(PictureTableFamilies, TheTwoFamiliesKeepTheirOwnSettings)
{
    ScopedAppSettings scoped;
    WriteProfileString(QStringLiteral("Masks"), QStringLiteral("Path"), QStringLiteral("/masks/"));
    LoadBackgroundsSettings();
    LoadMasksSettings();
    EXPECT_TRUE(GetBackgroundsSettings().path.isEmpty());
    EXPECT_EQ(GetMasksSettings().path, QStringLiteral("/masks/"));
}

// Without this line the parameterised cases would run for no family.
INSTANTIATE_TEST_SUITE_P(BothFamilies, PictureTable, PICTURE_FAMILIES);

} // namespace
