// The document's matching members, checked on small tables written as rows "n/X": the
// image number or "-" for none, the matched subject's id or "-" for none, and "*" for a
// locked row. A recording sink writes down the match events in order.
#include "MatchTestSupport.h"

#include "common/MyException.h"
#include "document/Document.h"
#include "document/DocumentImageLookup.h"
#include "document/DocumentMatchImages.h"
#include "document/JobServices.h"
#include "document/MatchEvents.h"
#include "tests/support/EventLines.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using matchtest::FakeMatchImages;

// Seeded rows get the ids r1, r2, ...; rows the document makes are named n1, n2, ... in
// the order in which the events first mention them.
struct MatchRecorder : EventLines {
    // Each Record call pairs an event type with a function that turns it into one line of text,
    // and the tests compare those lines as a list. The recorder starts listening when it is built,
    // so a test creates it after any set-up call whose events should not count.
    explicit MatchRecorder(CTheDocument &doc) : EventLines(doc)
    {
        Record<MatchAddedEvent>([this](MatchAddedEvent &a) {
            // An empty before means the row went to the end of the table and is written as "-". So
            // "Added n1 before -" is an append, and "Added n1 before r2" is an insertion in front
            // of r2.
            return QStringLiteral("Added %1 before %2").arg(Name(a.id), a.before.isEmpty() ? "-" : Name(a.before));
        });
        Record<MatchChangedEvent>(
            [this](MatchChangedEvent &c) { return QStringLiteral("Changed %1").arg(Name(c.id)); });
        Record<MatchRemovedEvent>(
            [this](MatchRemovedEvent &r) { return QStringLiteral("Removed %1").arg(Name(r.id)); });
        Record<MatchedWithEvent>(
            [this](MatchedWithEvent &m) { return QStringLiteral("MatchedWith %1").arg(Name(m.id)); });
        Record<UnmatchingWithEvent>(
            [this](UnmatchingWithEvent &u) { return QStringLiteral("Unmatching %1").arg(Name(u.id)); });
        Record<MatchImageAddedEvent>(
            [](MatchImageAddedEvent &i) { return QStringLiteral("ImageAdded %1").arg(i.number); });
        Record<MatchMultipleBeginEvent>(QStringLiteral("Begin"));
        Record<MatchMultipleEndEvent>(QStringLiteral("End"));
        Record<MatchMovingEvent>(QStringLiteral("Moving"));
        Record<MatchMovedEvent>(QStringLiteral("Moved"));
        Record<MatchTableLockEvent>(QStringLiteral("Lock"));
    }

    // Maps an id made by the document to its short name. Each recorder has its own map, so two
    // recorders on one document both start counting at n1.
    std::map<QString, QString> names;

    QString Name(const QString &id)
    {
        // Seeded ids pass through unchanged because they are already predictable. An empty id also
        // comes back as it is and takes up no number.
        if (id.isEmpty() || id.startsWith(QLatin1Char('r')))
            return id;
        auto it = names.find(id);
        // The name is built from the map's size before the new entry goes in: an empty map gives
        // n1, a map of one gives n2. A later event with the same id finds the entry and reuses its
        // name.
        if (it == names.end())
            it = names.emplace(id, QStringLiteral("n%1").arg(names.size() + 1)).first;
        return it->second;
    }
};

// Rows from "3/-, -/S, 2/B*"; the ids are r1, r2, ...
void Seed(CTheDocument &doc, const QString &rows)
{
    CMatchTable &table = doc.GetMatchTable();
    // Clearing first lets a test seed the same document again, with ids starting over at r1. Rows
    // go straight into the table and not through the document's matching calls, so a recorder that
    // is already attached writes nothing down during seeding.
    table.RemoveAll();
    int n = 0;
    // Skipping empty parts makes an empty string give an empty table. Without it the split would
    // yield one empty text, which has no second half for parts[1] below.
    for (QString text : rows.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        CMatchTable::MATCH row;
        row.id = QStringLiteral("r%1").arg(++n);
        // The star has to come off before the split at the slash. Otherwise "2/B*" would give the
        // subject id "B*" instead of "B" with the lock flag.
        if (text.endsWith(QLatin1Char('*'))) {
            row.flags |= CMatchTable::FlagLock;
            text.chop(1);
        }
        const QStringList parts = text.split(QLatin1Char('/'));
        // Image number 0 in a row means it has no image, so "-/S" becomes number 0 matched with S.
        // Dump turns 0 back into "-".
        row.number = parts[0] == QStringLiteral("-") ? 0 : parts[0].toInt();
        if (parts[1] != QStringLiteral("-")) {
            row.with.kind = CMatchTable::KindSubject;
            row.with.id = parts[1];
        }
        table.Add(row);
    }
    // Leaves the document unmodified, so a later IsModified check tells about the call under test
    // and not about the seeding.
    doc.SetModified(false);
}

