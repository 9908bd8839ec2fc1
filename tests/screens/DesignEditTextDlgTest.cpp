// The designer's text dialog on text objects made in code, driven with keys and clicks into
// the text-image control and the toolbar.
#include "screens/designer/DesignEditTextDlg.h"

#include "engine/imaging/TextFormat.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogSeam.h"
#include "support/Deadline.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using jvqImage::TEXT_FORMAT;

// The mask says which attribute the struct speaks about and effects carries its value. With on
// false it therefore means "not bold" when set, and when passed to GetCharFormat it is a request
// for the bold flag that starts out cleared.
TEXT_FORMAT BoldFormat(bool on)
{
    TEXT_FORMAT f;
    f.mask = jvqImage::TFM_BOLD;
    f.effects = on ? std::uint32_t(jvqImage::TFE_BOLD) : 0u;
    return f;
}

// Only the size bit is in the mask, so applying this to a run leaves its face, colour and bold
// state as they were.
TEXT_FORMAT SizeFormat(double size)
{
    TEXT_FORMAT f;
    f.mask = jvqImage::TFM_SIZE;
    f.size = size;
    return f;
}

// Shared setup: a text object of 3 by 1 inches holding "abcd" and a dialog that has not been given
// it yet. Tests prepare the text first and then call Show, so that the dialog opens on the
// prepared state.
struct TextDialog
{
    // Declared before the dialog, so it exists before the dialog is built and this reference is
    // released only after the dialog has been destroyed.
    std::shared_ptr<jvqImage::TextObject> text = jvqImage::CreateTextObject();
    CDesignEditTextDlg dialog;

    TextDialog()
    {
        text->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 3, 1));
        text->SetText(QStringLiteral("abcd"));
        // GetCount covers one position more than the letters, so for "abcd" this puts the caret at
        // 4, behind the d. The tests that type straight after Show rely on that.
        text->SetInsertionPoint(text->GetCount() - 1);
    }
    // Hands the text over before the window appears, then waits until it is exposed, because focus
    // checks and mouse clicks need a real window. A failed ASSERT here leaves only this function;
    // the calling test carries on.
    void Show(std::uint32_t restrictions = 0)
    {
        dialog.SetTextObject(text, restrictions);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    // False both when the toolbar has no such action and when the action is there but hidden, so a
    // false answer does not tell the two apart.
    bool Shown(int id) const
    {
        auto *action = dialog.Toolbar()->findChild<QAction *>(QStringLiteral("action%1").arg(id));
        return action && action->isVisible();
    }
    CJvqTextImageCtl *Control() const { return dialog.Control(); }
    // Controls are looked up by object name, which is the decimal text of their id. A wrong id
    // gives null here instead of a compile error.
    QLineEdit *SizeEdit() const { return dialog.findChild<QLineEdit *>(QString::number(CDesignEditTextDlg::IDC_SIZE)); }
    double SizeAt(int i) const
    {
        // The read starts from 0, so a call that fills nothing in shows up as size 0 and not as a
        // plausible value.
        TEXT_FORMAT f = SizeFormat(0);
        text->GetCharFormat(i, 1, &f);
        return f.size;
    }
};

