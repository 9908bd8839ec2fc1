// The match table: positions, indexes, records and their refusals.
#include "common/Archive.h"
#include "common/MyException.h"
#include "document/MatchTable.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using MATCH = CMatchTable::MATCH;

// Exercises the match table in memory and in its stored form. Rows built here are added or
// inserted and then reached through positions, whose Next follows table order, image numbers or
// matched objects depending on the Find call that produced them. Set and SetAt keep the indexes in
// step, while a number written directly through GetAt needs ReindexImageNumbers before lookups see
// it. Record tests write a table to a memory archive, sometimes patch its bytes, and read it back.
// Refusal tests compare the thrown code together with its source line.
MATCH Row(const char *id, std::int32_t number, std::int32_t kind = 0, const char *with = "", std::uint32_t flags = 0)
{
    MATCH m;
    m.id = QString::fromLatin1(id);
    m.number = number;
    m.with.kind = kind;
    m.with.id = QString::fromLatin1(with);
    m.flags = flags;
    return m;
}

// Spaces just group the fields for the reader: "0001 00 00000000" gives seven bytes.
QByteArray MatchHex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Uses a new archive each time, so the table's record begins at byte 0 and offsets into the result
// can be counted from there.
QByteArray WrittenTable(const CMatchTable &table)
{
    jvq::TArchiveMemory ar;
    WriteMatchTable(ar, table);
    return ar.ToByteArray();
}

// The HRESULT and line a call throws, as "E_HANDLE 173".
template <class F>
std::string MatchThrown(F &&f)
{
    try {
        f();
    } catch (const CMyException &e) {
        const QString m = e.message();
        // Searches from the end, since the message text may hold brackets of its own; what stands
        // between the last pair is the line.
        const auto open = m.lastIndexOf(QLatin1Char('('));
        // The cast to unsigned makes a failing code print as 80070006 instead of a negative
        // number.
        return QString::number(std::uint32_t(e.hr()), 16).toStdString() + " "
            + m.mid(open + 1, m.lastIndexOf(QLatin1Char(')')) - open - 1).toStdString();
    }
    // Reached when the call returns normally. Exceptions of other types are not caught and fail
    // the test.
    return "none";
}

// Follows Next until the position turns invalid, so the order shown is that of the index p came
// from. Each id is followed by a space, the last one too; an invalid start gives an empty string.
std::string Ids(CMatchTable &table, CMatchTable::ITERATOR p)
{
    std::string out;
    for (; p.valid; p = table.Next(p))
        out += table.GetAt(p).id.toStdString() + " ";
    return out;
}

} // namespace

TEST(MatchTable, EmptyTablePositionsAndRecord)
{
    CMatchTable table;
    EXPECT_TRUE(table.Begin() == table.End());
    EXPECT_FALSE(table.Prev(table.End()).valid);
    // The first two bytes are the record's version and the last four the row count, here zero.
    EXPECT_EQ(WrittenTable(table), MatchHex("0001 00 00000000"));
    EXPECT_EQ(MatchThrown([&] { table.GetAt(table.End()); }), "80070006 173");
    EXPECT_EQ(MatchThrown([&] { table.Lookup(QStringLiteral("x")); }), "80070057 295");
    EXPECT_EQ(MatchThrown([&] { table.InsertBefore(table.End(), Row("a", 1)); }), "80070057 345");
    EXPECT_EQ(MatchThrown([&] { table.SetAt(table.End(), Row("a", 1)); }), "80070057 370");
    EXPECT_EQ(MatchThrown([&] { table.Remove(QStringLiteral("x")); }), "80070057 450");
    CMatchTable::ITERATOR bad = table.Begin();
    // Makes a position that claims to be valid but has a mode the table doesn't handle. The four
    // calls below must report that as an unexpected state instead of using it.
    bad.valid = true;
    bad.mode = 5;
    EXPECT_EQ(MatchThrown([&] { table.Next(bad); }), "8000ffff 246");
    EXPECT_EQ(MatchThrown([&] { table.Prev(bad); }), "8000ffff 269");
    EXPECT_EQ(MatchThrown([&] { table.GetAt(bad); }), "8000ffff 183");
    EXPECT_EQ(MatchThrown([&] { table.RemoveAt(bad); }), "8000ffff 442");
}