// Writes the table in the notation that Seed reads, so a before and an after state can be compared
// as text. Poses, row ids and flags other than the lock are left out; tests that care about those
// look at the row itself.
QString Dump(CTheDocument &doc)
{
    QStringList out;
    for (const CMatchTable::MATCH &row : doc.GetMatchTable().Rows()) {
        QString text = row.number ? QString::number(row.number) : QStringLiteral("-");
        text += QLatin1Char('/');
        // The id and the free text are joined, so a subject or folder shows its id and a misc
        // match shows its text, as in "5/Misc". The kind of match cannot be told from the result.
        text += row.with.kind == CMatchTable::KindNone ? QStringLiteral("-") : row.with.id + row.with.text;
        if (row.flags & CMatchTable::FlagLock)
            text += QLatin1Char('*');
        out << text;
    }
    return out.join(QStringLiteral(", "));
}

// Keeps the order of the list, because some tests check the order as well as the content.
QStringList Ids(const ID_LIST &list)
{
    QStringList out;
    for (const QString &id : list.ids)
        out << id;
    return out;
}

// One run of AddImage: the table before, the number to add, the insert-rows setting and the table
// after. The name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
struct AddCase
{
    const char *name;
    const char *rows;
    std::int32_t number;
    bool insertRows;
    const char *expected;
};

class AddImage : public ::testing::TestWithParam<AddCase>
{
};

// Whichever way the row is found, by filling, pushing along, inserting or appending, the document
// must end up modified and the number must lead to a row.
TEST_P(AddImage, PlacesTheImageOnItsRow)
{
    const AddCase &c = GetParam();
    CTheDocument doc;
    Seed(doc, QString::fromLatin1(c.rows));
    doc.SetInsertMatchRows(c.insertRows);
    doc.AddImageToMatchTable(c.number);
    EXPECT_EQ(Dump(doc), QString::fromLatin1(c.expected));
    EXPECT_TRUE(doc.IsModified());
    // Every image has exactly one row to be found by.
    EXPECT_TRUE(doc.HasMatchForImage(QStringLiteral("@%1").arg(c.number)));
}

// Number 5 belongs between 3 and 7. If an image-less row lies there, the first one takes it and
// keeps its match, as -/S becomes 5/S. If none does, 5 takes the row of 6, 6 takes the row of 7,
// and 7 gets a new row. A locked row keeps its image, so the new row then goes in front of it; a
// locked row without an image can still be filled. With the insert flag nothing is pushed, though
// the table reads the same.
INSTANTIATE_TEST_SUITE_P(
    DocumentMatch, AddImage,
    ::testing::Values(
        AddCase{"FillsTheFirstImagelessRowEvenWhenMatched", "3/-, -/S, -/-, 7/-", 5, false, "3/-, 5/S, -/-, 7/-"},
        AddCase{"PushesImagesAlongIntoANewRow", "3/-, 6/-, 7/-", 5, false, "3/-, 5/-, 6/-, 7/-"},
        AddCase{"InsertRowsFlagGivesARowOfItsOwn", "3/-, 6/-, 7/-", 5, true, "3/-, 5/-, 6/-, 7/-"},
        AddCase{"FillsTheFirstEmptyRowAfterTheHighest", "7/-, -/-, -/-", 9, false, "7/-, 9/-, -/-"},
        AddCase{"AppendsToAFullTable", "1/A, 2/B", 3, false, "1/A, 2/B, 3/-"},
        AddCase{"AppendsToAnEmptyTable", "", 4, false, "4/-"},
        AddCase{"LockedRowIsNotPushed", "3/-, 6/A*, 7/-", 5, false, "3/-, 5/-, 6/A*, 7/-"},
        AddCase{"FillsALockedImagelessRow", "3/-, -/A*, 7/-", 5, false, "3/-, 5/A*, 7/-"}),
    [](const auto &info) { return info.param.name; });

