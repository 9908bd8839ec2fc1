// "Setup subject details text file export" offscreen with real clicks: how stored columns
// open, the row buttons and their enabling, the width column of each layout, what OK (and
// only OK) writes, and the dialog opened from the export file dialog's "&Setup".
#include "exchange/DetailsExportCommand.h"
#include "exchange/DetailsExportSettings.h"
#include "exchange/DetailsExportSetupDlg.h"

#include "controls/GridCtrl.h"
#include "controls/GridInPlaceEdit.h"
#include "platform/ui/DialogSeam.h"
#include "tests/exchange/SetupDlgDriver.h"
#include "tests/images/ImageOperationsFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using E = CItemsDetailsExportSetupDlg;

// Works the setup dialog through mouse and key events and compares its grid with the settings it
// leaves behind. A test fills the shared settings before it constructs the dialog, acts through
// ClickExport, ClickCell and PickFromList, and closes with the fixture's Ok or with Cancel before
// it looks at the same settings again. Grid row 0 holds the headings, so grid row n stands for
// entry n - 1 of the column map. ClickExport insists on an enabled button, because a click on a
// disabled one does nothing and the checks after it would mislead.
void ClickExport(QWidget &dlg, int id)
{
    auto *button = ControlOf<QAbstractButton>(dlg, id);
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
}

// Clicks the middle of the cell. The event goes to the viewport, the widget that receives a scroll
// area's mouse input. A failed ASSERT leaves only this helper, and the calling test runs on.
void ClickCell(CGridCtrl *grid, int row, int col)
{
    QRect rect;
    ASSERT_TRUE(grid->GetCellRect(row, col, &rect));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

// Opens the focused choice cell's list with F2 and clicks its item at the index.
void PickFromList(CGridCtrl *grid, int index)
{
    // The key acts on the focus cell. New puts the focus on the new row's field cell, so tests can
    // pick right after adding a row.
    QTest::keyClick(grid, Qt::Key_F2);
    auto *popup = dynamic_cast<CGridInPlaceList *>(grid->GetEditor());
    ASSERT_NE(popup, nullptr);
    // Items share one height, so the middle of item i lies at h * i + h / 2: with a height of 20,
    // index 2 is clicked at y = 50, inside 40 to 59. This counts from the top of the visible list,
    // so the item must be in view without scrolling.
    const int h = popup->GetItemHeight();
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, QPoint(10, h * index + h / 2));
}

// Starts at row 1 to leave out the heading; a grid without data rows gives an empty list.
QStringList Numbers(CGridCtrl *grid)
{
    QStringList numbers;
    for (int row = 1; row < grid->GetRowCount(); ++row)
        numbers << grid->GetItemText(row, E::ColNumber);
    return numbers;
}