TEST(MatchTable, PositionsAndIndexes)
{
    CMatchTable table;
    table.Add(Row("r1", 5, 2, "S1"));
    table.Add(Row("r2", 9, 2, "S2"));
    table.Add(Row("r3", 0, 2, "S1"));
    table.Add(Row("r4", 7, 3));
    // Puts r0 second although it is added last. Table order now differs from number order (3, 5,
    // 7, 9) and from object order, so a walk over the wrong index would show.
    table.InsertBefore(table.Find(QStringLiteral("r2")), Row("r0", 3, 1, "F1"));
    EXPECT_EQ(Ids(table, table.Begin()), "r1 r0 r2 r3 r4 ");

    EXPECT_EQ(table.GetAt(table.Prev(table.End())).id, QStringLiteral("r4"));
    EXPECT_FALSE(table.Prev(table.Begin()).valid);
    EXPECT_TRUE(table.Prev(table.Find(QStringLiteral("r0"))) == table.Begin());

    // Image numbers: exact, next higher, above all, and 0 never.
    EXPECT_EQ(table.GetAt(table.FindImage(7)).id, QStringLiteral("r4"));
    EXPECT_FALSE(table.FindImage(0).valid);
    EXPECT_FALSE(table.FindImage(6).valid);
    // With 3, 5, 7 and 9 in the table, 6 leads to the row numbered 7. Past the highest number the
    // result is End rather than an invalid position.
    EXPECT_EQ(table.GetAt(table.FindImageInList(6)).id, QStringLiteral("r4"));
    EXPECT_EQ(table.GetAt(table.FindImageInList(5)).id, QStringLiteral("r1"));
    EXPECT_TRUE(table.FindImageInList(10) == table.End());
    // The walk by number leaves out r3, whose number is 0.
    EXPECT_EQ(Ids(table, table.FindImage(3)), "r0 r1 r4 r2 ");

    // Matched-with walks go on into the next object's rows; F1 < S1 < S2.
    EXPECT_EQ(Ids(table, table.FindMatchedWith(QStringLiteral("S1"))), "r1 r3 r2 ");
    // An object without rows gives an invalid position, not the next object in order as
    // FindImageInList would for numbers.
    EXPECT_FALSE(table.FindMatchedWith(QStringLiteral("S9")).valid);
    EXPECT_TRUE(table.FindMatchedWith(QStringLiteral("S2")) == table.Find(QStringLiteral("r2")));

    // Same object: keeps its place; new object: goes behind that object's rows.
    MATCH r1 = table.Lookup(QStringLiteral("r1"));
    r1.poses = QStringLiteral("smile");
    table.SetAt(table.Find(QStringLiteral("r1")), r1);
    EXPECT_EQ(Ids(table, table.FindMatchedWith(QStringLiteral("S1"))), "r1 r3 r2 ");
    MATCH r2 = table.Lookup(QStringLiteral("r2"));
    r2.with.id = QStringLiteral("S1");
    r2.number = 11;
    table.Set(QStringLiteral("r2"), r2);
    // Reads the same as before, but for another reason: r2 was the first row of S2 and is now the
    // last row of S1.
    EXPECT_EQ(Ids(table, table.FindMatchedWith(QStringLiteral("S1"))), "r1 r3 r2 ");
    r1.with.id = QStringLiteral("S1x");
    table.SetAt(table.Find(QStringLiteral("r1")), r1);
    // "S1x" sorts after "S1", so r1 leaves its place at the front and follows the two rows still
    // matched with S1.
    EXPECT_EQ(Ids(table, table.FindMatchedWith(QStringLiteral("S1"))), "r3 r2 r1 ");
    EXPECT_FALSE(table.FindImage(9).valid);
    EXPECT_EQ(table.GetAt(table.FindImage(11)).id, QStringLiteral("r2"));

    // A position stays on its row while others go.
    const CMatchTable::ITERATOR at3 = table.Find(QStringLiteral("r3"));
    table.Remove(QStringLiteral("r0"));
    table.RemoveAt(table.Find(QStringLiteral("r4")));
    EXPECT_EQ(table.GetAt(at3).id, QStringLiteral("r3"));
    EXPECT_FALSE(table.FindImage(3).valid);
    EXPECT_FALSE(table.FindMatchedWith(QStringLiteral("F1")).valid);
    EXPECT_EQ(Ids(table, table.Begin()), "r1 r2 r3 ");
}