// The table reads 3, 5, 6, 7 both when images are pushed along and when a row is inserted, so this
// test tells the two apart by row ids and events.
TEST(DocumentMatch, AddImagePushingImagesAlongKeepsRowsAndEventsInOrder)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("3/-, 6/-, 7/-"));
    MatchRecorder rec(doc);
    doc.AddImageToMatchTable(5);
    // The images moved on; the rows stayed where they were.
    EXPECT_EQ(doc.GetMatchTable().Lookup(QStringLiteral("r2")).number, 5);
    // With 5 on r2 and 6 on r3, image 7 can only be on the row that was added. ImageAdded comes
    // last, after the events of the rows that changed on the way.
    EXPECT_EQ(doc.GetMatchTable().Lookup(QStringLiteral("r3")).number, 6);
    EXPECT_EQ(rec.lines.back(), QStringLiteral("ImageAdded 5"));

    // Created after the first addition, so its lines cover just the second one.
    MatchRecorder inserting(doc);
    doc.SetInsertMatchRows(true);
    Seed(doc, QStringLiteral("3/-, 6/-, 7/-"));
    doc.AddImageToMatchTable(5);
    // With the insert flag set, r2 keeps image 6 and a new row for 5 appears in front of it. No
    // Changed line is raised, since no existing row was touched.
    EXPECT_EQ(inserting.lines, QStringList({"Added n1 before r2", "ImageAdded 5"}));
}

// The number is found on r2, so no row is added or moved and the match with A stays. The call
// still raises its events and marks the document modified, although the table reads the same as
// before.
TEST(DocumentMatch, AddImageAlreadyHeldRaisesOnlyChangedAndImageAdded)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("3/-, 5/A, 7/-"));
    MatchRecorder rec(doc);
    doc.AddImageToMatchTable(5);
    EXPECT_EQ(Dump(doc), QStringLiteral("3/-, 5/A, 7/-"));
    EXPECT_EQ(rec.lines, QStringList({"Changed r2", "ImageAdded 5"}));
    EXPECT_TRUE(doc.IsModified());
}

// A row that is both locked and matched is not overwritten. The new match gets an image-less row
// in front of it, and r2 keeps image 2, B and its lock. This path wraps the insertion in Moving
// and Moved and raises no MatchedWith.
TEST(DocumentMatch, MatchWithOnALockedMatchedRowInsertsANewRowInFront)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("1/A, 2/B*, 3/-"));
    MatchRecorder rec(doc);
    doc.MatchWithSubject(QStringLiteral("r2"), QStringLiteral("E"));
    EXPECT_EQ(Dump(doc), QStringLiteral("1/A, -/E, 2/B*, 3/-"));
    EXPECT_EQ(rec.lines, QStringList({"Moving", "Added n1 before r2", "Moved"}));
}

// An empty row id asks for a new row at the end. The second call does not reuse the row made by
// the first, and for both the row is announced before its match.
TEST(DocumentMatch, MatchWithAnEmptyRowIdAppendsARowEachTime)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("1/A"));
    MatchRecorder rec(doc);
    doc.MatchWithSubject(QString(), QStringLiteral("S"));
    doc.MatchWithSubject(QString(), QStringLiteral("T"));
    EXPECT_EQ(Dump(doc), QStringLiteral("1/A, -/S, -/T"));
    EXPECT_EQ(rec.lines, QStringList({"Added n1 before -", "MatchedWith n1", "Added n2 before -", "MatchedWith n2"}));
    EXPECT_TRUE(doc.IsModified());
}

// A lock diverts a new match to another row just when the row already has a match. Here r1 is
// locked but unmatched, so it takes the folder itself.
TEST(DocumentMatch, MatchWithAnUnmatchedRowKeepsItsImageMarksAndPoses)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("4/-*"));
    // Poses have no place in the row notation, so they are set directly on the row.
    doc.GetMatchTable().Lookup(QStringLiteral("r1")).poses = QStringLiteral("Pose 1");
    MatchRecorder rec(doc);
    doc.MatchWithFolder(QStringLiteral("r1"), QStringLiteral("F"));
    const CMatchTable::MATCH &row = doc.GetMatchTable().Lookup(QStringLiteral("r1"));
    EXPECT_EQ(row.number, 4);
    EXPECT_EQ(row.with.kind, CMatchTable::KindFolder);
    EXPECT_EQ(row.flags, std::uint32_t(CMatchTable::FlagLock));
    EXPECT_EQ(row.poses, QStringLiteral("Pose 1"));
    EXPECT_EQ(rec.lines, QStringList({"Changed r1", "MatchedWith r1"}));
    // The look-up by matched object finds folders in the same way as subjects.
    EXPECT_EQ(Ids(doc.GetMatchIdsFor(QStringLiteral("F"))), QStringList({"r1"}));
}

