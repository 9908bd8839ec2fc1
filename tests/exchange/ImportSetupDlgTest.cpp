// "Setup subject details text file import" offscreen with real clicks and typing: the rows of
// the field map, the number columns of each layout, the enabling rules, the unique field and
// what OK (and only OK) stores in the settings.
#include "exchange/DetailsImportSettings.h"
#include "exchange/ImportSetupDlg.h"

#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "controls/MenuListCtl.h"
#include "tests/exchange/SetupDlgDriver.h"
#include "tests/images/ImageOperationsFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using D = CItemsDetailsImportSetupDlg;

// Drives the text import setup dialog through its buttons, field map grid and unique field list,
// and compares them with the shared import settings. A test prepares the job's fields and the
// settings, builds the dialog, works on it with ClickButton and TypeIntoCell, and closes it with
// Ok before it reads the settings again. ClickButton insists that the button is enabled, so the
// order of clicks matters: the fixed layout disables the separator choice, and the image options
// need image matching switched on first. It clicks near the left edge to hit the box or circle
// itself.
void ClickButton(QWidget &dlg, int id)
{
    auto *button = ControlOf<QAbstractButton>(dlg, id);
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}

// Clicks the cell, opens its editor with F2 and replaces its text (an empty text clears it).
void TypeIntoCell(CGridCtrl *grid, int row, int col, const QString &text)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on with the cell
    // unchanged.
    QRect rect;
    ASSERT_TRUE(grid->GetCellRect(row, col, &rect)) << row << "," << col;
    // A hidden row or column has a height or width of 0, so the cell must be showing in the
    // current layout before it can be typed into.
    ASSERT_GT(rect.width(), 0);
    ASSERT_GT(rect.height(), 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    // F2 opens the editor of the focus cell, so the click must have moved the focus to the right
    // cell first.
    ASSERT_EQ(grid->GetFocusCell(), GRID_CELLID(row, col));
    QTest::keyClick(grid, Qt::Key_F2);
    QLineEdit *editor = nullptr;
    // The grid may own line edits that are not showing, so the visible one is taken as the open
    // editor.
    for (QLineEdit *e : grid->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr);
    // The old text is deleted separately, because typing an empty text sends no keys and would
    // otherwise leave the cell as it was.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    // Return closes the editor and hands the text to the cell.
    QTest::keyClick(editor, Qt::Key_Return);
}