TEST(DesignEditTextDlg, ToolbarOfTheTextForm)
{
    constexpr int kNotOnTheBar = 33313; // a command id the text form's tool bar does not have
    TextDialog f;
    f.Show();
    EXPECT_EQ(f.dialog.windowTitle(), QStringLiteral("Text"));
    for (int id : {CDesignEditTextDlg::ID_FIT, CDesignEditTextDlg::ID_WRAP, CDesignEditTextDlg::ID_BOLD, CDesignEditTextDlg::ID_ITALIC, CDesignEditTextDlg::ID_UNDERLINE, CDesignEditTextDlg::ID_ALIGN_LEFT, CDesignEditTextDlg::ID_ALIGN_CENTRE, CDesignEditTextDlg::ID_ALIGN_RIGHT, CDesignEditTextDlg::ID_TOP, CDesignEditTextDlg::ID_MIDDLE, CDesignEditTextDlg::ID_BOTTOM})
        EXPECT_TRUE(f.Shown(id)) << id;
    // These two ids count as not shown whether the actions are hidden or were never made.
    EXPECT_FALSE(f.Shown(CDesignEditTextDlg::ID_LARGER));
    EXPECT_FALSE(f.Shown(CDesignEditTextDlg::ID_SMALLER));
    EXPECT_EQ(f.dialog.findChild<QWidget *>(QString::number(kNotOnTheBar)), nullptr);
    EXPECT_EQ(f.dialog.findChild<QWidget *>(QString::number(CDesignEditTextDlg::IDC_KERNING)), nullptr); // kerning: curved form only
    EXPECT_NE(f.dialog.findChild<QComboBox *>(QString::number(CDesignEditTextDlg::IDC_FONT)), nullptr);
    EXPECT_NE(f.dialog.findChild<CColorButton *>(QString::number(CDesignEditTextDlg::IDC_TEXT_COLOUR)), nullptr);
    const auto *labels = f.dialog.findChild<QComboBox *>(QString::number(CDesignEditTextDlg::IDC_LABEL));
    ASSERT_NE(labels, nullptr); // the label list exists but is never shown
    EXPECT_FALSE(labels->isVisible());
    // The text control has the focus right after opening, so a user can type without clicking
    // first.
    EXPECT_EQ(QApplication::focusWidget(), f.Control());

    TextDialog restricted;
    // The two constants combine to 7, all three low bits set. The test looks at their joint effect
    // only: fit, wrap, top, centre and bottom go away while middle stays, and Enter is ignored.
    restricted.Show(0x3 | 0x4);
    for (int id : {CDesignEditTextDlg::ID_FIT, CDesignEditTextDlg::ID_WRAP, CDesignEditTextDlg::ID_TOP, CDesignEditTextDlg::ID_ALIGN_CENTRE, CDesignEditTextDlg::ID_BOTTOM})
        EXPECT_FALSE(restricted.Shown(id)) << id;
    EXPECT_TRUE(restricted.Shown(CDesignEditTextDlg::ID_MIDDLE));
    QTest::keyClick(restricted.Control(), Qt::Key_Return);
    EXPECT_EQ(restricted.text->GetText(0, -1), QStringLiteral("abcd")); // Enter adds no paragraph
}

TEST(DesignEditTextDlg, TypingContinuesInTheFormatAtTheCaret)
{
    TextDialog f;
    // Set before Show, so the dialog meets text that is already bold and nobody presses the Bold
    // button in this test.
    f.text->SetCharFormat(0, -1, BoldFormat(true));
    f.Show();
    QTest::keyClicks(f.Control(), QStringLiteral("c"));
    EXPECT_EQ(f.text->GetText(0, -1), QStringLiteral("abcdc"));
    // Position 4 is the letter just typed. The struct starts without the bold flag, so a set flag
    // can only have come from the object.
    TEXT_FORMAT read = BoldFormat(false);
    f.text->GetCharFormat(4, 1, &read);
    EXPECT_TRUE(read.effects & jvqImage::TFE_BOLD);
}

