// The template properties and template paths dialogs, driven with real clicks.
#include "DesignFixtures.h"

#include "controls/GridCtrl.h"
#include "design/DesignDialogs.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/ListOutline.h"
#include "support/DialogControls.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace design_fixtures;

namespace {

// The tests press buttons by numeric id: 1 is OK and 2 is Cancel, the usual IDOK and IDCANCEL
// values.
QPushButton *FindButton(QWidget *w, int id)
{
    return ControlOf<QPushButton>(*w, id);
}

// Dark pixels inside a cell of a picture of the grid, its border left out.
int DarkPixelsInCell(CGridCtrl *grid, const QImage &picture, int row, int col)
{
    // A cell without a rectangle gives -1, which fails both kinds of check made below, "more than
    // 0" and "exactly 0", so it can't pass for an empty cell.
    QRect cell;
    if (!grid->GetCellRect(row, col, &cell))
        return -1;
    // Two pixels come off each side so that grid lines are not counted as text. Clipping to the
    // picture keeps pixel() within range, and a cell wholly outside it leaves an empty rectangle,
    // for which the loops don't run and the count is 0.
    const QRect inner = cell.adjusted(2, 2, -2, -2).intersected(picture.rect());
    int dark = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            dark += qGray(picture.pixel(x, y)) < 128;
    return dark;
}

} // namespace

TEST(DesignPropertiesDialog, OkCopiesTextsCancelNothingAndModifiedStays)
{
    auto t = CreateDesignOfKind(5);
    ASSERT_TRUE(t->New());
    t->description = QStringLiteral("old");
    t->SetModifiedFlag(false);
    // Cancel has to go first: it leaves the description at "old", which the OK round expects to
    // find again. The other way round, the second dialog would open with "Class of 2024".
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        CDesignPropertiesDlg dlg(*t);
        dlg.show();
        // The controls carry their decimal id as object name, so findChild can look them up by
        // number.
        auto *description = dlg.findChild<QLineEdit *>(QString::number(CDesignPropertiesDlg::IDC_DESCRIPTION));
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->text(), QStringLiteral("old"));
        // Selecting everything makes the typed text replace "old" instead of being added to it.
        // The other fields need no selection because they start empty in both rounds.
        description->selectAll();
        QTest::keyClicks(description, QStringLiteral("Class of 2024"));
        auto *price = dlg.findChild<QLineEdit *>(QString::number(CDesignPropertiesDlg::IDC_PRICE_CODE));
        QTest::keyClicks(price, QStringLiteral("P7"));
        QTest::keyClicks(dlg.findChild<QLineEdit *>(QString::number(CDesignPropertiesDlg::IDC_KEY)), QStringLiteral("K"));
        QTest::keyClicks(dlg.findChild<QLineEdit *>(QString::number(CDesignPropertiesDlg::IDC_SIZE_CODE)), QStringLiteral("S8"));
        QTest::mouseClick(FindButton(&dlg, ok ? 1 : 2), Qt::LeftButton);
        if (ok) {
            EXPECT_EQ(t->description, QStringLiteral("Class of 2024"));
            EXPECT_EQ(t->key, QStringLiteral("K"));
            EXPECT_EQ(t->priceCode, QStringLiteral("P7"));
            EXPECT_EQ(t->sizeCode, QStringLiteral("S8"));
        } else {
            EXPECT_EQ(t->description, QStringLiteral("old"));
            EXPECT_EQ(t->priceCode, QString());
        }
        EXPECT_FALSE(t->IsModified()) << "properties leave the modified flag alone";
    }
}

TEST(DesignPathsDialog, TrimmedRowsEmptyFieldsAndOkWritesBack)
{
    // Tabs separate the folders, so this is three entries: " a ", an empty one and " b ". The
    // empty one must survive as a row of its own.
    QString text = QStringLiteral(" a \t\t b ");
    // The dialog works on the caller's string: OK writes the result back into this same variable,
    // which therefore has to outlive the dialog.
    CTemplatePathsDlg dlg(text);
    dlg.show();
    CGridCtrl *grid = dlg.List()->Grid();
    ASSERT_EQ(grid->GetRowCount(), 3);
    EXPECT_EQ(grid->GetCellText(0, 1, FALSE), QStringLiteral("a"));
    EXPECT_EQ(grid->GetCellText(1, 1, FALSE), QString());
    EXPECT_EQ(grid->GetCellText(2, 1, FALSE), QStringLiteral("b"));
    // The grid draws the folder texts, and nothing in the empty row.
    const QImage picture = grid->RenderToImage();
    // Column 1 holds the folder text. The two filled rows must show some dark pixels and the empty
    // row between them none, so text drawn in the wrong row would be noticed.
    EXPECT_GT(DarkPixelsInCell(grid, picture, 0, 1), 0);
    EXPECT_EQ(DarkPixelsInCell(grid, picture, 1, 1), 0);
    EXPECT_GT(DarkPixelsInCell(grid, picture, 2, 1), 0);
    QTest::mouseClick(FindButton(&dlg, 1), Qt::LeftButton);
    // Each entry comes back trimmed, while the empty middle one is kept as two tabs in a row.
    EXPECT_EQ(text, QStringLiteral("a\t\tb"));
}

