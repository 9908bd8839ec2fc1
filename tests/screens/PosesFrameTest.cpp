// The Poses mode's frame: its panes and splitters, menu and key table 720, command routing,
// subjects chosen elsewhere and subject scans.
#include "platform/com/ProcessWide.h"
#include "screens/poses/PosesFrame.h"

#include "common/AppEvents.h"
#include "document/DocumentEvents.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "controls/SplitterWnd.h"
#include "images/ImageOperationsFixture.h"
#include "platform/registry/Profile.h"
#include "screens/poses/Poses.h"
#include "screens/poses/PosesToolsDlg.h"
#include "shell/MenuResources.h"
#include "shell/ShellEvents.h"
#include "document/Document.h"
#include "screens/poses/PosesImagesView.h"
#include "shell/CommandIds.h"
#include "support/Deadline.h"

#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Both splitters store values under the same names, such as "Row0 Size", and only the section
// tells them apart. The text must match what the frame uses, since the tests clear and read these
// entries directly.
const QString kFrameSplit1 = QStringLiteral("Poses Frame\\Split 1\\");
const QString kFrameSplit2 = QStringLiteral("Poses Frame\\Split 2\\");
const QString kFrameBars = QStringLiteral("Poses Frame\\Bars\\");

struct PosesFrameTest : ::testing::Test {
    imageops::OpsJob job;
    // Owns the frame as its Qt child; the raw pointer below is valid only until Close().
    std::unique_ptr<QWidget> window;
    CPosesFrame *frame = nullptr;
    int beeps = 0;
    // Counts the beeps of the controls. It is declared after the counter it writes to, so the
    // counter exists for as long as the guard does.
    ScopedProcessWide<std::function<void(unsigned)>> beepGuard{SetControlBeepHook, [this](unsigned) { ++beeps; }};

    void SetUp() override
    {
        // The poses are one object for the whole process, so a test could otherwise see what an
        // earlier one left there.
        ResetPosesForTest();
        CPosesImagesView::SetBaseUnits(8, 16);
        // No stored layout: the first value each splitter reads is missing.
        WriteProfileString(kFrameSplit1, QStringLiteral("Row0 Size"), std::nullopt);
        WriteProfileString(kFrameSplit2, QStringLiteral("Row0 Size"), std::nullopt);
        WriteProfileString(kFrameBars, QStringLiteral("BarState"), std::nullopt);
    }
    void TearDown() override
    {
        // The frame goes first, so that it no longer exists when the runner and the poses are
        // reset under it.
        Close();
        // A runner set by a test captures that test's local variables by reference, so it must not
        // outlive the test.
        CPosesFrame::SetPoseSetsRunner(nullptr);
        ResetPosesForTest();
    }
    // Ends one run of the mode. Destroying the window destroys the frame, and by then the splitter
    // sizes and the bar layout are stored, so Close() followed by Make() plays an exit and a
    // restart.
    void Close()
    {
        window.reset();
        frame = nullptr;
    }
    /// The frame in a window of its own at 1200 × 800, shown as the active mode, with the
    /// job announced as new.
    void Make(bool activate = true)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the frame fills the whole 1200 by 800 window, the size the expected
        // splitter positions come from.
        layout->setContentsMargins(0, 0, 0, 0);
        frame = new CPosesFrame(*job.doc, true, window.get());
        layout->addWidget(frame);
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        FileNewEvent opened;
        job.doc->Fire(&opened);
        // Deactivating explicitly gives the tests of hidden behaviour a frame that is laid out and
        // has seen the new job, but is not the active mode.
        if (activate)
            frame->ActivateMode();
        else
            frame->DeactivateMode();
        QApplication::processEvents();
    }
    // Adds a subject to the job, in the folder given by home or in none when that is left out, and
    // returns its id. A missing field is created on the first call and found again by its role on
    // later ones, so repeated calls share the same two fields.
    QString Subject(const QString &last, const QString &home = QString(), const QString &unique = QString())
    {
        CDetailsFields &fields = job.doc->ItemFields();
        const auto ensure = [&](const char *id, const char *name, int role) {
            if (fields.HasSpecial(role))
                return fields.GetBySpecial(role).id;
            CDetailsFields::FIELD f;
            f.id = QString::fromLatin1(id);
            f.name = QString::fromLatin1(name);
            f.special = role;
            fields.Add(f);
            return f.id;
        };
        const QString lastField = ensure("L", "Last", DetailRoleLastName);
        const QString uniqueField = ensure("U", "Code", DetailRoleUniqueId);
        CDetailsValues values;
        values.SetValue(lastField, Variant(last));
        // Left unset rather than empty, so a subject made without a unique id has no value in that
        // field.
        if (!unique.isEmpty())
            values.SetValue(uniqueField, Variant(unique));
        return job.doc->AddItem(home, last, values);
    }
    std::vector<QString> Rows() const { return frame->ItemsView()->RowIds(); }
    /// The subject of the selected row, empty when none.
    QString Selected() const
    {
        // A focus row below 0 or past the last listed subject gives an empty id instead of an
        // out-of-range read.
        const int row = frame->ItemsView()->Grid()->GetFocusCell().row;
        const std::vector<QString> rows = Rows();
        return row >= 0 && row < int(rows.size()) ? rows[std::size_t(row)] : QString();
    }
    std::string Texts() const
    {
        QStringList out;
        for (int row = 0; row < frame->ItemsView()->Grid()->GetRowCount(); ++row)
            out << frame->ItemsView()->Grid()->GetItemText(row, 0);
        return out.join(QLatin1Char('|')).toStdString();
    }
    std::string TickedFolders() const
    {
        QStringList names;
        // The empty id stands for All and is listed beside the folders ticked with it, so a result
        // can read "All,F1".
        for (const QString &id : frame->FoldersView()->CheckedFolders())
            names << (id.isEmpty() ? QStringLiteral("All") : job.doc->GetFolderName(id));
        return names.join(QLatin1Char(',')).toStdString();
    }
};

