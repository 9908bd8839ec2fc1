/*
 * Drives the pose sets dialog with mouse clicks and key strokes, then checks what reaches the
 * shared CPoses object. Each test starts with two sets, A and B, of which A is current. Edits stay
 * inside the dialog until it is accepted, and cancelling drops them, so the tests look at the
 * stored sets after closing. The event recorder is attached once the dialog is open and therefore
 * holds the changes made from then on, in order.
 */
#include "screens/poses/PoseSetsDlg.h"

#include "controls/GridCtrl.h"
#include "screens/poses/PosesToolsDlg.h"
#include "tests/support/EventLines.h"
#include "support/DialogControls.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace {

class PoseSetsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GetPoses returns one object shared by all tests, so it is reset before and after each of
        // them.
        ResetPosesForTest();
        poses().AddSet({"A", "Standard", {"1", "2"}});
        poses().AddSet({"B", "Seniors", {"x"}});
        poses().SetCurrentSet(poses().Sets()[0]);
    }
    void TearDown() override
    {
        // The dialog was constructed on the shared poses, so it goes before they are reset.
        dialog.reset();
        ResetPosesForTest();
    }
    static CPoses &poses() { return GetPoses(); }
    void Open()
    {
        dialog = std::make_unique<CPoseSetsDlg>(poses());
        dialog->show();
        events.RecordOtherClassNames();
        poses().Attach(&events);
    }
    QPushButton *Button(int id) const { return ControlOf<QPushButton>(*dialog, id); }
    // Ids 1 and 2 are the standard OK and Cancel buttons. A failed assertion here leaves just this
    // helper, and the calling test runs on.
    void Press(int id)
    {
        QPushButton *b = Button(id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Row 0 holds the headings, so row 1 is the first set or pose.
    static void ClickRow(CGridCtrl *grid, int row)
    {
        QRect rect;
        ASSERT_TRUE(grid->GetCellRect(row, 1, &rect));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    }
    static void TypeInEditor(CGridCtrl *grid, const QString &text)
    {
        QWidget *editor = grid->GetEditor();
        ASSERT_NE(editor, nullptr);
        // Selects what is already in the editor, so the typed text replaces it instead of being
        // added to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    }
    std::unique_ptr<CPoseSetsDlg> dialog;
    EventLines events;
};

TEST_F(PoseSetsDialog, RenamedDescriptionStaysTheCurrentSet)
{
    Open();
    ClickRow(dialog->SetList(), 1);
    dialog->SetList()->EditFocusCell();
    TypeInEditor(dialog->SetList(), QStringLiteral("Renamed"));
    // OK while the description is still in its editor
    dialog->accept();
    ASSERT_EQ(poses().Sets().size(), 2u);
    EXPECT_EQ(poses().Sets()[0].description, QStringLiteral("Renamed"));
    EXPECT_EQ(poses().Sets()[0].name, QStringLiteral("A"));
    EXPECT_EQ(poses().GetCurrentSetName(), QStringLiteral("A"));
    // The name identifies a set and the description is what the user edits. Renaming leaves the
    // name A alone, so the current set stays valid and no change of the current set is reported.
    EXPECT_EQ(events.lines, QStringList{EventClassName<PosesSetsChange>()});
}

TEST_F(PoseSetsDialog, RemovingTheCurrentSetEmptiesItAndTheToolsBarSelectsNothing)
{
    // Created before the dialog, so the bar has to follow the change through the poses' events.
    CPosesToolsDlg bar(poses(), nullptr);
    auto *list = bar.findChild<QComboBox *>(QString::number(CPosesToolsDlg::IDC_SETS));
    ASSERT_EQ(list->currentIndex(), 0);
    Open();
    ClickRow(dialog->SetList(), 1);
    Press(CPoseSetsDlg::IDC_REMOVE_SET);
    Press(1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(poses().Sets().size(), 1u);
    EXPECT_EQ(poses().Sets()[0].name, QStringLiteral("B"));
    EXPECT_TRUE(poses().GetCurrentSetName().isEmpty());
    EXPECT_TRUE(poses().GetOfferedPoses().empty());
    // The order matters: the current set is reported as gone before the list of sets changes.
    EXPECT_EQ(events.lines, (QStringList{EventClassName<PosesCurrentSetChange>(), EventClassName<PosesSetsChange>()}));
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentIndex(), -1);
}

TEST_F(PoseSetsDialog, MovedSetKeepsItsPoses)
{
    Open();
    ClickRow(dialog->SetList(), 2);
    // Two rows are the heading and the single pose of set B.
    EXPECT_EQ(dialog->PoseList()->GetRowCount(), 2);
    EXPECT_EQ(dialog->PoseList()->GetItemText(1, 1), QStringLiteral("x"));
    Press(CPoseSetsDlg::IDC_SET_UP);
    // The focus moves up together with the set, so the pose list still shows B's pose and not
    // those of A.
    EXPECT_EQ(dialog->PoseList()->GetItemText(1, 1), QStringLiteral("x"));
    Press(1);
    ASSERT_EQ(poses().Sets().size(), 2u);
    EXPECT_EQ(poses().Sets()[0], (CPoses::POSE_SET{"B", "Seniors", {"x"}}));
    EXPECT_EQ(poses().Sets()[1], (CPoses::POSE_SET{"A", "Standard", {"1", "2"}}));
}

TEST_F(PoseSetsDialog, AddedPosesAreStoredEmptyOrAsTypedWithTheEditorStillOpen)
{
    Open();
    ClickRow(dialog->SetList(), 2);
    Press(CPoseSetsDlg::IDC_ADD_POSE);
    // The second press comes while the first new pose is still being edited. That pose is kept as
    // an empty text, and the typing goes into the second one.
    Press(CPoseSetsDlg::IDC_ADD_POSE);
    TypeInEditor(dialog->PoseList(), QStringLiteral("Side"));
    // The poses of another set survive switching between sets.
    dialog->accept();
    ASSERT_EQ(poses().Sets().size(), 2u);
    EXPECT_EQ(poses().Sets()[1].poses, (std::vector<QString>{"x", "", "Side"}));
    EXPECT_EQ(poses().Sets()[0].poses, (std::vector<QString>{"1", "2"}));
}

TEST_F(PoseSetsDialog, NewSetGetsAFreshNameAndCancelChangesNothing)
{
    Open();
    Press(CPoseSetsDlg::IDC_NEW_SET);
    TypeInEditor(dialog->SetList(), QStringLiteral("Groups"));
    Press(CPoseSetsDlg::IDC_ADD_POSE);
    TypeInEditor(dialog->PoseList(), QStringLiteral("Row"));
    Press(2);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(poses().Sets().size(), 2u);
    EXPECT_TRUE(events.lines.empty());

    // The second half repeats the same input and accepts it, so the difference in outcome comes
    // from the way the dialog is closed.
    dialog.reset();
    Open();
    Press(CPoseSetsDlg::IDC_NEW_SET);
    TypeInEditor(dialog->SetList(), QStringLiteral("Groups"));
    Press(CPoseSetsDlg::IDC_ADD_POSE);
    TypeInEditor(dialog->PoseList(), QStringLiteral("Row"));
    dialog->accept();
    ASSERT_EQ(poses().Sets().size(), 3u);
    const auto &added = poses().Sets()[2];
    EXPECT_EQ(added.description, QStringLiteral("Groups"));
    EXPECT_EQ(added.poses, std::vector<QString>{"Row"});
    EXPECT_FALSE(added.name.isEmpty());
    // The name is made by the dialog and not taken from the typed description, so a later rename
    // cannot break references to the set.
    EXPECT_NE(added.name, added.description);
}

TEST_F(PoseSetsDialog, ButtonsFollowTheFocusRows)
{
    Open();
    struct Expect
    {
        int id;
        bool on;
    };
    const auto check = [&](const char *what, std::initializer_list<Expect> expected) {
        // Adds the step's label to each failure, since the ids alone do not tell which state was
        // being checked.
        SCOPED_TRACE(what);
        for (const Expect &e : expected)
            EXPECT_EQ(Button(e.id)->isEnabled(), e.on) << e.id;
    };
    using D = CPoseSetsDlg;
    check("nothing chosen", {{D::IDC_ADD_POSE, false}, {D::IDC_REMOVE_SET, false}, {D::IDC_REMOVE_POSE, false},
                             {D::IDC_SET_UP, false}, {D::IDC_SET_DOWN, false}, {D::IDC_POSE_UP, false},
                             {D::IDC_POSE_DOWN, false}, {D::IDC_NEW_SET, true}});
    ClickRow(dialog->SetList(), 1);
    check("first set", {{D::IDC_ADD_POSE, true}, {D::IDC_REMOVE_SET, true}, {D::IDC_SET_UP, false},
                        {D::IDC_SET_DOWN, true}, {D::IDC_REMOVE_POSE, false}});
    ClickRow(dialog->PoseList(), 1);
    check("first pose", {{D::IDC_REMOVE_POSE, true}, {D::IDC_POSE_UP, false}, {D::IDC_POSE_DOWN, true}});
    ClickRow(dialog->PoseList(), 2);
    check("last pose", {{D::IDC_POSE_UP, true}, {D::IDC_POSE_DOWN, false}});
    Press(D::IDC_POSE_UP);
    EXPECT_EQ(dialog->PoseList()->GetItemText(1, 1), QStringLiteral("2"));
    // Choosing another set leaves no pose chosen, so removing a pose is off again although this
    // set has one.
    ClickRow(dialog->SetList(), 2);
    check("last set", {{D::IDC_SET_UP, true}, {D::IDC_SET_DOWN, false}, {D::IDC_REMOVE_POSE, false}});
    dialog->accept();
    // Moving pose 2 up turned 1, 2 into 2, 1. The new order was kept while set B was shown and is
    // stored on accept.
    EXPECT_EQ(poses().Sets()[0].poses, (std::vector<QString>{"2", "1"}));
}

} // namespace
