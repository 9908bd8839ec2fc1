// The job's collections as members of the document: the table lock of a new job, emptying
// at close, and the shifts raising their events on the document.
#include "FakeJobApplication.h"
#include "document/Document.h"
#include "document/MatchEvents.h"
#include "tests/support/EventLines.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each event type is paired with a short word, so the test can compare the order of different
// events as one list of strings.
struct MatchEventLog : EventLines {
    MatchEventLog()
    {
        Record<MatchMovingEvent>(QStringLiteral("moving"));
        Record<MatchMovedEvent>(QStringLiteral("moved"));
        Record<MatchChangedEvent>(QStringLiteral("changed"));
        Record<MatchAddedEvent>(QStringLiteral("added"));
    }
};

CMatchTable::MATCH Row(const char *id, std::int32_t number, const char *subject)
{
    CMatchTable::MATCH row;
    row.id = QString::fromLatin1(id);
    row.number = number;
    row.with.kind = CMatchTable::KindSubject;
    row.with.id = QString::fromLatin1(subject);
    return row;
}

} // namespace

TEST(DocumentCollections, NewJobTakesTheTableLockOptionAndCloseEmpties)
{
    FakeJobApplication app;
    // Declared before the document, so the directory is removed only after the document has been
    // destroyed.
    QTemporaryDir dir;
    app.filesPath = dir.path();
    CTheDocument doc(&app);

    // The option must be set before NewFile, which passes it on to the new table. Taking over the
    // lock does not count as a change to the job.
    app.matchTableLocked = true;
    ASSERT_TRUE(doc.NewFile());
    EXPECT_TRUE(doc.MatchTable().IsLocked());
    EXPECT_FALSE(doc.IsModified());
    doc.MatchTable().Add(Row("r1", 1, "S"));
    doc.Collections().folders.Add(CFoldersList::FOLDER{QStringLiteral("F"), QStringLiteral("7B"), {}, {}});
    doc.SetModified(false);
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_EQ(doc.MatchTable().GetCount(), 0u);
    // Closing drops the lock along with the rows, so a lock from one job cannot carry over to the
    // next.
    EXPECT_FALSE(doc.MatchTable().IsLocked());
    EXPECT_EQ(doc.Collections().folders.GetCount(), 0);

    app.matchTableLocked = false;
    ASSERT_TRUE(doc.NewFile());
    EXPECT_FALSE(doc.MatchTable().IsLocked());
    doc.CloseFile();
}

TEST(DocumentCollections, ShiftsRaiseTheirEventsOnTheDocument)
{
    FakeJobApplication app;
    QTemporaryDir dir;
    app.filesPath = dir.path();
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    doc.MatchTable().Add(Row("r1", 1, "A"));
    doc.MatchTable().Add(Row("r2", 2, "B"));
    // Attached after the two rows were added, so the log starts with the events of the shift.
    MatchEventLog log;
    doc.Attach(&log);
    EXPECT_TRUE(doc.MatchShifts().CanMoveMatchesRightFrom(QStringLiteral("r2")));
    // Shifting from r2 needs a third place: B moves out of the second row into a new last row,
    // while A stays before the starting point. The existing row is announced as changed before the
    // new one is announced as added, and the moving and moved events enclose both.
    EXPECT_TRUE(doc.MatchShifts().MoveMatchesRightFrom(QStringLiteral("r2")));
    EXPECT_EQ(log.lines, (QStringList{QStringLiteral("moving"), QStringLiteral("changed"), QStringLiteral("added"),
                                      QStringLiteral("moved")}));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(doc.MatchTable().GetCount(), 3u);
    EXPECT_EQ(doc.MatchTable().Rows().back().with.id, QStringLiteral("B"));
    // The added row gets a generated id of 25 characters, unlike the short ids given by the test.
    EXPECT_EQ(doc.MatchTable().Rows().back().id.size(), 25);
    // An empty id is answered with false, not with an exception.
    EXPECT_FALSE(doc.MatchShifts().MoveMatchesRightFrom(QString()));
    // The log is destroyed before the document, as it was declared later. Detaching it first keeps
    // the document from calling a sink that no longer exists and keeps the closing events out of
    // it.
    doc.Detach(&log);
    doc.SetModified(false);
    doc.CloseFile();
}