// A removed subject leaves no row naming it: its image rows stay, unmatched, and a row that
// held only the match goes.
TEST(DocumentMatch, RemovingASubjectUnmatchesItsRowsAndDropsItsBlankOnes)
{
    CTheDocument doc;
    // RemoveItem needs an item that exists, so this test adds a real one. The other tests match
    // with made-up ids, which the matching calls accept.
    const QString s = doc.AddItem(QString(), QStringLiteral("X"), {});
    Seed(doc, QStringLiteral("1/-, 2/-"));
    doc.MatchWithSubject(QStringLiteral("r1"), s);
    // Gives the subject a second row, this time without an image: the table is now 1/X, 2/-, -/X,
    // with X standing for the subject's id.
    doc.MatchWithSubject(QString(), s);
    ASSERT_EQ(doc.GetMatchIdsFor(s).Items().size(), 2u);
    doc.RemoveItem(s);
    EXPECT_TRUE(doc.GetMatchIdsFor(s).Items().empty());
    // Row 1 loses its match but stays because it has an image. The appended row had nothing but
    // the match and is gone. Row 2 was never matched and is untouched.
    EXPECT_EQ(Dump(doc), QStringLiteral("1/-, 2/-"));
    EXPECT_FALSE(doc.ItemExists(s));
}

TEST(DocumentMatch, UnmatchClearsLockPrimaryAndPosesKeepingOtherFlagBits)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("4/-"));
    CMatchTable::MATCH &row = doc.GetMatchTable().Lookup(QStringLiteral("r1"));
    // The third bit is neither lock nor primary. It must survive, which shows that Unmatch clears
    // chosen bits instead of setting the flags to zero.
    row.flags = CMatchTable::FlagLock | CMatchTable::FlagPrimary | 0x0100;
    row.poses = QStringLiteral("A;B");
    MatchRecorder rec(doc);
    doc.Unmatch(QStringLiteral("r1"));
    const CMatchTable::MATCH &after = doc.GetMatchTable().Lookup(QStringLiteral("r1"));
    EXPECT_EQ(after.flags, 0x0100u);
    EXPECT_TRUE(after.poses.isEmpty());
    EXPECT_EQ(after.number, 4);
    // Unmatching is raised before the row is altered and Changed after it, so a sink can still
    // read the old match during the first event.
    EXPECT_EQ(rec.lines, QStringList({"Unmatching r1", "Changed r1"}));
    EXPECT_TRUE(doc.IsModified());
}

// The modified mark does not depend on there being rows: an empty table raises no events and is
// marked all the same.
TEST(DocumentMatch, UnmatchAllWalksEveryRowAndMarksAnEmptyTableModified)
{
    CTheDocument doc;
    Seed(doc, QString());
    MatchRecorder rec(doc);
    doc.UnmatchAll();
    EXPECT_TRUE(rec.lines.isEmpty());
    EXPECT_TRUE(doc.IsModified());

    Seed(doc, QStringLiteral("1/A, -/B, 3/-"));
    doc.UnmatchAll();
    // Row r2 is now blank but stays in the table; dropping blank rows is left to
    // RemoveAllBlankMatches. Row r3 had no match and still raises both of its events.
    EXPECT_EQ(Dump(doc), QStringLiteral("1/-, -/-, 3/-"));
    EXPECT_EQ(rec.lines, QStringList({"Unmatching r1", "Changed r1", "Unmatching r2", "Changed r2", "Unmatching r3",
                                      "Changed r3"}));
    EXPECT_TRUE(doc.GetMatchIdsFor(QStringLiteral("A")).ids.empty());
}

// A row is blank when it has neither image nor match. Blank rows stand at the start, in the middle
// and at the end, so the walk must not skip a row or stop early when one is removed.
TEST(DocumentMatch, RemoveAllBlankMatchesKeepsRowsWithAnImageOrAMatch)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("-/-, 4/-, -/-, -/S, -/-"));
    MatchRecorder rec(doc);
    doc.RemoveAllBlankMatches();
    EXPECT_EQ(Dump(doc), QStringLiteral("4/-, -/S"));
    EXPECT_EQ(rec.lines, QStringList({"Removed r1", "Removed r3", "Removed r5"}));
    EXPECT_TRUE(doc.IsModified());

    doc.SetModified(false);
    // The second run finds no blank row and leaves the document unmodified.
    doc.RemoveAllBlankMatches();
    EXPECT_FALSE(doc.IsModified());
}

