// The Find & Match bar and the Match mode's frame, driven with real keys and clicks: typing
// to match, candidates and beeps, the lock, field menus, finding images and objects, subject
// scans, the miscellaneous-text dialog, the frame's title, menu, keys and routing.
#include "MatchTestSupport.h"
#include "support/Deadline.h"

#include "document/details/DetailsEvents.h"
#include "tests/support/ToolBarPictures.h"
#include "controls/MenuListCtl.h"
#include "platform/ui/DialogLayout.h"
#include "shell/MenuResources.h"
#include "document/Document.h"
#include "screens/match/FindAndMatchDlg.h"
#include "screens/match/MatchView.h"
#include "shell/CommandIds.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace matchtest;

namespace {

// Fixture for a job shown in a Match frame with its bar. Fill the job first and then call
// MakeFrame; until then `frame` and `bar` are null. The host widget is the frame's parent and so
// owns it.
struct MatchBar : MatchJob {
    CMatchFrame *frame = nullptr;
    CFindAndMatchDlg *bar = nullptr;

    void MakeFrame()
    {
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        frame = new CMatchFrame(*job.doc, true, host.get());
        frame->setGeometry(0, 0, 900, 600);
        view = frame->View();
        bar = frame->Bar();
        // The host is shown and made the active window before the mode starts, because the tests
        // compare QApplication's focus widget, which needs an active window.
        host->show();
        QApplication::setActiveWindow(host.get());
        frame->ActivateMode();
    }
    QLineEdit *Edit(int id) { return bar->Edit(id); }
    /// Types the text into the edit (replacing what it holds) and presses Enter.
    void Type(int id, const QString &text, bool enter = true)
    {
        // Selecting everything first lets the typed text replace the old. Without Enter the
        // candidates stay open for the test to look at.
        QLineEdit *edit = Edit(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
    }
    CmdUI FrameState(int id) { return QueryCommand(*frame, id); }
};

} // namespace

TEST_F(MatchBar, WithoutAJobEverythingIsDisabled)
{
    MakeFrame();
    job.doc->CloseFile();
    // Leaving and entering the mode again makes the bar and the title take up the state of the
    // closed document.
    frame->DeactivateMode();
    frame->ActivateMode();
    for (int id : {CFindAndMatchDlg::IDC_IMAGE_KEY, CFindAndMatchDlg::IDC_FIND_FOLDER, CFindAndMatchDlg::IDC_FIND_SUBJECT,
                   CFindAndMatchDlg::IDC_MATCH_FOLDER, CFindAndMatchDlg::IDC_MATCH_SUBJECT})
        EXPECT_FALSE(Edit(id)->isEnabled()) << id;
    EXPECT_FALSE(bar->FolderFieldMenu()->isEnabled());
    // The bar's controls carry their id as object name, written as a decimal number, which is how
    // the tests reach those without an accessor.
    EXPECT_FALSE(bar->findChild<QRadioButton *>(QString::number(CFindAndMatchDlg::IDC_BY_NUMBER))->isEnabled());
    // The ids come from the bar's class as well as from the shared command list, so the element
    // type is spelled out; the compiler could not deduce one from mixed types.
    for (int id : std::initializer_list<int>{CFindAndMatchDlg::ID_MATCH_MISC, CFindAndMatchDlg::ID_CHANGE_MISC, CFindAndMatchDlg::ID_MATCH_FOLDER, CFindAndMatchDlg::ID_MATCH_SUBJECT, ID_FIND_FOLDER, ID_FIND_SUBJECT, ID_FIND_NEXT, ID_FIND_PREVIOUS})
        EXPECT_FALSE(FrameState(id).enabled) << id;
    EXPECT_EQ(host->windowTitle(), QStringLiteral("Quorvantelle"));
}

// The bar is a fixed dialog: its dock never squeezes it below the template's size, so every
// label and edit shows whole on the first start, when no stored layout sizes the dock.
TEST_F(MatchBar, TheDockShowsTheWholeBar)
{
    MakeFrame();
    QApplication::processEvents();
    // Turns the template's 104 by 252 into pixels. The dock is checked as well as the bar, since a
    // narrower dock would cut the bar off.
    const QSize whole = ui::DialogLayout(bar).Rect(0, 0, 104, 252).size();
    EXPECT_GE(bar->width(), whole.width());
    EXPECT_GE(frame->BarDock()->width(), whole.width());
    for (int id : {CFindAndMatchDlg::IDC_MATCH_SUBJECT, CFindAndMatchDlg::IDC_FIND_FOLDER})
        EXPECT_TRUE(bar->rect().contains(Edit(id)->geometry())) << id;
}

TEST_F(MatchBar, TypingAndEnterMatchesRowAfterRow)
{
    job.Fill(3);
    const QString smith = Subject("Smith", "John"), smart = Subject("Smart", "Ann"), jones = Subject("Jones");
    MakeFrame();
    SelectionLog log(*job.doc);
    ASSERT_EQ(Selected(), 0);

    Type(CFindAndMatchDlg::IDC_MATCH_SUBJECT, QStringLiteral("sm"), false);
    CFindAndMatchDlg::CObjectPickList *list = bar->SubjectPickList();
    // "sm" fits Smith and Smart but not Jones. With two candidates none is selected in advance,
    // which is why Enter has nothing to match further down.
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetCurSel(), -1);
    // The list rises 250 ms later, the focus staying in the edit.
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return list->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), Edit(CFindAndMatchDlg::IDC_MATCH_SUBJECT));
    // Enter without a candidate beeps 200 ms later and changes nothing.
    QTest::keyClick(Edit(CFindAndMatchDlg::IDC_MATCH_SUBJECT), Qt::Key_Return);
    // Still 0 right after the key, as the beep waits on a timer. Counting here and again later
    // tells a delayed beep from an immediate one.
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(WaitUntil([&] { return beeps == 1; }));
    EXPECT_FALSE(job.doc->IsMatched(Row(0)));
    // Escape hides the list, and so does a click elsewhere.
    QTest::keyClick(Edit(CFindAndMatchDlg::IDC_MATCH_SUBJECT), Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    Type(CFindAndMatchDlg::IDC_MATCH_SUBJECT, QStringLiteral("sm"), false);
    ASSERT_TRUE(WaitUntil([&] { return list->isVisible(); }));
    QTest::mouseClick(bar->findChild<QRadioButton *>(QString::number(CFindAndMatchDlg::IDC_BY_TAG)), Qt::LeftButton);
    EXPECT_FALSE(list->isVisible());
    // The click on "by tag" served only to take the focus away, so the choice between number and
    // tag is put back.
    bar->findChild<QRadioButton *>(QString::number(CFindAndMatchDlg::IDC_BY_NUMBER))->setChecked(true);

    // Each text leaves one candidate, and Enter matches the selected row with it and moves on to
    // the next. Three rounds starting at row 0 therefore end on the append cell.
    Type(CFindAndMatchDlg::IDC_MATCH_SUBJECT, QStringLiteral("smi"));
    Type(CFindAndMatchDlg::IDC_MATCH_SUBJECT, QStringLiteral("sma"));
    Type(CFindAndMatchDlg::IDC_MATCH_SUBJECT, QStringLiteral("jo"));
    EXPECT_EQ(Rows(), (std::vector<QString>{"1/Smith", "2/Smart", "3/Jones"}));
    EXPECT_EQ(Selected(), AppendIndex());
    std::vector<QString> items;
    // Picks the matched subjects out of the log in the order they were reported. The prefix "Item
    // " is five characters long, so the id starts at position 5.
    for (const QString &line : log.lines)
        if (line.startsWith(QStringLiteral("Item ")))
            items.push_back(line.mid(5));
    EXPECT_EQ(items, (std::vector<QString>{smith, smart, jones}));
    // On the append cell a row is appended.
    Type(CFindAndMatchDlg::IDC_MATCH_SUBJECT, QStringLiteral("smi"));
    EXPECT_EQ(RowCount(), 4);
    // The appended row has no image, so -1 stands where the others show an image number. Smith is
    // used a second time, so a subject may be matched more than once.
    EXPECT_EQ(Rows().back(), QStringLiteral("-1/Smith"));
}

