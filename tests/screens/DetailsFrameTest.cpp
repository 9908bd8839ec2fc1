// The Details frame: splitters, the pending subject of another mode, subject scans.
#include "DetailsTestSupport.h"

#include "screens/details/DetailsDataItemsPage.h"
#include "screens/details/DetailsDataView.h"
#include "screens/details/DetailsFoldersView.h"
#include "screens/details/DetailsFrame.h"
#include "screens/details/OtherDetailsView.h"
#include "shell/MenuResources.h"
#include "shell/PreTranslate.h"
#include "common/AppEvents.h"
#include "controls/GridCtrl.h"
#include "controls/MyTreeCtrl.h"
#include "controls/SplitterWnd.h"
#include "platform/registry/Profile.h"
#include "support/Deadline.h"
#include "orders/OrderReports.h"
#include "shell/CommandIds.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolBar>

using namespace detailstest;

namespace {

// Runs the whole Details frame over a document and checks that the folder tree, the subjects
// table, the other-details grid and the tool bar stay in step. A test prepares the document, gets
// a shown and active frame from Make, then acts through the document's events, through commands,
// or through real mouse and key input. What the panes show is compared with the document
// afterwards. Splitter sizes outlive a frame through the profile, so the tests on them destroy one
// frame before making the next.
class DetailsFrameTest : public DetailsJob
{
protected:
    // The caller owns the frame, and letting it go out of scope is how tests close the screen. The
    // waits use EXPECT because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<CDetailsFrame> Make()
    {
        auto frame = std::make_unique<CDetailsFrame>(doc, services);
        // Sized before the mode is activated, so the first layout is worked out from 1200 by 800;
        // the splitter test relies on these numbers.
        frame->resize(1200, 800);
        frame->ActivateMode();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // Being visible is not enough: focus and key handling need an active window, and several
        // tests look up the focus widget.
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        QApplication::processEvents();
        // Announces the job once the frame exists, so its panes take the document up through the
        // same event as for a newly opened one. Folders and subjects a test added earlier are
        // picked up here.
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
        // The frame lives in a block of its own because its sizes are stored as it goes away; the
        // profile is read after the closing brace.
        auto frame = Make();
        frame->OuterSplitter()->GetColumnInfo(0, left, leftMin);
        frame->InnerSplitter()->GetRowInfo(0, tree, treeMin);
        // First-run sizes for a 1200 by 800 frame: 1200 / 3 = 400 for the left column, and 800 * 2
        // / 3 = 533, cut to a whole number, for the tree's row.
        EXPECT_EQ(left, 400);
        EXPECT_EQ(leftMin, 100);
        EXPECT_EQ(tree, 533);
        EXPECT_EQ(treeMin, 100);
        // Sets new sizes and then recalculates the layout, as a user's drag of the bars would
        // leave them. Both differ from the first-run values, so reading them back cannot be
        // mistaken for the defaults.
        frame->OuterSplitter()->SetColumnInfo(0, 350, 100);
        frame->InnerSplitter()->SetRowInfo(0, 300, 100);
        frame->OuterSplitter()->RecalcLayout();
        frame->InnerSplitter()->RecalcLayout();
    }
    // The fallback of -1 tells a missing entry from a stored size.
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
        // Stores a known width first, so there is something for the unseen frame to spoil.
        auto frame = Make();
        frame->OuterSplitter()->SetColumnInfo(0, 350, 100);
        frame->OuterSplitter()->RecalcLayout();
    }
    { CDetailsFrame unseen(doc, services); }
    // The unseen frame was made and destroyed without ActivateMode, and its end must not have
    // written over the 350.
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
    // A button is identified by the command id kept in its action's data; null means the bar has
    // no such button.
    auto button = [&](int id) -> QAction * {
        for (QAction *action : bar->actions())
            if (action->data().toInt() == id)
                return action;
        return nullptr;
    };
    // Everything is switched on by hand first, so a button found disabled below was disabled by
    // the idle update and not left so from the start.
    for (QAction *action : bar->actions())
        action->setEnabled(true);
    RaiseIdleTimeEvent();
    ASSERT_TRUE(button(ID_IMPORT_TEXT) && button(ID_EXPORT_TEXT));
    EXPECT_FALSE(button(ID_IMPORT_TEXT)->isEnabled());
    EXPECT_FALSE(button(ID_EXPORT_TEXT)->isEnabled());
    EXPECT_TRUE(button(ID_FOLDER_NEW)->isEnabled()) << "New Folder with a job open";
}