// Gives the job exactly two fields, whose order sets their places in the choice list, and resets
// the shared settings around each test. In the dialogs here button 1 is OK and button 2 is Cancel.
struct ExportSetupDlg : ::testing::Test {
    imageops::OpsJob job;
    void SetUp() override
    {
        GetDetailsExportSettings() = DetailsExportSettings();
        setupdlg::SetItemFields(*job.doc, {"Last Name", "First Name"});
    }
    void TearDown() override { GetDetailsExportSettings() = DetailsExportSettings(); }
    void Ok(E &dlg)
    {
        QTest::mouseClick(ControlOf<QPushButton>(dlg, 1), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    }
};

// Stored names and tokens are matched without regard to case, and OK writes them back in the job's
// or the token's own spelling: "LAST name" becomes "Last Name" and "{IMAGE:NO}" becomes
// "{image:no}".
TEST_F(ExportSetupDlg, StoredColumnsOpenOnTheirFieldsAndAreSavedAsTheJobNamesThem)
{
    DetailsExportSettings &s = GetDetailsExportSettings();
    s.FileType = 0;
    s.FieldMap.AddDetailField(QStringLiteral("LAST name"), 12);         // a field, other case
    s.FieldMap.Append({QStringLiteral("{IMAGE:NO}"), QString(), 5});   // a token, other case
    s.FieldMap.AddDetailField(QStringLiteral("Gone"), 7);              // no such field, no token
    s.FieldMap.AddPseudoField(QStringLiteral("{retouch}"), 0);
    s.FieldMap.AddBlank(3);
    E dlg(*job.doc);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Setup subject details text file export"));
    CGridCtrl *grid = dlg.FieldMapGrid();
    EXPECT_EQ(grid->GetItemText(0, 0), QStringLiteral("Field#"));
    EXPECT_EQ(grid->GetItemText(0, 1), QStringLiteral("Field"));
    EXPECT_EQ(grid->GetItemText(0, 2), QStringLiteral("Length"));
    EXPECT_EQ(Numbers(grid), (QStringList{"1", "2", "3", "4", "5"}));
    const QStringList fields = {"Last Name", "[image-number]", "[nothing]", "[retouch-flag]", "[nothing]"};
    // A length of 0 is shown as an empty cell, not as "0", and is saved as 0 again.
    const QStringList lengths = {"12", "5", "7", "", "3"};
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(grid->GetItemText(row, E::ColField), fields[row - 1]) << row;
        EXPECT_EQ(grid->GetItemText(row, E::ColLength), lengths[row - 1]) << row;
    }
    Ok(dlg);
    ASSERT_EQ(s.FieldMap.GetCount(), 5);
    EXPECT_EQ(s.FieldMap.At(0), (EXPORT_COLUMN{QString(), QStringLiteral("Last Name"), 12}));
    EXPECT_EQ(s.FieldMap.At(1), (EXPORT_COLUMN{QStringLiteral("{image:no}"), QString(), 5}));
    // "Gone" matched nothing, so OK drops the name but keeps the column with its width 7. The
    // columns after it stay where they were.
    EXPECT_EQ(s.FieldMap.At(2), (EXPORT_COLUMN{QString(), QString(), 7}));
    EXPECT_EQ(s.FieldMap.At(3), (EXPORT_COLUMN{QStringLiteral("{retouch}"), QString(), 0}));
    EXPECT_EQ(s.FieldMap.At(4), (EXPORT_COLUMN{QString(), QString(), 3}));
}

TEST_F(ExportSetupDlg, RowButtonsAddRemoveAndMoveWithTheirEnablingRules)
{
    E dlg(*job.doc);
    dlg.show();
    CGridCtrl *grid = dlg.FieldMapGrid();
    auto *remove = ControlOf<QPushButton>(dlg, E::IDC_REMOVE);
    auto *up = ControlOf<QPushButton>(dlg, E::IDC_UP);
    auto *down = ControlOf<QPushButton>(dlg, E::IDC_DOWN);
    // Without a data row there is nothing to remove or move, so all three buttons start disabled.
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());

    ClickExport(dlg, E::IDC_NEW);
    EXPECT_EQ(grid->GetRowCount(), 2);
    EXPECT_EQ(grid->GetFocusCell(), GRID_CELLID(1, E::ColField));
    EXPECT_EQ(grid->GetItemText(1, E::ColField), QStringLiteral("[nothing]"));
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_FALSE(up->isEnabled()) << "one data row";
    EXPECT_FALSE(down->isEnabled()) << "one data row";
    // The list counts from 0: index 2 is the second of the fixture's two fields, and index 3, used
    // below, is the first entry after them.
    PickFromList(grid, 2); // "First Name"
    EXPECT_EQ(grid->GetItemText(1, E::ColField), QStringLiteral("First Name"));

    ClickExport(dlg, E::IDC_NEW);
    PickFromList(grid, 3); // the first pseudo-field
    EXPECT_EQ(grid->GetItemText(2, E::ColField), QStringLiteral("[name]"));
    ClickExport(dlg, E::IDC_NEW);
    EXPECT_EQ(Numbers(grid), (QStringList{"1", "2", "3"}));
    // New made row 3 current, so it can move up but not down.
    EXPECT_TRUE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled()) << "the last row is current";

    ClickCell(grid, 1, E::ColField);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    // The rows trade their contents and the focus goes along with the moved column. The Up click
    // that follows therefore acts on the same column and restores the order: "First Name" goes
    // from row 1 to 2 and back to 1.
    ClickExport(dlg, E::IDC_DOWN);
    EXPECT_EQ(grid->GetFocusCell().row, 2);
    EXPECT_EQ(grid->GetItemText(1, E::ColField), QStringLiteral("[name]"));
    EXPECT_EQ(grid->GetItemText(2, E::ColField), QStringLiteral("First Name"));
    ClickExport(dlg, E::IDC_UP);
    EXPECT_EQ(grid->GetFocusCell().row, 1);
    EXPECT_EQ(grid->GetItemText(1, E::ColField), QStringLiteral("First Name"));

    // Row 3 was added without a choice and still shows "[nothing]"; removing it leaves the two
    // chosen columns for OK to save.
    ClickCell(grid, 3, E::ColField);
    ClickExport(dlg, E::IDC_REMOVE);
    EXPECT_EQ(Numbers(grid), (QStringList{"1", "2"}));
    Ok(dlg);
    const EXPORT_FIELD_MAP &map = GetDetailsExportSettings().FieldMap;
    ASSERT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.At(0), (EXPORT_COLUMN{QString(), QStringLiteral("First Name"), 0}));
    EXPECT_EQ(map.At(1), (EXPORT_COLUMN{QStringLiteral("{name}"), QString(), 0}));
}

