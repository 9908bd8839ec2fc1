// The aspect-ratio and head-guide dialog on settings of its own: values shown and stored,
// OK's state, the guide table's rows and the head-guide display section.
#include "common/AspectRatios.h"
#include "controls/GridCtrl.h"
#include "platform/registry/Profile.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogSeam.h"
#include "screens/images/AspectRatiosDlg.h"
#include "screens/images/ImagesOptions.h"
#include "support/DialogControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks the dialog end to end: values go in from a CAspectRatios and an in-memory options store,
// controls or table cells are changed, accept() runs, and the stores are read back. The head-guide
// display behind HeadGuideDisplay() is shared by the whole process, so the fixture resets it
// before and after a test. Message and colour dialogs go to a recorder for as long as the scoped
// redirect lives, so nothing waits for a user. The last test builds no dialog and covers saving
// and loading of the display section.
struct AspectRatiosDialog : ::testing::Test {
    ui::RecordingDialogs dialogs;
    std::unique_ptr<ui::ScopedDialogs> scoped;
    CAspectRatios settings;
    CImagesOptionsInMemory options;

    void SetUp() override
    {
        scoped = std::make_unique<ui::ScopedDialogs>(dialogs);
        // A test that accepts the dialog with the general group writes here, so a fade of 70 left
        // behind would otherwise leak into the next test.
        HeadGuideDisplay() = HEADGUIDE_DISPLAY();
        // Adds three guides, which the table shows in rows 1 to 3 under its header row.
        settings.AddDefaultGuides();
    }
    void TearDown() override
    {
        HeadGuideDisplay() = HEADGUIDE_DISPLAY();
        // The redirect refers to dialogs, so it ends while that recorder still exists.
        scoped.reset();
    }
    static QLineEdit *Edit(CAspectRatiosDlg &d, int id) { return ControlOf<QLineEdit>(d, id); }
    static QCheckBox *Check(CAspectRatiosDlg &d, int id) { return ControlOf<QCheckBox>(d, id); }
    // Sends real key events, which reach handlers that a plain setText may not. Selecting all
    // first makes the first key replace the old text. An empty string holds no keys to send, so
    // the field is cleared with Delete instead.
    static void Type(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
};

TEST_F(AspectRatiosDialog, PositionsShowAsPercentAndTopAndBottomAreStoredInOrder)
{
    settings.headGuide.top = 0.08f;
    settings.headGuide.centre = 0.5f;
    // The positions are set before this line because the dialog fills its fields from the settings
    // as it is built.
    CAspectRatiosDlg dialog(settings, true, options);
    EXPECT_EQ(Edit(dialog, CAspectRatiosDlg::IDC_TOP)->text(), QStringLiteral("8"));
    EXPECT_EQ(Edit(dialog, CAspectRatiosDlg::IDC_CENTRE)->text(), QStringLiteral("50"));
    Edit(dialog, CAspectRatiosDlg::IDC_TOP)->setText(QStringLiteral("80"));
    Edit(dialog, CAspectRatiosDlg::IDC_BOTTOM)->setText(QStringLiteral("20"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Top was entered as 80 and bottom as 20; OK stores the smaller one as top, so they come back
    // as 0.20 and 0.80.
    EXPECT_FLOAT_EQ(settings.headGuide.top, 0.20f);
    EXPECT_FLOAT_EQ(settings.headGuide.bottom, 0.80f);
}

TEST_F(AspectRatiosDialog, OkFollowsTrimOvalFadeAndGuideSides)
{
    CAspectRatiosDlg dialog(settings, true, options);
    dialog.show();
    ASSERT_TRUE(dialog.OkButton()->isEnabled());

    struct Case {
        const char *name;
        int edit;
        const char *text;
        bool ok;
    };
    // 100 is the highest fade accepted. The failing case comes first, so the second also shows
    // that OK is enabled again once the value is valid.
    const Case fades[] = {{"fade 101", CAspectRatiosDlg::IDC_FADE_AMOUNT, "101", false},
                          {"fade 100", CAspectRatiosDlg::IDC_FADE_AMOUNT, "100", true}};
    for (const Case &c : fades) {
        SCOPED_TRACE(c.name);
        Type(Edit(dialog, c.edit), QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.OkButton()->isEnabled(), c.ok);
    }

    // Trim ticked with an empty width: OK follows at the next refresh, not at the click.
    Edit(dialog, CAspectRatiosDlg::IDC_TRIM_WIDTH)->setText(QString()); // disabled while trim is off
    // The click goes near the left edge, on the indicator; the middle of a wide check box can lie
    // outside the area that reacts.
    QTest::mouseClick(Check(dialog, CAspectRatiosDlg::IDC_TRIM), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(Check(dialog, CAspectRatiosDlg::IDC_TRIM)->isChecked());
    EXPECT_TRUE(Edit(dialog, CAspectRatiosDlg::IDC_TRIM_WIDTH)->isEnabled());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // Typing the height causes the refresh, and the width is still empty, so OK goes off. Filling
    // in the width then completes the pair.
    Type(Edit(dialog, CAspectRatiosDlg::IDC_TRIM_HEIGHT), QStringLiteral("5"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    Type(Edit(dialog, CAspectRatiosDlg::IDC_TRIM_WIDTH), QStringLiteral("4"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // A guide of width 0.
    CGridCtrl *table = dialog.Guides();
    // Row 0 is the header and column 2 the width, so this is the width of the first guide. The
    // test follows the direct cell write with its own Refresh() to bring OK up to date.
    table->SetItemValue(1, 2, Variant(std::int32_t(0)));
    dialog.Refresh();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // Calling accept() bypasses the disabled button. It must refuse by itself, leaving the dialog
    // open and the settings equal to this copy.
    const CAspectRatios before = settings;
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings, before);
    table->SetItemValue(1, 2, Variant(std::int32_t(4)));
    dialog.Refresh();
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
}

TEST_F(AspectRatiosDialog, GuidesKeepTheirIdsAndSharedListsAreCopied)
{
    auto &guides = settings.guides.GetForWrite();
    // Distinct ids let the test follow a guide after its row moves. They are set before the copy
    // below, so both settings start with the same list.
    for (std::size_t i = 0; i < guides.size(); ++i)
        guides[i].id = QStringLiteral("id%1").arg(i);
    const CAspectRatios defaults = settings; // shares the guide list
    CAspectRatiosDlg dialog(settings, true, options);
    dialog.show();
    CGridCtrl *table = dialog.Guides();
    ASSERT_EQ(table->GetRowCount(), 4);
    // The last row moved up stays selected.
    table->SetFocusCell(3, 1);
    table->SetCurrentRow(3, true);
    // Moves row 3 to row 2, so the order becomes id0, id2, id1, and the focus goes along with the
    // moved row.
    dialog.MoveRow(-1);
    EXPECT_EQ(table->GetFocusCell().row, 2);
    EXPECT_EQ(table->GetItemText(2, 1), QStringLiteral("2:3"));
    dialog.OnNew();
    // Ends any cell edit left open by OnNew, so that it can't interfere with the text set next.
    table->EndEditing();
    table->SetItemText(4, 1, QStringLiteral("new"));
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(settings.guides.size(), 4u);
    EXPECT_EQ(settings.guides[0].id, QStringLiteral("id0"));
    EXPECT_EQ(settings.guides[1].id, QStringLiteral("id2"));
    EXPECT_EQ(settings.guides[2].id, QStringLiteral("id1"));
    // The new row has no guide behind it, so it is stored with an empty id and a width of 1, while
    // the moved rows keep theirs.
    EXPECT_TRUE(settings.guides[3].id.isEmpty());
    EXPECT_EQ(settings.guides[3].width, 1);
    // The other settings kept their own list.
    EXPECT_EQ(defaults.guides.size(), 3u);
    // Still id1 at index 1: storing the reordered list gave settings a list of its own and left
    // the shared one as it was.
    EXPECT_EQ(defaults.guides[1].id, QStringLiteral("id1"));

    // No guides: an empty table, and OK stores an empty list.
    CAspectRatios empty;
    CAspectRatiosDlg second(empty, true, options);
    // The one row is the header.
    EXPECT_EQ(second.Guides()->GetRowCount(), 1);
    second.accept();
    EXPECT_EQ(second.result(), QDialog::Accepted);
    EXPECT_TRUE(empty.guides.empty());
}

TEST_F(AspectRatiosDialog, WithoutTheGeneralGroupItIsShorterAndLeavesTheDisplayAlone)
{
    CAspectRatiosDlg full(settings, true, options);
    CAspectRatiosDlg shorter(settings, false, options);
    EXPECT_LT(shorter.height(), full.height());
    auto *general = shorter.findChild<QGroupBox *>(QString::number(CAspectRatiosDlg::IDC_GENERAL));
    shorter.show();
    EXPECT_FALSE(general->isVisible());
    // The hidden group keeps its geometry, so this shows that the button moved up into the space
    // the group would have covered.
    EXPECT_LT(shorter.OkButton()->y(), general->geometry().bottom());
    EXPECT_LT(shorter.OkButton()->geometry().bottom(), shorter.height());

    // Set after the dialog was built and different from the 70 typed next, so any write by
    // accept() would show.
    HeadGuideDisplay().fadePercent = 33;
    Type(Edit(shorter, CAspectRatiosDlg::IDC_FADE_AMOUNT), QStringLiteral("70"));
    shorter.accept();
    EXPECT_EQ(HeadGuideDisplay().fadePercent, 33);

    // With the group, the display settings and the guide style are stored.
    CAspectRatiosDlg withGroup(settings, true, options);
    withGroup.findChild<QAbstractButton *>(QString::number(CAspectRatiosDlg::IDC_SOLID))->setChecked(true);
    Type(Edit(withGroup, CAspectRatiosDlg::IDC_FADE_AMOUNT), QStringLiteral("70"));
    withGroup.accept();
    EXPECT_EQ(HeadGuideDisplay().fadePercent, 70);
    EXPECT_TRUE(options.values.solidAspectLines);
}

TEST_F(AspectRatiosDialog, ColourCellAsksTheColourDialogAndOutlineButtonOffersItsEntries)
{
    CAspectRatiosDlg dialog(settings, true, options);
    dialog.show();
    CGridCtrl *table = dialog.Guides();
    // Queued before the cell is edited, because the recorder answers as soon as the colour dialog
    // is asked for.
    dialogs.colorAnswers = {QColor(10, 20, 30)};
    table->SetFocusCell(1, 4);
    table->OnEditCell(1, 4, 1); // as a click on the cell starts it
    ASSERT_EQ(dialogs.colorDialogs.size(), 1u);
    // The cell holds the colour with red in the lowest byte: 10 + 20 * 256 + 30 * 65536 = 1971210.
    EXPECT_EQ(table->GetItemValue(1, 4).ChangedType(VT_I4).lVal(), 10 | (20 << 8) | (30 << 16));

    auto *outline = dialog.findChild<CColorButton *>(QString::number(CAspectRatiosDlg::IDC_COLOR));
    EXPECT_TRUE(outline->HasAutomaticEntry());
    EXPECT_TRUE(outline->HasMoreColorsEntry());
    // Starts from a colour other than white, so that the change made by the automatic entry can be
    // seen.
    outline->SetColor(0x123456);
    outline->ChooseEntry(CColorButton::AutomaticEntry);
    EXPECT_EQ(outline->GetColor(), 0xFFFFFFu);
    // A plain colour button has neither entry.
    CColorButton plain;
    EXPECT_FALSE(plain.HasAutomaticEntry());
    EXPECT_FALSE(plain.HasMoreColorsEntry());
}

TEST_F(AspectRatiosDialog, MissingHeadGuideSectionReadsTheDefaultsAndSavedValuesComeBack)
{
    // Passing nullopt removes the entry, so the load below has to fall back to its defaults for
    // all four values.
    for (const char *name : {"LineType", "LineColor", "FadeOn", "FadeAmount"})
        WriteProfileString(QStringLiteral("Head Guide"), QString::fromLatin1(name), std::nullopt);
    LoadHeadGuideSettings();
    EXPECT_EQ(HeadGuideDisplay().outlineStyle, 1);
    EXPECT_EQ(HeadGuideDisplay().outlineColour, 0xFFFFFFu);
    EXPECT_TRUE(HeadGuideDisplay().fadeOutside);
    EXPECT_EQ(HeadGuideDisplay().fadePercent, 60);

    // All four values differ from the defaults checked above. The display is reset between save
    // and load, so they can come back only from the profile.
    HeadGuideDisplay() = HEADGUIDE_DISPLAY{2, 0x0000FF, false, 25};
    SaveHeadGuideSettings();
    HeadGuideDisplay() = HEADGUIDE_DISPLAY();
    LoadHeadGuideSettings();
    EXPECT_EQ(HeadGuideDisplay().outlineStyle, 2);
    EXPECT_EQ(HeadGuideDisplay().outlineColour, 0x0000FFu);
    EXPECT_FALSE(HeadGuideDisplay().fadeOutside);
    EXPECT_EQ(HeadGuideDisplay().fadePercent, 25);
}

} // namespace