// The order index answers each row's place in table order through adds, inserts, edits in
// place (a new id included) and removals, as a walk of the rows would.
TEST(MatchTable, OrderOfFollowsTheRowsThroughEveryChange)
{
    CMatchTable table;
    // Recounts the places by walking the rows and compares each with OrderOf; the step name tells
    // which change broke the index.
    auto check = [&](const char *step) {
        std::size_t place = 0;
        for (const MATCH &row : table.Rows())
            EXPECT_EQ(table.OrderOf(row.id), place++) << step << " " << row.id.toStdString();
    };
    for (int i = 0; i < 6; ++i)
        table.Add(Row(QByteArray("r" + QByteArray::number(i)).constData(), i + 1));
    check("added");
    EXPECT_EQ(table.OrderOf(QStringLiteral("nope")), CMatchTable::npos);
    // An insert at the front moves every later row one place on, while the next one moves just r4
    // and r5.
    table.InsertBefore(table.Find(QStringLiteral("r0")), Row("first", 0));
    table.InsertBefore(table.Find(QStringLiteral("r4")), Row("mid", 0));
    check("inserted");
    // Replaces the id as well: the old one must stop being found, and "renamed" must answer with
    // the place r2 had, 3.
    table.Set(QStringLiteral("r2"), Row("renamed", 3, CMatchTable::KindSubject, "s"));
    EXPECT_EQ(table.OrderOf(QStringLiteral("r2")), CMatchTable::npos);
    check("edited");
    table.Remove(QStringLiteral("first"));
    table.Remove(QStringLiteral("r5"));
    check("removed");
    table.RemoveAll();
    EXPECT_EQ(table.OrderOf(QStringLiteral("r1")), CMatchTable::npos);
    table.Add(Row("again", 1));
    EXPECT_EQ(table.OrderOf(QStringLiteral("again")), 0u);
}

TEST(MatchTable, DirectNumberChangesWaitForReindex)
{
    CMatchTable table;
    table.Add(Row("a", 1));
    table.Add(Row("b", 2));
    // GetAt gives access to the stored row itself, so this write goes past the number index. After
    // both writes b has 1 and a has 3, yet the index still leads from 1 to a.
    table.GetAt(table.Find(QStringLiteral("b"))).number = 1;
    table.GetAt(table.Find(QStringLiteral("a"))).number = 3;
    EXPECT_EQ(table.GetAt(table.FindImage(1)).id, QStringLiteral("a")); // stale
    table.ReindexImageNumbers();
    EXPECT_EQ(table.GetAt(table.FindImage(1)).id, QStringLiteral("b"));
    EXPECT_FALSE(table.FindImage(2).valid);
    // Gives a and b the same number, to see which of them a rebuilt index returns.
    table.GetAt(table.Find(QStringLiteral("a"))).number = 1;
    table.Add(Row("c", 0));
    table.ReindexImageNumbers();
    EXPECT_EQ(table.GetAt(table.FindImage(1)).id, QStringLiteral("a")); // the first of two in row order
    EXPECT_FALSE(table.FindImage(3).valid);
}

