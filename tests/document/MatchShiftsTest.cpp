// Moving and sliding matches and images along the match table, in the "number/object"
// notation: "-" for none, "*" for a locked row.
#include "document/MatchEvents.h"
#include "document/MatchShifts.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Runs the move, slide and shift operations on small match tables and compares the resulting rows,
// the events fired and the number of modified marks. Fill builds a table from the short notation
// and Show turns it back into text. This context stands between CMatchShifts and the log: it
// records events in order, hands out ids for new rows and counts MarkModified. A successful
// operation is expected to fire moving, then its row events, then moved, and to mark the job
// modified after that, once. A refused one must leave the table, the log and the count as they
// were.
class RecordingContext : public MatchShiftContext
{
public:
    void FireMatchEvent(Event &event) override
    {
        // An event fired after MarkModified puts an additional entry into the log, so the
        // comparison of the whole log fails on the wrong order.
        if (modified)
            log << QStringLiteral("modified-too-early");
        // An empty before id stands for the end of the table: "added n1<r3" is a row placed before
        // r3, "added n1<end" an appended one.
        if (auto *e = EventAs<MatchAddedEvent>(&event))
            log << QStringLiteral("added %1<%2").arg(e->id, e->before.isEmpty() ? QStringLiteral("end") : e->before);
        else if (auto *e = EventAs<MatchChangedEvent>(&event))
            log << QStringLiteral("changed %1").arg(e->id);
        else if (IsEventOf<MatchMovingEvent>(&event))
            log << QStringLiteral("moving");
        else if (IsEventOf<MatchMovedEvent>(&event))
            log << QStringLiteral("moved");
        else
            log << QStringLiteral("other");
    }
    void MarkModified() override { ++modified; }
    // Counts up from n1, so rows made by an operation can't be confused with the r1, r2 rows that
    // Fill made.
    QString NewRowId() override { return QStringLiteral("n%1").arg(++made); }

    QStringList log;
    int modified = 0;
    int made = 0;
};

// Rows "1/A 2/B 3/C*" get the ids r1, r2, … in order.
void Fill(CMatchTable &table, const QString &rows)
{
    int k = 0;
    for (const QString &cell : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        CMatchTable::MATCH row;
        row.id = QStringLiteral("r%1").arg(++k);
        QString text = cell;
        // The star is cut off before the split; otherwise "3/C*" would match the row with an
        // object called "C*".
        if (text.endsWith(QLatin1Char('*'))) {
            row.flags = CMatchTable::FlagLock;
            text.chop(1);
        }
        const QStringList parts = text.split(QLatin1Char('/'));
        // Zero is how a row says it has no image number. Likewise, a "-" after the slash leaves
        // the default matched-with, which counts as unmatched.
        row.number = parts[0] == QLatin1String("-") ? 0 : parts[0].toInt();
        if (parts[1] != QLatin1String("-")) {
            row.with.kind = CMatchTable::KindSubject;
            row.with.id = parts[1];
        }
        table.Add(row);
    }
}

// The reverse of Fill, except that row ids are left out. Which row changed or was added is
// therefore checked through the event log.
QString Show(const CMatchTable &table)
{
    QStringList cells;
    for (const auto &row : table.Rows())
        cells << (row.number ? QString::number(row.number) : QStringLiteral("-")) + QLatin1Char('/')
                + (row.IsMatched() ? row.with.id : QStringLiteral("-")) + (row.IsLocked() ? QStringLiteral("*") : QString());
    return cells.join(QLatin1Char(' '));
}

} // namespace