// The result tells whether the row was removed. An image alone or a match alone is enough to keep
// it, and a kept row leaves the document unmodified.
TEST(DocumentMatch, RemoveMatchIfBlankRemovesOnlyBlankRows)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("4/-, -/S, -/-"));
    EXPECT_FALSE(doc.RemoveMatchIfBlank(QStringLiteral("r1")));
    EXPECT_FALSE(doc.RemoveMatchIfBlank(QStringLiteral("r2")));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.RemoveMatchIfBlank(QStringLiteral("r3")));
    EXPECT_EQ(Dump(doc), QStringLiteral("4/-, -/S"));
    EXPECT_TRUE(doc.IsModified());
}

// Taking the image from 4/S leaves a row that still carries a match, so it stays as -/S. Taking it
// from 5/- would leave a blank row, so that row goes.
TEST(DocumentMatch, RemoveImageKeepsAMatchedRowAndRemovesAnUnmatchedOne)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("4/S, 5/-"));
    CMatchTable::MATCH &row = doc.GetMatchTable().Lookup(QStringLiteral("r1"));
    row.flags = CMatchTable::FlagLock | CMatchTable::FlagPrimary;
    row.poses = QStringLiteral("Pose 2");
    MatchRecorder rec(doc);

    doc.RemoveImageFromMatchTable(4);
    const CMatchTable::MATCH &kept = doc.GetMatchTable().Lookup(QStringLiteral("r1"));
    EXPECT_EQ(kept.number, 0);
    // Unlike Unmatch, taking away the image leaves the marks and poses alone, as they stay with
    // the match.
    EXPECT_EQ(kept.flags, std::uint32_t(CMatchTable::FlagLock | CMatchTable::FlagPrimary));
    EXPECT_EQ(kept.poses, QStringLiteral("Pose 2"));
    EXPECT_FALSE(doc.HasMatchForImage(QStringLiteral("@4")));

    // The removal has happened by the time sinks hear of it.
    class Checker : public EventSink
    {
    public:
        CTheDocument *doc = nullptr;
        bool goneWhenHeard = false;
        int32_t OnEvent(EventSource *, Event *e) override
        {
            // EventAs gives null for an event of another type, so Changed events pass without
            // effect. For a removal, the row is looked up while the event is being delivered and
            // must already be missing.
            if (auto *r = EventAs<MatchRemovedEvent>(e))
                goneWhenHeard = !doc->GetMatchTable().Find(r->id).valid;
            return 0;
        }
    } checker;
    checker.doc = &doc;
    doc.Attach(&checker);
    doc.RemoveImageFromMatchTable(5);
    EXPECT_TRUE(checker.goneWhenHeard);
    EXPECT_EQ(Dump(doc), QStringLiteral("-/S*"));
    EXPECT_EQ(rec.lines, QStringList({"Changed r1", "Removed r2"}));

    doc.SetModified(false);
    // No row holds number 9, so nothing changes and no error is raised.
    doc.RemoveImageFromMatchTable(9);
    EXPECT_FALSE(doc.IsModified());
}

// ChangeMatchImageNumber takes the new number first and the old one second, so (6, 5) turns 5 into
// 6.
TEST(DocumentMatch, ChangeAndNotifyByImageNumber)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("4/A, 5/-"));
    MatchRecorder rec(doc);
    // Moving a run up: highest first.
    doc.ChangeMatchImageNumber(6, 5);
    // Number 5 is free now because r2 has just moved to 6. In the opposite order, both rows would
    // hold 5 for a moment and the next call could not tell them apart.
    doc.ChangeMatchImageNumber(5, 4);
    EXPECT_EQ(Dump(doc), QStringLiteral("5/A, 6/-"));
    EXPECT_EQ(doc.GetMatchIdForImage(QStringLiteral("@6")), QStringLiteral("r2"));
    // Raises Changed for the row that holds number 5, now r1, without altering the table. It gives
    // the third of the lines below.
    doc.NotifyMatchImageChanged(5);
    EXPECT_EQ(rec.lines, QStringList({"Changed r2", "Changed r1", "Changed r1"}));

    doc.SetModified(false);
    // Neither call finds a row with number 8, so both do nothing: no event, no modified mark.
    doc.ChangeMatchImageNumber(9, 8);
    doc.NotifyMatchImageChanged(8);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(rec.lines.size(), 3);
}

