// Folders and subjects lists, per-folder labels, subject sets and sort orders.
#include "CollectionsTestSupport.h"
#include "document/FoldersList.h"
#include "document/ItemRelationships.h"
#include "document/ItemsList.h"
#include "document/ItemsSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <thread>

using namespace collections_test;

namespace {

// Makes a folder with just an id and a name; values and details stay as the type makes them. The
// text is taken as Latin-1, one byte to a letter.
CFoldersList::FOLDER Folder(const char *id, const char *name)
{
    CFoldersList::FOLDER f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    return f;
}

// Makes a subject with an id and a label, both taken as Latin-1. Tests that need other letters set
// the field themselves from UTF-8 or a QString literal.
CItemsList::ITEM Item(const char *id, const char *label)
{
    CItemsList::ITEM i;
    i.id = QString::fromLatin1(id);
    i.label = QString::fromLatin1(label);
    return i;
}

// Joins what show gives for the records of one walk, in walk order and with a space after each. An
// expected text therefore ends in a space, and an empty walk gives an empty text. List is deduced
// from the first argument alone, so a plain function can be passed as show.
template <class List>
std::string Walk(List &list, int mode, std::string (*show)(const typename List::LISTITERATOR &))
{
    std::string out;
    typename List::LISTITERATOR it;
    for (list.Begin(it, mode); it.IsValid(); list.Next(it))
        out += show(it) + " ";
    return out;
}

std::string FolderName(const CFoldersList::LISTITERATOR &it)
{
    return it.GetCurrent().name.toStdString();
}

std::string ItemId(const CItemsList::LISTITERATOR &it)
{
    return it.GetCurrent().id.toStdString();
}

// Puts commas between the ids but not after the last. A list with one empty id gives the same text
// as an empty list, so tests that care about the difference check the size as well.
std::string Join(const ID_LIST &list)
{
    std::string out;
    for (const QString &id : list.Items()) {
        // Appended piece by piece: gcc 12 at -O3 reports a false -Wrestrict on "," + string.
        if (!out.empty())
            out += ',';
        out += id.toStdString();
    }
    return out;
}

} // namespace