TEST_F(PosesFrameTest, FirstRunSplitsTheClientAndLaterRunsRestoreTheSizes)
{
    int left = 0, leftMin = 0, folders = 0, foldersMin = 0;
    Make();
    frame->OuterSplitter()->GetColumnInfo(0, left, leftMin);
    frame->InnerSplitter()->GetRowInfo(0, folders, foldersMin);
    // 400 is a third of the 1200 width, and 533 is two thirds of the 800 height, rounded down.
    EXPECT_EQ(left, 400);
    EXPECT_EQ(leftMin, 100);
    EXPECT_EQ(folders, 533);
    EXPECT_EQ(foldersMin, 100);
    EXPECT_EQ(frame->OuterSplitter()->GetPane(0, 0), frame->InnerSplitter());
    EXPECT_EQ(frame->OuterSplitter()->GetPane(0, 1), frame->ImagesView());
    EXPECT_EQ(frame->InnerSplitter()->GetPane(0, 0), frame->FoldersView());
    EXPECT_EQ(frame->InnerSplitter()->GetPane(1, 0), frame->ItemsView());

    frame->OuterSplitter()->SetColumnInfo(0, 350, 100);
    frame->InnerSplitter()->SetRowInfo(0, 300, 100);
    frame->InnerSplitter()->RecalcLayout();
    frame->OuterSplitter()->RecalcLayout();
    Close();
    EXPECT_EQ(GetProfileInt(kFrameSplit1, QStringLiteral("Col0 Size"), -1), 350);
    EXPECT_EQ(GetProfileInt(kFrameSplit2, QStringLiteral("Row0 Size"), -1), 300);
    // Nothing is cleared between the runs, so this frame starts from the stored 350 and 300
    // instead of the first-run split.
    Make();
    frame->OuterSplitter()->GetColumnInfo(0, left, leftMin);
    frame->InnerSplitter()->GetRowInfo(0, folders, foldersMin);
    EXPECT_EQ(left, 350);
    EXPECT_EQ(folders, 300);
}