TEST_F(MatchBar, ALockedTableDisablesTheMatchEditsOnly)
{
    job.Fill(2);
    // Gives row 0 a text, since the command to change it is enabled only on such a row. Without
    // this the check after locking would pass for the wrong reason.
    job.doc->MatchWithMisc(Row(0), QStringLiteral("x"));
    MakeFrame();
    Select(0);
    EXPECT_TRUE(FrameState(CFindAndMatchDlg::ID_CHANGE_MISC).enabled);
    job.doc->SetMatchTableLocked(true);
    EXPECT_FALSE(Edit(CFindAndMatchDlg::IDC_MATCH_FOLDER)->isEnabled());
    EXPECT_FALSE(Edit(CFindAndMatchDlg::IDC_MATCH_SUBJECT)->isEnabled());
    EXPECT_TRUE(Edit(CFindAndMatchDlg::IDC_FIND_FOLDER)->isEnabled());
    EXPECT_TRUE(Edit(CFindAndMatchDlg::IDC_FIND_SUBJECT)->isEnabled());
    EXPECT_TRUE(Edit(CFindAndMatchDlg::IDC_IMAGE_KEY)->isEnabled());
    for (int id : {CFindAndMatchDlg::ID_MATCH_MISC, CFindAndMatchDlg::ID_CHANGE_MISC, CFindAndMatchDlg::ID_MATCH_FOLDER, CFindAndMatchDlg::ID_MATCH_SUBJECT})
        EXPECT_FALSE(FrameState(id).enabled) << id;
    job.doc->SetMatchTableLocked(false);
    EXPECT_TRUE(Edit(CFindAndMatchDlg::IDC_MATCH_SUBJECT)->isEnabled());
}