TEST(FoldersList, OrdersLookupsAndErrors)
{
    CFoldersList list;
    CFoldersList::LISTITERATOR it;
    list.Begin(it, CFoldersList::WalkStored);
    EXPECT_FALSE(it.IsValid());
    // Begin on an empty list leaves the iterator invalid without an error; it is reading through
    // it that is refused. Thrown gives the error code and its number as one text, so both are
    // fixed by the comparison.
    EXPECT_EQ(Thrown([&] { it.GetCurrent(); }), "E_HANDLE 74");
    EXPECT_EQ(Thrown([&] { list.Begin(it, 2); }), "E_INVALIDARG 109");

    list.Add(Folder("1", "B"));
    list.Add(Folder("2", "a"));
    list.Add(Folder("3", "A"));
    list.Add(Folder("4", "A"));
    EXPECT_EQ(Walk(list, list.WalkStored, FolderName), "B a A A ");
    // Names are compared by character code, so capitals come before small letters: A is 65, B is
    // 66 and a is 97. Folding case would put "a" among the A entries.
    EXPECT_EQ(Walk(list, list.WalkByKey, FolderName), "A A B a ");
    list.Begin(it, CFoldersList::WalkStored);
    // The mode is changed behind the list's back. Next and GetCurrent both check it for
    // themselves, with different codes, and do not rely on Begin having done so.
    it.mode = 7;
    EXPECT_EQ(Thrown([&] { list.Next(it); }), "E_INVALIDARG 125");
    EXPECT_EQ(Thrown([&] { it.GetCurrent(); }), "E_UNEXPECTED 82");

    EXPECT_EQ(Thrown([&] { list.GetFolder(QStringLiteral("9")); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { list.Remove(QStringLiteral("9")); }), "E_INVALIDARG 220");
    EXPECT_FALSE(list.Exists(QStringLiteral("9")));

    // One of two equal names goes; a renamed folder can still be removed cleanly.
    list.Remove(QStringLiteral("3"));
    EXPECT_EQ(Walk(list, list.WalkByKey, FolderName), "A B a ");
    // The name changes through the reference, so the list is not told. Remove must still take out
    // the right entry of the name order, and the walk after it must show neither "B" nor "Z".
    list.GetFolder(QStringLiteral("1")).name = QStringLiteral("Z");
    list.Remove(QStringLiteral("1"));
    EXPECT_EQ(Walk(list, list.WalkByKey, FolderName), "A a ");
    list.Rename(QStringLiteral("2"), QStringLiteral("0"));
    // "0" is 48 and so sorts before "A". Rename must move the folder to its new place and not just
    // change the text.
    EXPECT_EQ(Walk(list, list.WalkByKey, FolderName), "0 A ");
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(FoldersList, RecordRoundTripAndRefusals)
{
    CFoldersList list;
    CFoldersList::FOLDER f = Folder("10", "Class 7B");
    // The folder carries values of its own and also a field definition with a value for it. The
    // round trip has to bring back both groups and keep them apart.
    f.values.SetValue(QStringLiteral("T"), Variant(QStringLiteral("Mrs Lee")));
    CDetailsFields::FIELD extra;
    extra.id = QStringLiteral("E1");
    extra.name = QStringLiteral("Room");
    f.details.fields.Add(extra);
    f.details.values.SetValue(QStringLiteral("E1"), Variant(std::int32_t(12)));
    list.Add(f);
    list.Add(Folder("9", "Staff"));
    // An empty list is still written as a version and a count of four bytes, six bytes in all.
    EXPECT_EQ(Written([&](jvq::Archive &ar) { WriteFoldersList(ar, CFoldersList()); }), Hex("0001 00000000"));

    const QByteArray bytes = Written([&](jvq::Archive &ar) { WriteFoldersList(ar, list); });
    CFoldersList back;
    jvq::TArchiveMemory ar(bytes);
    ReadFoldersList(ar, back);
    EXPECT_EQ(Walk(back, back.WalkStored, FolderName), "Class 7B Staff ");
    const auto &g = back.GetFolder(QStringLiteral("10"));
    EXPECT_EQ(g.values, f.values);
    EXPECT_TRUE(g.details.fields.IsSameAs(f.details.fields));
    EXPECT_EQ(g.details.values, f.details.values);

    CFoldersList kept;
    kept.Add(Folder("1", "Keep"));
    // The list's own version is refused before anything is replaced, so the folder already in kept
    // survives.
    jvq::TArchiveMemory v2(Hex("0002 00000000"));
    EXPECT_EQ(ArchiveFailure([&] { ReadFoldersList(v2, kept); }), "BadSchema FoldersList(280)");
    EXPECT_TRUE(kept.Exists(QStringLiteral("1")));
    // The 30 zero bytes give the reader enough to go on with, so the failure comes from the
    // record's version and not from the end of the data.
    jvq::TArchiveMemory rec2(Hex("0001 01000000 0002").append(QByteArray(30, 0)));
    EXPECT_EQ(ArchiveFailure([&] { ReadFoldersList(rec2, kept); }), "BadSchema FoldersList(258)");

    CFoldersList twice;
    twice.Add(Folder("5", "A"));
    twice.Add(Folder("6", "B"));
    QByteArray dup = Written([&](jvq::Archive &w) { WriteFoldersList(w, twice); });
    // The id is stored as a length byte and its text. Searching for the length together with '6'
    // finds the id, and + 1 steps over the length to the digit. The second folder then has id 5
    // like the first.
    dup[dup.indexOf(QByteArray("\x01\x36", 2))+1] = '5';
    jvq::TArchiveMemory dupAr(dup);
    EXPECT_EQ(ArchiveFailure([&] { ReadFoldersList(dupAr, kept); }), "BadIndex FoldersList(290)");
    EXPECT_EQ(kept.GetCount(), 1);
}

TEST(ItemsList, LabelsValuesAndErrors)
{
    CItemsList list;
    list.Add(Item("1", "Smith"));
    list.Add(Item("2", ""));
    list.Add(Item("3", "SMITH"));
    EXPECT_EQ(Join(list.FindByLabel(QStringLiteral("smith"))), "1,3");
    // A subject without a label is not found by asking for the empty label, although subject 2 has
    // one at this point.
    EXPECT_TRUE(list.FindByLabel(QString()).empty());
    list.SetLabel(QStringLiteral("2"), QStringLiteral("Jones"));
    EXPECT_EQ(Join(list.FindByLabel(QStringLiteral("JONES"))), "2");
    list.SetLabel(QStringLiteral("1"), QStringLiteral("Brown"));
    EXPECT_EQ(Join(list.FindByLabel(QStringLiteral("smith"))), "3");
    EXPECT_EQ(Join(list.FindByLabel(QStringLiteral("brown"))), "1");
    // The key order is by label and not by id. It gives 1 2 3 here because the labels are now
    // Brown, Jones and SMITH.
    EXPECT_EQ(Walk(list, list.WalkByKey, ItemId), "1 2 3 ");

    // A number 0 is a value and is kept. An empty Variant is the way to remove a value, as the
    // second call shows.
    list.SetValue(QStringLiteral("3"), QStringLiteral("F"), Variant(std::int32_t(0)));
    EXPECT_TRUE(list.GetItem(QStringLiteral("3")).values.HasValue(QStringLiteral("F")));
    list.SetValue(QStringLiteral("3"), QStringLiteral("F"), Variant());
    EXPECT_FALSE(list.GetItem(QStringLiteral("3")).values.HasValue(QStringLiteral("F")));

    EXPECT_EQ(Thrown([&] { list.GetItem(QStringLiteral("9")); }), "E_INVALIDARG 151");
    EXPECT_EQ(Thrown([&] { list.SetLabel(QStringLiteral("9"), QStringLiteral("x")); }), "E_INVALIDARG 184");
    EXPECT_EQ(Thrown([&] { list.Remove(QStringLiteral("9")); }), "E_INVALIDARG 310");
    CItemsList::LISTITERATOR it;
    EXPECT_EQ(Thrown([&] { list.Begin(it, -1); }), "E_INVALIDARG 109");

    list.Remove(QStringLiteral("3"));
    EXPECT_TRUE(list.FindByLabel(QStringLiteral("smith")).empty());
}

// The label index is made on the first look-up and must follow every change made after it.
TEST(ItemsList, LabelIndexFollowsChangesAfterALookUp)
{
    CItemsList other;
    other.Add(Item("7", "smith"));
    other.Add(Item("8", "Smith"));
    const QByteArray otherBytes = Written([&](jvq::Archive &ar) { WriteItemsList(ar, other); });

    // found is what the query must give after the change, and walk is the key order after it. The
    // starting walk is "4 1 3 ": Jones comes before the two Smiths, which keep the order they were
    // labelled in, and subject 2 is left out because it has no label.
    const struct {
        const char *what;
        std::function<void(CItemsList &)> change;
        const char *query;
        const char *found;
        const char *walk;
    } cases[] = {
        {"nothing", [](CItemsList &) {}, "smith", "1,3", "4 1 3 "},
        {"an added equal label comes last", [](CItemsList &l) { l.Add(Item("5", "smith")); }, "smith", "1,3,5", "4 1 3 5 "},
        {"the same label set again goes after its equals",
         [](CItemsList &l) { l.SetLabel(QStringLiteral("1"), QStringLiteral("Smith")); }, "smith", "3,1", "4 3 1 "},
        {"an unlabelled subject given the label",
         [](CItemsList &l) { l.SetLabel(QStringLiteral("2"), QStringLiteral("SMITH")); }, "smith", "1,3,2", "4 1 3 2 "},
        {"relabelled away", [](CItemsList &l) { l.SetLabel(QStringLiteral("3"), QStringLiteral("Brown")); }, "smith", "1",
         "3 4 1 "},
        {"label emptied", [](CItemsList &l) { l.SetLabel(QStringLiteral("1"), QString()); }, "smith", "3", "4 3 "},
        {"removed", [](CItemsList &l) { l.Remove(QStringLiteral("1")); }, "smith", "3", "4 3 "},
        {"read over", [&](CItemsList &l) { jvq::TArchiveMemory ar(otherBytes); ReadItemsList(ar, l); }, "smith", "7,8",
         "7 8 "},
        {"all removed", [](CItemsList &l) { l.RemoveAll(); }, "smith", "", ""},
        // Only A to Z fold: a letter with a mark matches itself alone.
        {"folding stops at Z",
         [](CItemsList &l) {
             // Added without labels and labelled afterwards, since the Item helper takes Latin-1
             // while these labels are given as UTF-8. The two letters stay distinct: the capital
             // is U+00CF and the small one U+00EF, so 6 walks before 5, and both come after the
             // plain i of Smith.
             l.Add(Item("5", ""));
             l.Add(Item("6", ""));
             l.SetLabel(QStringLiteral("5"), QString::fromUtf8("Sm\xc3\xafth"));
             l.SetLabel(QStringLiteral("6"), QString::fromUtf8("SM\xc3\x8fTH"));
         },
         "sm\xc3\xafth", "5", "4 1 3 6 5 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CItemsList list;
        list.Add(Item("1", "Smith"));
        list.Add(Item("2", ""));
        list.Add(Item("3", "SMITH"));
        list.Add(Item("4", "Jones"));
        // This first look-up makes the index. Without it the index would be made after the change,
        // and the cases would not show whether it follows changes.
        ASSERT_EQ(Join(list.FindByLabel(QStringLiteral("smith"))), "1,3");
        c.change(list);
        EXPECT_EQ(Join(list.FindByLabel(QString::fromUtf8(c.query))), c.found);
        EXPECT_EQ(Walk(list, list.WalkByKey, ItemId), c.walk);
    }
}

TEST(ItemsList, LabelOrderSurvivesTheLastKeyOrder)
{
    // Subjects take numbers in the order they are labelled; when the numbers run out they
    // are numbered again without changing that order.
    struct NearTheLastNumber : CItemsList {
        // Starts two short of the largest number, so the five labellings below run past the end.
        // The counter is reached through a derived type.
        NearTheLastNumber() { m_nextKeyOrder = std::numeric_limits<std::uint32_t>::max() - 2; }
    } list;
    list.Add(Item("1", "A"));
    list.Add(Item("2", "a"));
    list.Add(Item("3", "A"));
    list.SetLabel(QStringLiteral("1"), QStringLiteral("a"));
    list.Add(Item("4", "a"));
    // Subject 1 was labelled again after 3 and so moves behind it, and 4 comes last. A number that
    // simply wrapped to a small value would put a late subject in front.
    EXPECT_EQ(Join(list.FindByLabel(QStringLiteral("A"))), "2,3,1,4");
}

TEST(ItemsList, LabelIndexAcrossWalksMovesAndThreads)
{
    CItemsList list;
    list.Add(Item("1", "A"));
    list.Add(Item("2", "B"));
    list.Add(Item("3", "C"));
    // Changes after the walk's place: the walk goes on over the list as it stands.
    CItemsList::LISTITERATOR it;
    list.Begin(it, list.WalkByKey);
    EXPECT_EQ(ItemId(it), "1");
    // The iterator stands on subject 1 while a later record goes and another comes. The remaining
    // walk must skip 3 and reach 4, so the iterator cannot depend on a copy of the order made at
    // Begin.
    list.Remove(QStringLiteral("3"));
    list.Add(Item("4", "D"));
    std::string rest;
    for (list.Next(it); it.IsValid(); list.Next(it))
        rest += ItemId(it) + " ";
    EXPECT_EQ(rest, "2 4 ");

    // A job's collections move as a job is opened: the index moves with the records.
    CItemsList moved(std::move(list));
    EXPECT_EQ(Join(moved.FindByLabel(QStringLiteral("b"))), "2");
    // C++ leaves most moved-from objects in an unspecified state, but this list promises more: it
    // is empty, its index finds nothing, and it can be filled again.
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.FindByLabel(QStringLiteral("b")).empty());
    list.Add(Item("5", "B"));
    EXPECT_EQ(Join(list.FindByLabel(QStringLiteral("b"))), "5");
    moved = std::move(list);
    EXPECT_EQ(Join(moved.FindByLabel(QStringLiteral("b"))), "5");

    // Readers on several threads may ask first at once: one of them makes the index.
    CItemsList many;
    // i is divisible by 3 for 1000 of the 3000 values, which is the count each reader must get. No
    // look-up is made before the threads start, so the index does not exist yet.
    for (int i = 0; i < 3000; ++i)
        many.Add(Item(QString::number(i + 1).toLatin1().constData(), i % 3 == 0 ? "Same" : "Other"));
    std::vector<std::size_t> counts(4);
    std::vector<std::thread> readers;
    // Each thread writes to its own element of a vector that already has its final size, so the
    // counts need no lock. The readers share just the list.
    for (std::size_t t = 0; t < counts.size(); ++t)
        readers.emplace_back([&many, &counts, t] { counts[t] = many.FindByLabel(QStringLiteral("same")).size(); });
    for (auto &r : readers)
        r.join();
    EXPECT_EQ(counts, std::vector<std::size_t>(4, 1000));
}

// Whoever keeps records' addresses (the Details table between two sorts) trusts them while the
// list shows the stamp it read: every change of which records the list holds, or where they are
// held, must show a stamp never shown before; a change inside a record keeps it.
TEST(ItemsList, StampChangesWithTheRecordsHeldAndNeverRepeats)
{
    std::set<std::uint64_t> shown;
    // insert reports whether the stamp was new to the set. One set serves the whole test, so a
    // stamp is compared with those of earlier moments and of other lists too, and not just with
    // the last one.
    auto fresh = [&shown](const CItemsList &list) { return shown.insert(list.Stamp()).second; };
    // Held by pointer so that the list can be destroyed and made again further down, perhaps at
    // the same address.
    auto list = std::make_unique<CItemsList>();
    EXPECT_TRUE(fresh(*list));
    list->Add(Item("1", "A"));
    EXPECT_TRUE(fresh(*list)) << "add";
    list->Add(Item("2", "B"));
    EXPECT_TRUE(fresh(*list)) << "add";

    const std::uint64_t kept = list->Stamp();
    // The address is kept along with the stamp: while the stamp stays the same, the record must
    // also stay where it was.
    const CItemsListItem *record = &list->GetItem(QStringLiteral("1"));
    list->SetLabel(QStringLiteral("1"), QStringLiteral("Z"));
    list->SetValue(QStringLiteral("2"), QStringLiteral("F"), Variant(std::int32_t(7)));
    list->SetRetouch(QStringLiteral("1"), true);
    EXPECT_EQ(Join(list->FindByLabel(QStringLiteral("z"))), "1");
    // A removal that is refused changes nothing and so must not change the stamp either. A stamp
    // raised before the id is checked would fail here.
    EXPECT_EQ(Thrown([&] { list->Remove(QStringLiteral("9")); }), "E_INVALIDARG 310");
    EXPECT_EQ(list->Stamp(), kept) << "records changed in place, a refused removal";
    EXPECT_EQ(&list->GetItem(QStringLiteral("1")), record);

    list->Remove(QStringLiteral("1"));
    EXPECT_TRUE(fresh(*list)) << "remove";

    // A job's collections move as a job is opened: both lists show new stamps.
    CItemsList moved(std::move(*list));
    EXPECT_TRUE(fresh(moved)) << "moved into";
    EXPECT_TRUE(fresh(*list)) << "moved from";
    list->Add(Item("3", "C"));
    EXPECT_TRUE(fresh(*list));
    // Assigning onto a list that has shown stamps of its own must not bring back an old stamp from
    // either side, so both are checked afterwards.
    moved = std::move(*list);
    EXPECT_TRUE(fresh(moved)) << "moved onto";
    EXPECT_TRUE(fresh(*list)) << "moved from";
    moved.RemoveAll();
    EXPECT_TRUE(fresh(moved)) << "emptied";

    // A list made where another was freed still shows a stamp of its own.
    list.reset();
    // The new list may get the memory of the old one. A stamp that started from a fixed number or
    // came from the address could then repeat.
    list = std::make_unique<CItemsList>();
    EXPECT_TRUE(fresh(*list)) << "made afresh";
}

TEST(FoldersList, NameSetThroughGetFolderCountsInTheNameWalk)
{
    CFoldersList list;
    list.Add(Folder("1", "B"));
    list.Add(Folder("2", "C"));
    // Walked once before the change, so that an order the list might have kept from this walk
    // would be out of date for the second.
    EXPECT_EQ(Walk(list, list.WalkByKey, FolderName), "B C ");
    list.GetFolder(QStringLiteral("2")).name = QStringLiteral("A");
    EXPECT_EQ(Walk(list, list.WalkByKey, FolderName), "A B ");
}

// The list written in segments, one after another and the first with the head, equals the list
// written whole, however it is cut (empty segments too).
TEST(ItemsList, RecordWrittenInSegmentsEqualsRecordWrittenWhole)
{
    CItemsList list;
    for (int i = 0; i < 40; ++i) {
        CItemsList::ITEM item = Item(std::to_string(i).c_str(), i % 2 ? "A" : "B");
        // Retouch marks and extra texts are spread unevenly over the 40 subjects. Subjects are
        // written in different forms depending on them, so the cuts fall between differing
        // records.
        item.retouch = i % 3 == 0;
        if (i % 5 == 0)
            item.extraText = QStringLiteral("kept %1").arg(i);
        list.Add(item);
    }
    const QByteArray whole = Written([&](jvq::Archive &ar) { WriteItemsList(ar, list); });
    // The numbers are positions in the list, not lengths. {13, 13, 26} gives 0 to 13, an empty
    // segment, 13 to 26 and 26 to 40, while {0} and {40} put an empty segment first or last.
    for (const std::vector<int> &cuts : {std::vector<int>{}, {0}, {1, 39}, {13, 13, 26}, {40}}) {
        SCOPED_TRACE(::testing::PrintToString(cuts));
        EXPECT_EQ(Written([&](jvq::Archive &ar) {
                      auto from = list.Records().begin();
                      for (std::size_t k = 0; k <= cuts.size(); ++k) {
                          const auto to = k < cuts.size() ? std::next(list.Records().begin(), cuts[k])
                                                          : list.Records().end();
                          // The head goes with the first segment even when that segment is empty.
                          // from then moves on to to, so the segments meet without a gap or an
                          // overlap.
                          WriteItemsListRange(ar, list, from, to, k == 0);
                          from = to;
                      }
                  }),
                  whole);
    }
}

TEST(ItemsList, RecordVersions)
{
    CItemsList list;
    CItemsList::ITEM retouched = Item("1", "A");
    retouched.retouch = true;
    list.Add(retouched);
    QByteArray bytes = Written([&](jvq::Archive &ar) { WriteItemsList(ar, list); });
    // The list's head takes 6 bytes, 2 of version and 4 of count, so the first subject's version
    // starts at offset 6. Its first byte is 1 for a retouched subject.
    EXPECT_EQ(bytes.mid(6, 2), Hex("0101"));

    CItemsList::ITEM extra = Item("2", "B");
    extra.extraText = QStringLiteral("kept");
    list.Add(extra);
    extra.id = QStringLiteral("3");
    extra.retouch = true;
    extra.extraFlag = 1;
    list.Add(extra);
    bytes = Written([&](jvq::Archive &ar) { WriteItemsList(ar, list); });
    // A subject with an extra text is written with 2 in the second version byte, where the first
    // subject had 1. The retouch byte is set apart from it: 0002 without the mark, 0102 with it.
    // The id's own version, its length 1 and its digit follow.
    EXPECT_NE(bytes.indexOf(Hex("0002 0001 0132")), -1);
    EXPECT_NE(bytes.indexOf(Hex("0102 0001 0133")), -1);
    CItemsList back;
    jvq::TArchiveMemory ar(bytes);
    ReadItemsList(ar, back);
    EXPECT_TRUE(back.GetItem(QStringLiteral("1")).retouch);
    EXPECT_EQ(back.GetItem(QStringLiteral("2")).extraText, QStringLiteral("kept"));
    EXPECT_FALSE(back.GetItem(QStringLiteral("2")).retouch);
    EXPECT_EQ(back.GetItem(QStringLiteral("3")).extraFlag, 1);
    EXPECT_TRUE(back.GetItem(QStringLiteral("3")).retouch);
    EXPECT_EQ(Join(back.FindByLabel(QStringLiteral("b"))), "2,3");

    // kept is the count left in back after the failure. The cases share back, so their order
    // matters: a refused list version leaves the 3 subjects read above, while a fault found later
    // has already cleared the old ones and leaves the whole subjects read before it.
    const struct {
        const char *what;
        QByteArray bytes;
        const char *expected;
        int kept;
    } cases[] = {
        {"list version", Hex("0002 00000000"), "BadSchema ItemsList(387)", 3},
        {"subject major 3", Hex("0001 01000000 0003").append(QByteArray(30, 0)), "BadSchema ItemsList(354)", 0},
        {"cut inside the third subject", bytes.left(bytes.size() - 3), "EndOfFile", 2},
        // The three whole subjects after a count they cannot hold: only the count check
        // refuses this, before any subject is read.
        {"huge count", Hex("0001 ffffff7f") + bytes.mid(6), "EndOfFile", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        jvq::TArchiveMemory r(c.bytes);
        EXPECT_EQ(ArchiveFailure([&] { ReadItemsList(r, back); }), c.expected);
        EXPECT_EQ(back.GetCount(), c.kept);
    }
    // A repeated subject id in a whole record.
    CItemsList two;
    two.Add(Item("7", ""));
    two.Add(Item("8", ""));
    QByteArray dup = Written([&](jvq::Archive &w) { WriteItemsList(w, two); });
    // The last match is the id of the second subject. Turning its digit into 7 repeats the first
    // id without changing any length.
    dup[dup.lastIndexOf(QByteArray("\x01\x38", 2)) + 1] = '7';
    jvq::TArchiveMemory d(dup);
    EXPECT_EQ(ArchiveFailure([&] { ReadItemsList(d, back); }), "BadIndex ItemsList(400)");
}

// Subjects are read in runs of a few dozen, their ids looked up in the id pool together: every
// kind of id text comes back in its record, with or without a pool, and a fault in a later run
// keeps the records before it.
TEST(ItemsList, ReadInRunsKeepsEveryIdAndTheRecordsBeforeAFault)
{
    CItemsList list;
    std::vector<QString> ids;
    for (int n = 0; n < 70; ++n) {
        // The number has a fixed width, so one id can later be written over another in the bytes
        // without moving what follows.
        QString id = QString::asprintf("S%03d", n);
        if (n == 10)
            id = QStringLiteral("Zo\u00eb");                   // not plain ASCII
        if (n == 40)
            id = QString(300, QLatin1Char('L'));                // longer than a short text
        if (n == 41)
            id = QStringLiteral("\u0141\u00f3d\u017a");        // beyond one byte a letter
        CItemsList::ITEM item = Item("", "");
        item.id = id;
        item.label = QString::asprintf("label %d", n);
        list.Add(item);
        ids.push_back(id);
    }
    const QByteArray bytes = Written([&](jvq::Archive &ar) { WriteItemsList(ar, list); });
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "pooled" : "no pool");
        // The pool is not passed to ReadItemsList; it just has to be alive during the read. It is
        // declared before back and so outlives the records read with it.
        std::unique_ptr<ObjectIDReadPool> pool;
        if (pooled)
            pool = std::make_unique<ObjectIDReadPool>();
        CItemsList back;
        jvq::TArchiveMemory ar(bytes);
        ReadItemsList(ar, back);
        ASSERT_EQ(back.GetCount(), 70);
        for (int n = 0; n < 70; ++n) {
            ASSERT_TRUE(back.Exists(ids[n])) << n;
            EXPECT_EQ(back.GetItem(ids[n]).label, QString::asprintf("label %d", n));
        }
    }

    // Subject 50 takes the id of subject 31 (the run before), or the list is cut inside the last.
    QByteArray dup = bytes;
    const qsizetype at = dup.indexOf("S050");
    ASSERT_NE(at, -1);
    // Both ids have four letters, so the length before them stays right and the repeated id is the
    // only fault.
    dup.replace(at, 4, "S031");
    // kept counts the subjects before the fault. Subject 50 is refused, which leaves 0 to 49, so
    // 50 are kept. With three bytes cut off the end, the last of 70 is incomplete and 69 stay.
    const struct {
        const char *what;
        QByteArray bytes;
        const char *expected;
        int kept;
    } faults[] = {
        {"same id as a record of the run before", dup, "BadIndex ItemsList(400)", 50},
        {"cut in the last run", bytes.left(bytes.size() - 3), "EndOfFile", 69},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.what);
        ObjectIDReadPool pool;
        CItemsList back;
        jvq::TArchiveMemory r(f.bytes);
        EXPECT_EQ(ArchiveFailure([&] { ReadItemsList(r, back); }), f.expected);
        EXPECT_EQ(back.GetCount(), f.kept);
        for (int n = 0; n < f.kept; ++n)
            EXPECT_TRUE(back.Exists(ids[n])) << n;
    }
}

