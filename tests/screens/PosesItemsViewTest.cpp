/*
 * Runs a real CPosesItemsView over a job document and checks which subjects it lists, in what
 * order, and what it announces. Subjects are added before Make() builds and activates the view;
 * the log is attached to the document last, so nothing raised while the view is built gets
 * recorded. Announcements are followed on two paths: direct callbacks to the owner and select
 * events heard through the document. GetPoses() is shared state, so it is reset before and after
 * each test.
 */
#include "platform/com/ProcessWide.h"
#include "screens/poses/PosesItemsView.h"

#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "images/ImageOperationsFixture.h"
#include "screens/poses/Poses.h"
#include "shell/ShellEvents.h"
#include "tests/support/EventLines.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Both callbacks append to one list, so a test can check their order relative to each other as
// well as their number.
class SubjectsOwner : public CPosesItemsViewOwner
{
public:
    void OnSubjectCleared() override { heard.push_back(QStringLiteral("cleared")); }
    void OnSubjectSelected(const QString &subject) override { heard.push_back(subject); }
    std::vector<QString> heard;
};

// Item and image events go into one list with different prefixes, which lets a test prove that the
// subject came before its image.
struct SubjectsSelectionLog : EventLines {
    SubjectsSelectionLog()
    {
        Record<ImageSelectEvent>([](ImageSelectEvent &e) { return QStringLiteral("Image ") + e.id; });
        Record<ItemSelectEvent>([](ItemSelectEvent &e) { return QStringLiteral("Item ") + e.id; });
    }
};

struct PosesSubjectsView : ::testing::Test {
    imageops::OpsJob job;
    SubjectsOwner owner;
    SubjectsSelectionLog log;
    std::unique_ptr<CPosesItemsView> view;
    int beeps = 0;
    // Declared after beeps, so it is destroyed before the counter that its lambda increments
    // through this.
    ScopedProcessWide<std::function<void(unsigned)>> beepGuard{SetControlBeepHook, [this](unsigned) { ++beeps; }};

