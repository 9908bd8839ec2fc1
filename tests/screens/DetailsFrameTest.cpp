// The Details frame: splitters, the pending subject of another mode, subject scans.
#include "DetailsTestSupport.h"

#include "screens/details/DetailsDataItemsPage.h"
#include "screens/details/DetailsDataView.h"
#include "screens/details/DetailsFrame.h"
#include "screens/details/OtherDetailsView.h"
#include "shell/MenuResources.h"
#include "common/AppEvents.h"
#include "controls/GridCtrl.h"
#include "controls/SplitterWnd.h"
#include "platform/registry/Profile.h"

#include <QElapsedTimer>
#include <QTest>
#include <QToolBar>

using namespace detailstest;

namespace {

class DetailsFrameTest : public DetailsJob
{
protected:
    std::unique_ptr<CDetailsFrame> Make()
    {
        auto frame = std::make_unique<CDetailsFrame>(doc);
        frame->resize(1200, 800);
        frame->ActivateMode();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        QApplication::processEvents();
        FileNewEvent opened;
        doc->FireEvent(opened);
        return frame;
    }
};

} // namespace

TEST_F(DetailsFrameTest, FirstRunSplitsTheClientAndARestartRestoresBothSplitters)
{
    int left = 0, leftMin = 0, tree = 0, treeMin = 0;
    {
        auto frame = Make();
        frame->OuterSplitter()->GetColumnInfo(0, left, leftMin);
        frame->InnerSplitter()->GetRowInfo(0, tree, treeMin);
        EXPECT_EQ(left, 400);
        EXPECT_EQ(leftMin, 100);
        EXPECT_EQ(tree, 533);
        EXPECT_EQ(treeMin, 100);
        frame->OuterSplitter()->SetColumnInfo(0, 350, 100);
        frame->InnerSplitter()->SetRowInfo(0, 300, 100);
        frame->OuterSplitter()->RecalcLayout();
        frame->InnerSplitter()->RecalcLayout();
    }
    EXPECT_EQ(GetProfileInt(QStringLiteral("Details Frame\\Split 1\\"), QStringLiteral("Col0 Size"), -1), 350);
    auto again = Make();
    again->OuterSplitter()->GetColumnInfo(0, left, leftMin);
    again->InnerSplitter()->GetRowInfo(0, tree, treeMin);
    EXPECT_EQ(left, 350);
    EXPECT_EQ(tree, 300);
}

// A session that never opens the Details screen has no layout of its own to store: the frame
// it made and never showed must leave the stored splitters (or their absence) as they were,
// else the next start opens with the folder tree squeezed to nothing.
TEST_F(DetailsFrameTest, AFrameNeverShownKeepsTheStoredSplitters)
{
    const QString split1 = QStringLiteral("Details Frame\\Split 1\\");
    {
        auto frame = Make();
        frame->OuterSplitter()->SetColumnInfo(0, 350, 100);
        frame->OuterSplitter()->RecalcLayout();
    }
    { CDetailsFrame unseen(doc); }
    EXPECT_EQ(GetProfileInt(split1, QStringLiteral("Col0 Size"), -1), 350);
    auto again = Make();
    int left = 0, leftMin = 0;
    again->OuterSplitter()->GetColumnInfo(0, left, leftMin);
    EXPECT_EQ(left, 350);
}

// The tool bar's buttons follow their commands: with no text exchange installed the import
// and export buttons show disabled instead of doing nothing, and a job's own commands are on.
TEST_F(DetailsFrameTest, ToolBarButtonsFollowTheirCommandsAtIdle)
{
    auto frame = Make();
    auto *bar = frame->findChild<QToolBar *>();
    ASSERT_TRUE(bar);
    auto button = [&](int id) -> QAction * {
        for (QAction *action : bar->actions())
            if (action->data().toInt() == id)
                return action;
        return nullptr;
    };
    for (QAction *action : bar->actions())
        action->setEnabled(true);
    RaiseIdleTimeEvent();
    ASSERT_TRUE(button(CDetailsFrame::ID_IMPORT_TEXT) && button(CDetailsFrame::ID_EXPORT_TEXT));
    EXPECT_FALSE(button(CDetailsFrame::ID_IMPORT_TEXT)->isEnabled());
    EXPECT_FALSE(button(CDetailsFrame::ID_EXPORT_TEXT)->isEnabled());
    EXPECT_TRUE(button(33501)->isEnabled()) << "New Folder with a job open";
}