TEST_F(DetailsFrameTest, ASubjectChosenElsewhereIsSelectedOnReturnAndForgottenWhenDeleted)
{
    UseSurnameAndAge();
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString homed = Subject(f, QStringLiteral("Ames"));
    doc->AddItemToFolder(homed, f);
    const QString loose = Subject(QString(), QStringLiteral("Bell"));
    auto frame = Make();
    // The cast is unchecked; it holds as long as the data view's page is the subjects page.
    auto *page = static_cast<CDetailsDataItemsPage *>(frame->DataView()->GetPage());

    // While the frame is not the active mode, a selection made elsewhere is kept as pending
    // instead of being applied at once.
    frame->DeactivateMode();
    ItemSelectEvent chosen(ItemSelectEvent::Single, homed, ID_LIST());
    doc->FireEvent(chosen);
    EXPECT_EQ(frame->PendingSubject(), homed);
    // On return the pending subject is shown where it lives: this one is filed in F, so the table
    // switches to that folder's list before selecting it.
    frame->ActivateMode();
    EXPECT_EQ(page->GetListChoice(), CDetailsDataItemsPage::ListFolder);
    EXPECT_EQ(page->GetFolderId(), f);
    EXPECT_EQ(page->GetSelectedItemIds(), std::vector<QString>{homed});

    // A subject without a folder can be found in the All list alone, so the table has to leave F
    // to show it.
    frame->DeactivateMode();
    ItemSelectEvent other(ItemSelectEvent::Single, loose, ID_LIST());
    doc->FireEvent(other);
    frame->ActivateMode();
    EXPECT_EQ(page->GetListChoice(), CDetailsDataItemsPage::ListAll);
    EXPECT_EQ(page->GetSelectedItemIds(), std::vector<QString>{loose});

    frame->DeactivateMode();
    // The first event is fired again to make homed pending, and then the subject is deleted. The
    // frame must drop the id at that moment, or the next activation would look for a subject that
    // no longer exists.
    doc->FireEvent(chosen);
    doc->RemoveItem(homed);
    EXPECT_TRUE(frame->PendingSubject().isEmpty());
}

TEST_F(DetailsFrameTest, AScannedIdSharedByTwoBeepsLaterAndOneHeldByOneIsSelected)
{
    DETAILSDEF def = doc->GetDetailsDef();
    def.itemFields.RemoveAll();
    // The unique-id role is what makes this field the one a scanned code is compared with.
    def.itemFields.Add({QStringLiteral("F-ID"), QStringLiteral("Id"), DetailFieldText, {}, {}, DetailRoleUniqueId});
    doc->SetDetailsDef(def);
    auto make = [&](const QString &id) {
        CDetailsValues values;
        values.SetValue(QStringLiteral("F-ID"), Variant(id));
        return doc->AddItem(QString(), QString(), values);
    };
    // Two subjects share X1, so a scan of it names no single subject, while Y2 belongs to one.
    make(QStringLiteral("X1"));
    make(QStringLiteral("X1"));
    const QString single = make(QStringLiteral("Y2"));
    auto frame = Make();
    // Created after the frame, so the events of opening the job are not in the log.
    DetailsEventLog log(*doc);

    QElapsedTimer clock;
    // Started before the scan is fired, so the time measured can only be longer than the true
    // delay and the lower bound below holds.
    clock.start();
    BCSubjectEvent shared(QStringLiteral("X1"));
    AppEventSource().Fire(&shared);
    // Firing the event must return without a beep. The beep comes later from the event loop, which
    // WaitUntil keeps running, and the check after it rules out a second one.
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(WaitUntil([&] { return beeps != 0; }, std::chrono::seconds(2)));
    EXPECT_EQ(beeps, 1);
    EXPECT_GE(clock.elapsed(), 190);
    // An ambiguous scan must not select either subject, so no event reached the document.
    EXPECT_TRUE(log.lines.isEmpty());

    BCSubjectEvent one(QStringLiteral("Y2"));
    // The unambiguous case needs no waiting: the row is selected, and the selection is announced
    // to the rest of the program, by the time Fire returns.
    AppEventSource().Fire(&one);
    auto *page = static_cast<CDetailsDataItemsPage *>(frame->DataView()->GetPage());
    EXPECT_EQ(page->GetSelectedItemIds(), std::vector<QString>{single});
    EXPECT_TRUE(log.lines.contains(QStringLiteral("ItemSelect(0,%1)").arg(single)));
}

