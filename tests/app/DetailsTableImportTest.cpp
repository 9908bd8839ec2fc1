// The Details table of the running program emptied with Ctrl+A and Delete, given a new field
// in Detail Fields, then filled by a text import: the headings stay in row 0 and the
// new-subject line stays last.

#include "ShellTestSupport.h"

#include "app/MainFrame.h"
#include "exchange/DetailsImportCommand.h"
#include "exchange/DetailsImportSettings.h"
#include "platform/ui/MessageBox.h"
#include "screens/details/DetailsDataItemsPage.h"
#include "screens/details/DetailsDataView.h"
#include "screens/details/DetailsFieldsDlg.h"
#include "screens/details/DetailsFrame.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Plays a user's session on the Details table of the started program: import, delete all, add a
// field, import again. SetUp brings up the Details mode and keeps its page, Import feeds a file
// through the keyboard command, and Rows turns the table into strings that the test compares after
// each step. Modal dialogs are answered by timers queued before the action that opens them, since
// that action does not return until the dialog closes.
class DetailsTableImport : public ProgramShellTest
{
protected:
    void SetUp() override
    {
        StartProgram();
        // A failed ASSERT inside StartProgram returns only from that function, so SetUp has to
        // check for it before using the document and frame.
        if (HasFatalFailure())
            return;
        if (!doc->IsOpen()) {
            ASSERT_TRUE(doc->NewFile());
        }
        GetDetailsImportSettings() = DetailsImportSettings();
        GetDetailsImportSettings().fieldMap.SetColumn(QStringLiteral("Lastname"), {0, 0, 1});
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        frame->SetMode(ModeDetails);
        auto *details = dynamic_cast<CDetailsFrame *>(frame->ModeFrame(ModeDetails));
        ASSERT_NE(details, nullptr);
        page = dynamic_cast<CDetailsDataItemsPage *>(details->DataView()->GetPage());
        ASSERT_NE(page, nullptr);
        page->ShowAllItems();
        QApplication::processEvents();
    }
    // GoogleTest calls this even after a fatal failure in the body, so the shared import settings
    // go back to defaults either way.
    void TearDown() override { GetDetailsImportSettings() = DetailsImportSettings(); }

    /// Imports the lines through Ctrl+I and the file dialog it opens, as the user does.
    void Import(const QByteArray &lines)
    {
        // The counter gives each import its own file: list1.txt, then list2.txt.
        const QString path = folder.filePath(QStringLiteral("list%1.txt").arg(++imports));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
        // Closing flushes the lines to disk before the import opens the file.
        file.close();
        bool answered = false;
        // Capturing the flag by reference works because Import processes events before it returns,
        // while the flag still exists.
        QTimer::singleShot(0, [path, &answered] {
            auto *open = dynamic_cast<CDetailsItemsImportOpenDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(open, nullptr);
            answered = true;
            open->selectFile(path);
            open->accept();
            if (open->isVisible())
                open->reject();
        });
        QTest::keyClick(page->Table(), Qt::Key_I, Qt::ControlModifier);
        EXPECT_TRUE(answered) << "Ctrl+I opened the import's file dialog";
        QApplication::processEvents();
    }

    /// The table as rows of the heading texts and the subjects' last names.
    QStringList Rows() const
    {
        CGridCtrl *table = page->Table();
        QStringList rows;
        // The count takes in the heading row and the new-subject line, so three subjects give five
        // strings.
        for (int row = 0; row < table->GetRowCount(TRUE); ++row) {
            QStringList cells;
            // Column 0 is left out of the comparison.
            for (int col = 1; col < table->GetColumnCount(); ++col)
                cells << table->GetItemText(row, col);
            // Only the first three cells are kept, so "||Abel" means empty Folder and Image and a
            // Lastname of Abel. A column added after these does not alter the strings.
            rows << cells.mid(0, 3).join(QLatin1Char('|'));
        }
        return rows;
    }

    CDetailsDataItemsPage *page = nullptr;
    QTemporaryDir folder;
    int imports = 0;
};

TEST_F(DetailsTableImport, HeadingsStayInRowZeroAndTheNewLineLastAfterDeletingAllAddingAFieldAndImporting)
{
    Import("Abel\nBrown\nCorder\n");
    ASSERT_EQ(doc->GetItemIds().size(), 3u);
    CGridCtrl *table = page->Table();
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Folder|Image|Lastname"), QStringLiteral("||Abel"),
                                   QStringLiteral("||Brown"), QStringLiteral("||Corder"), QStringLiteral("||")}));

    // Every subject selected and deleted from the keyboard, Yes to the question.
    frame->activateWindow();
    // Qt gives a widget keyboard focus only while its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    table->setFocus();
    QRect cell;
    // Row 1 is the first subject, so the click lands on data and not on the headings.
    ASSERT_TRUE(table->GetCellRect(1, 0, &cell));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    // The answer is set first because the key click below handles the question before it returns.
    dialogs.messageBoxAnswers.assign({IDYES});
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u) << "Delete asked once";
    ASSERT_TRUE(doc->GetItemIds().empty());
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Folder|Image|Lastname"), QStringLiteral("||")}));

    // A field for the next file's second column, added in Detail Fields.
    bool added = false;
    // An ASSERT in this lambda leaves only the lambda, so the flag set near its end tells the test
    // that the typing was reached.
    QTimer::singleShot(0, [&added] {
        auto *sheet = dynamic_cast<CDetailsFieldsDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        CDetailsFieldsDlg::CDetailsFieldsPpg *fields = sheet->Page(0);
        fields->Add();
        QWidget *editor = fields->Grid()->GetEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("Room"));
        // Return goes to the cell editor before the sheet is accepted, so the name is entered
        // while the editor is still there.
        QTest::keyClick(editor, Qt::Key_Return);
        added = true;
        sheet->accept();
    });
    ExecuteCommand(*frame, CTheDocument::ID_DETAILS_FIELDS);
    ASSERT_TRUE(added);
    ASSERT_TRUE(doc->GetItemFields().HasName(QStringLiteral("Room")));
    QApplication::processEvents();
    // Room is now a field, yet the strings match those from before because Rows stops at the third
    // column.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Folder|Image|Lastname"), QStringLiteral("||")}));

    Import("Dunn\nEvans\n");
    ASSERT_EQ(doc->GetItemIds().size(), 2u);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Folder|Image|Lastname"), QStringLiteral("||Dunn"),
                                   QStringLiteral("||Evans"), QStringLiteral("||")}));
    EXPECT_EQ(table->GetFixedRowCount(), 1);
    // With two subjects the table has four rows, so this looks at row 3, which must carry no
    // subject value.
    EXPECT_TRUE(table->GetRowValue(table->GetRowCount(TRUE) - 1).IsEmpty()) << "the new-subject line is last";
    // The heading row keeps its italic headings; no data row takes them.
    EXPECT_TRUE(table->GetItemFont(0, 1).italic());
    // Starts below the headings and runs through the new-subject line, so that row is checked for
    // italics too.
    for (int row = 1; row < table->GetRowCount(TRUE); ++row)
        EXPECT_FALSE(table->GetItemFont(row, 1).italic()) << "row " << row;
}

} // namespace