// Numbers 4, 7 and 9 become 1, 2 and 3 from top to bottom. The row without an image is passed
// over, uses up no number and raises no event. Begin and End enclose the whole run.
TEST(DocumentMatch, RenumberMatchImagesNumbersImageRowsInRowOrder)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("4/A, -/B, 7/-, 9/-"));
    MatchRecorder rec(doc);
    doc.RenumberMatchImages();
    EXPECT_EQ(Dump(doc), QStringLiteral("1/A, -/B, 2/-, 3/-"));
    EXPECT_EQ(rec.lines, QStringList({"Begin", "Changed r1", "Changed r3", "Changed r4", "End"}));
    // The number index follows the new numbers.
    EXPECT_EQ(doc.GetMatchIdForImage(QStringLiteral("@2")), QStringLiteral("r3"));
    EXPECT_FALSE(doc.HasMatchForImage(QStringLiteral("@9")));
}

// Rows r2 and r3 both lie between images 3 and 8; the first one is taken. It is filled in place,
// so there is a Changed line and no Added line, and its old poses are cleared.
TEST(DocumentMatch, MatchImageNumberFillsTheFirstBlankRowKeepingItsId)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("3/-, -/-, -/-, 8/-"));
    doc.GetMatchTable().Lookup(QStringLiteral("r2")).poses = QStringLiteral("old");
    MatchRecorder rec(doc);
    doc.MatchImageNumberWithSubject(5, QStringLiteral("S"));
    EXPECT_EQ(Dump(doc), QStringLiteral("3/-, 5/S, -/-, 8/-"));
    EXPECT_TRUE(doc.GetMatchTable().Lookup(QStringLiteral("r2")).poses.isEmpty());
    EXPECT_EQ(rec.lines, QStringList({"Changed r2"}));
}

TEST(DocumentMatch, MatchImageNumberCases)
{
    CTheDocument doc;
    // A row holding the number takes the match and the lock bit, keeping its other flags.
    Seed(doc, QStringLiteral("3/A"));
    doc.GetMatchTable().Lookup(QStringLiteral("r1")).flags = CMatchTable::FlagPrimary;
    CMatchTable::MATCHED_WITH with;
    with.kind = CMatchTable::KindSubject;
    with.id = QStringLiteral("B");
    // The last argument asks for the lock. Row r1 already has image 3, so its match A is replaced
    // by B and the lock is added to the primary mark.
    doc.MatchImageNumber(3, with, true);
    EXPECT_EQ(Dump(doc), QStringLiteral("3/B*"));
    EXPECT_EQ(doc.GetMatchTable().Lookup(QStringLiteral("r1")).flags,
              std::uint32_t(CMatchTable::FlagPrimary | CMatchTable::FlagLock));

    // A matched image-less row is not blank: the new row goes in front of the next image,
    // and no image moves.
    MatchRecorder rec(doc);
    // AddImageToMatchTable would put 5 on the row of T, but this call brings a match of its own
    // and would overwrite T, so it needs a row of its own before image 8.
    Seed(doc, QStringLiteral("3/-, -/T, 8/-"));
    doc.MatchImageNumberWithMisc(5, QStringLiteral("Misc"));
    EXPECT_EQ(Dump(doc), QStringLiteral("3/-, -/T, 5/Misc, 8/-"));
    // Past the highest number it is appended.
    doc.MatchImageNumber(12, with, true);
    EXPECT_EQ(Dump(doc), QStringLiteral("3/-, -/T, 5/Misc, 8/-, 12/B*"));
    EXPECT_EQ(rec.lines, QStringList({"Added n1 before r3", "Added n2 before -"}));
}

// Setting a mark to the value it already has does nothing, so three real changes give three lines
// and the repeats give none. The same holds for the lock of the whole table.
TEST(DocumentMatch, LockAndPrimaryMarksChangeOnlyWhenTheyDiffer)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("1/A, 2/A"));
    MatchRecorder rec(doc);
    doc.SetMatchPrimary(QStringLiteral("r1"), true);
    doc.SetMatchPrimary(QStringLiteral("r2"), true);
    // The other row of the object keeps its mark.
    EXPECT_TRUE(doc.IsMatchPrimary(QStringLiteral("r1")));
    EXPECT_TRUE(doc.IsMatchPrimary(QStringLiteral("r2")));
    doc.SetMatchLocked(QStringLiteral("r1"), true);
    EXPECT_TRUE(doc.IsMatchLocked(QStringLiteral("r1")));
    EXPECT_EQ(rec.lines.size(), 3);

    doc.SetModified(false);
    doc.SetMatchPrimary(QStringLiteral("r1"), true);
    doc.SetMatchLocked(QStringLiteral("r1"), true);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(rec.lines.size(), 3);

    doc.SetMatchTableLocked(true);
    doc.SetMatchTableLocked(true);
    EXPECT_TRUE(doc.IsMatchTableLocked());
    // Skips the three earlier lines. Two calls with the same value leave a single Lock line.
    EXPECT_EQ(rec.lines.mid(3), QStringList({"Lock"}));
    EXPECT_TRUE(doc.IsModified());
}