TEST_F(MatchBar, FolderFieldMenusFollowTheJobsFields)
{
    job.Fill(1);
    auto field = [](const char *id, const char *name) {
        CDetailsFields::FIELD f;
        f.id = QString::fromLatin1(id);
        f.name = QString::fromLatin1(name);
        return f;
    };
    job.doc->FolderFields().Add(field("T", "Teacher"));
    job.doc->FolderFields().Add(field("R", "Room"));
    const QString folder = job.doc->AddFolder(QString(), QStringLiteral("Grade 4"), {});
    MakeFrame();
    CMenuListCtl *menu = bar->FolderFieldMenu();
    // Menu key 0 is the folder name and the job's fields follow from 1 in their order, so Room,
    // added second, has key 2.
    menu->SelectKey(2); // Room
    bar->OnFolderFieldChosen();
    EXPECT_EQ(bar->FolderLookupField(), QStringLiteral("R"));

    // The field list is edited directly here, so the event that announces the change is fired by
    // hand afterwards.
    auto changed = [&] {
        DetailFoldersFieldsChangedEvent e;
        job.doc->Fire(&e);
    };
    // Renamed and moved: still chosen.
    job.doc->FolderFields().RemoveAll();
    job.doc->FolderFields().Add(field("R", "Room no"));
    job.doc->FolderFields().Add(field("T", "Teacher"));
    changed();
    // The choice follows the field's id and not its place or name: "R" moved from key 2 to key 1
    // and is now called "Room no".
    EXPECT_EQ(menu->GetCurrentKey(), 1);
    EXPECT_EQ(menu->GetItemText(1), QStringLiteral("Room no"));
    // Removed: back to "[name]".
    job.doc->FolderFields().RemoveAll();
    job.doc->FolderFields().Add(field("T", "Teacher"));
    changed();
    EXPECT_EQ(menu->GetCurrentKey(), 0);
    EXPECT_EQ(menu->GetItemText(0), QStringLiteral("[name]"));
    EXPECT_TRUE(bar->FolderLookupField().isEmpty());

    // Looking folders up by Teacher: the keys are the folders' values, built on first use.
    auto teacher = [&](const char *name) {
        CDetailsValues values;
        values.SetValue(QStringLiteral("T"), Variant(QString::fromLatin1(name)));
        job.doc->SetFolderValues(folder, values);
    };
    auto candidates = [&](const char *typed) {
        Type(CFindAndMatchDlg::IDC_FIND_FOLDER, QString::fromLatin1(typed), false);
        // The count is taken before Escape closes the list, so that each call leaves the edit
        // ready for the next text.
        const int count = bar->FolderPickList()->GetCount();
        QTest::keyClick(Edit(CFindAndMatchDlg::IDC_FIND_FOLDER), Qt::Key_Escape);
        return count;
    };
    teacher("Ms Smith");
    menu->SelectKey(1); // Teacher
    bar->OnFolderFieldChosen();
    ASSERT_EQ(bar->FolderLookupField(), QStringLiteral("T"));
    EXPECT_EQ(candidates("ms s"), 1);
    EXPECT_EQ(candidates("grade"), 0);
    // Changed values of a folder leave the keys as they were built ...
    teacher("Ms Lee");
    EXPECT_EQ(candidates("ms s"), 1);
    EXPECT_EQ(candidates("ms l"), 0);
    // ... until a folder is added, removed or renamed: then they are built again.
    job.doc->AddFolder(QString(), QStringLiteral("Grade 5"), {});
    EXPECT_EQ(candidates("ms l"), 1);
    EXPECT_EQ(candidates("ms s"), 0);
    menu->SelectKey(0); // back to the name
    bar->OnFolderFieldChosen();
    ASSERT_TRUE(bar->FolderLookupField().isEmpty());
    // A renamed folder is found by its new name.
    job.doc->RenameFolder(folder, QStringLiteral("Year 5"));
    // Matching by folder name finds the new name at once, and Enter matches row 0, the only row of
    // the job.
    Type(CFindAndMatchDlg::IDC_MATCH_FOLDER, QStringLiteral("year"));
    EXPECT_TRUE(job.doc->IsMatchedWithFolder(Row(0)));
}