    void SetUp() override
    {
        ResetPosesForTest();
    }
    void TearDown() override
    {
        // The log goes first so that closing the view records nothing, and the view goes before
        // the reset because it was built on GetPoses().
        job.doc->Detach(&log);
        view.reset();
        ResetPosesForTest();
    }
    /// A subject whose tag text is its last name.
    QString Subject(const QString &last, const QString &home = QString())
    {
        CDetailsFields &fields = job.doc->ItemFields();
        // The first call adds the field and later calls reuse it, so the subjects of a test share
        // one last-name field.
        if (!fields.HasSpecial(DetailRoleLastName)) {
            CDetailsFields::FIELD f;
            f.id = QStringLiteral("L");
            f.name = QStringLiteral("Last");
            f.special = DetailRoleLastName;
            fields.Add(f);
        }
        CDetailsValues values;
        // The id is looked up by role, which also works if the document already had a last-name
        // field under another id.
        values.SetValue(fields.GetBySpecial(DetailRoleLastName).id, Variant(last));
        return job.doc->AddItem(home, last, values);
    }
    void Make()
    {
        view = std::make_unique<CPosesItemsView>(*job.doc, GetPoses(), &owner);
        view->resize(200, 300);
        view->show();
        // Activation matters: a view that is not active leaves the rows of removed subjects in
        // place.
        view->SetActive(true);
        job.doc->Attach(&log);
    }
    std::vector<QString> Texts() const
    {
        std::vector<QString> out;
        for (int row = 0; row < view->Grid()->GetRowCount(); ++row)
            out.push_back(view->Grid()->GetItemText(row, 0));
        return out;
    }
    void ClickRow(int row)
    {
        // ASSERT_TRUE returns only from this helper. If the cell has no rectangle, no click is
        // sent and the calling test carries on.
        QRect rect;
        ASSERT_TRUE(view->Grid()->GetCellRect(row, 0, &rect));
        QTest::mouseClick(view->Grid()->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

TEST_F(PosesSubjectsView, RowsAreSortedByTagTextAndSubjectsInTwoFoldersGetOneRow)
{
    const QString f1 = job.doc->AddFolder(QString(), QStringLiteral("F1"), CDetailsValues());
    const QString f2 = job.doc->AddFolder(QString(), QStringLiteral("F2"), CDetailsValues());
    // Added as Carol, Alice, Bob, so the expected order a, b, c cannot come from the order of
    // adding.
    const QString c = Subject(QStringLiteral("Carol"), f1);
    const QString a = Subject(QStringLiteral("Alice"), f2);
    const QString b = Subject(QStringLiteral("Bob"), f1);
    // Carol is now in both folders: one row when both are shown, and still listed when only F2 is.
    job.doc->AddItemToFolder(c, f2);
    Make();
    view->ShowAllSubjects();
    const std::vector<QString> texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Alice"))) << texts[0].toStdString();
    EXPECT_EQ(view->RowIds(), (std::vector<QString>{a, b, c}));
    view->ShowFolders({f1, f2});
    EXPECT_EQ(view->RowIds(), (std::vector<QString>{a, b, c}));
    view->ShowFolders({f2});
    EXPECT_EQ(view->RowIds(), (std::vector<QString>{a, c}));
    // in the chosen folders' scope a new subject without a home gets a row; one homed elsewhere does not
    const QString d = Subject(QStringLiteral("Dave"));
    Subject(QStringLiteral("Eve"), f1);
    EXPECT_EQ(view->RowIds(), (std::vector<QString>{a, c, d}));
    view->ShowNone();
    EXPECT_TRUE(view->RowIds().empty());
    EXPECT_FALSE(view->Grid()->isEnabled());
}

TEST_F(PosesSubjectsView, RemovalShowsAtOnceWhileActiveAndOnActivationOtherwise)
{
    const QString a = Subject(QStringLiteral("A")), b = Subject(QStringLiteral("B")),
                  c = Subject(QStringLiteral("C"));
    Make();
    view->ShowAllSubjects();
    job.doc->RemoveItem(b);
    EXPECT_EQ(view->RowIds(), (std::vector<QString>{a, c}));
    view->SetActive(false);
    job.doc->RemoveItem(a);
    // The removed subject's row stays with an empty id, so c keeps row 1 until the view is
    // activated again.
    EXPECT_EQ(view->RowIds(), (std::vector<QString>{QString(), c}));
    // Covers both removals: neither the one shown at once nor the one held back has reached the
    // owner yet.
    EXPECT_TRUE(owner.heard.empty());
    view->SetActive(true);
    EXPECT_EQ(view->RowIds(), std::vector<QString>{c});
    EXPECT_EQ(owner.heard, std::vector<QString>{QStringLiteral("cleared")});
}

TEST_F(PosesSubjectsView, SelectedRowAnnouncesTheSubjectThenItsPrimaryImage)
{
    job.Fill(2);
    const QString a = Subject(QStringLiteral("A")), b = Subject(QStringLiteral("B"));
    const ID_LIST rows = job.doc->GetMatchIds();
    // Both images go to b and none to a, so selecting a logs an item line without an image line.
    job.doc->MatchWithSubject(rows.At(0), b);
    job.doc->MatchWithSubject(rows.At(1), b);
    const QString first = job.doc->GetMatchImageId(rows.At(0));
    const QString last = job.doc->GetMatchImageId(rows.At(1));
    Make();
    view->ShowAllSubjects();
    for (const bool primaryFirst : {true, false}) {
        SCOPED_TRACE(primaryFirst);
        job.doc->SetPrimaryImageFirst(primaryFirst);
        log.lines.clear();
        owner.heard.clear();
        // Moves the selection off row 1, where the previous pass left it, so that the click is a
        // real change of subject.
        view->SelectSubject(a, true);
        ClickRow(1);
        EXPECT_EQ(owner.heard, (std::vector<QString>{a, b}));
        ASSERT_EQ(log.lines.size(), 3);
        EXPECT_EQ(log.lines[0], QStringLiteral("Item ") + a);
        EXPECT_EQ(log.lines[1], QStringLiteral("Item ") + b);
        EXPECT_EQ(log.lines[2], QStringLiteral("Image ") + (primaryFirst ? first : last));
    }
    // the frame's own selection is not reported back to it
    owner.heard.clear();
    view->SelectSubject(a, false);
    EXPECT_TRUE(owner.heard.empty());
    // Row 1 was selected before, so position 0 shows that the silent call did move the selection.
    EXPECT_EQ(view->SearchPosition(), 0);
}

TEST_F(PosesSubjectsView, GetNextSelectsTheNextSubjectNeedingWorkOrBeeps)
{
    const QString a = Subject(QStringLiteral("A")), b = Subject(QStringLiteral("B")),
                  c = Subject(QStringLiteral("C"));
    Make();
    view->ShowAllSubjects();
    EXPECT_TRUE(QueryCommand(*view, ID_GET_NEXT).enabled);
    view->SelectSubject(b, true);
    owner.heard.clear();
    // The left side runs first, so beeps is read after the command. The check accepts either a
    // false result or a beep; the next line insists on the beep.
    EXPECT_FALSE(ExecuteCommand(*view, ID_GET_NEXT) && beeps == 0);
    EXPECT_EQ(beeps, 1);
    job.doc->SetItemRetouch(a, true);
    // From b in row 1 the search tests c in row 2, wraps to a in row 0 and stops there, before it
    // comes back to b.
    job.doc->SetItemRetouch(b, true);
    ASSERT_TRUE(ExecuteCommand(*view, ID_GET_NEXT));
    EXPECT_EQ(owner.heard, std::vector<QString>{a});
    EXPECT_EQ(view->Grid()->GetFocusCell().row, 0);
    // the selected subject alone needing work stays, unannounced, without a beep
    job.doc->SetItemRetouch(b, false);
    owner.heard.clear();
    ExecuteCommand(*view, ID_GET_NEXT);
    EXPECT_TRUE(owner.heard.empty());
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(view->Grid()->GetFocusCell().row, 0);
    // one row: the command is off
    job.doc->RemoveItem(a);
    job.doc->RemoveItem(c);
    EXPECT_FALSE(QueryCommand(*view, ID_GET_NEXT).enabled);
}

} // namespace