TEST_F(DetailsFrameTest, FolderNodesSwitchTheTableAndTheOtherDetails)
{
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    auto frame = Make();
    // The three kinds of node are taken in turn: All shows the job's own details, the Folders node
    // has no details and leaves the grid disabled, and a folder shows its own.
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
    // The subject's row is selected on purpose. If the command went to the table instead of the
    // tree, it would have something to delete and the last check would fail.
    page->Table()->SelectAll(TRUE);
    // The focus decides which pane gets Delete, so the test makes sure the tree really has it
    // before running the command.
    frame->FoldersView()->Tree()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), frame->FoldersView()->Tree());
    ASSERT_TRUE(ExecuteCommand(*frame, ID_EDIT_DELETE));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Are you sure you want to delete this folder?"));
    EXPECT_FALSE(doc->FolderExists(f));
    // Deleting a folder unfiles its subjects and keeps them, even those whose home it was.
    EXPECT_TRUE(doc->ItemExists(s));
}

TEST_F(DetailsFrameTest, MenuAndKeyTableCarryTheScreensCommands)
{
    auto frame = Make();
    const MenuDef *menu = FindMenuResource(IDR_DETAILS_MENU);
    ASSERT_NE(menu, nullptr);
    // The texts are compared with their ampersands, so the keyboard mnemonics are checked along
    // with the names and the order.
    QStringList popups;
    for (const MenuItemDef &popup : menu->popups)
        popups << popup.text;
    EXPECT_EQ(popups, (QStringList{"&File", "&Edit", "F&olders", "&Subjects", "&Orders"}));
    // The job's reports are reached from the Orders popup.
    const MenuItemDef &orders = menu->popups.back();
    ASSERT_FALSE(orders.items.empty());
    const MenuItemDef &reports = orders.items.back();
    EXPECT_TRUE(reports.isPopup);
    EXPECT_EQ(reports.text, QStringLiteral("&Reports"));
    // Ids and texts are paired up to be compared in one go, which also fixes the order. A double
    // ampersand in a menu text is shown as a single one.
    std::vector<std::pair<int, QString>> items;
    for (const MenuItemDef &item : reports.items)
        items.emplace_back(item.id, item.text);
    const std::vector<std::pair<int, QString>> expected = {
        {ID_REPORT_ORDER_STATISTICS, QStringLiteral("Order &statistics ...")},      {ID_REPORT_COMMENTS_UNPAID, QStringLiteral("&Comments ...")},
        {ID_REPORT_CHECKED_DELIVERED, QStringLiteral("Checked && &delivered ...")}, {ID_REPORT_GROUP_COUNT, QStringLiteral("&Group count ...")},
        {ID_REPORT_UNPHOTOGRAPHED, QStringLiteral("&Unphotographed subjects ...")}};
    EXPECT_EQ(items, expected);
    // The key table is stored under the same resource id as the menu.
    const std::vector<AccelDef> *keys = FindAcceleratorResource(IDR_DETAILS_MENU);
    ASSERT_NE(keys, nullptr);
    // Returns the command of the first entry whose key and modifiers both match exactly, or 0 if
    // the key is not bound. Ctrl+D alone would therefore not find the entry for Ctrl+Shift+D.
    auto bound = [keys](int key, Qt::KeyboardModifiers mods) {
        for (const AccelDef &accel : *keys)
            if (accel.key == key && accel.modifiers == mods)
                return accel.command;
        return 0;
    };
    EXPECT_EQ(bound(Qt::Key_Delete, Qt::NoModifier), ID_EDIT_DELETE);
    EXPECT_EQ(bound(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier), CDetailsDataItemsPage::ID_DUPLICATE_WITH_IMAGES);
    EXPECT_EQ(bound(Qt::Key_F3, Qt::NoModifier), CDetailsDataItemsPage::ID_ADD_ORDER);
    EXPECT_EQ(bound(Qt::Key_F4, Qt::NoModifier), ID_MODE_DETAILS);
}