TEST(MatchShifts, MovesSlidesAndCarriesAsTable)
{
    // In the four move and slide operations objects travel while numbers stay with their rows. A
    // move works from the named row in one direction, whereas a slide takes the whole run around
    // it: sliding right at row 3 of "1/- 2/B 3/C 4/D 5/-" also carries B. MatchOnto and ImageOnto
    // put a new object or number on a row and push the old one onward.
    enum Op { MoveRight, MoveLeft, SlideRight, SlideLeft, MatchOnto, ImageOnto };
    const struct {
        const char *name;
        const char *rows;
        Op op;
        int at; // 1-based row, 0 for the end
        // The object id for MatchOnto and the image number for ImageOnto; empty for the other
        // operations.
        const char *value;
        // For "3/X 6/A 7/B 9/C*" with 5 put on row 2, A takes 5, B takes the displaced 6, and 7
        // can't enter the locked row, so it gets a new unmatched row before it.
        const char *after;
        const char *events; // between "moving" and "moved"
    } cases[] = {
        {"move right closes the first gap", "1/A 2/B 3/C 4/-", MoveRight, 2, "", "1/A 2/- 3/B 4/C",
         "changed r2,changed r3,changed r4"},
        {"move right appends at the end", "1/A 2/B 3/C", MoveRight, 2, "", "1/A 2/- 3/B -/C",
         "changed r2,changed r3,added n1<end"},
        {"move right stops at a lock", "1/A 2/B 3/C*", MoveRight, 2, "", "1/A 2/- -/B 3/C*",
         "changed r2,added n1<r3"},
        {"move left fills the gap before", "1/- 2/A 3/C", MoveLeft, 3, "", "1/A 2/- 3/C", "changed r2,changed r1"},
        {"move left adds a first row", "1/A 2/B 3/C", MoveLeft, 3, "", "-/A 1/B 2/- 3/C",
         "changed r2,changed r1,added n1<r1"},
        {"move left stops behind a lock", "1/X* 2/A 3/C", MoveLeft, 3, "", "1/X* -/A 2/- 3/C",
         "changed r2,added n1<r2"},
        {"move left from the end", "1/- 2/A 3/B", MoveLeft, 0, "", "1/A 2/B 3/-",
         "changed r3,changed r2,changed r1"},
        {"move right from an unmatched row", "1/A 2/- 3/B", MoveRight, 2, "", "1/A 2/- 3/B", "changed r2"},
        {"slide right takes the run", "1/- 2/B 3/C 4/D 5/-", SlideRight, 3, "", "1/- 2/- 3/B 4/C 5/D",
         "changed r2,changed r3,changed r4,changed r5"},
        {"slide left takes the run", "1/- 2/B 3/C 4/D 5/-", SlideLeft, 3, "", "1/B 2/C 3/D 4/- 5/-",
         "changed r4,changed r3,changed r2,changed r1"},
        {"matching onto a matched row", "1/A 2/B 3/-", MatchOnto, 2, "E", "1/A 2/E 3/B", "changed r2,changed r3"},
        {"matching onto a locked row", "1/A 2/B* 3/-", MatchOnto, 2, "E", "1/A -/E 2/B* 3/-", "added n1<r2"},
        {"image stops at a locked image", "3/X 6/A 7/B 9/C*", ImageOnto, 2, "5", "3/X 5/A 6/B 7/- 9/C*",
         "changed r2,changed r3,added n1<r4"},
        {"image fills a blank image", "3/X 6/A 7/B -/C", ImageOnto, 2, "5", "3/X 5/A 6/B 7/C",
         "changed r2,changed r3,changed r4"},
        {"image fills a locked blank", "6/A -/B*", ImageOnto, 1, "5", "5/A 6/B*", "changed r1,changed r2"},
        {"image appended past the end", "6/A", ImageOnto, 1, "5", "5/A 6/-", "changed r1,added n1<end"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CMatchTable table;
        Fill(table, QString::fromLatin1(c.rows));
        RecordingContext context;
        CMatchShifts shifts(table, context);
        // An empty id stands for the end of the table, so 0 becomes "" and 2 becomes "r2".
        const QString rowId = c.at ? QStringLiteral("r%1").arg(c.at) : QString();
        // Starts true because the two shift calls below give no result to check; the four move and
        // slide calls overwrite it.
        bool done = true;
        switch (c.op) {
        case MoveRight:
            done = shifts.MoveMatchesRightFrom(rowId);
            break;
        case MoveLeft:
            done = shifts.MoveMatchesLeftFrom(rowId);
            break;
        case SlideRight:
            done = shifts.SlideMatchesRight(rowId);
            break;
        case SlideLeft:
            done = shifts.SlideMatchesLeft(rowId);
            break;
        case MatchOnto: {
            CMatchTable::MATCHED_WITH with;
            with.kind = CMatchTable::KindSubject;
            with.id = QString::fromLatin1(c.value);
            // The shift takes a position instead of a row id, hence the Find.
            shifts.ShiftMatchesForward(table.Find(rowId), with);
            break;
        }
        case ImageOnto:
            shifts.ShiftImagesRight(table.Find(rowId), QString::fromLatin1(c.value).toInt());
            break;
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(Show(table), QString::fromLatin1(c.after));
        EXPECT_EQ(context.log.join(QLatin1Char(',')), QStringLiteral("moving,%1,moved").arg(QString::fromLatin1(c.events)));
        // One mark for the whole operation, however many rows it changed.
        EXPECT_EQ(context.modified, 1);
        // The indexes follow every change.
        for (const auto &row : table.Rows()) {
            // Zero is skipped because it is never found by number. Since no case repeats a number
            // or an object, each lookup has to come back to the very row it started from.
            if (row.number) {
                EXPECT_EQ(table.GetAt(table.FindImage(row.number)).id, row.id);
            }
            if (row.IsMatched()) {
                EXPECT_EQ(table.GetAt(table.FindMatchedWith(row.with.id)).id, row.id);
            }
        }
    }
}

// Calls the Can method and then the operation itself for each case, and both have to say no.
TEST(MatchShifts, RefusedMovesChangeNothing)
{
    const struct {
        const char *rows;
        int at;
        // right picks the direction and slide the pair of methods, so together they select one of
        // four Can-and-do pairs.
        bool right, slide;
    } cases[] = {
        {"1/A 2/B* 3/C", 2, true, false},  // from a locked row
        {"1/A 2/B", 0, true, false},       // right from the end
        {"1/A 2/B", 1, false, false},      // left from the first row
        {"1/A* 2/B", 2, false, false},     // left with a locked row before
        {"", 0, false, false},             // left in an empty table
        {"1/A* 2/B*", 2, false, true},     // slide left stays at a locked row behind a locked row
        {"1/A* 2/B*", 0, true, true},      // slide right from the end meets a lock
        {"1/A* 2/B", 1, true, true},       // slide right from a locked first row
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " at " + std::to_string(c.at));
        CMatchTable table;
        Fill(table, QString::fromLatin1(c.rows));
        const QString before = Show(table);
        RecordingContext context;
        CMatchShifts shifts(table, context);
        const QString rowId = c.at ? QStringLiteral("r%1").arg(c.at) : QString();
        // Both calls run on the same table and context. The checks afterwards thus also show that
        // asking with Can fires no event and alters no row.
        bool can, done;
        if (c.right) {
            can = c.slide ? shifts.CanSlideMatchesRight(rowId) : shifts.CanMoveMatchesRightFrom(rowId);
            done = c.slide ? shifts.SlideMatchesRight(rowId) : shifts.MoveMatchesRightFrom(rowId);
        } else {
            can = c.slide ? shifts.CanSlideMatchesLeft(rowId) : shifts.CanMoveMatchesLeftFrom(rowId);
            done = c.slide ? shifts.SlideMatchesLeft(rowId) : shifts.MoveMatchesLeftFrom(rowId);
        }
        EXPECT_FALSE(can);
        EXPECT_FALSE(done);
        EXPECT_EQ(Show(table), before);
        // Not even the moving event may be fired, so the refusal has to be decided before the
        // operation announces itself.
        EXPECT_TRUE(context.log.isEmpty());
        EXPECT_EQ(context.modified, 0);
    }
}