TEST_F(DetailsFrameTest, ASubjectChosenElsewhereIsSelectedOnReturnAndForgottenWhenDeleted)
{
    UseSurnameAndAge();
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString homed = Subject(f, QStringLiteral("Ames"));
    doc->AddItemToFolder(homed, f);
    const QString loose = Subject(QString(), QStringLiteral("Bell"));
    auto frame = Make();
    auto *page = static_cast<CDetailsDataItemsPage *>(frame->DataView()->GetPage());

    frame->DeactivateMode();
    ItemSelectEvent chosen(ItemSelectEvent::Single, homed, ID_LIST());
    doc->FireEvent(chosen);
    EXPECT_EQ(frame->PendingSubject(), homed);
    frame->ActivateMode();
    EXPECT_EQ(page->GetListChoice(), CDetailsDataItemsPage::ListFolder);
    EXPECT_EQ(page->GetFolderId(), f);
    EXPECT_EQ(page->GetSelectedItemIds(), std::vector<QString>{homed});

    frame->DeactivateMode();
    ItemSelectEvent other(ItemSelectEvent::Single, loose, ID_LIST());
    doc->FireEvent(other);
    frame->ActivateMode();
    EXPECT_EQ(page->GetListChoice(), CDetailsDataItemsPage::ListAll);
    EXPECT_EQ(page->GetSelectedItemIds(), std::vector<QString>{loose});

    frame->DeactivateMode();
    doc->FireEvent(chosen);
    doc->RemoveItem(homed);
    EXPECT_TRUE(frame->PendingSubject().isEmpty());
}

TEST_F(DetailsFrameTest, AScannedIdSharedByTwoBeepsLaterAndOneHeldByOneIsSelected)
{
    DETAILSDEF def = doc->GetDetailsDef();
    def.itemFields.RemoveAll();
    def.itemFields.Add({QStringLiteral("F-ID"), QStringLiteral("Id"), DetailFieldText, {}, {}, DetailRoleUniqueId});
    doc->SetDetailsDef(def);
    auto make = [&](const QString &id) {
        CDetailsValues values;
        values.SetValue(QStringLiteral("F-ID"), Variant(id));
        return doc->AddItem(QString(), QString(), values);
    };
    make(QStringLiteral("X1"));
    make(QStringLiteral("X1"));
    const QString single = make(QStringLiteral("Y2"));
    auto frame = Make();
    DetailsEventLog log(*doc);

    QElapsedTimer clock;
    clock.start();
    BCSubjectEvent shared(QStringLiteral("X1"));
    AppEventSource().Fire(&shared);
    EXPECT_EQ(beeps, 0);
    QTRY_COMPARE_WITH_TIMEOUT(beeps, 1, 2000);
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_TRUE(log.names.isEmpty());

    BCSubjectEvent one(QStringLiteral("Y2"));
    AppEventSource().Fire(&one);
    auto *page = static_cast<CDetailsDataItemsPage *>(frame->DataView()->GetPage());
    EXPECT_EQ(page->GetSelectedItemIds(), std::vector<QString>{single});
    EXPECT_TRUE(log.names.contains(QStringLiteral("ItemSelect(0,%1)").arg(single)));
}

TEST_F(DetailsFrameTest, FolderNodesSwitchTheTableAndTheOtherDetails)
{
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    auto frame = Make();
    frame->FoldersView()->SelectAll();
    EXPECT_EQ(frame->OtherDetailsView()->GetMode(), COtherDetailsView::ModeFile);
    frame->FoldersView()->Tree()->setCurrentItem(frame->FoldersView()->FoldersNode());
    EXPECT_EQ(frame->OtherDetailsView()->GetMode(), COtherDetailsView::ModeNothing);
    EXPECT_FALSE(frame->OtherDetailsView()->Grid()->isEnabled());
    frame->FoldersView()->SelectFolder(f);
    EXPECT_EQ(frame->OtherDetailsView()->GetMode(), COtherDetailsView::ModeFolder);
}

TEST_F(DetailsFrameTest, DeleteWithTheFocusInTheTreeRemovesTheFolderAndNeverSubjects)
{
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString s = doc->AddItem(f, QString(), {});
    doc->AddItemToFolder(s, f);
    auto frame = Make();
    dialogs.defaultMessageBoxAnswer = IDYES;
    frame->FoldersView()->SelectFolder(f);
    auto *page = static_cast<CDetailsDataItemsPage *>(frame->DataView()->GetPage());
    page->Table()->SelectAll(TRUE);
    frame->FoldersView()->Tree()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), frame->FoldersView()->Tree());
    ASSERT_TRUE(ExecuteCommand(*frame, 32811));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Are you sure you want to delete this folder?"));
    EXPECT_FALSE(doc->FolderExists(f));
    EXPECT_TRUE(doc->ItemExists(s));
}

TEST_F(DetailsFrameTest, MenuAndKeyTableCarryTheScreensCommands)
{
    auto frame = Make();
    const MenuDef *menu = FindMenuResource(510);
    ASSERT_NE(menu, nullptr);
    QStringList popups;
    for (const MenuItemDef &popup : menu->popups)
        popups << popup.text;
    EXPECT_EQ(popups, (QStringList{"&File", "&Edit", "F&olders", "&Subjects", "&Orders"}));
    const std::vector<AccelDef> *keys = FindAcceleratorResource(510);
    ASSERT_NE(keys, nullptr);
    auto bound = [keys](int key, Qt::KeyboardModifiers mods) {
        for (const AccelDef &accel : *keys)
            if (accel.key == key && accel.modifiers == mods)
                return accel.command;
        return 0;
    };
    EXPECT_EQ(bound(Qt::Key_Delete, Qt::NoModifier), 32811);
    EXPECT_EQ(bound(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier), 34009);
    EXPECT_EQ(bound(Qt::Key_F3, Qt::NoModifier), 35285);
    EXPECT_EQ(bound(Qt::Key_F4, Qt::NoModifier), 33202);
}
