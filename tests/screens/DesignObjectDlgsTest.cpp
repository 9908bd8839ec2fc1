// The barcode and labeled-holder dialogs of the designer, shown on objects made in code and
// driven with real keys and clicks.
#include "screens/designer/DesignObjectDlgs.h"

#include "controls/MenuListCtl.h"
#include "platform/com/ComError.h"
#include "platform/com/Variant.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "DesignerTestSupport.h"

namespace {

template <class Dialog>
void ShowAndWait(Dialog &dialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
}

QLineEdit *EditOf(QWidget *dialog, int id)
{
    auto *edit = dialog->findChild<QLineEdit *>(QString::number(id));
    EXPECT_NE(edit, nullptr) << id;
    return edit;
}

void ClickOk(QWidget *dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("1")), Qt::LeftButton);
}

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
    auto *types = dialog.findChild<CMenuListCtl *>(QStringLiteral("3041"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->GetCurrentKey(), 2);
    EXPECT_EQ(EditOf(&dialog, 3042)->text(), QStringLiteral("12345"));
    EXPECT_EQ(EditOf(&dialog, 3043)->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog.findChild<CColorButton *>(QStringLiteral("3277"))->GetColor(), 0x0000FFu);
    EXPECT_EQ(QApplication::focusWidget(), EditOf(&dialog, 3042));

    const auto offered = designer_test::ChooseFromNextMenu(QStringLiteral("Codabar"));
    QTest::mouseClick(types, Qt::LeftButton);
    EXPECT_EQ(*offered, (QStringList{"Code 39", "Extended Code 39", "Code 128", "Interleaved 2 of 5", "Codabar"}));
    designer_test::Retype(EditOf(&dialog, 3042), QStringLiteral("A123B"));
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

TEST(DesignEditBarcodeDlg, AnUnknownTypeShowsNoneAndWritesMinusOne)
{
    auto barcode = std::make_shared<components::BarcodeObject>();
    barcode->SetType(7);
    CDesignEditBarcodeDlg dialog;
    dialog.SetBarcodeObject(barcode);
    ShowAndWait(dialog);
    EXPECT_EQ(dialog.findChild<CMenuListCtl *>(QStringLiteral("3041"))->GetCurrentKey(), -1);
    ClickOk(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(barcode->GetType(), -1);
}

TEST(DesignEditBarcodeDlg, DensityBeyondSixteenBitsIsRefusedAndTheDialogStaysOpen)
{
    auto barcode = std::make_shared<components::BarcodeObject>();
    barcode->SetCharsPerInch(5);
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    CDesignEditBarcodeDlg dialog;
    dialog.SetBarcodeObject(barcode);
    ShowAndWait(dialog);
    designer_test::Retype(EditOf(&dialog, 3043), QStringLiteral("70000"));
    ClickOk(&dialog);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Please enter an integer between 0 and 32767."));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(barcode->GetCharsPerInch(), 5); // nothing written
    EXPECT_EQ(QApplication::focusWidget(), EditOf(&dialog, 3043));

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
    second.findChild<CColorButton *>(QStringLiteral("3277"))->SetColor(0xFF000000u);
    ClickOk(&second);
    EXPECT_EQ(automatic->GetColor(), 0u);
}

TEST(DesignEditBarcodeDlg, WithoutAnObjectItCancels)
{
    CDesignEditBarcodeDlg dialog;
    dialog.show();
    QTRY_VERIFY(!dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A holder whose label refuses to be written, for the failure during OK.
struct RefusingHolder : jvqImage::IDesignAttribute
{
    Variant value;
    QString label;
    bool refuseLabel = false;
    Variant GetValue() const override { return value; }
    void PutValue(const Variant &v) override { value = v; }
    QString GetLabel() const override { return label; }
    void PutLabel(const QString &text) override
    {
        if (refuseLabel)
            throw ComError(E_FAIL);
        label = text;
    }
};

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

    holder->refuseLabel = false;
    ClickOk(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(holder->label, QStringLiteral("photo"));
}

} // namespace
