// Dialogs built from templates fit their texts when shown: a control whose text does not fit
// grows and moves what lies beyond it, the dialog grows with it, drop-down lists take one
// line's height, and a dialog holding a list can be enlarged, the list taking the room.
#include "platform/ui/DialogFit.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/LabelMnemonics.h"
#include "support/WindowFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Runs the fit as the program would, on real windows: each test notes the template geometry, shows
// the dialog and compares.
class DialogFitTest : public ::testing::Test
{
protected:
    // Done once, before the first dialog is shown. The call names no dialog, so the tests below
    // need no further set-up of their own.
    static void SetUpTestSuite() { ui::InstallDialogFit(); }

    // Fitting happens on showing, so geometry read before this call is the template's and geometry
    // read after it is the fitted one. A failed assertion leaves only this helper, not the test
    // that called it.
    static void Show(QWidget &w)
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QApplication::processEvents();
    }
};

// A template sized for a narrower font: the check box's words need more than its 60 units.
struct CrampedDialog {
    // Members are initialised in the order written: the layout needs the dialog, and each control
    // needs the layout. Moving one up would use an object that does not exist yet.
    QDialog dialog;
    ui::DialogLayout layout{&dialog};
    QGroupBox *group = layout.Group(QStringLiteral("Options"), "group", 7, 7, 140, 30);
    QCheckBox *check = layout.Check(QStringLiteral("&Overwrite all existing values (use this option with care)"), 100, 14,
                                    20, 60);
    QPushButton *beside = layout.Button(QStringLiteral("&Go"), 101, 90, 18, 40, 14);
    // The 80 units are the height of the opened list, as templates give it. Taken literally, the
    // closed box would reach from 42 far below the buttons at 62.
    QComboBox *units = layout(new QComboBox(&dialog), 102, 7, 42, 60, 80);
    // Starts at 72 and is 40 wide, so it ends at 112, two units inside the button that begins at
    // 110. The fit has to cut it back to its neighbour.
    QLabel *colon = layout.Label(QStringLiteral("&to image no"), 72, 44, 40);
    QPushButton *next = layout(new QPushButton(QStringLiteral("Next"), &dialog), 103, 110, 42, 37, 14);
    ui::DialogLayout::OkCancelButtons buttons = layout.OkCancel(43, 62, 97, 62);

    CrampedDialog()
    {
        dialog.setWindowTitle(QStringLiteral("Fit"));
        units->addItems({QStringLiteral("inch"), QStringLiteral("mm")});
        layout.FixedSize(154, 82);
    }
};

TEST_F(DialogFitTest, AControlGrowsToItsTextAndWhatLiesBeyondMovesWithTheDialog)
{
    CrampedDialog d;
    // Copies in pixels, taken before showing, because the controls themselves change.
    const QRect check = d.check->geometry(), beside = d.beside->geometry(), group = d.group->geometry();
    const QRect cancel = d.buttons.cancel->geometry();
    const QSize size = d.dialog.size();
    // A precondition: if the font were narrow enough for the text, nothing would grow and the
    // checks below would prove nothing. The mnemonic's & is left out as it is not drawn.
    ASSERT_LT(check.width(), QFontMetrics(d.check->font()).horizontalAdvance(ui::MnemonicFreeText(d.check->text())))
        << "the template must be too narrow";
    Show(d.dialog);

    // All later checks use this one amount. What lies to the right moves by it, and what encloses
    // the check box widens by it.
    const int grown = d.check->width() - check.width();
    EXPECT_GT(grown, 0);
    EXPECT_EQ(d.check->pos(), check.topLeft());
    EXPECT_EQ(d.beside->x(), beside.x() + grown) << "the button right of the check box moves over";
    EXPECT_EQ(d.group->width(), group.width() + grown) << "the group box around it widens";
    // Cancel sits in a lower row, but begins at 97, right of the check box's old edge at 74, so it
    // moves over like the button beside it.
    EXPECT_EQ(d.buttons.cancel->x(), cancel.x() + grown);
    EXPECT_EQ(d.dialog.width(), size.width() + grown);
    EXPECT_EQ(d.dialog.minimumSize(), d.dialog.maximumSize()) << "a dialog without a list keeps a fixed size";
    EXPECT_EQ(d.units->height(), d.units->sizeHint().height()) << "a drop-down list is one line high";
    EXPECT_LE(d.colon->x() + d.colon->width(), d.next->x()) << "a text running under its neighbour ends at it";
    EXPECT_EQ(WindowFitProblems(&d.dialog, kFitScreen), QStringList());
}