TEST_F(MatchBar, FindsImagesObjectsAndSubjectScans)
{
    job.Fill(8);
    const QString a = Subject("Able", QString(), QStringLiteral("U1"));
    const QString b = Subject("Baker", QString(), QStringLiteral("U2"));
    const QString c = Subject("Cole", QString(), QStringLiteral("U2"));
    // Rows 1, 4 and 6 hold the same subject, with gaps between them, so that finding the next one
    // has to skip rows.
    job.doc->MatchWithSubject(Row(1), a);
    job.doc->MatchWithSubject(Row(4), a);
    job.doc->MatchWithSubject(Row(6), a);
    MakeFrame();

    Type(CFindAndMatchDlg::IDC_IMAGE_KEY, QStringLiteral("7"));
    // Image numbers count from 1 and rows from 0, so number 7 is row 6. In the same way img3.jpg
    // is row 2.
    EXPECT_EQ(Selected(), 6);
    bar->findChild<QRadioButton *>(QString::number(CFindAndMatchDlg::IDC_BY_TAG))->click();
    Type(CFindAndMatchDlg::IDC_IMAGE_KEY, QStringLiteral("img3.jpg"));
    EXPECT_EQ(Selected(), 2);

    Type(CFindAndMatchDlg::IDC_FIND_SUBJECT, QStringLiteral("ab"));
    // The search goes to the first row matched with the subject, although the selection stood at
    // row 2, past it. That is why "previous" is off.
    EXPECT_EQ(Selected(), 1);
    EXPECT_FALSE(FrameState(ID_FIND_PREVIOUS).enabled);
    EXPECT_TRUE(FrameState(ID_FIND_NEXT).enabled);
    ExecuteCommand(*frame, ID_FIND_NEXT);
    EXPECT_EQ(Selected(), 4);
    QTest::mouseClick(bar->findChild<QPushButton *>(QString::number(CFindAndMatchDlg::IDC_NEXT)), Qt::LeftButton);
    EXPECT_EQ(Selected(), 6);
    // The search does not wrap around: on row 6, the last match, "next" is disabled.
    EXPECT_FALSE(FrameState(ID_FIND_NEXT).enabled);
    ExecuteCommand(*frame, ID_FIND_PREVIOUS);
    EXPECT_EQ(Selected(), 4);

    // A unique id scan matches the selected row; one shared by two subjects beeps later.
    Select(0);
    // The scan arrives as an application event, without any typing in the bar. Only Able has the
    // id U1, while U2 belongs to both Baker and Cole.
    BCSubjectEvent scan(QStringLiteral("U1"));
    AppEventSource().Fire(&scan);
    EXPECT_EQ(job.doc->GetMatchedSubjectId(Row(0)), a);
    BCSubjectEvent shared(QStringLiteral("U2"));
    AppEventSource().Fire(&shared);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(WaitUntil([&] { return beeps == 1; }));
    // Lets timers due within another 200 ms fire, so a second beep for the same scan would be
    // noticed.
    EXPECT_TRUE(LetTimersDueWithinFire(200));
    EXPECT_EQ(beeps, 1);
    (void)b;
    (void)c;
}