TEST_F(ExportSetupDlg, DelimitedHidesTheWidthsButKeepsThemAndTheDelimiterTakesOneCharacter)
{
    struct Case {
        QString typed;
        QChar stored;
    };
    // Just the first character typed counts, so "ab" gives "a", and an emptied box is stored as
    // the null character.
    const Case cases[] = {
        {QStringLiteral(";"), QLatin1Char(';')},
        {QStringLiteral("ab"), QLatin1Char('a')},
        {QString(), QChar(0)},
        {QStringLiteral("\u00A7"), QChar(0x00A7)}, // in the code page: kept
        {QStringLiteral("\u20AC"), QChar(0x20AC)}, // the code page's 0x80
        // Outside the code page: the "?" the file would hold, not the character typed.
        {QStringLiteral("\u03A9"), QLatin1Char('?')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The case before left FileType 1 and a delimiter of its own, so each pass starts from
        // defaults and then sets the fixed layout. The delimiter controls must be disabled when
        // that layout opens.
        GetDetailsExportSettings() = DetailsExportSettings();
        DetailsExportSettings &s = GetDetailsExportSettings();
        s.FileType = 0;
        s.FieldMap.AddDetailField(QStringLiteral("Last Name"), 9);
        E dlg(*job.doc);
        dlg.show();
        CGridCtrl *grid = dlg.FieldMapGrid();
        EXPECT_GT(grid->GetColumnWidth(E::ColLength), 0);
        EXPECT_FALSE(ControlOf<QLineEdit>(dlg, E::IDC_DELIMITER)->isEnabled());
        EXPECT_FALSE(ControlOf<QRadioButton>(dlg, E::IDC_BY_TAB)->isEnabled());
        ClickExport(dlg, E::IDC_DELIMITED);
        // The column is hidden by giving it width 0 while the cell keeps its text. That is why the
        // 9 is still there to be saved in the delimited layout.
        EXPECT_EQ(grid->GetColumnWidth(E::ColLength), 0);
        EXPECT_EQ(grid->GetItemText(1, E::ColLength), QStringLiteral("9"));
        auto *edit = ControlOf<QLineEdit>(dlg, E::IDC_DELIMITER);
        EXPECT_TRUE(edit->isEnabled());
        // The box opens with the default comma in it. As it takes a single character, the comma
        // has to go before typing, and for the empty case this deletion is the whole input.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Key events that carry each character's text, non-Latin ones too.
        for (const QChar ch : c.typed)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        ClickExport(dlg, E::IDC_EACH_IMAGE);
        Ok(dlg);
        EXPECT_EQ(s.FileType, 1);
        EXPECT_FALSE(s.FieldDelimitedTab);
        EXPECT_EQ(s.FieldDelimiter, c.stored);
        EXPECT_EQ(s.How, 1);
        ASSERT_EQ(s.FieldMap.GetCount(), 1);
        EXPECT_EQ(s.FieldMap.LengthAt(0), 9);
    }
    // ... and the width comes back with the fixed layout.
    E dlg(*job.doc);
    // The reset stands at the top of the loop, so this dialog opens on what the last case saved:
    // the delimited layout and one column with length 9.
    dlg.show();
    ClickExport(dlg, E::IDC_FIXED);
    EXPECT_GT(dlg.FieldMapGrid()->GetColumnWidth(E::ColLength), 0);
    EXPECT_EQ(dlg.FieldMapGrid()->GetItemText(1, E::ColLength), QStringLiteral("9"));
}

TEST_F(ExportSetupDlg, ShownColumnsAreWideEnoughForTheirHeadings)
{
    // In the delimited layout the length column has width 0, so it can be measured only in the
    // fixed one.
    GetDetailsExportSettings().FileType = 0;
    E dlg(*job.doc);
    dlg.show();
    CGridCtrl *grid = dlg.FieldMapGrid();
    for (int col : {int(E::ColNumber), int(E::ColLength)}) {
        SCOPED_TRACE(grid->GetItemText(0, col).toStdString());
        EXPECT_GE(grid->GetColumnWidth(col), grid->GetCellExtent(0, col, nullptr).width());
    }
}

TEST_F(ExportSetupDlg, CancelChangesNothing)
{
    DetailsExportSettings &s = GetDetailsExportSettings();
    s.FieldMap.AddPseudoField(QStringLiteral("{folder}"), 4);
    // This has to be a copy, since s refers to the very object the dialog would write to.
    const DetailsExportSettings before = s;
    E dlg(*job.doc);
    dlg.show();
    // The three clicks touch the layout, the column map and the lines per image. Had Cancel saved
    // anything, FileType would be 0, the map would have two columns or How would be 1.
    ClickExport(dlg, E::IDC_FIXED);
    ClickExport(dlg, E::IDC_NEW);
    ClickExport(dlg, E::IDC_EACH_IMAGE);
    QTest::mouseClick(ControlOf<QPushButton>(dlg, 2), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
    EXPECT_EQ(s.FileType, before.FileType);
    EXPECT_EQ(s.How, before.How);
    EXPECT_EQ(s.FieldMap, before.FieldMap);
}

// "&Setup" of the export file dialog opens this dialog; its OK stays in effect when the file
// dialog is then cancelled.
TEST_F(ExportSetupDlg, SetupFromTheFileDialogKeepsItsSettingsWhenTheFileDialogIsCancelled)
{
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scoped{boxes};
    SetDetailsExportSetupDialog(nullptr); // the program's own
    bool setupShown = false;
    // The export call below blocks in the file dialog's modal loop, so the steps are queued
    // beforehand and run inside that loop. The inner timer is set before Setup is clicked for the
    // same reason: that click does not return until the setup dialog closes.
    QTimer::singleShot(0, [&] {
        auto *files = dynamic_cast<CDetailsItemsExportOpenDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        QTimer::singleShot(0, [&, files] {
            auto *setup = dynamic_cast<E *>(QApplication::activeModalWidget());
            ASSERT_NE(setup, nullptr);
            setupShown = true;
            EXPECT_EQ(setup->parentWidget(), files);
            ClickExport(*setup, E::IDC_FIXED);
            ClickExport(*setup, E::IDC_NEW);
            QTest::mouseClick(ControlOf<QPushButton>(*setup, 1), Qt::LeftButton);
            EXPECT_TRUE(files->isVisible()) << "the file dialog stays open";
            // Closing the file dialog without a choice ends its loop and lets OnExportTextFile
            // return.
            files->reject();
        });
        QTest::mouseClick(files->SetupButton(), Qt::LeftButton);
    });
    OnExportTextFile(*job.doc, nullptr);
    // The checks on the setup dialog sit in a queued function; this shows that it ran and found
    // the dialog.
    EXPECT_TRUE(setupShown);
    const DetailsExportSettings &s = GetDetailsExportSettings();
    EXPECT_EQ(s.FileType, 0);
    ASSERT_EQ(s.FieldMap.GetCount(), 1);
    // The new row was given neither field nor width, so it is saved as a column with no token, no
    // name and length 0.
    EXPECT_EQ(s.FieldMap.At(0), (EXPORT_COLUMN{}));
    EXPECT_TRUE(s.Path.isEmpty()) << "no file was chosen";
}

} // namespace