TEST_F(DetailsFrameTest, ShiftCtrlDragFromAllLinksEverySubjectNotHomedInTheFolder)
{
    UseSurnameAndAge();
    const QString b = doc->AddFolder(QString(), QStringLiteral("B"), {});
    // The two subjects differ in their home: loose has none and homed lives in B. The same drop
    // must treat them differently.
    const QString loose = Subject(QString(), QStringLiteral("Loose"));
    const QString homed = Subject(b, QStringLiteral("Homed"));
    doc->AddItemToFolder(homed, b);
    auto frame = Make();
    frame->FoldersView()->SelectAll();
    auto *page = static_cast<CDetailsDataItemsPage *>(frame->DataView()->GetPage());
    auto *table = page->Table();
    CMyTreeCtrl *tree = frame->FoldersView()->Tree();
    const QPoint over = tree->visualItemRect(tree->FindNode(b)).center();
    // The platform's part of the drag: the cursor reaches folder B with Shift and Ctrl held and
    // the button is released there; the tree gets what the system would send it.
    Qt::DropAction answered = Qt::IgnoreAction;
    // Replaces the system's drag loop, which a test cannot drive. The runner takes ownership of
    // the data and refers to the test's local variables, so it may run only while this test is
    // running.
    page->SetDragRunner([&](QMimeData *data) {
        const std::unique_ptr<QMimeData> owned(data);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        const Qt::KeyboardModifiers keys = Qt::ShiftModifier | Qt::ControlModifier;
        // Enter, move and drop are sent in the order Qt would send them, with both keys held. The
        // tree works out the link from the modifiers, since copy, move and link are all on offer.
        QDragEnterEvent enter(over, actions, data, Qt::LeftButton, keys);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(over, actions, data, Qt::LeftButton, keys);
        QApplication::sendEvent(tree->viewport(), &move);
        // A move the tree refuses ends the drag without a drop, and 0 tells the table that nothing
        // was done.
        if (!move.isAccepted())
            return 0;
        QDropEvent drop(over, actions, data, Qt::NoButton, keys);
        QApplication::sendEvent(tree->viewport(), &drop);
        answered = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        // Translates Qt's answer into the effect number the table expects: 1 for copy, 2 for move,
        // 4 for link and 0 for none.
        return answered == Qt::LinkAction ? 4 : answered == Qt::CopyAction ? 1 : answered == Qt::MoveAction ? 2 : 0;
    });
    auto cell = [table](int row) {
        QRect r;
        table->GetCellRect(row, 1, &r);
        return r.center();
    };
    // The row count includes the header, so one is taken off to get the number of subjects.
    ASSERT_EQ(table->GetRowCount(FALSE) - 1, 2);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell(1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(2));
    ASSERT_EQ(page->GetSelectedItemIds().size(), 2u);
    // Press on the selection and move off the cell: the table starts the drag.
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, cell(1));
    // Built by hand so that it carries the left button as held, going from the first row to the
    // second.
    QMouseEvent drag(QEvent::MouseMove, cell(2), table->viewport()->mapToGlobal(cell(2)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &drag);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, cell(2));

    EXPECT_EQ(answered, Qt::LinkAction);
    EXPECT_TRUE(doc->HasItemRelationship(loose, b));
    EXPECT_FALSE(doc->HasItemRelationship(homed, b)); // homed in B: no link to its own home
    EXPECT_FALSE(doc->IsItemInFolder(loose, b));      // linked, not filed
    // After a move the table would have rows to take out; a link leaves the subjects where they
    // are, so both must still be listed.
    EXPECT_EQ(table->GetRowCount(FALSE) - 1, 2);     // a link from All removes no rows
}