TEST_F(MatchBar, MiscellaneousTextDialog)
{
    job.Fill(2);
    MakeFrame();
    Select(0);
    QString caption, label;
    auto answer = [&](const QString &text, bool ok) {
        // Must be set up before the command runs, because the command returns only when its dialog
        // has closed. The text and the flag are copied, as the timer fires after this function has
        // returned; the rest refers to variables of the test.
        QTimer::singleShot(50, [&, text, ok] {
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_TRUE(dialog);
            caption = dialog->windowTitle();
            if (auto *l = dialog->findChild<QLabel *>())
                label = l->text();
            auto *edit = dialog->findChild<QLineEdit *>(QString::number(CMatchWithMiscDlg::IDC_TEXT));
            edit->selectAll();
            QTest::keyClicks(edit, text);
            // The buttons are named after their ids too: "1" is OK and "2" is Cancel.
            QTest::mouseClick(dialog->findChild<QPushButton *>(QString::fromLatin1(ok ? "1" : "2")), Qt::LeftButton);
        });
    };
    answer(QStringLiteral("Nobody"), false);
    ExecuteCommand(*frame, CFindAndMatchDlg::ID_MATCH_MISC);
    // Cancel leaves the row unmatched and the selection where it was, so the next answer applies
    // to the same row.
    EXPECT_FALSE(job.doc->IsMatched(Row(0)));
    answer(QStringLiteral("Absent"), true);
    ExecuteCommand(*frame, CFindAndMatchDlg::ID_MATCH_MISC);
    EXPECT_EQ(caption, QStringLiteral("Match With Miscellaneous"));
    EXPECT_EQ(label, QStringLiteral("&Text:"));
    EXPECT_EQ(job.doc->GetMatchMiscText(Row(0)), QStringLiteral("Absent"));
    // The match moved the selection on; back to the row to change its text.
    Select(0);
    answer(QStringLiteral("Ill"), true);
    ExecuteCommand(*frame, CFindAndMatchDlg::ID_CHANGE_MISC);
    EXPECT_EQ(job.doc->GetMatchMiscText(Row(0)), QStringLiteral("Ill"));
    EXPECT_EQ(caption, QStringLiteral("Match With Miscellaneous"));
    // An empty text is accepted.
    Select(1);
    answer(QString(), true);
    ExecuteCommand(*frame, CFindAndMatchDlg::ID_MATCH_MISC);
    // An empty text is still a match, so the test has to ask IsMatchedWithMisc; the text alone
    // could not tell it from no match.
    EXPECT_TRUE(job.doc->IsMatchedWithMisc(Row(1)));
    EXPECT_TRUE(job.doc->GetMatchMiscText(Row(1)).isEmpty());
}