// The settings object is shared by all tests and OK writes to it, so it is reset on both sides of
// each test.
struct ImportSetupDlg : ::testing::Test {
    imageops::OpsJob job;
    void SetUp() override { GetDetailsImportSettings() = DetailsImportSettings(); }
    void TearDown() override { GetDetailsImportSettings() = DetailsImportSettings(); }
    void Fields(std::initializer_list<const char *> names) { setupdlg::SetItemFields(*job.doc, names); }
    // Button 1 is OK. The result is checked here so that a refused OK fails at once and not later
    // as a puzzling settings mismatch.
    void Ok(D &dlg)
    {
        QTest::mouseClick(ControlOf<QPushButton>(dlg, 1), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    }
};

TEST_F(ImportSetupDlg, RowsHeadingsAndListsForAJobWithAndWithoutFields)
{
    struct Case {
        std::vector<const char *> fields;
        QStringList uniqueItems;
    };
    // The second job has a field called "Order", the same as a fixed row, and both rows must
    // appear.
    const Case cases[] = {
        {{}, {"[none] - don't search"}},
        {{"Last Name", "Order"}, {"[none] - don't search", "Last Name", "Order"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields.size());
        setupdlg::SetItemFields(*job.doc, c.fields);
        D dlg(*job.doc);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Setup subject details text file import"));
        CGridCtrl *grid = dlg.FieldMapGrid();
        ASSERT_EQ(grid->GetColumnCount(), 4);
        EXPECT_EQ(grid->GetItemText(0, 0), QStringLiteral("Position"));
        EXPECT_EQ(grid->GetItemText(0, 1), QStringLiteral("From"));
        EXPECT_EQ(grid->GetItemText(0, 2), QStringLiteral("To"));
        EXPECT_EQ(grid->GetItemText(0, 3), QStringLiteral("Field#"));
        QStringList positions;
        // Row 0 holds the headings, so the positions start at row 1.
        for (int row = 1; row < grid->GetRowCount(); ++row) {
            positions << grid->GetItemText(row, 0);
            EXPECT_TRUE(grid->IsItemReadOnly(row, 0)) << row;
        }
        // Twelve fixed rows come first, then the job's fields, then "Label". The label row
        // therefore moves with the job: row 13 without fields and row 15 with two.
        QStringList expected = {"Folder", "Image-id (number/tag/filename)", "Image-pose", "Image-primary",
                                "Image-background", "Image-cropping", "Image-corrections", "Image-mask",
                                "Image-chromakey", "Image-chromakey-protect", "Retouch-flag", "Order"};
        for (const char *name : c.fields)
            expected << QString::fromLatin1(name);
        expected << QStringLiteral("Label");
        EXPECT_EQ(positions, expected);
        EXPECT_EQ(dlg.LabelRow(), grid->GetRowCount() - 1);

        auto *unique = ControlOf<CMenuListCtl>(dlg, D::IDC_UNIQUE);
        QStringList items;
        // The keys run from 0 without gaps and serve as the index. Key 0 is the "[none]" item, so
        // the first field has key 1.
        for (int key = 0; key < unique->GetItemCount(); ++key)
            items << unique->GetItemText(key);
        EXPECT_EQ(items, c.uniqueItems);
        EXPECT_EQ(unique->GetCurrentKey(), 0);
        EXPECT_FALSE(ControlOf<QCheckBox>(dlg, D::IDC_QUEUE_FORMAT)->isVisible());
    }
}

TEST_F(ImportSetupDlg, FixedRowsArePaintedGreyAndFieldRowsPlain)
{
    Fields({"Last Name"});
    // The From and To columns have no width in the delimited layout, so there would be no cells to
    // sample.
    GetDetailsImportSettings().fileType = 0;
    D dlg(*job.doc);
    dlg.show();
    CGridCtrl *grid = dlg.FieldMapGrid();
    const QImage image = grid->RenderToImage();
    // Samples a point just inside the top left corner, where the cell shows its background and not
    // its border.
    auto pixelIn = [&](int row, int col) {
        QRect rect;
        EXPECT_TRUE(grid->GetCellRect(row, col, &rect));
        return QColor(image.pixel(rect.left() + 3, rect.top() + 2));
    };
    EXPECT_EQ(pixelIn(D::RowFolder, D::ColFrom), QColor(224, 224, 224));
    EXPECT_EQ(pixelIn(dlg.LabelRow(), D::ColTo), QColor(224, 224, 224));
    EXPECT_NE(pixelIn(D::FirstFieldRow, D::ColFrom), QColor(224, 224, 224));
}

TEST_F(ImportSetupDlg, SwitchingLayoutSwapsTheNumberColumnsAndKeepsBothValues)
{
    Fields({"Last Name"});
    DetailsImportSettings &s = GetDetailsImportSettings();
    // The column reads From 3, To 12, Field# 2. It is set under a lower case name, and the row of
    // "Last Name" must still find it.
    s.fieldMap.SetColumn(QStringLiteral("last name"), {3, 12, 2});
    D dlg(*job.doc);
    dlg.show();
    CGridCtrl *grid = dlg.FieldMapGrid();
    const int row = D::FirstFieldRow;
    // The cells hold all three numbers in either layout. Only the column widths decide which of
    // them can be seen.
    EXPECT_EQ(grid->GetItemText(row, D::ColFrom), QStringLiteral("3"));
    EXPECT_EQ(grid->GetItemText(row, D::ColTo), QStringLiteral("12"));
    EXPECT_EQ(grid->GetItemText(row, D::ColFieldNo), QStringLiteral("2"));
    // Delimited (the default): only Field# shows.
    EXPECT_EQ(grid->GetColumnWidth(D::ColFrom), 0);
    EXPECT_EQ(grid->GetColumnWidth(D::ColTo), 0);
    EXPECT_GT(grid->GetColumnWidth(D::ColFieldNo), 0);
    EXPECT_TRUE(ControlOf<QLineEdit>(dlg, D::IDC_SEPARATOR)->isEnabled());

    ClickButton(dlg, D::IDC_FIXED);
    EXPECT_GT(grid->GetColumnWidth(D::ColFrom), 0);
    EXPECT_EQ(grid->GetColumnWidth(D::ColFrom), grid->GetColumnWidth(D::ColTo));
    EXPECT_EQ(grid->GetColumnWidth(D::ColFieldNo), 0);
    EXPECT_FALSE(ControlOf<QRadioButton>(dlg, D::IDC_BY_TAB)->isEnabled());
    EXPECT_FALSE(ControlOf<QLineEdit>(dlg, D::IDC_SEPARATOR)->isEnabled());
    // Only From is typed over, so To 12 and the hidden Field# 2 must survive and give {5, 12, 2}
    // after OK.
    TypeIntoCell(grid, row, D::ColFrom, QStringLiteral("5"));
    TypeIntoCell(grid, D::RowFolder, D::ColTo, QStringLiteral("30"));

    ClickButton(dlg, D::IDC_DELIMITED);
    // The TAB choice is disabled in the fixed layout, so it can only be clicked after going back
    // to delimited.
    ClickButton(dlg, D::IDC_BY_TAB);
    EXPECT_FALSE(ControlOf<QLineEdit>(dlg, D::IDC_SEPARATOR)->isEnabled());
    // The dialog ends in the fixed layout, yet OK must still store the TAB choice although its
    // button is disabled again.
    ClickButton(dlg, D::IDC_FIXED);
    Ok(dlg);
    EXPECT_EQ(s.fileType, 0);
    EXPECT_TRUE(s.separatorTab);
    EXPECT_EQ(s.fieldMap.GetColumn(QStringLiteral("Last Name")), (IMPORT_COLUMN{5, 12, 2}));
    // Only To was typed in the folder row, and the empty cells are stored as 0.
    EXPECT_EQ(s.folder, (IMPORT_COLUMN{0, 30, 0}));
}

TEST_F(ImportSetupDlg, ShownNumberColumnsAreWideEnoughForTheirHeadings)
{
    Fields({"Last Name"});
    D dlg(*job.doc);
    dlg.show();
    CGridCtrl *grid = dlg.FieldMapGrid();
    // Compares the width of the column with the space its heading cell asks for. It only makes
    // sense for a column that is showing, since a hidden one has width 0.
    const auto headingFits = [grid](int col) {
        return grid->GetColumnWidth(col) >= grid->GetCellExtent(0, col, nullptr).width();
    };
    EXPECT_EQ(grid->GetItemText(0, D::ColFieldNo), QStringLiteral("Field#"));
    EXPECT_TRUE(headingFits(D::ColFieldNo)) << grid->GetColumnWidth(D::ColFieldNo);
    ClickButton(dlg, D::IDC_FIXED);
    EXPECT_TRUE(headingFits(D::ColFrom)) << grid->GetColumnWidth(D::ColFrom);
    EXPECT_TRUE(headingFits(D::ColTo)) << grid->GetColumnWidth(D::ColTo);
    EXPECT_EQ(grid->GetColumnWidth(D::ColFieldNo), 0);
}

TEST_F(ImportSetupDlg, UniqueFieldCopiesItsRowAndTheNoneItemClearsIt)
{
    Fields({"Last Name", "Student ID"});
    DetailsImportSettings &s = GetDetailsImportSettings();
    s.fieldMap.SetColumn(QStringLiteral("Student ID"), {0, 0, 4});
    // Lower case on purpose: the list must still select "Student ID", which is key 2 after
    // "[none]" and "Last Name".
    s.itemUniqueField = QStringLiteral("student id");
    s.item = {0, 0, 9}; // stale: OK copies the field's row over it
    {
        D dlg(*job.doc);
        dlg.show();
        EXPECT_EQ(ControlOf<CMenuListCtl>(dlg, D::IDC_UNIQUE)->GetCurrentKey(), 2);
        Ok(dlg);
        // OK stores the name as the job spells it, not as it was found in the settings.
        EXPECT_EQ(s.itemUniqueField, QStringLiteral("Student ID"));
        // The 9 is replaced by the 4 from the row of "Student ID". The unique field has no
        // position of its own in the dialog.
        EXPECT_EQ(s.item, (IMPORT_COLUMN{0, 0, 4}));
    }
    {
        // Starts from what the first dialog stored, since the settings are not reset between the
        // blocks.
        D dlg(*job.doc);
        dlg.show();
        // The row is filled in first and then picked as the unique field, so the typed 1 must
        // reach both the field map and the item column.
        TypeIntoCell(dlg.FieldMapGrid(), D::FirstFieldRow, D::ColFieldNo, QStringLiteral("1"));
        setupdlg::ChooseKey(ControlOf<CMenuListCtl>(dlg, D::IDC_UNIQUE), 1);
        Ok(dlg);
        EXPECT_EQ(s.itemUniqueField, QStringLiteral("Last Name"));
        EXPECT_EQ(s.item, (IMPORT_COLUMN{0, 0, 1}));
    }
    {
        D dlg(*job.doc);
        dlg.show();
        // With no unique field there is no row to copy, so the item column is emptied along with
        // the name.
        setupdlg::ChooseKey(ControlOf<CMenuListCtl>(dlg, D::IDC_UNIQUE), 0);
        Ok(dlg);
        EXPECT_TRUE(s.itemUniqueField.isEmpty());
        EXPECT_TRUE(s.item.IsEmpty());
    }
}

TEST_F(ImportSetupDlg, FieldNamedLikeAFixedRowKeepsItsOwnEntryAndAClearedRowIsRemoved)
{
    Fields({"Order", "Room"});
    DetailsImportSettings &s = GetDetailsImportSettings();
    // This is the fixed "Order" row, kept in a member of its own. The job's field "Order" lives in
    // the field map, so its row starts empty and does not show the 7.
    s.order = {0, 0, 7};
    s.fieldMap.SetColumn(QStringLiteral("Room"), {0, 0, 3});
    D dlg(*job.doc);
    dlg.show();
    CGridCtrl *grid = dlg.FieldMapGrid();
    EXPECT_EQ(grid->GetItemText(D::RowOrder, D::ColFieldNo), QStringLiteral("7"));
    EXPECT_TRUE(grid->GetItemText(D::FirstFieldRow, D::ColFieldNo).isEmpty());
    TypeIntoCell(grid, D::FirstFieldRow, D::ColFieldNo, QStringLiteral("2"));
    // Row "Room" had only Field# 3. Clearing it leaves an all-zero column, and OK then drops the
    // entry from the map.
    TypeIntoCell(grid, D::FirstFieldRow + 1, D::ColFieldNo, QString());
    Ok(dlg);
    EXPECT_EQ(s.order, (IMPORT_COLUMN{0, 0, 7}));
    // The typed 2 went to the field's entry, while the fixed row above kept its 7.
    EXPECT_EQ(s.fieldMap.GetColumn(QStringLiteral("ORDER")), (IMPORT_COLUMN{0, 0, 2}));
    EXPECT_EQ(s.fieldMap.Names().count(QStringLiteral("ROOM")), 0u);
    EXPECT_EQ(s.fieldMap.Names().size(), 1u);
}

TEST_F(ImportSetupDlg, ImageRowsFollowTheMatchChecksAndHiddenStatesAreStillStored)
{
    Fields({"Last Name"});
    DetailsImportSettings &s = GetDetailsImportSettings();
    s.importCropping = true;
    s.importRetouch = true;
    s.cropping = {0, 0, 6};
    D dlg(*job.doc);
    dlg.show();
    CGridCtrl *grid = dlg.FieldMapGrid();
    // A row is hidden by giving it height 0, and a shown one has the default height.
    const int shown = grid->GetDefaultRowHeight();
    ASSERT_GT(shown, 0);
    // Not matching with images: every image row and "Retouch-flag" hidden, Set boxes disabled.
    for (int row = D::RowImage; row <= D::RowRetouch; ++row)
        EXPECT_EQ(grid->GetRowHeight(row), 0) << row;
    // These rows don't depend on image matching. The casts give the list one type, because the row
    // constants are enumerators and LabelRow() gives an int.
    for (int row : {int(D::RowFolder), int(D::RowOrder), int(D::FirstFieldRow), dlg.LabelRow()})
        EXPECT_EQ(grid->GetRowHeight(row), shown) << row;
    for (int id : {D::IDC_SET_POSE, D::IDC_SET_CROPPING, D::IDC_SET_RETOUCH, D::IDC_BY_ORDER, D::IDC_BY_FIELD,
                   D::IDC_ID_NUMBER})
        EXPECT_FALSE(ControlOf<QWidget>(dlg, id)->isEnabled()) << id;
    // The box is disabled but still shows the stored state, which is what OK will write back.
    EXPECT_TRUE(ControlOf<QCheckBox>(dlg, D::IDC_SET_CROPPING)->isChecked());

    // With matching on, a row shows only when its own box is ticked: cropping and retouch were
    // stored as ticked, pose was not.
    ClickButton(dlg, D::IDC_MATCH_IMAGES);
    EXPECT_EQ(grid->GetRowHeight(D::RowCropping), shown);
    EXPECT_EQ(grid->GetRowHeight(D::RowRetouch), shown);
    EXPECT_EQ(grid->GetRowHeight(D::RowPose), 0);
    EXPECT_EQ(grid->GetRowHeight(D::RowImage), 0) << "matching by the order in the file";
    EXPECT_FALSE(ControlOf<QLabel>(dlg, D::IDC_IMAGE_ID_LABEL)->isEnabled());
    // The image id row is needed only to find an image by a field of the file, so this choice
    // brings it up and enables the id options.
    ClickButton(dlg, D::IDC_BY_FIELD);
    EXPECT_EQ(grid->GetRowHeight(D::RowImage), shown);
    EXPECT_TRUE(ControlOf<QLabel>(dlg, D::IDC_IMAGE_ID_LABEL)->isEnabled());
    ClickButton(dlg, D::IDC_ID_FILENAME);
    ClickButton(dlg, D::IDC_SET_POSE);
    EXPECT_EQ(grid->GetRowHeight(D::RowPose), shown);
    // Unticking the order hides its row.
    ClickButton(dlg, D::IDC_IMPORT_ORDER);
    // The order row has its own check box and would be hidden with matching off as well.
    EXPECT_EQ(grid->GetRowHeight(D::RowOrder), 0);

    // Matching off again: the states stay and OK stores them.
    ClickButton(dlg, D::IDC_MATCH_IMAGES);
    EXPECT_EQ(grid->GetRowHeight(D::RowPose), 0);
    Ok(dlg);
    // The choices made while matching was on are stored although their controls are disabled
    // again: by field as 1, filename as 3, and pose as ticked.
    EXPECT_FALSE(s.itemMatchImage);
    EXPECT_EQ(s.matchBy, 1);
    EXPECT_EQ(s.matchImage, 3);
    EXPECT_TRUE(s.importPose);
    EXPECT_TRUE(s.importCropping);
    EXPECT_TRUE(s.importRetouch);
    EXPECT_FALSE(s.importMask);
    EXPECT_EQ(s.importOrder, 0);
    // The cropping row is hidden at this point, and its number must still come through OK
    // unchanged.
    EXPECT_EQ(s.cropping, (IMPORT_COLUMN{0, 0, 6}));
}

TEST_F(ImportSetupDlg, SeparatorPolicyAndSkipAreStoredByOkAndNothingByCancel)
{
    struct Case {
        QString typed;
        unsigned char stored;
    };
    const Case cases[] = {
        {QStringLiteral(";"), ';'},
        {QString(), 0},                     // an empty edit stores the code 0
        {QStringLiteral("|x"), '|'},        // only the first character
        {QString(QChar(0xE9)), 0xE9},       // Windows-1252 byte of the character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // OK stored the previous case's values in the shared object, so each case starts again
        // from the defaults.
        GetDetailsImportSettings() = DetailsImportSettings();
        // The 7 is set directly in memory and so has not been through a load, which would have
        // turned it into 0. The dialog has to cope with it by itself.
        GetDetailsImportSettings().different = 7; // out of range: shown as "leave"
        D dlg(*job.doc);
        dlg.show();
        EXPECT_TRUE(ControlOf<QRadioButton>(dlg, D::IDC_LEAVE)->isChecked());
        EXPECT_EQ(ControlOf<QLineEdit>(dlg, D::IDC_SEPARATOR)->text(), QStringLiteral(","));
        auto *edit = ControlOf<QLineEdit>(dlg, D::IDC_SEPARATOR);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (c.typed.size() == 1 && c.typed.front().unicode() > 0x7F)
            edit->insert(c.typed); // the test keyboard types ASCII only
        else
            QTest::keyClicks(edit, c.typed);
        // Choosing "update" replaces the 7 with 3.
        ClickButton(dlg, D::IDC_UPDATE);
        ClickButton(dlg, D::IDC_SKIP_FIRST);
        Ok(dlg);
        const DetailsImportSettings &s = GetDetailsImportSettings();
        EXPECT_EQ(s.separator, c.stored);
        EXPECT_FALSE(s.separatorTab);
        EXPECT_EQ(s.different, 3);
        EXPECT_TRUE(s.skipFirstLine);
        // This box was never touched, so the default of 1 must survive OK.
        EXPECT_EQ(s.importOrder, 1);
    }

    // The Cancel part needs clean settings again, because the last case stored its own values.
    GetDetailsImportSettings() = DetailsImportSettings();
    Fields({"Room"});
    D dlg(*job.doc);
    dlg.show();
    // The fixed layout comes first, since From must be visible before it can be typed into below.
    ClickButton(dlg, D::IDC_FIXED);
    ClickButton(dlg, D::IDC_MATCH_IMAGES);
    ClickButton(dlg, D::IDC_IMPORT_ORDER);
    TypeIntoCell(dlg.FieldMapGrid(), D::FirstFieldRow, D::ColFrom, QStringLiteral("4"));
    setupdlg::ChooseKey(ControlOf<CMenuListCtl>(dlg, D::IDC_UNIQUE), 1);
    QTest::mouseClick(ControlOf<QPushButton>(dlg, 2), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
    const DetailsImportSettings &s = GetDetailsImportSettings();
    // A newly built object gives the expected values, so the check keeps working if a default
    // changes.
    const DetailsImportSettings fresh;
    EXPECT_EQ(s.fileType, fresh.fileType);
    EXPECT_EQ(s.itemMatchImage, fresh.itemMatchImage);
    EXPECT_EQ(s.importOrder, fresh.importOrder);
    EXPECT_TRUE(s.fieldMap.Names().empty());
    EXPECT_TRUE(s.itemUniqueField.isEmpty());
}

} // namespace