TEST(DesignPathsDialog, AnEmptyListStillShowsWhereItIs)
{
    QString none;
    CTemplatePathsDlg dlg(none);
    dlg.show();
    // The outline check concerns what is drawn, so the window must really be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CGridCtrl *grid = dlg.List()->Grid();
    ASSERT_EQ(grid->GetRowCount(), 0);
    ExpectListOutlineDrawn(dlg, *grid);
}

TEST(DesignPathsDialog, ButtonStatesMovesAndCancel)
{
    QString none;
    {
        CTemplatePathsDlg dlg(none);
        dlg.show();
        for (int id : {CTemplateFolderList::IDC_REMOVE, CTemplateFolderList::IDC_BROWSE, CTemplateFolderList::IDC_UP,
                       CTemplateFolderList::IDC_DOWN})
            EXPECT_FALSE(FindButton(&dlg, id)->isEnabled()) << id;
        // The cast gives the braced list a single element type, without which the range-for could
        // not deduce one.
        for (int id : {int(CTemplateFolderList::IDC_NEW), IDOK, IDCANCEL})
            EXPECT_TRUE(FindButton(&dlg, id)->isEnabled()) << id;
        QTest::mouseClick(FindButton(&dlg, CTemplateFolderList::IDC_NEW), Qt::LeftButton);
        EXPECT_EQ(dlg.List()->Grid()->GetRowCount(), 1);
        // Remove becomes available straight after New, with no click on the grid in between.
        EXPECT_TRUE(FindButton(&dlg, CTemplateFolderList::IDC_REMOVE)->isEnabled());
        EXPECT_FALSE(FindButton(&dlg, CTemplateFolderList::IDC_UP)->isEnabled()) << "one row: no moves";
        EXPECT_FALSE(FindButton(&dlg, CTemplateFolderList::IDC_DOWN)->isEnabled());
        QTest::mouseClick(FindButton(&dlg, 2), Qt::LeftButton);
    }
    EXPECT_EQ(none, QString()) << "Cancel writes nothing";

    QString three = QStringLiteral("x\ty\tz");
    CTemplatePathsDlg dlg(three);
    dlg.show();
    CGridCtrl *grid = dlg.List()->Grid();
    QRect cell;
    ASSERT_TRUE(grid->GetCellRect(0, 0, &cell));
    // Mouse events for the cells go to the viewport, the widget inside the grid's frame, at the
    // centre of the first row's cell.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The button states are refreshed explicitly, so the checks that follow don't depend on when
    // the click itself would do it.
    dlg.List()->UpdateButtons();
    EXPECT_FALSE(FindButton(&dlg, CTemplateFolderList::IDC_UP)->isEnabled()) << "first row: no move up";
    EXPECT_TRUE(FindButton(&dlg, CTemplateFolderList::IDC_DOWN)->isEnabled());
    // The selection travels with the moved row. Starting from x, y, z with x selected, the first
    // Down gives y, x, z and the second moves x again to give y, z, x. Remove then takes out x and
    // leaves y, z.
    QTest::mouseClick(FindButton(&dlg, CTemplateFolderList::IDC_DOWN), Qt::LeftButton);
    EXPECT_EQ(dlg.List()->Text(), QStringLiteral("y\tx\tz"));
    QTest::mouseClick(FindButton(&dlg, CTemplateFolderList::IDC_DOWN), Qt::LeftButton);
    EXPECT_EQ(dlg.List()->Text(), QStringLiteral("y\tz\tx"));
    EXPECT_FALSE(FindButton(&dlg, CTemplateFolderList::IDC_DOWN)->isEnabled()) << "last row: no move down";
    QTest::mouseClick(FindButton(&dlg, CTemplateFolderList::IDC_REMOVE), Qt::LeftButton);
    EXPECT_EQ(dlg.List()->Text(), QStringLiteral("y\tz"));
    QTest::mouseClick(FindButton(&dlg, 2), Qt::LeftButton);
    // Two moves and a removal were made in the dialog's own list, and Cancel drops them all.
    EXPECT_EQ(three, QStringLiteral("x\ty\tz"));
}