// A read makes its subjects' nodes in one block of its count: the records stay in it through
// removals and additions (a removed record's node makes the next one, records past the count
// come from the heap), move with the list, and the block goes when the list is emptied.
TEST(ItemsList, ARecordsBlockServesRemovalsAdditionsMovesAndAnotherRead)
{
    CItemsList list;
    for (int n = 0; n < 2000; ++n)
        list.Add(Item(QString::asprintf("S%d", n).toLatin1().constData(), "x"));
    const QByteArray bytes = Written([&](jvq::Archive &ar) { WriteItemsList(ar, list); });
    // Returns the shared pointer by value, so a caller that stores the result keeps the block
    // alive, and one that just compares it does not.
    const auto blockOf = [](const CItemsList &l) { return l.Records().get_allocator().Block(); };
    EXPECT_EQ(blockOf(list), nullptr) << "records added one by one come from the heap";

    ObjectIDReadPool pool;
    CItemsList back;
    jvq::TArchiveMemory ar(bytes);
    ReadItemsList(ar, back);
    // This copy keeps the block in existence after the list has dropped it, which lets the end of
    // the test look at its counts.
    const std::shared_ptr<bulk::NodeBlock> block = blockOf(back);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Used(), 2000u);
    for (const CItemsListItem &item : back.Records())
        ASSERT_TRUE(block->Holds(&item)) << item.id.toStdString();

    // Two removals free two nodes of the block. N1 and N2 take them and N3 finds none left, so
    // Used ends at 2000 - 2 + 2 = 2000 while N3 lies outside.
    back.Remove(QStringLiteral("S7"));
    back.Remove(QStringLiteral("S1999"));
    back.Add(Item("N1", "new"));
    EXPECT_TRUE(block->Holds(&back.GetItem(QStringLiteral("N1"))));
    back.Add(Item("N2", "new"));
    back.Add(Item("N3", "past the count"));
    EXPECT_FALSE(block->Holds(&back.GetItem(QStringLiteral("N3"))));
    EXPECT_EQ(block->Used(), 2000u);

    CItemsList moved(std::move(back));
    EXPECT_EQ(back.GetCount(), 0);
    EXPECT_EQ(blockOf(back), nullptr);
    EXPECT_EQ(blockOf(moved), block);
    // 2000 read, 2 removed and 3 added give 2001. The records from the block and the one from the
    // heap move together.
    ASSERT_EQ(moved.GetCount(), 2001);
    EXPECT_EQ(moved.GetItem(QStringLiteral("S8")).label, QStringLiteral("x"));
    EXPECT_EQ(moved.GetItem(QStringLiteral("N3")).label, QStringLiteral("past the count"));
    EXPECT_EQ(moved.FindByLabel(QStringLiteral("NEW")).size(), 2u);
    std::string order;
    for (const CItemsListItem &item : moved.Records())
        if (item.id.startsWith(QLatin1Char('N')) || item.id == QStringLiteral("S0") || item.id == QStringLiteral("S1998"))
            order += item.id.toStdString() + " ";
    // Reusing a freed node does not change a record's place in the list: the new subjects follow
    // S1998, the last of those read once S1999 is gone.
    EXPECT_EQ(order, "S0 S1998 N1 N2 N3 ");

    // Read again into the list: the old block goes with the old records, the read makes its own.
    jvq::TArchiveMemory again(bytes);
    ReadItemsList(again, moved);
    // The test's own pointer is the last one left and no node is in use, so the second read
    // destroyed the old records and let go of their block.
    EXPECT_EQ(block.use_count(), 1);
    EXPECT_EQ(block->Used(), 0u);
    ASSERT_NE(blockOf(moved), nullptr);
    EXPECT_NE(blockOf(moved), block);
    EXPECT_EQ(moved.GetCount(), 2000);
    moved.RemoveAll();
    EXPECT_EQ(blockOf(moved), nullptr);
}