TEST_F(DetailsFrameTest, RemovingAFolderWithSubFoldersKeepsTreeTableAndGridInStep)
{
    UseSurnameAndAge();
    const QString parent = doc->AddFolder(QString(), QStringLiteral("P"), {});
    const QString child = doc->AddFolder(parent, QStringLiteral("C"), {});
    const QString grand = doc->AddFolder(child, QStringLiteral("G"), {});
    const QString other = doc->AddFolder(QString(), QStringLiteral("Q"), {});
    const QString s = Subject(child, QStringLiteral("Sub"));
    doc->AddItemToFolder(s, child);
    const QString t = Subject(other, QStringLiteral("Other"));
    doc->AddItemToFolder(t, other);
    auto frame = Make();
    dialogs.defaultMessageBoxAnswer = IDYES;
    auto *page = static_cast<CDetailsDataItemsPage *>(frame->DataView()->GetPage());
    CMyTreeCtrl *tree = frame->FoldersView()->Tree();
    // Remembered so that the check below can show that exactly the removed nodes were dropped from
    // the tree's folder map.
    const std::size_t mappedBefore = tree->MappedCount();

    // The shown folder is the removed one, then one of its sub-folders.
    frame->FoldersView()->SelectFolder(child);
    // The folder on show is C while its parent P is removed, so the panes must notice a removal
    // that does not name their own folder.
    ASSERT_EQ(page->GetListChoice(), CDetailsDataItemsPage::ListFolder);
    ASSERT_EQ(page->Table()->GetRowCount(FALSE) - 1, 1);
    doc->RemoveFolder(parent); // the job changes under the screen (another screen, an import)

    for (const QString &gone : {parent, child, grand})
        EXPECT_EQ(tree->FindNode(gone), nullptr);
    // P, C and G make three entries. A smaller drop would mean that an id still leads to a deleted
    // node.
    EXPECT_EQ(tree->MappedCount(), mappedBefore - 3);
    // Whatever node the tree now shows, the table and the grid show the same.
    QTreeWidgetItem *current = tree->currentItem();
    const std::optional<QString> currentFolder = current ? tree->NodeFolder(current) : std::nullopt;
    if (current && current != frame->FoldersView()->AllNode() && current != frame->FoldersView()->FoldersNode()
        && currentFolder) {
        EXPECT_EQ(page->GetListChoice(), CDetailsDataItemsPage::ListFolder);
        EXPECT_EQ(page->GetFolderId(), *currentFolder);
        EXPECT_EQ(frame->OtherDetailsView()->GetMode(), COtherDetailsView::ModeFolder);
        EXPECT_EQ(frame->OtherDetailsView()->GetFolderId(), *currentFolder);
    } else {
        EXPECT_NE(page->GetFolderId(), child);
        EXPECT_NE(frame->OtherDetailsView()->GetFolderId(), child);
    }
    // Row 0 is the header, so the subjects start at row 1.
    for (int row = 1; row < page->Table()->GetRowCount(FALSE); ++row)
        EXPECT_NE(page->RowItem(row), s) << "a subject of a removed folder is still listed";
    EXPECT_TRUE(doc->ItemExists(s));

    // The same with the key in the tree, the shown folder two levels down.
    const QString p2 = doc->AddFolder(QString(), QStringLiteral("P2"), {});
    const QString c2 = doc->AddFolder(p2, QStringLiteral("C2"), {});
    const QString g2 = doc->AddFolder(c2, QStringLiteral("G2"), {});
    const QString u = Subject(g2, QStringLiteral("Deep"));
    doc->AddItemToFolder(u, g2);
    frame->FoldersView()->SelectFolder(g2);
    ASSERT_EQ(page->GetFolderId(), g2);
    // The key acts on the tree's current node, so P2 is made current and the tree takes the focus.
    // Removing it has to take C2 and G2 along.
    tree->setCurrentItem(tree->FindNode(p2));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Delete);
    ASSERT_FALSE(dialogs.messageBoxes.empty());
    // The last question is read, as the removal made directly on the document is not one the user
    // was asked about.
    EXPECT_EQ(dialogs.messageBoxes.back().text, QStringLiteral("Are you sure you want to delete this folder?"));
    EXPECT_FALSE(doc->FolderExists(p2));
    EXPECT_FALSE(doc->FolderExists(g2));
    EXPECT_EQ(tree->FindNode(g2), nullptr);
    EXPECT_NE(page->GetFolderId(), g2);
    EXPECT_NE(frame->OtherDetailsView()->GetFolderId(), g2);
    for (int row = 1; row < page->Table()->GetRowCount(FALSE); ++row)
        EXPECT_NE(page->RowItem(row), u);
}