TEST_F(PosesFrameTest, BarsSitWhereTheFrameDocksThemAndADamagedLayoutIsIgnored)
{
    // Nine bytes: two control characters and seven letters, with the explicit length leaving out
    // the terminator. The frame must fall back to its own docking, which the checks after Make()
    // go through.
    WriteProfileBinary(kFrameBars, QStringLiteral("BarState"), QByteArray("\x01\x02garbage", 9));
    Make();
    ASSERT_TRUE(frame->ToolsDock());
    EXPECT_EQ(frame->ToolsDock()->windowTitle(), QStringLiteral("Tools"));
    EXPECT_EQ(frame->Inner()->dockWidgetArea(frame->ToolsDock()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->ToolsDock()->allowedAreas(), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->ToolsDock()->widget(), frame->ToolsBar());
    EXPECT_EQ(frame->Inner()->toolBarArea(frame->ToolBar()), Qt::TopToolBarArea);
    std::vector<int> buttons;
    // Each action carries its command id as data; separators are written as 0 so that their place
    // in the bar is checked too.
    for (QAction *action : frame->ToolBar()->actions())
        buttons.push_back(action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(buttons, (std::vector<int>{CTheDocument::ID_FILE_OPEN, CTheDocument::ID_FILE_SAVE, 0, ID_EDIT_IMAGE}));
    // The layout stored at exit comes back; the damaged one was replaced.
    frame->ToolsDock()->hide();
    Close();
    Make();
    // isHidden() tells the dock's own state, so it does not depend on whether the window around it
    // is on screen.
    EXPECT_TRUE(frame->ToolsDock()->isHidden());
}

TEST_F(PosesFrameTest, MenuAndKeyTable720)
{
    Make();
    const MenuDef *menu = FindMenuResource(IDR_POSES_MENU);
    ASSERT_TRUE(menu);
    std::vector<std::string> lines;
    // Flattens the menu to one line per entry: a popup in brackets with its children one space
    // deeper, id 0 as a dash, and otherwise the id and text. Entries of [New &from] therefore
    // start with two spaces. The std::function lets the lambda call itself.
    std::function<void(const MenuItemDef &, const std::string &)> walk = [&](const MenuItemDef &item,
                                                                            const std::string &indent) {
        if (item.isPopup) {
            lines.push_back(indent + "[" + item.text.toStdString() + "]");
            for (const MenuItemDef &child : item.items)
                walk(child, indent + " ");
        } else if (item.id == 0) {
            lines.push_back(indent + "-");
        } else {
            lines.push_back(indent + std::to_string(item.id) + " " + item.text.toStdString() + (item.grayed ? " (grey)" : ""));
        }
    };
    for (const MenuItemDef &popup : menu->popups)
        walk(popup, "");
    const std::vector<std::string> expected = {
        "[&File]", " 57600 &New\tCtrl+N", " [New &from]", "  32820 &File ...\tShift+Ctrl+N", "  32833 &PSPA CD ...",
        " 57601 &Open ...\tCtrl+O", " 57602 Close", " 32821 Close && Compact", " -", " 57603 &Save\tCtrl+S",
        " 57604 Save &as ...", " -", " 32823 Print set&up", " 32822 &Print\tCtrl+P", " -", " 32832 No&tes ...",
        " 32825 P&roperties ...", " 32824 Opt&ions ...", " 34401 P&ackages ...", " 32826 Color management ...", " 35255 &Workspaces ...", " -",
        " 57616 Recent File (grey)", " -", " 57665 E&xit",
        "[&Edit]", " 57643 &Undo\tCtrl+Z", " -", " 35249 Mark/unmark &retouching\tCtrl+R", " 33003 &Image ...\tCtrl+E",
        " 35303 &Auto assign poses\tCtrl+U", " 35289 Remove &pose(s)\tShift+Ctrl+P", " -", " 35248 Pose &sets ...",
        "[&View]", " 35287 &Previous subject\tShift+Ctrl+PgUp", " 35288 Next &subject\tShift+Ctrl+PgDn", " -",
        " 35256 Image &numbers", " 35257 Image filename &tags\tShift+Ctrl+T",
    };
    EXPECT_EQ(lines, expected);

    // The first entry for a key wins: Shift+Ctrl+N opens a new job from a file, so the image
    // numbers item shows no key.
    const std::vector<AccelDef> *keys = FindAcceleratorResource(IDR_POSES_MENU);
    ASSERT_TRUE(keys);
    // Returns the first entry whose key and modifiers both match exactly, or 0 when there is none,
    // so a later duplicate is not seen by the table below.
    const auto command = [&](int key, Qt::KeyboardModifiers modifiers) {
        for (const AccelDef &entry : *keys)
            if (entry.key == key && entry.modifiers == modifiers)
                return entry.command;
        return 0;
    };
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int command;
    } table[] = {
        {Qt::Key_N, C | S, CTheDocument::ID_FILE_NEW_FROM_FILE},     {Qt::Key_Z, C, ID_EDIT_UNDO},        {Qt::Key_Backspace, A, ID_EDIT_UNDO},
        {Qt::Key_R, C, ID_RETOUCH},         {Qt::Key_E, C, ID_EDIT_IMAGE},        {Qt::Key_U, C, CPosesImagesView::ID_AUTO_ASSIGN},
        {Qt::Key_P, C | S, CPosesImagesView::ID_REMOVE_POSES},     {Qt::Key_PageUp, C | S, CPosesImagesView::ID_PREVIOUS_SUBJECT}, {Qt::Key_PageDown, C | S, CPosesImagesView::ID_NEXT_SUBJECT},
        {Qt::Key_T, C | S, CPosesImagesView::ID_VIEW_TAGS},     {Qt::Key_A, C, ID_EDIT_SELECT_ALL},        {Qt::Key_F6, Qt::NoModifier, ID_MODE_POSES},
        {Qt::Key_N, C, CTheDocument::ID_FILE_NEW},         {Qt::Key_S, C, CTheDocument::ID_FILE_SAVE},
    };
    for (const auto &row : table)
        EXPECT_EQ(command(row.key, row.modifiers), row.command) << row.command;
    // Goes through every entry rather than using command(), since an entry hidden behind an
    // earlier one for the same key must not exist either.
    for (const AccelDef &entry : *keys)
        EXPECT_NE(entry.command, CPosesImagesView::ID_VIEW_NUMBERS) << "no key reaches image numbers";
}

TEST_F(PosesFrameTest, CommandsRouteThroughThePanesAndPoseSetsIsAlwaysOn)
{
    const QString a = Subject(QStringLiteral("A")), b = Subject(QStringLiteral("B"));
    (void)a;
    (void)b;
    Make();
    // The subjects pane answers Get next (two rows); the images pane the view switches.
    EXPECT_TRUE(QueryCommand(*frame, ID_GET_NEXT).enabled);
    const bool numbers = frame->ImagesView()->ShowNumbers();
    EXPECT_TRUE(ExecuteCommand(*frame, CPosesImagesView::ID_VIEW_NUMBERS));
    EXPECT_NE(frame->ImagesView()->ShowNumbers(), numbers);
    EXPECT_EQ(QueryCommand(*frame, CPosesImagesView::ID_VIEW_NUMBERS).checked, !numbers);
    ExecuteCommand(*frame, CPosesImagesView::ID_VIEW_NUMBERS);

    int runs = 0;
    // The runner takes the place of the dialog, which would otherwise block the test. It gets the
    // process's one poses object and the frame as parent.
    CPosesFrame::SetPoseSetsRunner([&](CPoses &poses, QWidget *parent) {
        EXPECT_EQ(&poses, &GetPoses());
        EXPECT_EQ(parent, frame);
        ++runs;
    });
    EXPECT_TRUE(QueryCommand(*frame, CPosesFrame::ID_POSE_SETS).enabled);
    EXPECT_TRUE(ExecuteCommand(*frame, CPosesFrame::ID_POSE_SETS));
    EXPECT_EQ(runs, 1);
    // With no job open it stays on.
    job.doc->CloseFile();
    EXPECT_TRUE(QueryCommand(*frame, CPosesFrame::ID_POSE_SETS).enabled);
    constexpr int kUnknownCommand = 12345; // no window of the mode has it
    EXPECT_FALSE(QueryCommand(*frame, kUnknownCommand).enabled);
}

TEST_F(PosesFrameTest, ToolsBarGetNextRunsThroughTheSubjectsPane)
{
    const QString a = Subject(QStringLiteral("Ann")), b = Subject(QStringLiteral("Ben")),
                  c = Subject(QStringLiteral("Cid"));
    (void)b;
    job.doc->SetItemRetouch(c, true);
    Make();
    // The search starts from Ann and must pass over Ben, who is not marked, to reach Cid.
    frame->ItemsView()->SelectSubject(a, true);
    // The idle event comes before the enabled check, since a disabled button would ignore the
    // click.
    RaiseIdleTimeEvent();
    QPushButton *button = nullptr;
    for (QPushButton *candidate : frame->ToolsBar()->findChildren<QPushButton *>())
        if (candidate->text() == QStringLiteral("Get next"))
            button = candidate;
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Selected(), c) << "the subject marked for retouching";
    EXPECT_EQ(frame->ImagesView()->Subject(), c);
    EXPECT_EQ(frame->CurrentSubject(), c);
}