TEST(ItemsList, ExtraTextIsAValueOfItsOwn)
{
    CItemsList::ITEM a = Item("1", "A");
    a.extraText = QStringLiteral("kept");
    CItemsList::ITEM b = a;
    b.extraText = QStringLiteral("changed");
    EXPECT_EQ(a.extraText, QStringLiteral("kept"));
    CItemsList::ITEM c;
    c = a;
    // Emptying the text of the original must not reach the copy made just before it.
    a.extraText = QString();
    EXPECT_TRUE(a.extraText.isEmpty());
    EXPECT_EQ(c.extraText, QStringLiteral("kept"));
    const CItemsList::ITEM &same = c;
    // Assigning a record, or just its text, to itself must keep the text. An assignment that
    // dropped the old value before reading the new one would lose it here.
    c = same;
    c.extraText = same.extraText;
    EXPECT_EQ(c.extraText, QStringLiteral("kept"));
    CItemsList::ITEM moved = std::move(c);
    EXPECT_EQ(moved.extraText, QStringLiteral("kept"));
    EXPECT_EQ(b.extraText, QStringLiteral("changed"));
}

TEST(ItemRelationships, LabelsUnderFolders)
{
    CItemRelationships store;
    store.Set(QStringLiteral("S1"), QStringLiteral("F"), QStringLiteral("K"));
    // Set without a label makes the link if it is missing but leaves an existing label alone, so
    // "K" stays. For S2 below the link is new and its label is empty.
    store.Set(QStringLiteral("S1"), QStringLiteral("F"));
    EXPECT_EQ(store.GetLabel(QStringLiteral("S1"), QStringLiteral("F")), QStringLiteral("K"));
    store.Set(QStringLiteral("S1"), QStringLiteral("F"), QStringLiteral("L"));
    EXPECT_EQ(store.GetLabel(QStringLiteral("S1"), QStringLiteral("F")), QStringLiteral("L"));
    store.Set(QStringLiteral("S2"), QStringLiteral("F"));
    EXPECT_TRUE(store.Has(QStringLiteral("S2"), QStringLiteral("F")));
    EXPECT_EQ(store.GetLabel(QStringLiteral("S2"), QStringLiteral("F")), QString());
    store.Set(QStringLiteral("S1"), QStringLiteral("G"), QStringLiteral("g"));
    store.Set(QStringLiteral("S1"), QStringLiteral("A"), QStringLiteral("a"));
    // Names come back in the order they were first set for the subject, not sorted. Giving F a new
    // label in between did not move it.
    EXPECT_EQ(Join(store.GetNamesOf(QStringLiteral("S1"))), "F,G,A");
    EXPECT_EQ(Join(store.GetSubjectsOf(QStringLiteral("F"))), "S1,S2");

    store.RemoveName(QStringLiteral("F"));
    EXPECT_TRUE(store.GetSubjectsOf(QStringLiteral("F")).empty());
    EXPECT_FALSE(store.Has(QStringLiteral("S1"), QStringLiteral("F")));
    // Removing the name drops its labels, yet asking for one fails with a different number than
    // after the write and read below. Code that looks at the number cannot treat the two stores
    // alike.
    EXPECT_EQ(Thrown([&] { store.GetLabel(QStringLiteral("S1"), QStringLiteral("F")); }), "E_INVALIDARG 74");
    const QByteArray bytes = Written([&](jvq::Archive &ar) { WriteItemRelationships(ar, store); });
    EXPECT_NE(bytes.indexOf(Hex("0001 0146 00000000")), -1); // F kept with no labels

    CItemRelationships back;
    jvq::TArchiveMemory ar(bytes);
    ReadItemRelationships(ar, back);
    EXPECT_EQ(Thrown([&] { back.GetLabel(QStringLiteral("S1"), QStringLiteral("F")); }), "E_INVALIDARG 69");
    // The order has changed from G, A to A, G, because a read files a subject's names in the order
    // in which they stand in the record. The order in which they were set is not kept.
    EXPECT_EQ(Join(back.GetNamesOf(QStringLiteral("S1"))), "A,G");
    EXPECT_EQ(back.GetLabel(QStringLiteral("S1"), QStringLiteral("G")), QStringLiteral("g"));

    back.RemoveSubject(QStringLiteral("S1"));
    EXPECT_TRUE(back.GetNamesOf(QStringLiteral("S1")).empty());
    EXPECT_TRUE(back.GetSubjectsOf(QStringLiteral("A")).empty());

    CItemRelationships kept;
    kept.Set(QStringLiteral("x"), QStringLiteral("y"));
    jvq::TArchiveMemory v2(Hex("0002 00000000"));
    EXPECT_EQ(ArchiveFailure([&] { ReadItemRelationships(v2, kept); }), "BadSchema ItemRelationships(184)");
    EXPECT_TRUE(kept.Has(QStringLiteral("x"), QStringLiteral("y")));
    // Name F with a count of 2 and the same subject id twice. Ids must not repeat under one name,
    // so the second is refused.
    jvq::TArchiveMemory twice(Hex("0001 01000000 0001 0146 02000000 0001 0131 00 0001 0131 00"));
    EXPECT_EQ(ArchiveFailure([&] { ReadItemRelationships(twice, kept); }), "BadIndex ItemRelationships(200)");

    // A name's subjects out of id order (another writer's file) read as in order; the labels read
    // before a damaged one stay, each subject's names filed in the order read, as ever.
    CItemRelationships partial;
    jvq::TArchiveMemory cut(Hex("0001 02000000"
                                "0001 0141 02000000 0001 025332 0161 0001 025331 0162" // A: S2 "a", S1 "b"
                                "0001 0142 02000000 0001 025331 0163 0001")); // B: S1 "c", then cut
    EXPECT_EQ(ArchiveFailure([&] { ReadItemRelationships(cut, partial); }), "EndOfFile");
    // S2 stands before S1 in the bytes, but the subjects of a name are given in id order.
    EXPECT_EQ(Join(partial.GetSubjectsOf(QStringLiteral("A"))), "S1,S2");
    EXPECT_EQ(Join(partial.GetNamesOf(QStringLiteral("S1"))), "A,B");
    EXPECT_EQ(Join(partial.GetNamesOf(QStringLiteral("S2"))), "A");
    EXPECT_EQ(partial.GetLabel(QStringLiteral("S1"), QStringLiteral("B")), QStringLiteral("c"));
}

