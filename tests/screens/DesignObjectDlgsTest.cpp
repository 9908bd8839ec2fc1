// The barcode and labeled-holder dialogs of the designer, shown on objects made in code and
// driven with real keys and clicks.
#include "screens/designer/DesignObjectDlgs.h"

#include "controls/MenuListCtl.h"
#include "platform/com/ComError.h"
#include "platform/com/Variant.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "DesignerTestSupport.h"
#include "support/Deadline.h"
#include "support/DialogControls.h"

namespace {

// ASSERT_TRUE returns from this helper only, so a window that never appears marks the test as
// failed while the caller still runs on. The wait is needed because the focus checks and the
// simulated input that follow count on a window that is really on screen.
template <class Dialog>
void ShowAndWait(Dialog &dialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
}

QLineEdit *EditOf(QWidget *dialog, int id)
{
    return ControlOf<QLineEdit>(*dialog, id);
}

// Finds the OK button by its object name "1" and clicks it, so a test goes through the button
// itself and not through a direct call of accept().
void ClickOk(QWidget *dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("1")), Qt::LeftButton);
}

// A full round trip: type, text and density are changed in the dialog, while the colour is left
// alone and has to come back from OK as it went in.
TEST(DesignEditBarcodeDlg, ShowsTheObjectAndWritesWhatIsShown)
{
    auto barcode = std::make_shared<components::BarcodeObject>();
    barcode->SetType(2);
    barcode->SetText(QStringLiteral("12345"));
    barcode->SetCharsPerInch(10);
    barcode->SetColor(0x0000FF);
    CDesignEditBarcodeDlg dialog;
    dialog.SetBarcodeObject(barcode);
    ShowAndWait(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Barcode"));
    auto *types = dialog.findChild<CMenuListCtl *>(QString::number(CDesignEditBarcodeDlg::IDC_BARCODE_TYPE));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->GetCurrentKey(), 2);
    EXPECT_EQ(EditOf(&dialog, 3042)->text(), QStringLiteral("12345"));
    EXPECT_EQ(EditOf(&dialog, 3043)->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog.findChild<CColorButton *>(QString::number(CDesignEditBarcodeDlg::IDC_BAR_COLOUR))->GetColor(), 0x0000FFu);
    EXPECT_EQ(QApplication::focusWidget(), EditOf(&dialog, 3042));

    // Armed before the click, since the choice has to be made while the menu opened by that click
    // is up. The list behind the returned pointer is therefore read only after the click.
    const auto offered = designer_test::ChooseFromNextMenu(QStringLiteral("Codabar"));
    QTest::mouseClick(types, Qt::LeftButton);
    // The order matters as well as the names: counted from zero, Codabar is entry 4, which is the
    // type the object must hold after OK.
    EXPECT_EQ(*offered, (QStringList{"Code 39", "Extended Code 39", "Code 128", "Interleaved 2 of 5", "Codabar"}));
    designer_test::Retype(EditOf(&dialog, 3042), QStringLiteral("A123B"));
    // 32767 is the largest density the dialog accepts, so this tests the upper end of the range as
    // well as the write.
    designer_test::Retype(EditOf(&dialog, 3043), QStringLiteral("32767"));
    // Nothing reaches the object before OK.
    EXPECT_EQ(barcode->GetType(), 2);
    EXPECT_EQ(barcode->GetText(), QStringLiteral("12345"));
    ClickOk(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(barcode->GetType(), 4);
    EXPECT_EQ(barcode->GetText(), QStringLiteral("A123B"));
    EXPECT_EQ(barcode->GetCharsPerInch(), 32767);
    EXPECT_EQ(barcode->GetColor(), 0x0000FFu);
}

// Type 7 has no entry in the list, whose keys end at 4. The list then reports key -1, and OK
// writes that key, so the stored 7 is replaced although the user changed nothing.
TEST(DesignEditBarcodeDlg, AnUnknownTypeShowsNoneAndWritesMinusOne)
{
    auto barcode = std::make_shared<components::BarcodeObject>();
    barcode->SetType(7);
    CDesignEditBarcodeDlg dialog;
    dialog.SetBarcodeObject(barcode);
    ShowAndWait(dialog);
    EXPECT_EQ(dialog.findChild<CMenuListCtl *>(QString::number(CDesignEditBarcodeDlg::IDC_BARCODE_TYPE))->GetCurrentKey(), -1);
    ClickOk(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(barcode->GetType(), -1);
}

TEST(DesignEditBarcodeDlg, DensityBeyondSixteenBitsIsRefusedAndTheDialogStaysOpen)
{
    auto barcode = std::make_shared<components::BarcodeObject>();
    barcode->SetCharsPerInch(5);
    // Records message boxes so that the test can read their text without a modal box waiting for a
    // user. The recorder is declared before the scope object that refers to it, and so outlives
    // it.
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    CDesignEditBarcodeDlg dialog;
    dialog.SetBarcodeObject(barcode);
    ShowAndWait(dialog);
    designer_test::Retype(EditOf(&dialog, 3043), QStringLiteral("70000"));
    ClickOk(&dialog);
    // An ASSERT, because the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Please enter an integer between 0 and 32767."));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(barcode->GetCharsPerInch(), 5); // nothing written
    // The focus goes back to the refused field, so the user can correct the number at once.
    EXPECT_EQ(QApplication::focusWidget(), EditOf(&dialog, 3043));

    // An emptied field gets a message of its own, different from the range message. The recorder
    // keeps earlier boxes, so the count is now two and the new text is at index 1.
    designer_test::Retype(EditOf(&dialog, 3043), QString());
    ClickOk(&dialog);
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs.messageBoxes[1].text, QStringLiteral("Please enter an integer."));
    EXPECT_TRUE(dialog.isVisible());

    // "Automatic" is never offered; a stored automatic colour is written as black.
    barcode->SetColor(0);
    CDesignEditBarcodeDlg second;
    auto automatic = std::make_shared<components::BarcodeObject>();
    second.SetBarcodeObject(automatic);
    ShowAndWait(second);
    // Set on the button after the object was loaded, so it replaces the colour read from the
    // object. 0xFF000000 goes in here and 0 is expected in the object after OK.
    second.findChild<CColorButton *>(QString::number(CDesignEditBarcodeDlg::IDC_BAR_COLOUR))->SetColor(0xFF000000u);
    ClickOk(&second);
    EXPECT_EQ(automatic->GetColor(), 0u);
}

// Uses show() directly instead of ShowAndWait, because a dialog that closes itself may be gone
// before it counts as exposed. The wait also covers a close that comes later, from the event loop.
TEST(DesignEditBarcodeDlg, WithoutAnObjectItCancels)
{
    CDesignEditBarcodeDlg dialog;
    dialog.show();
    EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
    // Rejected is also the result a QDialog starts with, so it is the wait above that shows the
    // dialog has closed.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A holder whose label refuses to be written, for the failure during OK.
struct RefusingHolder : jvqImage::IDesignAttribute
{
    Variant value;
    QString label;
    // Switches the failure on and off, so one holder can refuse the first OK and accept the
    // second.
    bool refuseLabel = false;
    Variant GetValue() const override { return value; }
    void PutValue(const Variant &v) override { value = v; }
    QString GetLabel() const override { return label; }
    void PutLabel(const QString &text) override
    {
        // Throws before the assignment, so a refused label keeps its old text. PutValue never
        // refuses, which lets a test see a write that stopped halfway.
        if (refuseLabel)
            throw ComError(E_FAIL);
        label = text;
    }
};

// The integer 42 is shown as "42", and OK stores it as a string even though the digits end up the
// same. The one edit field supplies both the value and the label.
TEST(DesignEditAttributeDlg, ANumberShowsAsTextAndIsStoredAsText)
{
    auto holder = std::make_shared<RefusingHolder>();
    holder->value = Variant(std::int32_t(42));
    CDesignEditAttributeDlg dialog;
    dialog.SetHolderObject(holder);
    ShowAndWait(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Labeled Holder"));
    QLineEdit *label = EditOf(&dialog, 3044);
    EXPECT_EQ(label->text(), QStringLiteral("42"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("1"));
    EXPECT_TRUE(ok->isEnabled());
    label->setFocus();
    label->selectAll();
    // The text is replaced key by key here so that the empty state in between can be checked: OK
    // is disabled while the field is empty and enabled again from the first character.
    QTest::keyClick(label, Qt::Key_Backspace);
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(label, QStringLiteral("4"));
    EXPECT_TRUE(ok->isEnabled());
    QTest::keyClicks(label, QStringLiteral("2"));
    ClickOk(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(holder->value.Type(), VT_BSTR);
    EXPECT_EQ(holder->value.Text(), QStringLiteral("42"));
    EXPECT_EQ(holder->label, QStringLiteral("42"));
}

// The value is written before the label. When the label throws, the holder is left with the new
// value "photo" and its old, empty label, and the dialog must not report success.
TEST(DesignEditAttributeDlg, AFailedWriteIsShownAndTheDialogStaysOpen)
{
    auto holder = std::make_shared<RefusingHolder>();
    holder->value = Variant(QStringLiteral("name"));
    holder->refuseLabel = true;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    CDesignEditAttributeDlg dialog;
    dialog.SetHolderObject(holder);
    ShowAndWait(dialog);
    designer_test::Retype(EditOf(&dialog, 3044), QStringLiteral("photo"));
    ClickOk(&dialog);
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(dialog.isVisible()); // not reported as done
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(holder->value.Text(), QStringLiteral("photo")); // the writes made so far stay
    EXPECT_EQ(holder->label, QString());

    // The same open dialog is used again without retyping: once the holder accepts labels, a
    // second OK completes the write.
    holder->refuseLabel = false;
    ClickOk(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(holder->label, QStringLiteral("photo"));
}

// Holds a fill together with its dialog. Tests set up the fill before calling Show(), which hands
// it to the dialog and then waits for the window. The fill is declared first, so it is destroyed
// after the dialog.
struct FillDialog
{
    std::shared_ptr<jvqImage::FillObject> fill = jvqImage::CreateFill(jvqImage::RGB(10, 20, 30));
    CDesignEditFillDlg dialog;

    void Show()
    {
        dialog.SetFillObject(fill);
        ShowAndWait(dialog);
    }
    wcSliderButton *Edit(int id) const { return ControlOf<wcSliderButton>(dialog, id); }
};

TEST(DesignEditFillDlg, TheFountainControlsFollowTheType)
{
    FillDialog f;
    f.fill->SetMode(0);
    f.Show();
    EXPECT_EQ(f.dialog.windowTitle(), QStringLiteral("Fill"));
    // Controls that are enabled only for the fountain type. 3791 and 3794, which later tests use
    // for the opacity and the first colour's attribute name, are not part of this check.
    const std::vector<int> fountain{3792, 3790, 3795, 3793, 3796, 3797, 3798};
    for (int id : fountain) {
        QWidget *control = f.dialog.findChild<QWidget *>(QString::number(id));
        ASSERT_NE(control, nullptr) << id;
        EXPECT_FALSE(control->isEnabled()) << id;
    }
    const auto offered = designer_test::ChooseFromNextMenu(QStringLiteral("fountain"));
    // The controls must follow the choice at once, while the fill itself still has mode 0. Only OK
    // turns it into mode 1, the position of "fountain" in the offered list counted from zero.
    QTest::mouseClick(f.dialog.findChild<CMenuListCtl *>(QString::number(CDesignEditFillDlg::IDC_FILL_TYPE)), Qt::LeftButton);
    EXPECT_EQ(*offered, (QStringList{"normal", "fountain"}));
    for (int id : fountain)
        EXPECT_TRUE(f.dialog.findChild<QWidget *>(QString::number(id))->isEnabled()) << id;
    EXPECT_EQ(f.fill->GetMode(), 0); // nothing written before OK
    ClickOk(&f.dialog);
    EXPECT_EQ(f.fill->GetMode(), 1);
}

TEST(DesignEditFillDlg, OpacityAndAngleReadToTheNearestWholeNumber)
{
    // Opacity is a fraction and angle is in turns, where 1 is a full circle. The texts are UTF-8
    // because of the degree sign, and written is the opacity expected after OK.
    struct Row
    {
        double opacity, angle;
        const char *percent, *degrees;
        double written;
    };
    // In binary floating point 0.29 * 100 falls just below 29, so cutting off the decimals would
    // show 28%. 0.285 * 100 falls just below 28.5 and so rounds down to 28%. As OK writes what is
    // shown, 0.285 comes back as 0.28.
    for (const Row &row : {Row{0.29, 0.75, "29%", "-90°", 0.29}, Row{0.285, 300.0 / 360.0, "28%", "-60°", 0.28},
                           Row{1.0, 0.0, "100%", "0°", 1.0}}) {
        FillDialog f;
        f.fill->SetMode(1);
        f.fill->SetOpacity(row.opacity);
        f.fill->SetAngle(row.angle);
        f.Show();
        EXPECT_EQ(f.Edit(3791)->text(), QString::fromUtf8(row.percent));
        EXPECT_EQ(f.Edit(3792)->text(), QString::fromUtf8(row.degrees));
        ClickOk(&f.dialog);
        EXPECT_NEAR(f.fill->GetOpacity(), row.written, 1e-9);
        // The shown degrees go back into the range from 0 up to but not including 1 turn. For 0.75
        // this gives 270 + 360 = 630, then 630 % 360 = 270, so 0.75 again, although the dialog
        // shows -90°.
        EXPECT_NEAR(f.fill->GetAngle(), (int(std::lround(row.angle * 360 + 360)) % 360) / 360.0, 1e-9);
    }
}

TEST(DesignEditFillDlg, ClearedFieldsWriteTheirDefaultsAndRemoveAttributes)
{
    FillDialog f;
    f.fill->SetMode(1);
    f.fill->SetOpacity(0.5);
    f.fill->SetProperty(QStringLiteral("color1field"), Variant(QStringLiteral("Team")));
    // A number cannot be an attribute name, so the field for the second colour must open empty and
    // not show "3".
    f.fill->SetProperty(QStringLiteral("color2field"), Variant(std::int32_t(3))); // not a name
    f.Show();
    EXPECT_EQ(EditOf(&f.dialog, 3794)->text(), QStringLiteral("Team"));
    EXPECT_EQ(EditOf(&f.dialog, 3795)->text(), QString());
    designer_test::Retype(f.Edit(3791), QString());
    designer_test::Retype(f.Edit(3792), QString());
    designer_test::Retype(EditOf(&f.dialog, 3794), QString());
    designer_test::Retype(EditOf(&f.dialog, 3795), QStringLiteral("Colour"));
    // Typing into the edits clamps them as the focus leaves: clear them again without the focus.
    f.Edit(3791)->setText(QString());
    f.Edit(3792)->setText(QString());
    // Called directly instead of clicking OK, so no change of focus comes between clearing the
    // fields and writing them.
    f.dialog.accept();
    EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(f.fill->GetOpacity(), 1.0);
    // An empty angle falls back to -45 degrees, stored as a positive turn: 315 / 360 = 0.875.
    EXPECT_DOUBLE_EQ(f.fill->GetAngle(), 0.875); // -45 degrees
    // Clearing the name removes the property altogether and does not leave an empty string behind.
    // The colour itself, checked below, is not affected by the attribute names.
    EXPECT_TRUE(f.fill->GetProperty(QStringLiteral("color1field")).IsEmpty());
    EXPECT_EQ(f.fill->GetProperty(QStringLiteral("color2field")).Text(), QStringLiteral("Colour"));
    EXPECT_EQ(f.fill->GetColor(0), jvqImage::RGB(10, 20, 30));
}

TEST(DesignEditFillDlg, ARefusedOpacityIsShownAndTheDialogStaysOpen)
{
    FillDialog f;
    f.fill->SetMode(0);
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    f.Show();
    const auto chosen = designer_test::ChooseFromNextMenu(QStringLiteral("fountain"));
    QTest::mouseClick(f.dialog.findChild<CMenuListCtl *>(QString::number(CDesignEditFillDlg::IDC_FILL_TYPE)), Qt::LeftButton);
    // setText puts in a value that typing would have clamped. 150% means an opacity of 1.5, which
    // the fill refuses.
    f.Edit(3791)->setText(QStringLiteral("150"));
    f.dialog.accept();
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(dialogs.messageBoxes[0].text.contains(QStringLiteral("Opacity outside 0 to 1")))
        << dialogs.messageBoxes[0].text.toStdString();
    EXPECT_TRUE(f.dialog.isVisible());
    EXPECT_NE(f.dialog.result(), QDialog::Accepted);
    // The mode is written before the opacity and is not rolled back, so a refused OK leaves the
    // fill partly changed.
    EXPECT_EQ(f.fill->GetMode(), 1); // written before the refusal
    EXPECT_DOUBLE_EQ(f.fill->GetOpacity(), 1.0);
}

TEST(DesignBlocksAreaDlg, EntriesAndBoardAsAttributes)
{
    auto area = jvqImage::CreateArea(jvqImage::AreaKind::SubjectBlocks);
    {
        CDesignBlocksAreaDlg dialog;
        dialog.SetAreaObject(area);
        ShowAndWait(dialog);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Composite Blocks Area"));
        designer_test::Retype(EditOf(&dialog, 3258), QStringLiteral("3A;3B"));
        ClickOk(&dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The entries are typed with semicolons but stored in Grouping with tabs between them, while
    // ^label keeps the text as typed. An unticked Board leaves no property at all.
    EXPECT_EQ(area->GetProperty(QStringLiteral("Grouping")).Text(), QStringLiteral("3A\t3B"));
    EXPECT_EQ(area->GetProperty(QStringLiteral("^label")).Text(), QStringLiteral("3A;3B"));
    EXPECT_TRUE(area->GetProperty(QStringLiteral("Board")).IsEmpty());
    {
        // A second dialog on the same area shows that the stored entries are read back in the
        // typed form, and that clearing them removes the properties.
        CDesignBlocksAreaDlg dialog;
        dialog.SetAreaObject(area);
        ShowAndWait(dialog);
        QLineEdit *entries = EditOf(&dialog, 3258);
        EXPECT_EQ(entries->text(), QStringLiteral("3A;3B"));
        designer_test::Retype(entries, QString());
        ClickOk(&dialog);
    }
    for (const char *name : {"Grouping", "^label", "Board"})
        EXPECT_TRUE(area->GetProperty(QString::fromLatin1(name)).IsEmpty()) << name;

    area->SetProperty(QStringLiteral("Board"), Variant(std::int32_t(1)));
    CDesignBlocksAreaDlg dialog;
    dialog.SetAreaObject(area);
    ShowAndWait(dialog);
    auto *board = dialog.findChild<QCheckBox *>(QString::number(CDesignBlocksAreaDlg::IDC_BOARD));
    EXPECT_TRUE(board->isChecked());
    // Two clicks take the box off and on again, so it ends ticked as it began. What changes is the
    // stored type: the integer 1 has become a VT_BOOL.
    ClickControl(board);
    ClickControl(board);
    ClickOk(&dialog);
    EXPECT_EQ(area->GetProperty(QStringLiteral("Board")).Type(), VT_BOOL);
    // Compared with 0 and not with 1, because a true VT_BOOL is normally stored as -1.
    EXPECT_NE(area->GetProperty(QStringLiteral("Board")).boolVal(), 0);
}

} // namespace