TEST_F(PosesFrameTest, PoseSetsOpensTheModalDialog)
{
    Make();
    bool shown = false;
    // Queued before the command, because the modal dialog runs its own event loop inside
    // ExecuteCommand and the test regains control only when it closes. The timer fires in that
    // loop, notes the dialog's parent and rejects it so that the call returns. No runner is set
    // here, so the real dialog opens.
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown = dialog->parentWidget() == frame;
            dialog->reject();
        }
    });
    EXPECT_TRUE(ExecuteCommand(*frame, CPosesFrame::ID_POSE_SETS));
    EXPECT_TRUE(shown);
}

TEST_F(PosesFrameTest, PanesFollowEachOtherThroughTheFrame)
{
    const QString f1 = job.doc->AddFolder(QString(), QStringLiteral("F1"), {});
    const QString f2 = job.doc->AddFolder(QString(), QStringLiteral("F2"), {});
    const QString a = Subject(QStringLiteral("Ann"), f1);
    const QString b = Subject(QStringLiteral("Ben"), f2);
    const QString loose = Subject(QStringLiteral("Cid"));
    Make();
    EXPECT_EQ(Rows(), (std::vector<QString>{a, b, loose})) << "a new job lists every subject";

    frame->FoldersView()->CheckOnlyFolder(f2);
    EXPECT_EQ(Rows(), std::vector<QString>{b});
    EXPECT_TRUE(frame->ImagesView()->Subject().isEmpty());

    // Unticking All alone lists the subjects of every folder, not those filed nowhere.
    frame->FoldersView()->CheckAll();
    ExecuteCommand(*frame, 0); // nothing
    // A real click on the box of All reports every folder as a list, so F1 and F2 count and the
    // subject without a home folder drops out.
    QTest::mouseClick(frame->FoldersView()->Tree()->viewport(), Qt::LeftButton, {},
                      frame->FoldersView()->Tree()->NodeImageRect(frame->FoldersView()->AllNode()).center());
    EXPECT_EQ(Rows(), (std::vector<QString>{a, b})) << Texts();

    // A row chosen in the subjects pane goes to the images pane.
    frame->ItemsView()->SelectSubject(b, true);
    EXPECT_EQ(frame->CurrentSubject(), b);
    EXPECT_EQ(frame->ImagesView()->Subject(), b);
    // The images pane moving to another subject reselects it quietly.
    frame->ReselectSubject(a);
    EXPECT_EQ(frame->CurrentSubject(), a);
    EXPECT_EQ(Selected(), a);
    EXPECT_EQ(frame->ImagesView()->Subject(), b) << "the images pane is not told again";
}

