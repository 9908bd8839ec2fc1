/*
 * These tests show a CPosesToolsDlg over the program's shared CPoses object, click and type in its
 * controls, and read the outcome back from CPoses. A few tests go the other way: they change
 * CPoses first and check what the controls then show. Since that object outlives a single test, it
 * is reset before and after each one. Make builds the dialog, so anything it should pick up at
 * opening has to be set before that call.
 */
#include "screens/poses/PosesToolsDlg.h"

#include "screens/poses/Poses.h"
#include "shell/CommandTarget.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "support/DialogControls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Starts with two sets, S1 holding poses 1 and 2 and S2 holding A. The dialog is not built here,
// so a test can prepare the poses first.
class PosesToolsBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetPosesForTest();
        poses().AddSet({"S1", "Standard", {"1", "2"}});
        poses().AddSet({"S2", "Seniors", {"A"}});
    }
    void TearDown() override
    {
        // The dialog was given a reference to the shared poses, so it goes before they are reset.
        bar.reset();
        ResetPosesForTest();
    }
    static CPoses &poses() { return GetPoses(); }
    void Make(CCmdTarget *commands = nullptr)
    {
        bar = std::make_unique<CPosesToolsDlg>(poses(), commands);
        bar->show();
    }
    template <class W>
    W *Find(int id) const
    {
        return ControlOf<W>(*bar, id);
    }
    // The click lands near the top left corner because a Qt check box or radio button takes clicks
    // on its indicator and label, and the centre of a wide one can miss both.
    void Click(int id) { QTest::mouseClick(Find<QAbstractButton>(id), Qt::LeftButton, {}, QPoint(4, 4)); }
    void TypeNumber(const QString &text)
    {
        QLineEdit *edit = Find<QLineEdit>(CPosesToolsDlg::IDC_NUMBER);
        edit->setFocus();
        edit->selectAll();
        // Typing an empty string sends no key at all, so Backspace deletes the selected text
        // instead.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }
    std::unique_ptr<CPosesToolsDlg> bar;
};

TEST_F(PosesToolsBar, ModeButtonsSetTheModeAndEnableOnlyTheirOwnControl)
{
    Make();
    auto *list = Find<QComboBox>(CPosesToolsDlg::IDC_SETS);
    auto *number = Find<QLineEdit>(CPosesToolsDlg::IDC_NUMBER);
    EXPECT_TRUE(Find<QRadioButton>(CPosesToolsDlg::IDC_MODE_SET)->isChecked());
    struct Case
    {
        int button;
        int mode;
        bool listOn, numberOn;
    };
    // The dialog opens in set mode, so that button comes last, when clicking it is a real change.
    for (const Case c : {Case{CPosesToolsDlg::IDC_MODE_OFF, CPoses::AssignOff, false, false},
                         Case{CPosesToolsDlg::IDC_MODE_NUMBERED, CPoses::AssignNumbered, false, true},
                         Case{CPosesToolsDlg::IDC_MODE_SET, CPoses::AssignFromSet, true, false}}) {
        SCOPED_TRACE(c.button);
        Click(c.button);
        EXPECT_EQ(poses().GetAssignMode(), c.mode);
        EXPECT_EQ(list->isEnabled(), c.listOn);
        EXPECT_EQ(number->isEnabled(), c.numberOn);
    }
}

TEST_F(PosesToolsBar, UnknownStoredModeShowsOffAndKeepsTheStoredValue)
{
    ScopedAppSettings settings;
    // 5 is none of the modes that have a button. Opening the dialog must not write the mode it
    // displays back over it.
    WriteProfileInt(QStringLiteral("Poses"), QStringLiteral("Assign"), 5);
    poses().LoadSettings();
    Make();
    EXPECT_TRUE(Find<QRadioButton>(CPosesToolsDlg::IDC_MODE_OFF)->isChecked());
    EXPECT_FALSE(Find<QComboBox>(CPosesToolsDlg::IDC_SETS)->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(CPosesToolsDlg::IDC_NUMBER)->isEnabled());
    EXPECT_EQ(poses().GetAssignMode(), 5);
}

