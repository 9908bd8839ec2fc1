// The archive records of orders, the price list and payments (exact bytes, version and
// count errors, duplicate codes), the price list's and payments' own rules, and the
// program's default price list in "General"/"Packages".
#include "common/Archive.h"
#include "common/MyException.h"
#include "orders/Order.h"
#include "orders/Packages.h"
#include "orders/Payments.h"
#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

namespace {

// Takes ints so that bytes above 0x7F can be written in a braced list without a narrowing error;
// the cast keeps the low eight bits of each value.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Runs the writer on an empty memory archive and returns what it produced, so a test can compare
// whole records byte for byte.
template <class Write>
QByteArray Written(Write &&write)
{
    jvq::TArchiveMemory ar;
    write(ar);
    return ar.ToByteArray();
}

// Uses EXPECT, not ASSERT, because a fatal gtest assertion needs a function returning void. After
// a failed parse the test is marked failed but still goes on with the order as Parse left it.
ORDER Parsed(const char *code)
{
    ORDER order;
    EXPECT_TRUE(order.Parse(QString::fromUtf8(code)));
    return order;
}

// Returns the kind of the archive exception thrown by the read, or -1 when the read ends without
// one. An exception of another type is not caught here and fails the calling test.
int ArchiveKind(const std::function<void(jvq::Archive &)> &read, const QByteArray &bytes)
{
    jvq::TArchiveMemory ar(bytes);
    try {
        read(ar);
    } catch (const jvq::TArchiveException &e) {
        return e.kind();
    }
    return -1;
}

// The companion of ArchiveKind for the message text. It opens its own archive over the same bytes,
// so the second read starts at the beginning again; an empty string means no archive exception
// came.
QString ArchiveMessage(const std::function<void(jvq::Archive &)> &read, const QByteArray &bytes)
{
    jvq::TArchiveMemory ar(bytes);
    try {
        read(ar);
    } catch (const jvq::TArchiveException &e) {
        return e.message();
    }
    return QString();
}

TEST(OrderRecords, OrderAndOrdersBytes)
{
    // The call is made on the class, so parsing rules are not held by one order. They are reset
    // before the first parse to keep the expected bytes independent of earlier tests.
    ORDER::ResetRules();
    // The record, low byte first: version 0x0100, a 4-byte entry count of 1, the package "A" as
    // length and text, an item count of 1, then the item as kind 1, code "12" and number 2. That
    // is "A/P12.2" taken apart.
    const QByteArray order = Bytes({0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x41, 0x01, 0x00, 0x00, 0x00,
                                    0x01, 0x00, 0x00, 0x00, 0x02, 0x31, 0x32, 0x02, 0x00, 0x00, 0x00});
    EXPECT_EQ(Written([](jvq::Archive &ar) { WriteOrder(ar, Parsed("A/P12.2")); }), order);

    ORDERS orders;
    orders.SetOrder(QStringLiteral("7"), Parsed("A/P12.2"));
    // The table has its own version and count. Its row begins with the subject's id, which carries
    // a version of its own before the text "7", and the complete order record follows, version
    // included.
    const QByteArray table = Bytes({0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x37}) + order;
    EXPECT_EQ(Written([&](jvq::Archive &ar) { WriteOrders(ar, orders); }), table);

    ORDERS back;
    // The target already holds another order. The comparison below passes only if reading replaces
    // the contents instead of adding to them.
    back.SetOrder(QStringLiteral("old"), ORDER());
    jvq::TArchiveMemory ar(table);
    ReadOrders(ar, back);
    EXPECT_EQ(back, orders);
}

TEST(OrderRecords, OrdersRoundTripInIdOrderWithEmptyOrders)
{
    ORDER::ResetRules();
    ORDERS orders;
    orders.SetOrder(QStringLiteral("10"), Parsed("A/P12%X.2/C///G.3"));
    orders.SetOrder(QStringLiteral("9"), ORDER());
    orders.SetOrder(QStringLiteral("B"), Parsed("//"));
    // Built by hand instead of parsed, with kind 9 and a negative number. The record has to carry
    // such values through unchanged, not correct or reject them.
    ITEM odd{9, QStringLiteral("odd"), -4};
    ORDER::ENTRY entry;
    entry.items.push_back(odd);
    ORDER kept;
    kept.Add(entry);
    orders.SetOrder(QStringLiteral("C"), kept);
    // The map sorts by the numeric value of the id, so "9" comes before "10" although plain text
    // order would reverse them. "B" and "C" both count as 0 and are then ordered by their text, so
    // they do not collapse into one key.
    QStringList ids;
    for (const auto &row : orders.Map())
        ids << row.first;
    EXPECT_EQ(ids, QStringList({"B", "C", "9", "10"})) << "texts without a number count 0";
    const QByteArray bytes = Written([&](jvq::Archive &ar) { WriteOrders(ar, orders); });
    ORDERS back;
    jvq::TArchiveMemory ar(bytes);
    ReadOrders(ar, back);
    EXPECT_EQ(back, orders);
    // An order without entries is still a row of the table. Contains tells it apart from a subject
    // that has no row, such as "8", and this difference must survive saving.
    EXPECT_TRUE(back.Contains(QStringLiteral("9")));
    EXPECT_EQ(back.GetOrder(QStringLiteral("9")).GetCount(), 0);
    EXPECT_FALSE(back.Contains(QStringLiteral("8")));
}

TEST(OrderRecords, DamagedRecordsThrowBeforeReadingEntries)
{
    // The wrappers give the four readers one signature, so a single table of cases can drive them
    // all. The object being filled is local and thrown away, as what matters here is the
    // exception.
    const auto readOrder = [](jvq::Archive &ar) {
        ORDER order;
        ReadOrder(ar, order);
    };
    const auto readOrders = [](jvq::Archive &ar) {
        ORDERS orders;
        ReadOrders(ar, orders);
    };
    const auto readPackages = [](jvq::Archive &ar) {
        PACKAGES table;
        ReadPackages(ar, table);
    };
    const auto readPayments = [](jvq::Archive &ar) {
        PAYMENTS payments;
        ReadPayments(ar, payments);
    };
    // Each row pairs damaged bytes with the exception kind they must cause. An empty "where" skips
    // the message check; otherwise the message has to end with that text. In "ordersId0200" the
    // table's own version is good and the version of the first id is 0x0200, so the message names
    // ObjectID. In "commentsNegativeCount" the first zero after the marks count belongs to the
    // comment count, which makes it 0xFFFFFF00, or -256.
    const struct
    {
        const char *name;
        std::function<void(jvq::Archive &)> read;
        QByteArray bytes;
        int kind;
        const char *where;
    } cases[] = {
        {"order0200", readOrder, Bytes({0x00, 0x02, 0, 0, 0, 0}), jvq::TArchiveException::BadSchema, "Order(403)"},
        {"orders0200", readOrders, Bytes({0x00, 0x02, 0, 0, 0, 0}), jvq::TArchiveException::BadSchema, "Order(484)"},
        {"ordersId0200", readOrders, Bytes({0x00, 0x01, 1, 0, 0, 0, 0x00, 0x02, 0x00, 0x00, 0x01, 0, 0, 0, 0}),
         jvq::TArchiveException::BadSchema, "ObjectID(74)"},
        {"packages0200", readPackages, Bytes({0x00, 0x02}), jvq::TArchiveException::BadSchema, "Packages(272)"},
        {"payments0200", readPayments, Bytes({0x00, 0x02}), jvq::TArchiveException::BadSchema, "Payments(130)"},
        {"orderHugeCount", readOrder, Bytes({0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0, 0, 0, 0}),
         jvq::TArchiveException::EndOfFile, ""},
        {"itemsHugeCount", readOrder, Bytes({0x00, 0x01, 1, 0, 0, 0, 0x00, 0xFF, 0xFF, 0, 0}),
         jvq::TArchiveException::EndOfFile, ""},
        {"ordersHugeCount", readOrders, Bytes({0x00, 0x01, 0, 0, 0, 0x10}), jvq::TArchiveException::EndOfFile, ""},
        // A negative count is damage too: read as "no entries" it would show an empty table
        // without a word and the next save would drop what the file held.
        {"ordersNegativeCount", readOrders, Bytes({0x00, 0x01, 0x79, 0x42, 0xBD, 0xF2}),
         jvq::TArchiveException::EndOfFile, ""},
        {"itemsNegativeCount", readOrder, Bytes({0x00, 0x01, 1, 0, 0, 0, 0x00, 0, 0, 0, 0x80}),
         jvq::TArchiveException::EndOfFile, ""},
        {"commentsNegativeCount", readPayments, Bytes({0x00, 0x01, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
         jvq::TArchiveException::EndOfFile, ""},
        {"packagesHugeCount", readPackages, Bytes({0x00, 0x01, 0, 0, 1, 0, 0, 0}), jvq::TArchiveException::EndOfFile,
         ""},
        {"portraitsHugeCount", readPackages, Bytes({0x00, 0x01, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}),
         jvq::TArchiveException::EndOfFile, ""},
        {"marksHugeCount", readPayments, Bytes({0x00, 0x01, 1, 0, 0, 1, 0, 0, 0, 0, 0}),
         jvq::TArchiveException::EndOfFile, ""},
        {"commentsHugeCount", readPayments, Bytes({0x00, 0x01, 1, 0, 0, 0, 0, 0, 1, 0, 0}),
         jvq::TArchiveException::EndOfFile, ""},
        {"shortPrice", readPackages, Bytes({0x00, 0x01, 1, 0, 0, 0, 0, 0, 1, 0x40}), jvq::TArchiveException::EndOfFile,
         ""},
        {"duplicatePackage", readPackages,
         Bytes({0x00, 0x01, 2, 0, 0, 0, 2, 'a', '1', 0, 0, 2, 'A', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         jvq::TArchiveException::BadIndex, ""},
        {"duplicatePortrait", readPackages,
         Bytes({0x00, 0x01, 0, 0, 0, 0, 2, 0, 0, 0, 1, 'x', 0, 1, 'X', 0, 0, 0}), jvq::TArchiveException::BadIndex,
         ""},
    };
    // The trace puts the case name into failure output, since all rows share the same assertion
    // lines.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArchiveKind(c.read, c.bytes), c.kind);
        if (*c.where) {
            EXPECT_TRUE(ArchiveMessage(c.read, c.bytes).endsWith(QString::fromUtf8(c.where)))
                << ArchiveMessage(c.read, c.bytes).toStdString();
        }
    }
}

TEST(PackagesTable, CodesAreUniqueWithoutRegardToCase)
{
    // The rejected second add must leave the table as it was: one row, still with the first
    // description and the price of 3, both reachable through either letter case.
    PACKAGES table;
    table.AddPackage(QStringLiteral("A1"), QStringLiteral("First"), COleCurrency(3, 0));
    EXPECT_THROW(table.AddPackage(QStringLiteral("a1"), QStringLiteral("Second"), COleCurrency(4, 0)), CMyException);
    EXPECT_EQ(table.Packages().size(), 1u);
    EXPECT_TRUE(table.HasPackage(QStringLiteral("a1")));
    EXPECT_EQ(table.GetPackagePrice(QStringLiteral("a1")), COleCurrency(3, 0));
    EXPECT_EQ(table.GetPackageDescription(QStringLiteral("a1")), QStringLiteral("First"));
    // A package and a portrait pack may share a code.
    table.AddPortraitPack(QStringLiteral("a1"), COleCurrency(1, 0));
    EXPECT_TRUE(table.HasPortraitPack(QStringLiteral("A1")));
    EXPECT_THROW(table.AddPortraitPack(QStringLiteral("A1"), COleCurrency(1, 0)), CMyException);
    // Written as try and catch because the message is checked too. ADD_FAILURE covers the path
    // where the lookup returns normally, which would otherwise pass unnoticed.
    try {
        table.GetPackagePrice(QStringLiteral("zz"));
        ADD_FAILURE() << "no throw";
    } catch (const CMyException &e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("Packages(126)"))) << e.message().toStdString();
    }
    EXPECT_THROW(table.GetPackageDescription(QStringLiteral("zz")), CMyException);
    EXPECT_THROW(table.GetPortraitPackPrice(QStringLiteral("zz")), CMyException);
    // Only ASCII letters fold: é and É are different codes.
    table.AddPackage(QString::fromUtf8("é"), QString(), NullCurrency());
    EXPECT_NO_THROW(table.AddPackage(QString::fromUtf8("É"), QString(), NullCurrency()));
}

TEST(PackagesTable, RecordBytesAndRoundTrip)
{
    // Twelve bytes in all: the version, two 4-byte counts of zero for packages and portrait packs,
    // then one zero byte for each of the two group prices, since a null price is stored as a flag
    // alone.
    PACKAGES empty;
    EXPECT_EQ(Written([&](jvq::Archive &ar) { WritePackages(ar, empty); }),
              Bytes({0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}));
    // A price that is set is the flag 1 and a 64-bit integer counting ten-thousandths, low byte
    // first. For 12.3456 this is 123456, or 0x01E240, hence E2 between 40 and 01.
    EXPECT_EQ(Written([](jvq::Archive &ar) { WriteCurrency(ar, COleCurrency(12, 3456)); }),
              Bytes({0x01, 0x40, 0xE2, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));

    // "B" is added before "A" on purpose. The iteration checks further down show that packages
    // keep the order in which they were added, also after a round trip, and are not sorted by
    // code.
    PACKAGES table;
    table.AddPackage(QStringLiteral("B"), QStringLiteral("Second"), COleCurrency(2, 0));
    table.AddPackage(QStringLiteral("A"), QStringLiteral("First"), NullCurrency());
    table.AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
    table.AddPortraitPack(QStringLiteral("10"), COleCurrency(-1, 0));
    table.SetCompositeGroupPrice(COleCurrency(8, 0));
    const QByteArray bytes = Written([&](jvq::Archive &ar) { WritePackages(ar, table); });
    EXPECT_EQ(bytes.right(10), Bytes({0x01, 0x80, 0x38, 0x01, 0, 0, 0, 0, 0, 0x00}))
        << "the composite price, then no traditional price";
    PACKAGES back;
    // Reading has to clear this row; if it were kept, the table would differ from the one written.
    back.AddPackage(QStringLiteral("old"), QString(), NullCurrency());
    jvq::TArchiveMemory ar(bytes);
    ReadPackages(ar, back);
    EXPECT_EQ(back, table);
    EXPECT_EQ(back.GetTraditionalGroupPrice().GetStatus(), COleCurrency::null);
    // Walking starts at BeginPackages and goes on with PackagesNext. Going past the last of the
    // two rows gives a position whose IsValid is false, which is how a loop knows when to stop.
    EXPECT_EQ(back.BeginPackages().Code(), QStringLiteral("B"));
    EXPECT_EQ(back.PackagesNext(back.BeginPackages()).Code(), QStringLiteral("A"));
    EXPECT_FALSE(back.PackagesNext(back.PackagesNext(back.BeginPackages())).IsValid());

    PACKAGES copy;
    copy = table;
    EXPECT_EQ(copy, table);
    // Assigned to itself (through a reference, which the compiler does not flag).
    const PACKAGES &self = copy;
    copy = self;
    EXPECT_EQ(copy, table);
    // RemoveAll clears the group prices as well as the rows; a price left behind would show here
    // as a status other than null.
    copy.RemoveAll();
    EXPECT_TRUE(copy.Packages().empty());
    EXPECT_EQ(copy.GetCompositeGroupPrice().GetStatus(), COleCurrency::null);
    EXPECT_FALSE(copy.BeginPortraitPacks().IsValid());
}

// The stored value and the list remembered by GetDefaultPackages both outlive a single test. They
// are therefore emptied before and after each test, so that neither an earlier test nor an earlier
// run can supply a list.
class DefaultPackagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteProfileBinary(QStringLiteral("General"), QStringLiteral("Packages"), QByteArray());
        ResetDefaultPackagesForTests();
    }
    void TearDown() override
    {
        WriteProfileBinary(QStringLiteral("General"), QStringLiteral("Packages"), QByteArray());
        ResetDefaultPackagesForTests();
    }
    // A value that does not exist and an empty one both come back as an empty array, so callers
    // can compare bytes directly.
    static QByteArray Stored()
    {
        return GetProfileBinary(QStringLiteral("General"), QStringLiteral("Packages")).value_or(QByteArray());
    }
};

TEST_F(DefaultPackagesTest, LoadAndSaveThroughTheRegistry)
{
    // An empty value counts as success and leaves the table empty, while the damaged value at the
    // end of this test gives false. Callers can thus tell "nothing saved" from "cannot be read".
    PACKAGES table;
    EXPECT_TRUE(table.LoadDefaults()) << "an empty value is no list";
    EXPECT_TRUE(table.Packages().empty());

    PACKAGES saved;
    saved.AddPackage(QStringLiteral("A"), QStringLiteral("Basic"), COleCurrency(20, 0));
    saved.SetTraditionalGroupPrice(COleCurrency(3, 0));
    EXPECT_TRUE(saved.SaveDefaults());
    PACKAGES fresh;
    EXPECT_TRUE(fresh.LoadDefaults());
    EXPECT_EQ(fresh, saved);

    // The version is good but only two of the four count bytes follow, so the read runs out of
    // data. LoadDefaults reports this by its result and lets no exception out.
    WriteProfileBinary(QStringLiteral("General"), QStringLiteral("Packages"), Bytes({0x00, 0x01, 1, 0}));
    PACKAGES damaged;
    EXPECT_FALSE(damaged.LoadDefaults());
}

TEST_F(DefaultPackagesTest, DefaultsAreReadOncePerRun)
{
    PACKAGES saved;
    saved.AddPackage(QStringLiteral("A"), QStringLiteral("Basic"), COleCurrency(20, 0));
    // Fatal, because the later comparisons mean nothing if no list was stored.
    ASSERT_TRUE(saved.SaveDefaults());
    EXPECT_EQ(GetDefaultPackages(), saved);
    // A later change of the stored value is not read again.
    WriteProfileBinary(QStringLiteral("General"), QStringLiteral("Packages"), QByteArray());
    EXPECT_EQ(GetDefaultPackages(), saved);

    // SetDefaultPackages has two effects, checked separately: GetDefaultPackages returns the new
    // list at once, and a fresh LoadDefaults finds the same list in the stored value.
    PACKAGES other;
    other.AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
    EXPECT_TRUE(SetDefaultPackages(other));
    EXPECT_EQ(GetDefaultPackages(), other);
    PACKAGES reread;
    EXPECT_TRUE(reread.LoadDefaults());
    EXPECT_EQ(reread, other);
}

TEST_F(DefaultPackagesTest, OnlyAWholeRecordIsStored)
{
    PACKAGES saved;
    saved.AddPackage(QStringLiteral("A"), QStringLiteral("Basic"), COleCurrency(20, 0));
    ASSERT_TRUE(saved.SaveDefaults());
    // The bytes are taken before the failing attempt, so the check below also notices a partial
    // overwrite that would still be readable.
    const QByteArray before = Stored();
    // A record that fails half-way is not stored: the value keeps the last whole list.
    EXPECT_FALSE(StoreProfileRecord(QStringLiteral("General"), QStringLiteral("Packages"), [](jvq::Archive &ar) {
        jvq::WriteVersion(ar, 0x0100);
        ar.WriteInt32(3);
        throw jvq::TArchiveException(jvq::TArchiveException::Generic);
    }));
    EXPECT_EQ(Stored(), before);
    PACKAGES reread;
    EXPECT_TRUE(reread.LoadDefaults());
    EXPECT_EQ(reread, saved);
}

TEST(PaymentsTable, MarksFollowTheDefaultAtTheTimeOfMarking)
{
    // A new table assumes that subjects have paid. A mark is stored when the value set differs
    // from this default and dropped when it agrees, so setting false and then true leaves no mark.
    PAYMENTS p;
    EXPECT_TRUE(p.IsAssumedPaid());
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    EXPECT_TRUE(p.IsPaid(a));
    p.SetPaid(a, false);
    EXPECT_EQ(p.Marks().size(), 1u);
    EXPECT_FALSE(p.IsPaid(a));
    p.SetPaid(a, true);
    EXPECT_TRUE(p.Marks().empty());
    EXPECT_TRUE(p.IsPaid(a));

    // Changing the default does not revisit the marks. The mark for "A" now says the same as the
    // default yet stays, and goes away only when SetPaid is called again with false.
    p.SetPaid(a, false);
    p.SetAssumedPaid(false);
    EXPECT_FALSE(p.IsPaid(a));
    EXPECT_FALSE(p.IsPaid(b));
    EXPECT_EQ(p.Marks().size(), 1u) << "the explicit mark is kept";
    p.SetPaid(a, false);
    EXPECT_TRUE(p.Marks().empty());

    p.SetComment(a, QStringLiteral("cash"));
    EXPECT_EQ(p.GetComment(a), QStringLiteral("cash"));
    // Setting an empty comment removes the entry instead of storing an empty text, so Comments
    // holds nothing that would be written for it.
    p.SetComment(a, QString());
    EXPECT_EQ(p.GetComment(a), QString());
    EXPECT_TRUE(p.Comments().empty());
    p.SetComment(b, QStringLiteral("x"));
    p.RemoveComment(b);
    // The second call finds no comment and must do nothing.
    p.RemoveComment(b);
    EXPECT_TRUE(p.Comments().empty());

    p.SetAssumedPaid(true);
    p.SetPaid(a, false);
    p.SetComment(a, QStringLiteral("c"));
    // RemoveAll also turns the default to unpaid, even though it was true just before. This is not
    // the state of a newly made PAYMENTS, which assumes paid.
    p.RemoveAll();
    EXPECT_FALSE(p.IsAssumedPaid());
    EXPECT_TRUE(p.Marks().empty());
    EXPECT_TRUE(p.Comments().empty());
}

TEST(PaymentsTable, RecordBytesAndRoundTrip)
{
    // After the version comes one byte for the default, here 1, then the 4-byte counts of marks
    // and comments.
    PAYMENTS fresh;
    EXPECT_EQ(Written([&](jvq::Archive &ar) { WritePayments(ar, fresh); }),
              Bytes({0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

    PAYMENTS p;
    p.SetPaid(QStringLiteral("10"), false);
    p.SetPaid(QStringLiteral("9"), false);
    p.SetComment(QStringLiteral("9"), QStringLiteral("cheque"));
    p.SetAssumedPaid(false); // marks keep their values, whatever the default is now
    const QByteArray bytes = Written([&](jvq::Archive &ar) { WritePayments(ar, p); });
    PAYMENTS back;
    jvq::TArchiveMemory ar(bytes);
    ReadPayments(ar, back);
    EXPECT_EQ(back, p);
    // "10" was marked first, but marks are ordered by the number in the id, so "9" leads.
    EXPECT_EQ(back.Marks().begin()->first, QStringLiteral("9"));

    // A subject that occurs twice keeps the later byte.
    const QByteArray twice = Bytes({0x00, 0x01, 0x01, 2, 0, 0, 0, 0x00, 0x01, 0x01, 'A', 0x00, 0x00, 0x01, 0x01,
                                    'A', 0x01, 0, 0, 0, 0});
    // The two rows for "A" carry 0 and then 1. One mark remains and it says paid. It is kept
    // although it agrees with the assumed default, so reading does not drop marks the way SetPaid
    // does.
    PAYMENTS read;
    jvq::TArchiveMemory twiceAr(twice);
    ReadPayments(twiceAr, read);
    ASSERT_EQ(read.Marks().size(), 1u);
    EXPECT_TRUE(read.IsPaid(QStringLiteral("A")));
}

} // namespace
