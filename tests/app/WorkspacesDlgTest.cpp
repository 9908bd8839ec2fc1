/*
 * Drives the workspace dialogs and the job document with simulated clicks and keys, then checks
 * the workspace list, the stored settings and the recorded message boxes. The dialog tests fill
 * the fixture's own list, open a dialog over it and read the list back afterwards, so they tell
 * edits held in the dialog from edits committed by OK. The job tests use the process-wide list
 * instead, and answer modal dialogs from zero-delay timers that must be queued before the call
 * that blocks. In the grids row 0 is the heading, so the first workspace is on row 1 and the row
 * count is one more than the number of records.
 */
#include "app/WorkspacesDlg.h"

#include "ShellTestSupport.h"

#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "app/ShellJobApplication.h"
#include "screens/images/AspectRatiosDlg.h"
#include "document/Document.h"
#include "platform/registry/Profile.h"

#include "platform/ui/MessageBox.h"
#include "support/Deadline.h"
#include "support/DialogControls.h"

#include "controls/FileDialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QLabel>
#include <QTimer>

namespace {

// Builds a record whose description follows from its code: "A" gives "about A". By default all the
// use-default bits are set, which the tests below read as 7; pass 0 for a workspace that keeps its
// own settings throughout.
WORKSPACE WsRecord(const char *code, std::int32_t flags = WORKSPACE::AllDefaults)
{
    WORKSPACE w;
    w.code = QString::fromLatin1(code);
    w.description = QStringLiteral("about ") + w.code;
    w.flags = flags;
    return w;
}

// Buttons are the default type, so check box lookups must name theirs. The bare ids 1 and 2 used
// below are the OK and Cancel buttons.
template <class W = QPushButton>
W *WsControl(QWidget &dialog, int id)
{
    return ControlOf<W>(dialog, id);
}

// The cell's rectangle is in viewport coordinates, so the click goes to the viewport and not to
// the grid. A failed assertion leaves just this helper: the click is skipped, but the calling test
// carries on.
void WsClickCell(CGridCtrl *grid, int row, int col)
{
    QRect r;
    ASSERT_TRUE(grid->GetCellRect(row, col, &r));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

class WorkspacesDlgTest : public ShellTest
{
protected:
    // Emptying the list first makes the order of the arguments the order of the rows: the first
    // record is on row 1.
    void Fill(std::initializer_list<WORKSPACE> records)
    {
        list.RemoveAll();
        for (const WORKSPACE &w : records)
            list.Add(w);
    }
    // Reads the list and not the dialog's table, so it shows what has been committed, in list
    // order.
    QStringList Codes() const
    {
        QStringList codes;
        for (const WORKSPACE &w : list.List())
            codes << w.code;
        return codes;
    }
    // Dialogs work on this list and write to it at OK, so it has to outlive them.
    CWorkspaces list;
};

TEST_F(WorkspacesDlgTest, DuplicateAndBlankCodesKeepTheDialogOpenOnTheRow)
{
    // The two codes differ only in case, which is enough to make them duplicates.
    Fill({WsRecord("abc"), WsRecord("ABC")});
    CWorkspacesDlg dlg(list, {}, nullptr);
    dlg.show();
    QTest::mouseClick(WsControl(dlg, 1), Qt::LeftButton);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Duplicate codes not allowed."));
    // The later of the two clashing rows becomes current, ready to be corrected or removed.
    EXPECT_EQ(dlg.Table()->CurrentRow(), 2);
    EXPECT_TRUE(dlg.isVisible());
    // A result of 0 is also what a rejected dialog returns, so it takes the visibility check above
    // to prove that the dialog is still open.
    EXPECT_EQ(dlg.result(), 0);

    // Remove the duplicate, add a row and leave its code empty.
    QTest::mouseClick(WsControl(dlg, CWorkspacesDlg::IDC_REMOVE), Qt::LeftButton);
    // Remove took out row 2, which the refused OK had made current. New then adds another row 2,
    // giving three rows with the heading.
    QTest::mouseClick(WsControl(dlg, CWorkspacesDlg::IDC_NEW), Qt::LeftButton);
    EXPECT_EQ(dlg.Table()->GetRowCount(), 3);
    QTest::mouseClick(WsControl(dlg, 1), Qt::LeftButton);
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs.messageBoxes[1].text, QStringLiteral("Blank code not allowed."));
    // Focus goes to the offending cell itself: row 2, column 1, where the code is.
    EXPECT_EQ(dlg.Table()->GetFocusCell(), GRID_CELLID(2, 1));
    EXPECT_EQ(Codes(), (QStringList{"abc", "ABC"})) << "the list is untouched until OK passes";

    // A code of blanks is not empty: it passes, as does typing a code into the new row.
    dlg.Table()->SetItemText(2, 1, QStringLiteral("  "));
    QTest::mouseClick(WsControl(dlg, 1), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(Codes(), (QStringList{"abc", "  "}));
}

TEST_F(WorkspacesDlgTest, MovedRowsAreRenumberedAtExitAndRemovingAllEmptiesTheSettings)
{
    Fill({WsRecord("A"), WsRecord("B"), WsRecord("C")});
    {
        CWorkspacesDlg dlg(list, {}, nullptr);
        dlg.show();
        // The last row can't go further down, so Down is off while Up still works.
        WsClickCell(dlg.Table(), 3, 1);
        EXPECT_EQ(dlg.Table()->CurrentRow(), 3);
        EXPECT_FALSE(WsControl(dlg, CWorkspacesDlg::IDC_DOWN)->isEnabled());
        // The current row travels with the record, so the same button can be clicked again: A B C
        // becomes A C B, then C A B.
        QTest::mouseClick(WsControl(dlg, CWorkspacesDlg::IDC_UP), Qt::LeftButton);
        EXPECT_EQ(dlg.Table()->CurrentRow(), 2);
        QTest::mouseClick(WsControl(dlg, CWorkspacesDlg::IDC_UP), Qt::LeftButton);
        EXPECT_EQ(dlg.Table()->CurrentRow(), 1);
        EXPECT_FALSE(WsControl(dlg, CWorkspacesDlg::IDC_UP)->isEnabled());
        QTest::mouseClick(WsControl(dlg, 1), Qt::LeftButton);
    }
    EXPECT_EQ(Codes(), (QStringList{"C", "A", "B"}));
    // OK changes the list in memory; the settings are written by this separate Save. Section
    // numbers come from the position in the list, so C, once third, is now stored in section 1.
    list.Save();
    EXPECT_EQ(GetProfileString(WorkspaceSection(1), QStringLiteral("Code")), QStringLiteral("C"));
    EXPECT_EQ(GetProfileString(WorkspaceSection(3), QStringLiteral("Code")), QStringLiteral("B"));

    {
        CWorkspacesDlg dlg(list, {}, nullptr);
        dlg.show();
        for (int i = 0; i < 3; ++i) {
            // Later rows move up after each removal, so clicking row 1 three times empties the
            // table.
            WsClickCell(dlg.Table(), 1, 2);
            QTest::mouseClick(WsControl(dlg, CWorkspacesDlg::IDC_REMOVE), Qt::LeftButton);
        }
        // The one row left is the heading. With no record to act on, Remove and the use-default
        // box are both off.
        EXPECT_EQ(dlg.Table()->GetRowCount(), 1);
        EXPECT_FALSE(WsControl(dlg, CWorkspacesDlg::IDC_REMOVE)->isEnabled());
        EXPECT_FALSE(WsControl<QCheckBox>(dlg, CWorkspacesDlg::IDC_ASPECT_DEFAULT)->isEnabled());
        QTest::mouseClick(WsControl(dlg, 1), Qt::LeftButton);
    }
    EXPECT_TRUE(list.List().empty());
    list.Save();
    // The fallback of -1 tells a stored count of 0 from a value that was never written.
    EXPECT_EQ(GetProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Count"), -1), 0);
    EXPECT_FALSE(settings.store().SectionExists(WorkspaceSection(1)));
}

TEST_F(WorkspacesDlgTest, UseDefaultBoxesDriveSetButtonsAndCancelledEditsChangeNothing)
{
    int editorRuns = 0;
    // Stands in for the aspect-ratio dialog: it counts its runs, adds one guide to the settings it
    // is handed and returns true, as if accepted.
    const AspectRatiosEditor editor = [&](CAspectRatios &s, bool hideGroup, QWidget *) {
        ++editorRuns;
        EXPECT_TRUE(hideGroup);
        s.guides.push_back(CAspectRatios::GUIDE(QStringLiteral("1:1"), 1, 1, 0));
        return true;
    };
    // A has no use-default bit set and B has them all, so the two rows start with opposite states
    // of the box.
    Fill({WsRecord("A", 0), WsRecord("B")});
    // A copy taken before the dialog opens, to compare against after Cancel.
    const CAspectRatios before = list.List().front().aspectRatios;
    {
        CWorkspacesDlg dlg(list, editor, nullptr);
        dlg.show();
        WsClickCell(dlg.Table(), 2, 2);
        auto *box = WsControl<QCheckBox>(dlg, CWorkspacesDlg::IDC_ASPECT_DEFAULT);
        auto *set = WsControl(dlg, CWorkspacesDlg::IDC_ASPECT_SET);
        EXPECT_TRUE(box->isChecked());
        EXPECT_FALSE(set->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(set->isEnabled());
        // Clearing the box takes the lowest bit off the flags: 7 becomes 6. Record gives the
        // dialog's working record; the list still holds 7, as the check after Cancel shows.
        EXPECT_EQ(dlg.Table()->Record(2)->flags, 6);

        WsClickCell(dlg.Table(), 1, 2);
        EXPECT_FALSE(box->isChecked());
        ASSERT_TRUE(set->isEnabled());
        QTest::mouseClick(set, Qt::LeftButton);
        EXPECT_EQ(editorRuns, 1);
        EXPECT_EQ(dlg.Table()->Record(1)->aspectRatios.guides.GetForRead().size(), before.guides.GetForRead().size() + 1);
        QTest::mouseClick(WsControl(dlg, 2), Qt::LeftButton);
    }
    EXPECT_EQ(list.List().front().aspectRatios, before);
    EXPECT_EQ(list.List().back().flags, 7);

    // Without an aspect-ratio dialog its "Set" stays off even where the box is clear.
    {
        CWorkspacesDlg dlg(list, {}, nullptr);
        dlg.show();
        WsClickCell(dlg.Table(), 1, 2);
        EXPECT_FALSE(WsControl(dlg, CWorkspacesDlg::IDC_ASPECT_SET)->isEnabled());
        // Row 1 has flags 0, so its details box is clear too, and that button doesn't depend on
        // the aspect-ratio editor.
        EXPECT_TRUE(WsControl(dlg, CWorkspacesDlg::IDC_DETAILS_SET)->isEnabled());
    }
}

TEST_F(WorkspacesDlgTest, SelectDialogFollowsTheTypedCode)
{
    // AB is put second so that finding it moves to row 2 and can't be confused with a default
    // choice of the first row.
    Fill({WsRecord("XY"), WsRecord("AB")});
    // A marker value: if it is still there, the dialog hasn't written its result.
    QString result = QStringLiteral("caller");
    CWorkspaceSelectDlg dlg(list, result, nullptr);
    dlg.show();
    auto *ok = WsControl(dlg, 1);
    EXPECT_FALSE(ok->isEnabled());
    // Lower-case "ab" selects "AB", because matching ignores case.
    QTest::keyClicks(dlg.CodeEdit(), QStringLiteral("ab"));
    EXPECT_EQ(dlg.Table()->CurrentRow(), 2);
    EXPECT_TRUE(ok->isEnabled());
    // The text is now "abc", which no workspace has. The whole code must match, so the selection
    // goes to -1 and OK is switched off.
    QTest::keyClicks(dlg.CodeEdit(), QStringLiteral("c"));
    EXPECT_EQ(dlg.Table()->CurrentRow(), -1);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(result, QStringLiteral("caller")) << "written only on OK";

    // Clicking a row shows its code.
    WsClickCell(dlg.Table(), 1, 2);
    EXPECT_EQ(dlg.CodeEdit()->text(), QStringLiteral("XY"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(result, QStringLiteral("XY"));
}

TEST_F(WorkspacesDlgTest, NoWorkspaceAndHeaderDoubleClickEndWithOk)
{
    Fill({WsRecord("AB")});
    {
        QString result = QStringLiteral("caller");
        CWorkspaceSelectDlg dlg(list, result, nullptr);
        dlg.show();
        // This button accepts the dialog and hands back an empty code, which is how choosing no
        // workspace differs from Cancel.
        QTest::mouseClick(WsControl(dlg, CWorkspaceSelectDlg::IDC_NO_WORKSPACE), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
        EXPECT_EQ(result, QString());
    }
    {
        QString result = QStringLiteral("caller");
        CWorkspaceSelectDlg dlg(list, result, nullptr);
        dlg.show();
        QRect header;
        // Row 0 is the heading. A double click there accepts the dialog with no row chosen, and
        // the caller's string stays as it was.
        ASSERT_TRUE(dlg.Table()->GetCellRect(0, 2, &header));
        QTest::mouseDClick(dlg.Table()->viewport(), Qt::LeftButton, Qt::NoModifier, header.center());
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
        EXPECT_EQ(result, QStringLiteral("caller"));
    }
}

// The job document with the shell's answers: New asks for a workspace when the prompt is on.
class WorkspacesJobTest : public ShellTest
{
protected:
    WorkspacesJobTest() : app([](const QString &) {}, [] { return false; }, {})
    {
        // The job code reads the process-wide list, so each test starts with it empty and with
        // workspaces enabled; NewFile prompts only when they are.
        GetWorkspaces().RemoveAll();
        GetWorkspaces().enabled = true;
    }
    ~WorkspacesJobTest() override
    {
        // Puts the shared list back to empty and disabled, so that later tests creating jobs meet
        // no prompt.
        GetWorkspaces().RemoveAll();
        GetWorkspaces().enabled = false;
    }
    // Answers the next modal "Select Workspace" with the given code, or cancels it.
    void AnswerSelect(std::optional<QString> code)
    {
        // The timer fires once the modal dialog runs its event loop, so call this before NewFile,
        // which blocks until the dialog closes. The code is captured by value because the lambda
        // runs after this method has returned.
        QTimer::singleShot(0, [code] {
            auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            if (!code) {
                dlg->reject();
                return;
            }
            // Controls carry their numeric id as object name. The text must be set before
            // accepting, since the dialog takes its result from the code at that moment.
            dlg->findChild<QLineEdit *>(QString::number(CWorkspaceSelectDlg::IDC_CODE))->setText(*code);
            dlg->accept();
        });
    }
    ShellJobApplication app;
};

TEST_F(WorkspacesJobTest, CancelMakesNoJobAndAWorkspaceWithFlagsZeroGivesItsOwnSettings)
{
    // With flags 0 none of the defaults apply, so the new job has to take the guides and item
    // fields set here.
    WORKSPACE w = WsRecord("SCH", 0);
    w.aspectRatios.guides.push_back(CAspectRatios::GUIDE(QStringLiteral("9:11"), 9, 11, 0xFF));
    CDetailsFields::FIELD f;
    f.id = QStringLiteral("grade-id");
    f.name = QStringLiteral("Grade");
    w.details.itemFields.Add(f);
    w.templates = QStringLiteral("/templates/school");
    GetWorkspaces().Add(w);

    CTheDocument doc(&app);
    // No code means Cancel: NewFile returns false and the document isn't opened.
    AnswerSelect(std::nullopt);
    EXPECT_FALSE(doc.NewFile());
    EXPECT_FALSE(doc.IsOpen());

    // Typed in lower case; the job records the code as the workspace spells it, "SCH".
    AnswerSelect(QStringLiteral("sch"));
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(doc.WorkspaceCode(), QStringLiteral("SCH"));
    EXPECT_EQ(doc.GetAspectRatios().guides, w.aspectRatios.guides);
    EXPECT_TRUE(doc.GetDetailsDef().itemFields.IsSameAs(w.details.itemFields));
}

TEST_F(WorkspacesJobTest, OpeningAJobOfAMissingWorkspaceSaysSoWithTheCode)
{
    GetWorkspaces().Add(WsRecord("GONE", 0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.vqk"));
    {
        CTheDocument doc(&app);
        AnswerSelect(QStringLiteral("GONE"));
        ASSERT_TRUE(doc.NewFile());
        // Queued before SaveFileAs, which takes its path from this answer instead of showing a
        // file dialog.
        dialogs.fileAnswers.push_back(ui::FileDialogResult{{path}, {}});
        ASSERT_TRUE(doc.SaveFileAs());
    }
    // The workspace is removed after the job was saved with its code, so the file now names one
    // that no longer exists.
    GetWorkspaces().RemoveAll();
    // Drops anything recorded so far, so the count of one below covers just the opening.
    dialogs.messageBoxes.clear();
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.OpenFile(path, false));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              QStringLiteral("Job file uses a missing workspace with code GONE. Default workspace has been set for now."));
    // The flags also carry other bits, such as the buttons, so the icon is masked out before
    // comparing.
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONINFORMATION);
    // The job keeps the missing code even though it runs on the default workspace.
    EXPECT_EQ(doc.WorkspaceCode(), QStringLiteral("GONE"));
}

} // namespace

namespace {

// The merge's file dialog: "&Setup" opens the merge choices over it, and the files chosen
// come back to the document.
TEST_F(WorkspacesJobTest, MergeFileDialogSetupStoresTheChoicesAndReturnsTheFiles)
{
    QTemporaryDir dir;
    // Two empty files give the dialog real names to pick in the folder that filesPath points to.
    for (const char *name : {"a.vqk", "b.vqk"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    GetOptions().filesPath = dir.path();
    GetFileMergeSettings() = FileMergeSettings{};
    bool setupSeen = false;
    // Two modal loops are nested here. This lambda runs inside the file dialog's loop; it queues
    // the inner one before clicking Setup, because that click doesn't return until the setup
    // dialog is closed.
    QTimer::singleShot(0, [&] {
        auto *files = dynamic_cast<CFileMergeOpenDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        // The line beside "&Setup" says what it edits: the merge, not a text import.
        QStringList notes;
        // Only visible labels count, so a hidden line for another kind of import wouldn't be
        // reported as shown.
        for (const QLabel *label : files->findChildren<QLabel *>())
            if (label->isVisible() && label->text().startsWith(QLatin1String("Press Setup")))
                notes << label->text();
        EXPECT_EQ(notes, QStringList{QStringLiteral("Press Setup to edit file merge parameters")});
        QTimer::singleShot(0, [&] {
            auto *setup = dynamic_cast<CFileMergeSetupDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(setup, nullptr);
            setupSeen = true;
            QTest::mouseClick(setup->findChild<QRadioButton *>(QString::number(CFileMergeSetupDlg::IDC_PRIMARY_KEEP)), Qt::LeftButton);
            setup->accept();
        });
        QTest::mouseClick(files->SetupButton(), Qt::LeftButton);
        EXPECT_TRUE(files->isVisible());
        // Quoted names separated by a space choose several files at once; they come back as full
        // paths in the same order.
        files->selectFile(QStringLiteral("\"a.vqk\" \"b.vqk\""));
        files->accept();
    });
    QStringList paths;
    ASSERT_TRUE(app.PromptForMergeFiles(QStringLiteral("Merge"), paths));
    EXPECT_TRUE(setupSeen);
    EXPECT_EQ(GetFileMergeSettings().primaryImage, 1);
    EXPECT_EQ(paths, (QStringList{dir.filePath(QStringLiteral("a.vqk")), dir.filePath(QStringLiteral("b.vqk"))}));
    // The merge settings are process-wide, so the choice made here is cleared for later tests.
    GetFileMergeSettings() = FileMergeSettings{};
}

} // namespace

// The program's services hold the real aspect-ratio dialog, so workspaces' "Set" and the
// Options page's "Edit" are live; Cancel leaves the settings as they were.
TEST_F(WorkspacesDlgTest, TheProgramsServicesHoldTheAspectRatioDialog)
{
    const AspectRatiosEditor editor = MakeProgramServices().application.aspectRatios;
    ASSERT_TRUE(editor);
    CAspectRatios settings;
    const CAspectRatios before = settings;
    QString shown;
    QTimer::singleShot(0, [&] {
        // Rejects whichever dialog is on top, not just the expected one. A wrong dialog then fails
        // the check on its name instead of leaving the test blocked.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            shown = dynamic_cast<CAspectRatiosDlg *>(modal) ? QStringLiteral("CAspectRatiosDlg") : QStringLiteral("another");
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
    });
    EXPECT_FALSE(editor(settings, true, nullptr));
    EXPECT_EQ(shown, QStringLiteral("CAspectRatiosDlg"));
    EXPECT_EQ(settings, before);
}

TEST_F(WorkspacesDlgTest, TheCodeColumnShowsItsHeadingWhole)
{
    Fill({WsRecord("NE24")});
    for (bool select : {false, true}) {
        SCOPED_TRACE(select ? "Select Workspace" : "Workspaces");
        // Declared before the dialog so that it outlives it: the select dialog writes its result
        // into this string.
        QString code;
        std::unique_ptr<QDialog> dlg;
        if (select)
            dlg = std::make_unique<CWorkspaceSelectDlg>(list, code, nullptr);
        else
            dlg = std::make_unique<CWorkspacesDlg>(list, AspectRatiosEditor(), nullptr);
        dlg->show();
        // Widths are measured once the window is on screen, when the table has its final size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        // Both dialogs give their table the same id, so one lookup serves for either.
        auto *table = dlg->findChild<CWorkspaceTable *>(QString::number(CWorkspacesDlg::IDC_TABLE));
        ASSERT_NE(table, nullptr);
        EXPECT_GT(table->GetColumnWidth(1), QFontMetrics(table->font()).horizontalAdvance(QStringLiteral("Code")));
        // The code column takes a fifth of the table's inner width, rounded down: 403 pixels would
        // give 80.
        EXPECT_EQ(table->GetColumnWidth(1), int(0.2 * table->contentsRect().width()));
    }
}

TEST_F(WorkspacesDlgTest, KeysHeldWithAltCtrlOrMetaNeverTypeIntoACode)
{
    Fill({});
    CWorkspacesDlg dlg(list, {}, nullptr);
    dlg.show();
    // Without an active window there is no focus widget, and the checks below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    CWorkspaceTable *table = dlg.Table();
    QTest::mouseClick(WsControl(dlg, CWorkspacesDlg::IDC_NEW), Qt::LeftButton);
    ASSERT_EQ(table->GetRowCount(), 2);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, table) << "New starts the editor on the code";
    QTest::keyClicks(editor, QStringLiteral("ABC"));
    // Return ends the edit, stores the text in the cell and gives the focus back to the table.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(table->GetItemText(1, 1), QStringLiteral("ABC"));

    // With the table's focus on the code: Alt+O (no control has that mnemonic), Ctrl+O and
    // Meta+O start no editor and leave the code as it is.
    for (const Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::MetaModifier)}) {
        QTest::keyClick(table, Qt::Key_O, mods);
        EXPECT_EQ(QApplication::focusWidget(), table) << "an editor opened for modifiers " << int(mods);
    }
    // Alt+N reaches the dialog's "&New" (a button's mnemonic clicks it a moment later): a second
    // row, its editor open.
    QTest::keyClick(table, Qt::Key_N, Qt::AltModifier);
    // The click comes a moment after the key, so the row count is polled rather than checked at
    // once.
    ASSERT_TRUE(WaitUntil([&] { return table->GetRowCount() == 3; }));
    editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // A cell editor is a child of the table's viewport; this proves that the focus is in an editor
    // and not on a button.
    ASSERT_EQ(editor->parentWidget(), table->viewport()) << editor->metaObject()->className();
    // Inside the editor, Alt+O types nothing either.
    QTest::keyClicks(editor, QStringLiteral("DE"));
    QTest::keyClick(editor, Qt::Key_O, Qt::AltModifier);
    // Commits "DE" before OK is clicked. Had Alt+O typed anything, the second code would be
    // longer.
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::mouseClick(WsControl(dlg, 1), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(Codes(), (QStringList{"ABC", "DE"}));
}