TEST(DesignEditTextDlg, TypingKeepsTheAlignmentOfItsParagraph)
{
    const struct {
        int button;
        std::uint32_t alignment;
        Qt::Key move; // where the typing goes: the end, the start, or the middle
        // Presses of the Right key after the move. Only the last case uses them, to get from Home
        // to a place inside the text.
        int rights;
    } cases[] = {
        {CDesignEditTextDlg::ID_ALIGN_CENTRE, jvqImage::ALIGN_CENTER, Qt::Key_End, 0},
        {CDesignEditTextDlg::ID_ALIGN_RIGHT, jvqImage::ALIGN_RIGHT, Qt::Key_End, 0},
        {CDesignEditTextDlg::ID_ALIGN_CENTRE, jvqImage::ALIGN_CENTER, Qt::Key_Home, 0},
        {CDesignEditTextDlg::ID_ALIGN_RIGHT, jvqImage::ALIGN_RIGHT, Qt::Key_Home, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        TextDialog f;
        f.Show();
        QTest::mouseClick(f.dialog.Button(c.button), Qt::LeftButton);
        QTest::keyClick(f.Control(), c.move);
        // The alignment was clicked before the caret moved, so what follows shows that it belongs
        // to the paragraph and does not depend on where the caret stood at the click.
        for (int i = 0; i < c.rights; ++i)
            QTest::keyClick(f.Control(), Qt::Key_Right);
        QTest::keyClicks(f.Control(), QStringLiteral("xy"));
        QTest::keyClick(f.Control(), Qt::Key_Return);
        QTest::keyClicks(f.Control(), QStringLiteral("z"));
        // Four original letters, x and y, the paragraph break and z make 8. The break counts as
        // one character.
        EXPECT_EQ(f.text->GetText(0, -1).size(), 8);
        jvqImage::PARA_FORMAT para;
        para.mask = jvqImage::PFM_ALIGNMENT;
        // The range spans both paragraphs. The mask goes in as a request and keeps the alignment
        // bit on return only if all paragraphs in the range agree, so the bit is checked before
        // the value.
        f.text->GetParaFormat(0, f.text->GetCount() - 1, &para);
        EXPECT_TRUE(para.mask & jvqImage::PFM_ALIGNMENT) << "both paragraphs keep one alignment";
        EXPECT_EQ(para.alignment, c.alignment);
        // The caret is now in the paragraph made by Enter, so the button shows that the new
        // paragraph took over the alignment and that the toolbar followed the caret there.
        EXPECT_TRUE(f.dialog.Button(c.button)->isChecked());
    }
}

TEST(DesignEditTextDlg, TextTypedAfterBoldIsBoldAndReopeningShowsTheStoredFormat)
{
    TextDialog f;
    f.text->SetFitToFrame(false);
    f.text->SetCharFormat(0, -1, SizeFormat(0.25)); // one line: Home goes to the start
    f.Show();
    // Bold is applied to the selection. The End key then drops the selection, so that "ef" is
    // added behind the text and does not replace it.
    QTest::keyClick(f.Control(), Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(f.dialog.Button(CDesignEditTextDlg::ID_BOLD), Qt::LeftButton);
    QTest::keyClick(f.Control(), Qt::Key_End);
    QTest::keyClicks(f.Control(), QStringLiteral("ef"));
    QTest::keyClick(f.Control(), Qt::Key_Home);
    // There is no letter before the start to take a format from, so this covers the case where the
    // typed letter has to match the text that follows it.
    QTest::keyClicks(f.Control(), QStringLiteral("z"));
    ASSERT_EQ(f.text->GetText(0, -1), QStringLiteral("zabcdef"));
    for (int i = 0; i < 7; ++i) {
        TEXT_FORMAT read = BoldFormat(false);
        // Adding the size bit lets one read answer both questions for each letter. Bold must have
        // been added without disturbing the size of 0.25.
        read.mask |= jvqImage::TFM_SIZE;
        f.text->GetCharFormat(i, 1, &read);
        EXPECT_TRUE(read.effects & jvqImage::TFE_BOLD) << i;
        EXPECT_DOUBLE_EQ(read.size, 0.25) << i;
    }
    QTest::keyClick(f.Control(), Qt::Key_End);
    // The first dialog is finished before the second one gets the same text object, as an open
    // dialog changes state on the object, such as its scaling.
    f.dialog.accept();

    // Opened again with the caret at the end: the toolbar shows the text's format.
    CDesignEditTextDlg again;
    // The caret is placed on the object before it is handed over, because the toolbar of the new
    // dialog shows the format found at that position.
    f.text->SetInsertionPoint(f.text->GetCount() - 1);
    again.SetTextObject(f.text, 0);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_TRUE(again.Button(CDesignEditTextDlg::ID_BOLD)->isChecked());
    EXPECT_FALSE(again.Button(CDesignEditTextDlg::ID_BOLD)->IsIndeterminate());
    // The expected text is built with the dialog's own formatter from the object's units, so this
    // checks that the stored size is shown and leaves the notation to the SizeDisplay test.
    EXPECT_EQ(again.findChild<QLineEdit *>(QString::number(CDesignEditTextDlg::IDC_SIZE))->text(),
              CDesignEditTextDlg::FormatSize(0.25, false, f.text->GetSizeUnits()));
    QTest::keyClicks(again.Control(), QStringLiteral("g"));
    TEXT_FORMAT read = BoldFormat(false);
    // The new g is at index 7, behind the seven letters of "zabcdef". It is read from the object
    // that the control is editing.
    again.Control()->GetObject()->GetCharFormat(7, 1, &read);
    EXPECT_TRUE(read.effects & jvqImage::TFE_BOLD);
}

TEST(DesignEditTextDlg, SpinButtonsAreShownAndKeepTheFocusWhileStepping)
{
    TextDialog f;
    f.text->SetFitToFrame(false);
    // A start of exactly 1.0 makes the steps easy to follow: two clicks up give 1.2, the Up key
    // gives 1.3 and a click down returns to 1.2. Comparisons use a tolerance because repeated
    // steps of 0.1 are not exact in binary.
    f.text->SetCharFormat(0, -1, SizeFormat(1.0));
    f.Show();
    EXPECT_EQ(f.dialog.findChild<QWidget *>(QStringLiteral("kerningSpin")), nullptr);
    auto *up = f.dialog.findChild<QToolButton *>(QStringLiteral("sizeSpinUp"));
    auto *down = f.dialog.findChild<QToolButton *>(QStringLiteral("sizeSpinDown"));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_TRUE(up->isVisible());
    EXPECT_TRUE(down->isVisible());
    // A button can be visible and still have no area, so the product catches a width or height of
    // zero.
    EXPECT_GT(up->width() * up->height(), 0);
    QTest::keyClick(f.Control(), Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_NEAR(f.SizeAt(0), 1.2, 1e-12);
    // Focus is checked only after pending timers have run, so that a delayed move of the focus
    // back to the text would be noticed.
    ASSERT_TRUE(LetTimersDueWithinFire(50));
    EXPECT_EQ(QApplication::focusWidget(), f.SizeEdit());
    // The key goes to whatever has the focus, as a real key press would. If the focus had slipped
    // to the text control, the size would not step.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    ASSERT_TRUE(LetTimersDueWithinFire(50));
    EXPECT_NEAR(f.SizeAt(3), 1.3, 1e-12);
    EXPECT_EQ(QApplication::focusWidget(), f.SizeEdit()) << "the arrow keys go on stepping";
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_NEAR(f.SizeAt(0), 1.2, 1e-12);

    // The kerning spin buttons exist in the curved form only, so this half needs its own dialog.
    // One click shows 105% and the Up key 110%, a step of five points each.
    auto curved = jvqImage::CreateCurvedText();
    curved->SetText(QStringLiteral("arc"));
    CDesignEditTextDlg dialog;
    dialog.SetCurvedTextObject(curved, 0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *kerning = dialog.findChild<QLineEdit *>(QString::number(CDesignEditTextDlg::IDC_KERNING));
    auto *kerningUp = dialog.findChild<QToolButton *>(QStringLiteral("kerningSpinUp"));
    ASSERT_NE(kerningUp, nullptr);
    EXPECT_TRUE(kerningUp->isVisible());
    QTest::mouseClick(kerningUp, Qt::LeftButton);
    EXPECT_EQ(kerning->text(), QStringLiteral("105%"));
    ASSERT_TRUE(LetTimersDueWithinFire(50));
    EXPECT_EQ(QApplication::focusWidget(), kerning);
    QTest::keyClick(kerning, Qt::Key_Up);
    ASSERT_TRUE(LetTimersDueWithinFire(50));
    EXPECT_EQ(kerning->text(), QStringLiteral("110%"));
    EXPECT_EQ(QApplication::focusWidget(), kerning);
}

TEST(DesignEditTextDlg, MixedSelectionsShowIndeterminateAndAClickMakesThemUniform)
{
    TextDialog f;
    // Only the first two letters become bold, so selecting all four gives a mixed state.
    f.text->SetCharFormat(0, 2, BoldFormat(true));
    f.Show();
    QTest::keyClick(f.Control(), Qt::Key_A, Qt::ControlModifier);
    CDesignTextToolButton *bold = f.dialog.Button(CDesignEditTextDlg::ID_BOLD);
    EXPECT_TRUE(bold->IsIndeterminate());
    // A click on an indeterminate button switches the attribute on for the whole selection. It
    // does not invert each letter, which would leave the selection mixed.
    QTest::mouseClick(bold, Qt::LeftButton);
    EXPECT_FALSE(bold->IsIndeterminate());
    TEXT_FORMAT read = BoldFormat(false);
    f.text->GetCharFormat(0, 4, &read);
    // Over a range the mask bit survives only if all letters agree, so this line proves uniformity
    // and the next one proves that the common state is bold.
    EXPECT_TRUE(read.mask & jvqImage::TFM_BOLD);
    EXPECT_TRUE(read.effects & jvqImage::TFE_BOLD);

    // Alignment over two paragraphs that differ.
    jvqImage::PARA_FORMAT centre;
    centre.mask = jvqImage::PFM_ALIGNMENT;
    centre.alignment = jvqImage::ALIGN_CENTER;
    // The break goes in at position 2, so "ab" and "cd" become separate paragraphs.
    f.text->SetInsertionPoint(2);
    f.text->Append(QStringLiteral("\r"));
    // The range touches just the first letter, but alignment belongs to whole paragraphs: the
    // first becomes centred and the second keeps what it had.
    f.text->SetParaFormat(0, 1, centre);
    // An empty selection at the start lies in the centred paragraph alone, so there is a single
    // alignment to show.
    f.Control()->SetSelection(0, 0);
    EXPECT_FALSE(f.dialog.Button(CDesignEditTextDlg::ID_ALIGN_CENTRE)->IsIndeterminate());
    EXPECT_TRUE(f.dialog.Button(CDesignEditTextDlg::ID_ALIGN_CENTRE)->isChecked());
    f.Control()->SetSelection(0, 4);
    // All three buttons turn indeterminate, also the one whose alignment neither paragraph has.
    for (int id : {CDesignEditTextDlg::ID_ALIGN_LEFT, CDesignEditTextDlg::ID_ALIGN_CENTRE, CDesignEditTextDlg::ID_ALIGN_RIGHT})
        EXPECT_TRUE(f.dialog.Button(id)->IsIndeterminate()) << id;
}

TEST(DesignEditTextDlg, SizeDisplay)
{
    struct Row
    {
        double size;
        bool plain;
        std::int32_t units;
        double factor;
        const char *text;
    };
    // The shown number is size times factor followed by the unit: 2 times 6 gives "12mm", 3 times
    // 10 gives "30tw". Units 2 shows a percentage, so 0.5 reads "50%", and units 0 has no suffix.
    // With plain set the suffix is dropped even for units 2, and a whole number keeps one decimal,
    // "1.0".
    for (const Row &row : {Row{1, true, 2, 1, "1.0"}, Row{0.85, true, 2, 1, "0.85"}, Row{1, false, 3, 0.5, "0.5\""},
                           Row{2, false, 4, 6, "12mm"}, Row{3, false, 5, 10, "30tw"}, Row{0.5, false, 2, 1, "50%"},
                           Row{1.25, false, 0, 1, "1.25"}}) {
        jvqImage::SIZE_UNITS units;
        units.units = row.units;
        units.factor = row.factor;
        EXPECT_EQ(CDesignEditTextDlg::FormatSize(row.size, row.plain, units), QString::fromUtf8(row.text)) << row.text;
    }
}

TEST(DesignEditTextDlg, TypedSizesSetTheSelection)
{
    TextDialog f;
    jvqImage::SIZE_UNITS mm;
    mm.units = jvqImage::UNITS_MM;
    // With a factor of 1 the number typed is the number stored, so "12mm" has to arrive as 12.0.
    mm.factor = 1;
    f.text->SetSizeUnits(mm);
    f.text->SetFitToFrame(false);
    f.Show();
    QTest::keyClick(f.Control(), Qt::Key_A, Qt::ControlModifier);
    QLineEdit *size = f.SizeEdit();
    ASSERT_TRUE(size->isEnabled());
    size->setFocus();
    // Selecting everything first makes the typed text replace the old content. Enter is never
    // pressed: the edit takes effect while it is being typed, and the text is judged as it stands
    // after each key.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("0.05")); // too small: nothing changes
    EXPECT_DOUBLE_EQ(f.SizeAt(0), 1.0);
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("12mm"));
    EXPECT_DOUBLE_EQ(f.SizeAt(0), 12.0);
    EXPECT_DOUBLE_EQ(f.SizeAt(3), 12.0);
}

TEST(DesignEditTextDlg, SizeStepsKeepTheRunsApart)
{
    TextDialog f;
    // Two runs of two letters with different sizes. A step must add 0.1 to each run, giving 1.1
    // and 2.1, and must not give the whole selection one common size.
    f.text->SetCharFormat(0, 2, SizeFormat(1.0));
    f.text->SetCharFormat(2, 2, SizeFormat(2.0));
    f.text->SetFitToFrame(false);
    f.Show();
    QTest::keyClick(f.Control(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(f.SizeEdit()->isEnabled());
    QTest::keyClick(f.SizeEdit(), Qt::Key_Up);
    EXPECT_NEAR(f.SizeAt(0), 1.1, 1e-12);
    EXPECT_NEAR(f.SizeAt(3), 2.1, 1e-12);
    // From 0.15 a full step down would end at 0.05, below the smallest size, so the first press
    // stops at 0.1 and the second changes nothing.
    f.text->SetCharFormat(0, 4, SizeFormat(0.15));
    QTest::keyClick(f.SizeEdit(), Qt::Key_Down);
    QTest::keyClick(f.SizeEdit(), Qt::Key_Down);
    EXPECT_DOUBLE_EQ(f.SizeAt(0), 0.1);

    // Everything deleted: the next selection change sets size 1.0.
    QTest::keyClick(f.Control(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.Control(), Qt::Key_Delete);
    // The size is polled because it may be set only once the event loop has run. On failure the
    // size found last is printed.
    EXPECT_TRUE(WaitUntil([&] { return f.text->GetInsertionFormat().size == 1.0; }))
        << f.text->GetInsertionFormat().size;
}

TEST(DesignEditTextDlg, FitWrapAndVerticalAlignmentGoToTheObject)
{
    TextDialog f;
    // Fit and wrap are both switched off first, so each click below has to make a visible change
    // whatever the defaults are.
    f.text->SetFitToFrame(false);
    f.text->SetWrapMode(jvqImage::TEXT_WRAP_OFF);
    f.Show();
    QTest::mouseClick(f.dialog.Button(CDesignEditTextDlg::ID_FIT), Qt::LeftButton);
    EXPECT_TRUE(f.text->GetFitToFrame());
    QTest::mouseClick(f.dialog.Button(CDesignEditTextDlg::ID_WRAP), Qt::LeftButton);
    // The wrap button goes between the modes 3 and 0, so the second click brings it back to 0.
    EXPECT_EQ(f.text->GetWrapMode(), 3);
    QTest::mouseClick(f.dialog.Button(CDesignEditTextDlg::ID_WRAP), Qt::LeftButton);
    EXPECT_EQ(f.text->GetWrapMode(), 0);
    QTest::mouseClick(f.dialog.Button(CDesignEditTextDlg::ID_MIDDLE), Qt::LeftButton);
    EXPECT_EQ(f.text->GetVerticalAlignment(), 1);
}

TEST(DesignEditTextDlg, ScalingIsOneWhileOpenAndComesBackOnOk)
{
    {
        TextDialog f;
        // A value other than 1, so the test can tell a scaling that was restored from one that was
        // just left at 1.0.
        f.text->SetScaling(0.85);
        f.Show();
        EXPECT_DOUBLE_EQ(f.text->GetScaling(), 1.0);
        // The closing buttons are named after their result ids: "1" accepts the dialog and "2"
        // cancels it.
        QTest::mouseClick(f.dialog.findChild<QPushButton *>(QStringLiteral("1")), Qt::LeftButton);
        EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
        EXPECT_DOUBLE_EQ(f.text->GetScaling(), 0.85);
    }
    TextDialog f;
    f.text->SetScaling(0.85);
    f.Show();
    // Cancel does not put the old scaling back, so a caller has to hand in a copy that it can
    // throw away after a cancel.
    QTest::mouseClick(f.dialog.findChild<QPushButton *>(QStringLiteral("2")), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f.text->GetScaling(), 1.0); // the clone is dropped as it is
}

TEST(DesignEditTextDlg, FacesAndColourOfTheSelection)
{
    TextDialog f;
    TEXT_FORMAT times;
    times.mask = jvqImage::TFM_FACE;
    times.SetFace(QStringLiteral("Times New Roman"));
    f.text->SetCharFormat(0, -1, times);
    f.Show();
    auto *fonts = f.dialog.findChild<QComboBox *>(QString::number(CDesignEditTextDlg::IDC_FONT));
    EXPECT_GE(fonts->findText(QStringLiteral("Times New Roman")), 0);
    EXPECT_EQ(fonts->currentText(), QStringLiteral("Times New Roman"));

    QTest::keyClick(f.Control(), Qt::Key_A, Qt::ControlModifier);
    const int dejavu = fonts->findText(QStringLiteral("DejaVu Sans"));
    // Needs this font on the machine. The test stops here if it is missing, since index -1 would
    // select nothing and the later checks would mislead.
    ASSERT_GE(dejavu, 0);
    fonts->setCurrentIndex(dejavu);
    // Setting the index from code does not emit activated, which Qt sends only for a choice by the
    // user, so the test emits it by hand.
    emit fonts->activated(dejavu);
    TEXT_FORMAT read;
    read.mask = jvqImage::TFM_FACE;
    f.text->GetCharFormat(0, 4, &read);
    EXPECT_EQ(read.Face(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(read.charSet, 0);
    // Picking a font hands the focus back to the text, so typing can go on at once.
    EXPECT_EQ(QApplication::focusWidget(), f.Control());

    // Supplies the answer to the colour question without opening a real dialog. It is declared
    // before the scope object that uses it, so it is destroyed after that one.
    ui::RecordingDialogs dialogs;
    dialogs.colorAnswers.push_back(QColor(0, 0, 255));
    ui::ScopedDialogs scoped(dialogs);
    QTest::mouseClick(f.dialog.findChild<CColorButton *>(QString::number(CDesignEditTextDlg::IDC_TEXT_COLOUR)), Qt::LeftButton);
    read.mask = jvqImage::TFM_COLOR;
    f.text->GetCharFormat(0, 4, &read);
    EXPECT_TRUE(read.mask & jvqImage::TFM_COLOR);
    // The engine keeps blue in the high byte and red in the low one, so pure blue, QColor(0, 0,
    // 255), is stored as 0xFF0000.
    EXPECT_EQ(read.color, 0xFF0000u);
}

TEST(DesignEditTextDlg, ReopensAtTheLastSizeWithOkAndCancelInTheCorner)
{
    QSize resized;
    {
        TextDialog f;
        f.Show();
        // Distance from the top left of the OK button to the bottom right of the dialog. If the
        // button is tied to that corner, the distance is the same before and after resizing.
        const QPoint okFromCorner = QPoint(f.dialog.width(), f.dialog.height())
                                    - f.dialog.findChild<QPushButton *>(QStringLiteral("1"))->pos();
        const QRect control = f.Control()->geometry();
        resized = f.dialog.size() + QSize(100, 50);
        f.dialog.resize(resized);
        EXPECT_EQ(QPoint(f.dialog.width(), f.dialog.height()) - f.dialog.findChild<QPushButton *>(QStringLiteral("1"))->pos(),
                  okFromCorner);
        // The text control takes up the whole growth in both directions.
        EXPECT_EQ(f.Control()->size(), control.size() + QSize(100, 50));
        // Closed by cancelling, so the size must be remembered then as well and not just on OK.
        f.dialog.reject();
    }
    TextDialog again;
    again.Show();
    EXPECT_EQ(again.dialog.size(), resized);
}

TEST(DesignEditTextDlg, CurvedFormKeepsWhatItDoesNotChange)
{
    auto curved = jvqImage::CreateCurvedText();
    curved->SetText(QStringLiteral("one two three"));
    // Three runs with different faces: "one " and "two " with four characters each, then "three"
    // from position 8, where a length of -1 means up to the end.
    for (auto [start, face] : {std::pair{0, "DejaVu Sans"}, std::pair{4, "Times New Roman"}, std::pair{8, "Arial"}}) {
        TEXT_FORMAT f;
        f.mask = jvqImage::TFM_FACE;
        f.SetFace(QString::fromLatin1(face));
        curved->SetCharFormat(start, start == 8 ? -1 : 4, f);
    }
    // Covers "two" without the space behind it, so the label ends inside a run and its borders
    // differ from those of the faces.
    curved->SetLabel(4, 3, QStringLiteral("middle"));
    curved->SetAlignment(2);
    jvqImage::SIZE_UNITS mm;
    mm.units = jvqImage::UNITS_MM;
    mm.factor = 2;
    curved->SetSizeUnits(mm);
    curved->SetScaling(0.9);
    curved->SetKerning(1.2);
    // Taken after all the setup and before the dialog gets the object, because the dialog sets the
    // scaling to 1.0 while it is open.
    const auto runsBefore = curved->EnumRuns(0, -1);
    const QString describedBefore = curved->DescribeContent().front();

    CDesignEditTextDlg dialog;
    dialog.SetCurvedTextObject(curved, 0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_DOUBLE_EQ(curved->GetScaling(), 1.0);
    auto *kerning = dialog.findChild<QLineEdit *>(QString::number(CDesignEditTextDlg::IDC_KERNING));
    ASSERT_NE(kerning, nullptr);
    EXPECT_EQ(kerning->text(), QStringLiteral("120%"));
    EXPECT_EQ(dialog.findChild<QWidget *>(QString::number(CDesignEditTextDlg::ID_TOP)), nullptr); // no vertical group
    EXPECT_EQ(dialog.findChild<QWidget *>(QString::number(CDesignEditTextDlg::ID_MIDDLE)), nullptr);
    // The fit button does exist in this form but is hidden, while the vertical alignment buttons
    // are not created at all.
    EXPECT_EQ(dialog.findChild<QWidget *>(QString::number(CDesignEditTextDlg::ID_FIT)) ->isVisibleTo(&dialog), false);
    QTest::keyClick(kerning, Qt::Key_Up);
    EXPECT_EQ(kerning->text(), QStringLiteral("125%"));
    // The step starts from the text in the edit. Five points down from 3% would be negative, so
    // the result stops at 0%.
    kerning->setText(QStringLiteral("3%"));
    QTest::keyClick(kerning, Qt::Key_Down);
    EXPECT_EQ(kerning->text(), QStringLiteral("0%"));
    // Puts the starting value back before OK, so that the kerning of 1.2 can be expected unchanged
    // below.
    kerning->setText(QStringLiteral("120%"));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("1")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    EXPECT_EQ(curved->GetText(0, -1), QStringLiteral("one two three"));
    EXPECT_EQ(curved->EnumRuns(0, -1), runsBefore);
    EXPECT_EQ(curved->GetAlignment(), 2);
    EXPECT_EQ(curved->GetSizeUnits().units, jvqImage::UNITS_MM);
    EXPECT_DOUBLE_EQ(curved->GetSizeUnits().factor, 2);
    EXPECT_DOUBLE_EQ(curved->GetScaling(), 0.9);
    EXPECT_DOUBLE_EQ(curved->GetKerning(), 1.2);
    ASSERT_EQ(curved->LabelRanges(QStringLiteral("middle")).size(), 1u);
    EXPECT_EQ(curved->DescribeContent().front(), describedBefore);

    // An empty curved text opens empty, its size set to 1.0.
    auto empty = jvqImage::CreateCurvedText();
    CDesignEditTextDlg second;
    second.SetCurvedTextObject(empty, 0);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    EXPECT_TRUE(WaitUntil([&] { return second.Control()->GetObject()->GetInsertionFormat().size == 1.0; }))
        << second.Control()->GetObject()->GetInsertionFormat().size;
    // Setting the size of the empty text must not add a character to it.
    EXPECT_EQ(second.Control()->GetObject()->GetText(0, -1), QString());
}

} // namespace