TEST_F(PosesToolsBar, OnlyAWholeNumberAboveZeroChangesN)
{
    poses().SetAssignNumbered();
    poses().SetAssignToNumber(4);
    Make();
    EXPECT_EQ(Find<QLineEdit>(CPosesToolsDlg::IDC_NUMBER)->text(), QStringLiteral("4"));
    // Each attempt replaces the whole text, and N has to stay at 4 throughout, even while the
    // field is empty.
    for (const char *text : {"0", "", "x", "-2"}) {
        SCOPED_TRACE(text);
        TypeNumber(QString::fromLatin1(text));
        EXPECT_EQ(poses().GetAssignToNumber(), 4);
    }
    TypeNumber(QStringLiteral("12"));
    EXPECT_EQ(poses().GetAssignToNumber(), 12);
}

TEST_F(PosesToolsBar, UnknownCurrentSetSelectsNothingAndChoosingOneMakesItCurrent)
{
    // No listed set is called "gone", so the list has to open without a selection.
    poses().SetCurrentSet({"gone", "", {}});
    Make();
    auto *list = Find<QComboBox>(CPosesToolsDlg::IDC_SETS);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(1), QStringLiteral("Seniors"));
    EXPECT_EQ(list->currentIndex(), -1);
    list->setFocus();
    // From index -1 the Down key moves to row 0, which is S1.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(poses().GetCurrentSetName(), QStringLiteral("S1"));
    EXPECT_EQ(poses().GetOfferedPoses(), (std::vector<QString>{"1", "2"}));
}

TEST_F(PosesToolsBar, SetsChangeRefillsTheListKeepingTheCurrentSetByName)
{
    poses().SetCurrentSet(poses().Sets()[1]);
    Make();
    auto *list = Find<QComboBox>(CPosesToolsDlg::IDC_SETS);
    EXPECT_EQ(list->currentIndex(), 1);
    // Taken as a copy, because RemoveAllSets would leave a reference into the old list dangling.
    const auto seniors = poses().Sets()[1];
    poses().RemoveAllSets();
    poses().AddSet({"S3", "New", {}});
    poses().AddSet({seniors.name, "Seniors renamed", seniors.poses});
    // Raised once the new sets are complete. S2 is found again by its name although its title and
    // its row's neighbour changed.
    poses().Raise<PosesSetsChange>();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentText(), QStringLiteral("Seniors renamed"));
    poses().RemoveAllSets();
    poses().Raise<PosesSetsChange>();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->currentIndex(), -1);
}

TEST_F(PosesToolsBar, ChecksWriteTheRequirementsAndAutoGetNext)
{
    Make();
    Click(CPosesToolsDlg::IDC_REQ_POSE);
    // Only the clicked requirement turns off; the other two show that they start on.
    EXPECT_TRUE(poses().GetFindRequiresPrimary());
    EXPECT_FALSE(poses().GetFindRequiresPose());
    EXPECT_TRUE(poses().GetFindRequiresRetouching());
    Click(CPosesToolsDlg::IDC_REQ_PRIMARY);
    EXPECT_FALSE(poses().GetFindRequiresPrimary());
    Click(CPosesToolsDlg::IDC_AUTO_NEXT);
    EXPECT_FALSE(poses().GetAutoFindNext());
}

TEST_F(PosesToolsBar, GetNextRunsThroughTheCommandChainAndIsOffWithoutAHandler)
{
    Make();
    EXPECT_FALSE(Find<QPushButton>(ID_GET_NEXT)->isEnabled());
    // The first dialog had no command target. A second one is built to see the button enabled by a
    // handler.
    bar.reset();

    CCmdTarget frame;
    int runs = 0;
    frame.OnCommand(ID_GET_NEXT, [&] { ++runs; });
    Make(&frame);
    ASSERT_TRUE(Find<QPushButton>(ID_GET_NEXT)->isEnabled());
    Click(ID_GET_NEXT);
    EXPECT_EQ(runs, 1);
}

} // namespace