TEST(DocumentMatch, QueriesOfImagesRowsAndMatchedObjects)
{
    CTheDocument doc;
    auto images = std::make_shared<FakeMatchImages>(doc);
    // The image list knows numbers 4 and 7. The table seeded below has rows for 4 and 9, so 7 is
    // an image without a row and 9 is a row without a listed image.
    images->images = {{4, QStringLiteral("IMG4")}, {7, QStringLiteral("IMG7")}};
    doc.SetImageLookup(images);
    Seed(doc, QStringLiteral("4/S, -/-, 9/-"));
    doc.MatchWithMisc(QStringLiteral("r2"), QStringLiteral("Team"));

    EXPECT_EQ(doc.GetMatchImageNumber(QStringLiteral("r1")), 4);
    // A row without an image reports -1 here, although the table itself holds 0 for it.
    EXPECT_EQ(doc.GetMatchImageNumber(QStringLiteral("r2")), -1);
    EXPECT_EQ(doc.GetMatchImageId(QStringLiteral("r1")), QStringLiteral("IMG4"));
    EXPECT_TRUE(doc.GetMatchImageId(QStringLiteral("r2")).isEmpty());
    // A number no image has.
    EXPECT_TRUE(doc.GetMatchImageId(QStringLiteral("r3")).isEmpty());

    EXPECT_TRUE(doc.HasMatchForImage(QStringLiteral("IMG4")));
    EXPECT_TRUE(doc.HasMatchForImage(QStringLiteral("@4")));
    // The digits straight after the "@" are read and the rest is ignored, so "@9th" means number
    // 9.
    EXPECT_TRUE(doc.HasMatchForImage(QStringLiteral("@9th")));
    // "@" and "@0" must not find the image-less row r2, whose stored number is 0. IMG7 is a listed
    // image without a row, "nobody" is not in the list, and "@x4" has no digit directly after the
    // "@".
    for (const char *reference : {"@", "@0", "IMG7", "nobody", "@x4"}) {
        SCOPED_TRACE(reference);
        EXPECT_FALSE(doc.HasMatchForImage(QString::fromLatin1(reference)));
        EXPECT_TRUE(doc.GetMatchIdForImage(QString::fromLatin1(reference)).isEmpty());
    }
    EXPECT_EQ(doc.GetMatchIdForImage(QStringLiteral("IMG4")), QStringLiteral("r1"));

    EXPECT_TRUE(doc.IsMatchedWithSubject(QStringLiteral("r1")));
    EXPECT_TRUE(doc.IsMatchedWithMisc(QStringLiteral("r2")));
    EXPECT_FALSE(doc.IsMatched(QStringLiteral("r3")));
    // Goes by the number in the row: r3 counts as having an image although the list has none
    // numbered 9.
    EXPECT_TRUE(doc.MatchHasImage(QStringLiteral("r3")));
    EXPECT_EQ(doc.GetMatchMiscText(QStringLiteral("r2")), QStringLiteral("Team"));
    EXPECT_EQ(doc.GetMatchedSubjectId(QStringLiteral("r1")), QStringLiteral("S"));
    EXPECT_EQ(Ids(doc.GetMatchIds()), QStringList({"r1", "r2", "r3"}));
}

// Looking for "7" must not bring up the row matched with "7a", so ids are compared as a whole. An
// id that no row is matched with gives an empty list and no error.
TEST(DocumentMatch, GetMatchIdsForGivesExactIdsInTheOrderTheRowsGotThem)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("1/-, 2/-, 3/-, 4/-"));
    doc.MatchWithSubject(QStringLiteral("r3"), QStringLiteral("7"));
    doc.MatchWithSubject(QStringLiteral("r1"), QStringLiteral("7a"));
    doc.MatchWithSubject(QStringLiteral("r4"), QStringLiteral("7"));
    doc.MatchWithSubject(QStringLiteral("r2"), QStringLiteral("8"));
    EXPECT_EQ(Ids(doc.GetMatchIdsFor(QStringLiteral("7"))), QStringList({"r3", "r4"}));
    EXPECT_EQ(Ids(doc.GetMatchIdsFor(QStringLiteral("7a"))), QStringList({"r1"}));
    EXPECT_TRUE(doc.GetMatchIdsFor(QStringLiteral("9")).ids.empty());
}