// A folder renamed (as the tree's label editor renames it) shows its new name in the
// subjects table at once, in every row whose home it is.
TEST_F(DetailsFrameTest, ARenamedFolderShowsItsNewNameInTheTableAtOnce)
{
    UseSurnameAndAge();
    const QString f = doc->AddFolder(QString(), QStringLiteral("Old name"), {});
    const QString s = Subject(f, QStringLiteral("Ames"));
    doc->AddItemToFolder(s, f);
    auto frame = Make();
    auto *page = static_cast<CDetailsDataItemsPage *>(frame->DataView()->GetPage());
    frame->FoldersView()->SelectAll();
    ASSERT_EQ(page->GetListChoice(), CDetailsDataItemsPage::ListAll);
    // There is a single subject, so its row cannot shift and the number can be used again after
    // the rename.
    const int row = page->FindItemRow(s);
    ASSERT_GE(row, 1);
    // The column is looked up and not assumed; a negative value would mean the table has no folder
    // column to check.
    ASSERT_GE(page->FolderColumn(), 0);
    ASSERT_EQ(page->Table()->GetItemText(row, page->FolderColumn()), QStringLiteral("Old name"));

    doc->RenameFolder(f, QStringLiteral("New name"));
    // Read straight after the rename, without running the event loop: the table must be updated by
    // the document's event itself.
    EXPECT_EQ(page->Table()->GetItemText(row, page->FolderColumn()), QStringLiteral("New name"));
}