TEST_F(DialogFitTest, ADialogHoldingAListCanBeEnlargedAndTheListTakesTheRoom)
{
    QDialog dialog;
    ui::DialogLayout layout(&dialog);
    // The list spans 7 to 127 across and 7 to 87 down. One button starts right of it at 132 and
    // the other below it at 92, so each shows one direction of growth.
    auto *list = layout(new QListWidget(&dialog), 200, 7, 7, 120, 80);
    auto *add = layout.Button(QStringLiteral("&Add"), 201, 132, 7, 50, 14);
    auto *below = layout.Button(QStringLiteral("&Remove"), 202, 7, 92, 50, 14);
    layout.FixedSize(189, 113);
    const QRect listRect = list->geometry(), addRect = add->geometry(), belowRect = below->geometry();
    Show(dialog);
    const QSize fitted = dialog.size();
    // The fitted size becomes the lower limit, while the maximum stays open because of the list.
    EXPECT_EQ(dialog.minimumSize(), fitted);
    EXPECT_GT(dialog.maximumWidth(), fitted.width());

    dialog.resize(fitted + QSize(100, 60));
    QApplication::processEvents();
    // The list takes the whole gain in both directions; the buttons keep their size and only move.
    EXPECT_EQ(list->size(), listRect.size() + QSize(100, 60));
    EXPECT_EQ(add->pos(), addRect.topLeft() + QPoint(100, 0)) << "the button beside the list keeps beside it";
    EXPECT_EQ(below->pos(), belowRect.topLeft() + QPoint(0, 60)) << "the button below the list keeps below it";
    EXPECT_EQ(list->minimumSize(), listRect.size()) << "the list never shrinks below its template";
    EXPECT_EQ(WindowFitProblems(&dialog, kFitScreen), QStringList());

    dialog.resize(fitted);
    QApplication::processEvents();
    // Going back to the fitted size has to give the same rectangles again, so repeated resizing
    // does not make the controls drift.
    EXPECT_EQ(list->geometry(), listRect);
    EXPECT_EQ(add->geometry(), addRect);
}

TEST_F(DialogFitTest, ATabSheetGrowsToHoldItsPagesWholeAndMovesTheButtonsBelow)
{
    QDialog dialog;
    ui::DialogLayout layout(&dialog);
    auto *tabs = layout(new QTabWidget(&dialog), -1, 4, 4, 120, 60);
    // Made without a parent; addTab hands it to the tab control, which deletes it along with the
    // dialog. Its own layout measures from the page's corner, not from the dialog's.
    auto *page = new QWidget;
    ui::DialogLayout inner(page);
    inner.Label(QStringLiteral("&Fields"), 7, 7, 60);
    auto *list = inner(new QListWidget(page), 300, 7, 18, 100, 40);
    // Ends at 62 + 14 = 76, while the whole sheet is only 60 high, tab bar included.
    auto *add = inner.Button(QStringLiteral("&Add"), 301, 7, 62, 50, 14); // below what the sheet shows
    tabs->addTab(page, QStringLiteral("Subject Fields"));
    auto buttons = layout.OkCancel(20, 68, 74, 68);
    layout.FixedSize(128, 88);
    (void)list;
    const int okY = buttons.ok->y();
    Show(dialog);
    EXPECT_TRUE(page->rect().contains(add->geometry())) << "the page shows its bottom row";
    // OK started at 68, just under the sheet's old edge at 64, so it must go down when the sheet
    // grows.
    EXPECT_GT(buttons.ok->y(), okY);
    EXPECT_EQ(WindowFitProblems(&dialog, kFitScreen), QStringList());
}

TEST_F(DialogFitTest, ACheckBoxOfSeveralLinesBreaksItsTextBetweenWords)
{
    QDialog dialog;
    ui::DialogLayout layout(&dialog);
    // At 20 units this control is high enough for a second line, so its text may wrap where a
    // one-line control would have to widen.
    auto *radio = layout(new QCheckBox(QStringLiteral("View the most faithful image reproduction possible on the monitor"),
                                       &dialog),
                         400, 7, 7, 90, 20);
    layout.FixedSize(104, 34);
    Show(dialog);
    EXPECT_TRUE(radio->text().contains(QLatin1Char('\n')));
    // simplified() turns each line break into one space. A break inside a word would leave a space
    // there, so equal texts mean that no word was cut or lost.
    EXPECT_EQ(radio->text().simplified(), QStringLiteral("View the most faithful image reproduction possible on the monitor"));
    EXPECT_EQ(WindowFitProblems(&dialog, kFitScreen), QStringList());
}

} // namespace