TEST(DocumentMatch, WrongKindAndUnknownRowsThrowWithoutChangingAnything)
{
    CTheDocument doc;
    Seed(doc, QStringLiteral("1/S, 2/-"));
    // Runs a call and turns its exception into "code message", with the code in hexadecimal. A
    // call that does not throw gives "none", which fails the checks on the text.
    auto failure = [](auto &&f) -> QString {
        try {
            f();
        } catch (const CMyException &e) {
            // The message is filled in last, so a percent sign inside it cannot be taken for a
            // placeholder.
            return QStringLiteral("%1 %2").arg(std::uint32_t(e.hr()), 0, 16).arg(e.message());
        }
        return QStringLiteral("none");
    };
    const QString folderOfSubject = failure([&] { doc.GetMatchedFolderId(QStringLiteral("r1")); });
    EXPECT_TRUE(folderOfSubject.startsWith(QStringLiteral("80004005 "))) << folderOfSubject.toStdString();
    EXPECT_TRUE(folderOfSubject.endsWith(QStringLiteral("DocumentMatch(123)"))) << folderOfSubject.toStdString();
    // An unmatched row is an error here as well, not an empty id. A caller that is unsure of the
    // kind has to ask IsMatchedWithSubject first.
    const QString subjectOfBlank = failure([&] { doc.GetMatchedSubjectId(QStringLiteral("r2")); });
    EXPECT_TRUE(subjectOfBlank.endsWith(QStringLiteral("DocumentMatch(132)"))) << subjectOfBlank.toStdString();

    MatchRecorder rec(doc);
    const auto unknown = QStringLiteral("r99"); // no such row
    // Both changing and reading calls are listed, and for an unknown row all of them must fail in
    // the same place, the table's own row look-up.
    const std::vector<std::function<void()>> calls = {
        [&] { doc.MatchWithSubject(unknown, QStringLiteral("X")); },
        [&] { doc.SetMatchMiscText(unknown, QStringLiteral("t")); },
        [&] { doc.SetMatchLocked(unknown, true); },
        [&] { doc.SetMatchPrimary(unknown, true); },
        [&] { doc.RemoveMatchIfBlank(unknown); },
        [&] { doc.GetMatchImageNumber(unknown); },
        [&] { doc.IsMatched(unknown); },
        [&] { doc.Unmatch(unknown); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Adds the position in the list to a failure message, since the calls themselves have no
        // names.
        SCOPED_TRACE(i);
        const QString text = failure(calls[i]);
        EXPECT_TRUE(text.startsWith(QStringLiteral("80070057 "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("MatchTable(295)"))) << text.toStdString();
    }
    EXPECT_EQ(Dump(doc), QStringLiteral("1/S, 2/-"));
    EXPECT_FALSE(doc.IsModified());
    // Only Unmatch has announced itself before its look-up failed.
    EXPECT_EQ(rec.lines, QStringList({"Unmatching r99"}));
}

TEST(DocumentMatch, ResetMatchTableGivesEveryImageAnUnmatchedRowInListOrder)
{
    CTheDocument doc;
    auto images = std::make_shared<FakeMatchImages>(doc);
    images->images = {{2, QStringLiteral("B")}, {5, QStringLiteral("E")}, {11, QStringLiteral("K")}};
    doc.SetImageLookup(images);
    Seed(doc, QStringLiteral("1/A*, -/S"));
    doc.SetMatchTableLocked(true);
    // Locking the table marked the document modified. Clearing that here makes the later check
    // speak for ResetMatchTable alone, and the recorder is attached afterwards so that it misses
    // the Lock event.
    doc.SetModified(false);
    MatchRecorder rec(doc);
    doc.ResetMatchTable();
    // The rows come from the image list and not from the old table. Image 1 is not in the list and
    // -/S has no image, so both rows disappear along with the match and the lock.
    EXPECT_EQ(Dump(doc), QStringLiteral("2/-, 5/-, 11/-"));
    EXPECT_FALSE(doc.IsMatchTableLocked());
    // A reset raises none of the recorded events, so a sink cannot follow it row by row.
    EXPECT_TRUE(rec.lines.isEmpty());
    EXPECT_TRUE(doc.IsModified());
    // Fresh, distinct row ids.
    const QStringList ids = Ids(doc.GetMatchIds());
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 3);
    EXPECT_FALSE(ids.contains(QStringLiteral("r1")));
}

} // namespace