// The tool bar's Delete with a folder chosen in the tree removes it on the first click: a
// real click on the folder's node, then a real click on the button.
TEST_F(DetailsFrameTest, TheToolBarsDeleteRemovesTheChosenFolderOnTheFirstClick)
{
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString keep = doc->AddFolder(QString(), QStringLiteral("Keep"), {});
    auto frame = Make();
    dialogs.defaultMessageBoxAnswer = IDYES;
    CMyTreeCtrl *tree = frame->FoldersView()->Tree();
    QTreeWidgetItem *node = tree->FindNode(f);
    ASSERT_TRUE(node);
    // The node has to be in view for its rectangle to be valid and for the click to land on it.
    tree->scrollToItem(node);
    const QRect at = tree->visualItemRect(node);
    ASSERT_TRUE(at.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at.center());
    QApplication::processEvents();
    ASSERT_EQ(tree->currentItem(), node);

    auto *bar = frame->findChild<QToolBar *>();
    ASSERT_TRUE(bar);
    QAction *del = nullptr;
    for (QAction *action : bar->actions())
        if (action->data().toInt() == ID_EDIT_DELETE)
            del = action;
    ASSERT_TRUE(del);
    // The click goes to the button's widget and not to the action, so mouse and focus handling on
    // the way to the command are part of the test.
    QWidget *button = bar->widgetForAction(del);
    ASSERT_TRUE(button);
    // The program brings the bar's buttons up to date when it goes idle after each input.
    RaiseIdleTimeEvent();
    // Clicking a disabled button would do nothing, so this separates a stale button from a command
    // that failed.
    ASSERT_TRUE(del->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QApplication::processEvents();
    EXPECT_FALSE(doc->FolderExists(f)) << "the first click removes the folder";
    EXPECT_TRUE(doc->FolderExists(keep));

    // A second click on the chosen folder opens its label editor; the button still removes
    // the folder at once, and its name is not touched on the way.
    QTreeWidgetItem *kept = tree->FindNode(keep);
    ASSERT_TRUE(kept);
    const QRect keptAt = tree->visualItemRect(kept);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, keptAt.center());
    // Waits past the double-click time, so the next click counts as a second single click and not
    // as half of a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, keptAt.center());
    // The label editor opens from a timer, so timers due within a little more than the
    // double-click time are allowed to run before the button is clicked.
    ASSERT_TRUE(LetTimersDueWithinFire(QApplication::doubleClickInterval() + 100));
    ASSERT_EQ(tree->currentItem(), kept);
    RaiseIdleTimeEvent();
    ASSERT_TRUE(del->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QApplication::processEvents();
    EXPECT_FALSE(doc->FolderExists(keep)) << "the first click removes the folder, editor open or not";
    EXPECT_EQ(dialogs.messageBoxes.size(), 2u) << "each removal was asked about once";
}

// A folder whose name is being edited (by Rename, or a folder just made) shows chosen: the
// tool bar's Delete removes that folder on the first click, while Del typed into the editor
// edits the name and removes nothing.
TEST_F(DetailsFrameTest, TheToolBarsDeleteRemovesTheFolderWhoseNameIsBeingEdited)
{
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString keep = doc->AddFolder(QString(), QStringLiteral("Keep"), {});
    auto frame = Make();
    dialogs.defaultMessageBoxAnswer = IDYES;
    CMyTreeCtrl *tree = frame->FoldersView()->Tree();
    auto *bar = frame->findChild<QToolBar *>();
    ASSERT_TRUE(bar);
    QAction *del = nullptr;
    for (QAction *action : bar->actions())
        if (action->data().toInt() == ID_EDIT_DELETE)
            del = action;
    ASSERT_TRUE(del);
    QWidget *button = bar->widgetForAction(del);
    ASSERT_TRUE(button);
    // Chooses a folder by a real click and confirms that it became current. The ASSERTs leave only
    // the lambda, so a failure here is reported but the test goes on.
    auto choose = [&](const QString &folder) {
        QTreeWidgetItem *node = tree->FindNode(folder);
        ASSERT_TRUE(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        QApplication::processEvents();
        ASSERT_EQ(tree->currentItem(), node);
    };
    // Accepts the focused line edit only if it sits inside the tree, so an editor in the table or
    // the grid is not taken for the label's.
    auto nameEditor = [&]() -> QLineEdit * {
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return edit && tree->isAncestorOf(edit) ? edit : nullptr;
    };

    choose(f);
    ASSERT_TRUE(ExecuteCommand(*frame, CDetailsFoldersView::ID_RENAME));
    QApplication::processEvents();
    QLineEdit *edit = nameEditor();
    ASSERT_TRUE(edit) << "Rename opens the name's editor";
    // The whole name is selected when the editor opens, which is why a single Del empties it
    // below.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("F"));
    QKeyEvent delKey(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The key goes through the filter that normally turns keys into commands. Del is bound to
    // deleting there, so without the editor's precedence this would ask to remove the folder.
    EXPECT_TRUE(PreTranslateKeyPress(edit, &delKey)) << "the key is the editor's before the key table's";
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(doc->FolderExists(f));
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    // Leaves a typed but uncommitted name, so the click on the button finds an edit still open.
    QTest::keyClicks(edit, QStringLiteral("F2"));

    RaiseIdleTimeEvent();
    ASSERT_TRUE(del->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QApplication::processEvents();
    EXPECT_FALSE(doc->FolderExists(f)) << "the first click removes the folder being renamed";
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    ASSERT_TRUE(doc->FolderExists(keep));
    // The unfinished name must not end up on the folder that becomes current after the removal.
    EXPECT_EQ(doc->GetFolderName(keep), QStringLiteral("Keep"));

    // A folder made in Keep, its name being typed: the click removes the new one, not Keep.
    choose(keep);
    ASSERT_TRUE(ExecuteCommand(*frame, ID_FOLDER_NEW));
    QApplication::processEvents();
    ASSERT_EQ(doc->GetSubFolderIds(keep).size(), 1u);
    // Looked up again, because the earlier editor belonged to the folder just removed.
    edit = nameEditor();
    ASSERT_TRUE(edit) << "a new folder opens its name's editor";
    QTest::keyClicks(edit, QStringLiteral("Gamma"));
    RaiseIdleTimeEvent();
    ASSERT_TRUE(del->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(doc->GetSubFolderIds(keep).empty()) << "the first click removes the new folder";
    EXPECT_TRUE(doc->FolderExists(keep));
    // One question for F and one for the new folder: the count runs over the whole test.
    EXPECT_EQ(dialogs.messageBoxes.size(), 2u);
}