TEST(MatchTable, RecordsRoundTripAndLock)
{
    CMatchTable table;
    table.SetLocked(true);
    MATCH misc = Row("1", 4, 3);
    misc.with.text = QStringLiteral("Staff");
    misc.flags = 0x8001 | 0x40;
    misc.poses = QStringLiteral("A;B");
    table.Add(misc);
    table.Add(Row("2", 0, 2, "S7"));
    table.Add(Row("3", 8, 1, ""));
    const QByteArray bytes = WrittenTable(table);
    // Row 3: kind 1 with an empty id writes the id record 00 01 00.
    EXPECT_TRUE(bytes.endsWith(MatchHex("0001 0001 0133 08000000 0001 01000000 000100 00 00000000 00")));

    CMatchTable back;
    // Leftover contents that reading has to replace; the lookup of 99 below shows that the number
    // index is emptied as well.
    back.Add(Row("old", 99));
    jvq::TArchiveMemory ar(bytes);
    ReadMatchTable(ar, back);
    EXPECT_TRUE(back.IsLocked());
    // Must stop the test on a mismatch: the std::equal below takes its length from the first range
    // and would run past the end of a shorter second one.
    ASSERT_EQ(back.GetCount(), 3u);
    EXPECT_TRUE(std::equal(back.Rows().begin(), back.Rows().end(), table.Rows().begin()));
    EXPECT_FALSE(back.FindImage(99).valid);
    EXPECT_TRUE(back.FindMatchedWith(QStringLiteral("S7")).valid);

    // A kind 0 or 3 row carries no id record, so a stray id never reaches the index.
    CMatchTable stray;
    stray.Add(Row("9", 1, 3, "S1"));
    jvq::TArchiveMemory strayAr(WrittenTable(stray));
    ReadMatchTable(strayAr, back);
    EXPECT_TRUE(back.Lookup(QStringLiteral("9")).with.id.isEmpty());
    EXPECT_FALSE(back.FindMatchedWith(QStringLiteral("S1")).valid);

    // Locked first so that the next checks show RemoveAll dropping the lock together with the
    // rows.
    back.SetLocked(true);
    back.RemoveAll();
    EXPECT_FALSE(back.IsLocked());
    EXPECT_EQ(back.GetCount(), 0u);
}

TEST(MatchTable, DamagedRecordsAreRefused)
{
    CMatchTable two;
    two.Add(Row("1", 1));
    two.Add(Row("2", 2, 2, "S"));
    const QByteArray good = WrittenTable(two);
    // The table record opens with 7 bytes: version 2, lock 1, count 4. The first row then takes
    // 22: row version 2, id record 4, number 4, matched-with version 2, kind 4, an empty text 1,
    // flags 4, another empty text 1. So the second row starts at 29. A longer id or text in the
    // first row would shift every offset after it.
    const int row1 = 7, row2 = row1 + 2 + 4 + 4 + 2 + 4 + 1 + 4 + 1;

    struct Case {
        const char *what;
        QByteArray bytes;
        int kind;
        const char *where; // source and line, or null for the short form
        // Rows read in full before the damage stay in the table, so the count shows how far
        // reading got.
        std::size_t rowsKept;
    };
    // Overwrites as many bytes as the hex holds in a copy of the good record, so its length and
    // all other offsets stay valid.
    auto patched = [&](int offset, const char *hex) {
        QByteArray b = good;
        const QByteArray p = MatchHex(hex);
        b.replace(offset, p.size(), p);
        return b;
    };
    // The last case turns the second row's id into "1": its character lies 5 bytes in, after two
    // versions of 2 bytes and a length of 1. The huge count is refused before even the first row
    // is kept.
    const Case cases[] = {
        {"table version", patched(0, "0002"), jvq::TArchiveException::BadSchema, "MatchTable(566)", 0},
        {"row version", patched(row2, "0002"), jvq::TArchiveException::BadSchema, "MatchTable(541)", 1},
        {"matched-with version", patched(row1 + 2 + 4 + 4, "0002"), jvq::TArchiveException::BadSchema, "MatchTable(52)", 0},
        {"id version", patched(row1 + 2, "0002"), jvq::TArchiveException::BadSchema, "ObjectID(74)", 0},
        {"cut in the second row", good.left(good.size() - 3), jvq::TArchiveException::EndOfFile, nullptr, 1},
        {"huge count", patched(3, "ffffff7f"), jvq::TArchiveException::EndOfFile, nullptr, 0},
        {"row id twice", patched(row2 + 5, "31"), jvq::TArchiveException::BadIndex, "MatchTable", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CMatchTable table;
        jvq::TArchiveMemory ar(c.bytes);
        try {
            ReadMatchTable(ar, table);
            // A damaged record that reads without an exception is a failure too; the row count is
            // still checked after it.
            ADD_FAILURE() << "read";
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), c.kind);
            if (c.where) {
                EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(table.GetCount(), c.rowsKept);
    }
}