TEST_F(PosesFrameTest, SubjectChosenElsewhereIsSelectedOnActivation)
{
    const QString f1 = job.doc->AddFolder(QString(), QStringLiteral("F1"), {});
    const QString f2 = job.doc->AddFolder(QString(), QStringLiteral("F2"), {});
    const QString a = Subject(QStringLiteral("Ann"), f1);
    const QString b = Subject(QStringLiteral("Ben"), f2);
    const QString c = Subject(QStringLiteral("Cid"), f2);
    Make(false);
    frame->FoldersView()->CheckOnlyFolder(f1);

    ItemSelectEvent chosen(ItemSelectEvent::Single, c, ID_LIST());
    job.doc->Fire(&chosen);
    // A list choice after the single one must not replace it, although it names a different
    // subject.
    ItemSelectEvent listed(ItemSelectEvent::List, a, ID_LIST());
    job.doc->Fire(&listed);
    EXPECT_EQ(frame->PendingSubject(), c) << "only a single choice is kept";
    frame->ActivateMode();
    EXPECT_TRUE(frame->PendingSubject().isEmpty());
    // Cid lives in F2, which was not ticked, so activation has to change the folders before the
    // row can be selected.
    EXPECT_EQ(TickedFolders(), "F2") << "its home folder alone";
    EXPECT_EQ(Rows(), (std::vector<QString>{b, c}));
    EXPECT_EQ(Selected(), c);
    EXPECT_EQ(frame->ImagesView()->Subject(), c);

    // With All ticked, All stays.
    frame->FoldersView()->CheckAll();
    frame->DeactivateMode();
    ItemSelectEvent again(ItemSelectEvent::Single, a, ID_LIST());
    job.doc->Fire(&again);
    frame->ActivateMode();
    EXPECT_TRUE(frame->FoldersView()->IsAllChecked());
    EXPECT_EQ(Selected(), a);

    // Removed meanwhile: nothing is selected.
    frame->DeactivateMode();
    // Pending first, then removed: the removal itself must drop the pending id, before any
    // activation.
    ItemSelectEvent gone(ItemSelectEvent::Single, b, ID_LIST());
    job.doc->Fire(&gone);
    job.doc->RemoveItem(b);
    EXPECT_TRUE(frame->PendingSubject().isEmpty());
    frame->ActivateMode();
    // Which subject is current here is left open; the panes must only agree, and it must not be
    // the removed one.
    EXPECT_EQ(frame->ImagesView()->Subject(), frame->CurrentSubject());
    EXPECT_NE(frame->CurrentSubject(), b);
}