TEST(ItemsSet, TextsSetsAndVersions)
{
    CIdTextMap texts;
    texts.Set(QStringLiteral("1"), QStringLiteral("Smith"));
    texts.Set(QStringLiteral("2"), QStringLiteral("SMITH"));
    EXPECT_EQ(Join(texts.FindIdsByText(QStringLiteral("smith"))), "1,2");
    texts.Set(QStringLiteral("1"), QStringLiteral("Jones"));
    EXPECT_EQ(Join(texts.FindIdsByText(QStringLiteral("smith"))), "2");
    texts.Set(QStringLiteral("2"), QString());
    EXPECT_TRUE(texts.FindIdsByText(QStringLiteral("smith")).empty());
    EXPECT_EQ(texts.Get(QStringLiteral("2")), QString());
    texts.Set(QStringLiteral("3"), QString()); // an entry with an empty text
    // Ids 2 and 3 were both given an empty text last, yet only two entries count along with id 1.
    // Emptying a text that was there and setting an empty one for a new id end differently.
    EXPECT_EQ(texts.Texts().size(), 2u);

    CItemsSet set;
    set.foldersIn.Add(QStringLiteral("F1"));
    set.foldersOut.Add(QStringLiteral("F2"));
    set.itemsIn.Add(QStringLiteral("S9"));
    set.itemsOut.Add(QStringLiteral("S8"));
    set.noCopyItems.ids.insert(QStringLiteral("10"));
    set.noCopyItems.ids.insert(QStringLiteral("9"));
    set.labels = texts;
    set.extraCopies = 3;
    set.copiesFromOrder = true;
    QByteArray bytes = Written([&](jvq::Archive &ar) { WriteItemsSet(ar, set); });
    EXPECT_EQ(bytes.left(2), Hex("1002"));
    // The ids are written in the order 9, 10. Plain text order would put "10" first, because '1'
    // sorts before '9'.
    EXPECT_NE(bytes.indexOf(Hex("0001 02000000 0001 0139 0001 023130")), -1); // 9 before 10
    CItemsSet back;
    jvq::TArchiveMemory ar(bytes);
    ReadItemsSet(ar, back);
    EXPECT_EQ(back, set);

    set.extraCopies = 0;
    // Without extra copies the set is written as version 1, although copiesFromOrder is still
    // true. It is the number of copies that calls for version 2.
    EXPECT_EQ(Written([&](jvq::Archive &w) { WriteItemsSet(w, set); }).left(2), Hex("1001"));
    set.copiesFromOrder = false;
    CItemsSet v1;
    // Given a value before the read so that a reader which reset it to 0 would be noticed.
    v1.extraCopies = 5;
    jvq::TArchiveMemory ar1(Written([&](jvq::Archive &w) { WriteItemsSet(w, set); }));
    ReadItemsSet(ar1, v1);
    EXPECT_EQ(v1.extraCopies, 5); // a version-1 set leaves the copies alone

    EXPECT_EQ(Join(CItemsSet(true).foldersIn), "");
    // The constructor with true puts one empty id into foldersIn. Join shows that as an empty
    // text, so the size is what tells it from an empty list.
    EXPECT_EQ(CItemsSet(true).foldersIn.size(), 1u);
    EXPECT_TRUE(CItemsSet(false).foldersIn.empty());

    // The valid empty blocks in front lead the reader to the part meant to fail. Four empty lists
    // come before the id set, and two more blocks before the texts, so each bad version is met by
    // a different reader.
    const struct {
        const char *what;
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {"set major 3", Hex("0003"), "BadSchema ItemsSet(197)"},
        {"id list", Hex("0001 0002"), "BadSchema ItemsSet(29)"},
        {"id set", Hex("0001" "0001 00000000" "0001 00000000" "0001 00000000" "0001 00000000" "0002"), "BadSchema ItemsSet(58)"},
        {"texts", Hex("0001" "0001 00000000" "0001 00000000" "0001 00000000" "0001 00000000" "0001 00000000" "0001 00000000" "0002"),
         "BadSchema ItemsSet(139)"},
        // Whole ids after a count they cannot hold: only the count check refuses it.
        {"huge list", Hex("0001 0001 ffffff7f 0001 0131 0001 0132 0001 0133"), "EndOfFile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CItemsSet s;
        jvq::TArchiveMemory r(c.bytes);
        EXPECT_EQ(ArchiveFailure([&] { ReadItemsSet(r, s); }), c.expected);
        EXPECT_TRUE(s.foldersIn.empty());
    }
}

TEST(ItemsSort, RecordAndDefaults)
{
    CItemsSort sort;
    sort.keys[0].type = CItemsSort::KeyItemField;
    sort.keys[0].field = QStringLiteral("{label}");
    sort.keys[0].ascending = 0;
    // Eleven bytes of head come first and then the three keys. The first key carries the text's
    // length, 07, and the seven letters of "{label}". The other two keys are empty and stop after
    // seven bytes, with no field text.
    EXPECT_EQ(Written([&](jvq::Archive &ar) { WriteItemsSort(ar, sort); }),
              Hex("00 01 01 00 00 00 00 00 00 00 00"
                  "00 01 01 00 00 00 07 7B 6C 61 62 65 6C 7D 00"
                  "00 01 00 00 00 00 00 01 00 00 00 00 00 01 00 00 00 00"));
    CItemsSort back;
    // Filled beforehand to show what a read leaves alone. Reading into a used sort can keep an old
    // field text behind an empty key, and Reset is what clears it.
    back.keys[2].field = QStringLiteral("kept");
    jvq::TArchiveMemory ar(Written([&](jvq::Archive &w) { WriteItemsSort(w, sort); }));
    ReadItemsSort(ar, back);
    EXPECT_EQ(back.keys[0], sort.keys[0]);
    EXPECT_EQ(back.keys[2].field, QStringLiteral("kept")); // an empty key reads nothing more
    back.Reset();
    EXPECT_TRUE(back == CItemsSort());

    jvq::TArchiveMemory v2(Hex("0002"));
    EXPECT_EQ(ArchiveFailure([&] { ReadItemsSort(v2, back); }), "BadSchema ItemsSort(84)");
    // These bytes pass the sort's own version and the rest of its head, 11 bytes in all, and fail
    // at the version of the first key. That is why the number differs from the case above.
    jvq::TArchiveMemory k2(Hex("0001 01 00000000 00000000 0002"));
    EXPECT_EQ(ArchiveFailure([&] { ReadItemsSort(k2, back); }), "BadSchema ItemsSort(33)");
}