TEST_F(MatchBar, FrameTitleMenuKeysAndRouting)
{
    job.Fill(1);
    MakeFrame();
    EXPECT_EQ(frame->GetMenuId(), 537);
    const QString path = job.doc->GetDisplayPath();
    EXPECT_EQ(host->windowTitle(), path.isEmpty() ? QStringLiteral("Quorvantelle") : QStringLiteral("Quorvantelle - ") + path);
    EXPECT_TRUE(frame->BarDock()->isAreaAllowed(Qt::LeftDockWidgetArea));
    EXPECT_FALSE(frame->BarDock()->isAreaAllowed(Qt::RightDockWidgetArea));
    EXPECT_EQ(frame->BarDock()->windowTitle(), QStringLiteral("Find & Match"));

    const MenuDef *menu = FindMenuResource(IDR_MATCH_MENU);
    ASSERT_TRUE(menu);
    QStringList texts;
    // Starts at 1 because popup 0 is the File menu, of which only the caption is checked below.
    for (std::size_t p = 1; p < menu->popups.size(); ++p) {
        texts << menu->popups[p].text;
        // Each item becomes its id, a space and its text, and a separator becomes "-", so one
        // comparison covers commands, captions, shortcuts and order.
        for (const MenuItemDef &item : menu->popups[p].items)
            texts << (item.IsSeparator() ? QStringLiteral("-") : QStringLiteral("%1 %2").arg(item.id).arg(item.text));
    }
    const QStringList expected = {
        "&Edit", "33710 Slide right\tCtrl+Right", "33711 Slide left\tCtrl+Left",
        "33708 Move right from selected\tCtrl+Shift+Right", "33709 Move left from selected\tCtrl+Shift+Left", "-",
        "33717 Match with &subject\tCtrl+Enter", "33716 Match with &folder\tCtrl+F",
        "33714 Match with &miscellaneous\tCtrl+M", "33715 &Change miscellaneous text\tShift+Ctrl+M", "-",
        "33712 &Lock/unlock match\tCtrl+L", "33713 &Remove matched object\tCtrl+R", "33729 Remove all matched objects",
        "33721 Remove &all blank image/objects\tCtrl+B", "-", "33727 Mark main subject &image\tCtrl+I", "-",
        "33722 Lock/unlock entire &table", "F&ind", "33724 &Subject\tCtrl+Shift+S", "33723 &Folder\tCtrl+Shift+F", "-",
        "33725 &Next\tCtrl+]", "33726 &Previous\tCtrl+[", "&View", "33718 Image &numbers\tAlt+Shift+N",
        "33719 Image filename &tags\tAlt+Shift+T", "33720 &Camera cards\tAlt+Shift+C"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(menu->popups[0].text, QStringLiteral("&File"));

    const auto *keys = FindAcceleratorResource(IDR_MATCH_MENU);
    ASSERT_TRUE(keys);
    // Both the key and the full set of modifiers must agree. The result 0 means that nothing is
    // bound to the combination.
    auto bound = [&](int key, Qt::KeyboardModifiers mods) {
        for (const AccelDef &a : *keys)
            if (a.key == key && a.modifiers == mods)
                return a.command;
        return 0;
    };
    EXPECT_EQ(bound(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier), ID_FIND_SUBJECT);
    EXPECT_EQ(bound(Qt::Key_Return, Qt::ControlModifier), CFindAndMatchDlg::ID_MATCH_SUBJECT);
    // Qt tells the main Return key from the keypad's Enter, so the shortcut needs an entry for
    // each.
    EXPECT_EQ(bound(Qt::Key_Enter, Qt::ControlModifier), CFindAndMatchDlg::ID_MATCH_SUBJECT);
    EXPECT_EQ(bound(Qt::Key_BracketLeft, Qt::ControlModifier), ID_FIND_PREVIOUS);
    EXPECT_EQ(bound(Qt::Key_BracketRight, Qt::ControlModifier), ID_FIND_NEXT);
    // Ctrl+Shift+I sends a command nothing in the mode handles.
    EXPECT_EQ(bound(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier), CFindAndMatchDlg::ID_CTRL_SHIFT_I);
    EXPECT_FALSE(frame->RouteCommand(CFindAndMatchDlg::ID_CTRL_SHIFT_I, true, nullptr));
    // Ctrl+Shift+S reaches the bar's find subject.
    EXPECT_TRUE(ExecuteCommand(*frame, ID_FIND_SUBJECT));
    EXPECT_EQ(QApplication::focusWidget(), Edit(CFindAndMatchDlg::IDC_FIND_SUBJECT));

    // A command both the bar and the view handle goes to the bar.
    std::vector<QString> ran;
    constexpr int kBothHandle = 40000; // a command of this test's own
    bar->OnCommand(kBothHandle, [&] { ran.push_back(QStringLiteral("bar")); });
    view->OnCommand(kBothHandle, [&] { ran.push_back(QStringLiteral("view")); });
    ExecuteCommand(*frame, kBothHandle);
    // Exactly one entry is expected: the command stops at the bar and does not run in the view as
    // well.
    EXPECT_EQ(ran, (std::vector<QString>{"bar"}));
}

TEST_F(MatchBar, ToolBarButtonsShowPicturesAndKeepTheirTextsAsTooltips)
{
    job.Fill(2);
    const QString a = Subject("A");
    // Row 0 is matched before the frame is made, so that there is a match for the lock button to
    // act on.
    job.doc->MatchWithSubject(Row(0), a);
    MakeFrame();
    QToolBar *toolBar = frame->ToolBar();
    const std::vector<std::pair<int, QString>> expected = {
        {CTheDocument::ID_FILE_OPEN, "Open"},        {CTheDocument::ID_FILE_SAVE, "Save"},        {CMatchView::ID_MOVE_LEFT, "Move Left From Selected"}, {CMatchView::ID_MOVE_RIGHT, "Move Right From Selected"},
        {CMatchView::ID_SLIDE_LEFT, "Move Left"},   {CMatchView::ID_SLIDE_RIGHT, "Slide Right"}, {CMatchView::ID_LOCK_MATCH, "Match Lock"},              {CMatchView::ID_REMOVE_MATCH, "Remove Object"},
    };
    // The list is compared in order, so moving a button fails the test just as a changed text
    // does.
    EXPECT_EQ(CheckedToolBarPictures(toolBar), expected);

    // A click on a picture runs its command and the bar follows: Match Lock on the selected row.
    view->SelectRow(Row(0));
    // Brings the buttons up to date with the new selection before the enabled state is read.
    frame->UpdateToolBar();
    QAction *lock = nullptr;
    for (QAction *action : toolBar->actions())
        if (action->data().toInt() == CMatchView::ID_LOCK_MATCH)
            lock = action;
    ASSERT_TRUE(lock && lock->isEnabled());
    QTest::mouseClick(toolBar->widgetForAction(lock), Qt::LeftButton);
    EXPECT_TRUE(job.doc->IsMatchLocked(Row(0)));
    // UpdateToolBar is not called after the click: the button has to show the new lock state
    // without the test's help.
    EXPECT_TRUE(lock->isChecked());
}