// A job opened while the screen is hidden is listed when the screen is shown, not before: the
// list of every subject of a large job is a good part of its open.
TEST_F(PosesFrameTest, AJobOpenedWhileHiddenIsListedWhenShown)
{
    const QString f1 = job.doc->AddFolder(QString(), QStringLiteral("F1"), {});
    // Ben is added before Ann, so the expected order Ann, Ben, Cid shows sorting by name, not
    // order of adding.
    const QString b = Subject(QStringLiteral("Ben"), f1);
    const QString a = Subject(QStringLiteral("Ann"), f1);
    Make(false);
    FileOpenEvent opened;
    job.doc->Fire(&opened);
    QApplication::processEvents();
    // The folder tree takes the ticks for the opened job even while hidden; only the list of
    // subjects waits.
    EXPECT_TRUE(frame->FoldersView()->IsAllChecked());
    EXPECT_EQ(frame->ItemsView()->Grid()->GetRowCount(), 0) << Texts();

    // A subject added while hidden is listed too.
    const QString c = Subject(QStringLiteral("Cid"));
    frame->ActivateMode();
    EXPECT_EQ(Rows(), (std::vector<QString>{a, b, c})) << Texts();

    // Shown, the list follows the folders at once.
    frame->FoldersView()->CheckOnlyFolder(f1);
    EXPECT_EQ(Rows(), (std::vector<QString>{a, b}));
}

TEST_F(PosesFrameTest, ScansSelectTheOneSubjectAndBeepOtherwise)
{
    const QString f1 = job.doc->AddFolder(QString(), QStringLiteral("F1"), {});
    const QString a = Subject(QStringLiteral("Ann"), f1, QStringLiteral("S-1"));
    // Ben and Cid share one id on purpose, which makes a scan of it ambiguous.
    Subject(QStringLiteral("Ben"), f1, QStringLiteral("S-2"));
    Subject(QStringLiteral("Cid"), QString(), QStringLiteral("S-2"));
    Make();
    ASSERT_TRUE(frame->FoldersView()->IsAllChecked());

    // The lower case s-1 must find S-1, so the ids are compared without regard to case.
    BCSubjectEvent scan(QStringLiteral("s-1"));
    AppEventSource().Fire(&scan);
    EXPECT_TRUE(frame->FoldersView()->IsAllChecked()) << "All ticked stays ticked";
    EXPECT_EQ(TickedFolders(), "All,F1");
    EXPECT_EQ(Selected(), a);
    EXPECT_EQ(frame->ImagesView()->Subject(), a);
    EXPECT_EQ(beeps, 0);

    // A unique id two subjects share, or none holds, beeps 200 ms later.
    BCSubjectEvent shared(QStringLiteral("S-2"));
    // Started before the scan is fired, so the measured time cannot come out shorter than the real
    // delay.
    QElapsedTimer sinceScan;
    sinceScan.start();
    AppEventSource().Fire(&shared);
    EXPECT_EQ(beeps, 0) << "not at once";
    // However slow the machine (a coarse timer may fire 5% early), and only once.
    ASSERT_TRUE(WaitUntil([&] { return beeps != 0; }));
    // 200 ms less the 5% a coarse timer may be early is 190.
    EXPECT_GE(sinceScan.elapsed(), 190);
    // Waits another full delay so that a second beep would be counted.
    ASSERT_TRUE(LetTimersDueWithinFire(200));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(frame->ImagesView()->Subject(), a);

    // Hidden, the mode ignores scans.
    frame->DeactivateMode();
    // An id no subject holds would beep if the mode were active, so an unchanged count shows that
    // the scan was ignored.
    BCSubjectEvent unknown(QStringLiteral("nobody"));
    AppEventSource().Fire(&unknown);
    ASSERT_TRUE(LetTimersDueWithinFire(200));
    EXPECT_EQ(beeps, 1);
}

TEST_F(PosesFrameTest, TitleShowsTheJobWhileActive)
{
    Make(false);
    frame->ActivateMode();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvantelle - <untitled>"));
    frame->DeactivateMode();
    // Closed while inactive, so the title without a job name comes from the activation that
    // follows.
    job.doc->CloseFile();
    frame->ActivateMode();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvantelle"));
    EXPECT_TRUE(frame->CurrentSubject().isEmpty());
}

} // namespace
