#include "screens/designer/DesignObjectDlgs.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "platform/com/Variant.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

constexpr int kIdBarcodeType = 3041;
constexpr int kIdBarcodeText = 3042;
constexpr int kIdCharsPerInch = 3043;
constexpr int kIdBarColour = 3277;
constexpr int kIdHolderLabel = 3044;

// The colour button's "Automatic"; the barcode draws its bars black then.
constexpr std::uint32_t kAutomaticColour = 0xFF000000u;
constexpr int kMaxCharsPerInch = 32767;

// Ends the dialog with Cancel once it is on screen: a dialog without an object has nothing
// to edit.
void CancelWhenShown(QDialog *dialog)
{
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
}

} // namespace

CDesignEditBarcodeDlg::CDesignEditBarcodeDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Barcode"));
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    place.Label(QStringLiteral("&Barcode type:"), 7, 9, 60)->setBuddy(
        m_typeList = place(new CMenuListCtl(this), kIdBarcodeType, 70, 7, 100, 12));
    place.Label(QStringLiteral("&Text to encode:"), 7, 27, 60)->setBuddy(
        m_textEdit = place.Edit(kIdBarcodeText, 70, 25, 150));
    place.Label(QStringLiteral("&Characters/inch:"), 7, 45, 60)->setBuddy(
        m_cpiEdit = place.Edit(kIdCharsPerInch, 70, 43, 40));
    m_cpiEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_cpiEdit));
    m_colourButton = new CColorButton(this);
    place.Label(QStringLiteral("Bar c&olor:"), 7, 63, 60)->setBuddy(
        place(m_colourButton, kIdBarColour, 70, 61, 40, 14));
    place.OkCancel(116, 84, 170, 84);
    place.FixedSize(227, 105);
}

void CDesignEditBarcodeDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_initialised)
        return;
    m_initialised = true;
    if (!m_barcode) {
        CancelWhenShown(this);
        return;
    }
    ReportExceptions([&] { Initialise(); });
    m_textEdit->setFocus();
}

void CDesignEditBarcodeDlg::Initialise()
{
    m_typeList->RemoveAllItems();
    const QString types[] = {QStringLiteral("Code 39"), QStringLiteral("Extended Code 39"), QStringLiteral("Code 128"),
                             QStringLiteral("Interleaved 2 of 5"), QStringLiteral("Codabar")};
    for (int key = 0; key < 5; ++key)
        m_typeList->AddItem(key, types[key], false);
    m_type = m_barcode->GetType();
    m_text = m_barcode->GetText();
    m_charsPerInch = m_barcode->GetCharsPerInch();
    m_colour = m_barcode->GetColor();
    // A type outside the list shows none: SelectKey ignores an unknown key.
    m_typeList->SelectKey(m_type >= 0 && m_type <= 4 ? m_type : -1);
    m_textEdit->setText(m_text);
    m_cpiEdit->setText(QString::number(m_charsPerInch));
    m_colourButton->SetColor(m_colour);
}

void CDesignEditBarcodeDlg::accept()
{
    if (!m_barcode) {
        reject();
        return;
    }
    int cpi = 0;
    if (!ui::ReadIntegerField(m_cpiEdit, cpi, this))
        return;
    // The object keeps the density in 16 bits: a larger number would wrap round to another one.
    if (cpi < 0 || cpi > kMaxCharsPerInch) {
        ShowMessageBox(QStringLiteral("Please enter an integer between 0 and %1.").arg(kMaxCharsPerInch), QString(),
                       MB_OK | MB_ICONEXCLAMATION, this);
        m_cpiEdit->setFocus();
        m_cpiEdit->selectAll();
        return;
    }
    m_charsPerInch = cpi;
    m_type = m_typeList->GetCurrentKey();
    m_text = m_textEdit->text();
    m_colour = m_colourButton->GetColor();
    if (ReportExceptions([&] { WriteObject(); }))
        QDialog::accept();
}

void CDesignEditBarcodeDlg::WriteObject()
{
    m_barcode->SetType(m_type);
    m_barcode->SetText(m_text);
    m_barcode->SetCharsPerInch(std::int16_t(m_charsPerInch));
    m_barcode->SetColor(m_colour == kAutomaticColour ? 0 : m_colour);
}

CDesignEditAttributeDlg::CDesignEditAttributeDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Labeled Holder"));
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    place.Label(QStringLiteral("&Label:"), 7, 9, 30)->setBuddy(m_labelEdit = place.Edit(kIdHolderLabel, 40, 7, 140));
    m_ok = place.OkCancel(76, 28, 130, 28).ok;
    place.FixedSize(187, 49);
    connect(m_labelEdit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    UpdateOk();
}

void CDesignEditAttributeDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_initialised)
        return;
    m_initialised = true;
    if (!m_holder) {
        CancelWhenShown(this);
        return;
    }
    ReportExceptions([&] { Initialise(); });
    UpdateOk();
}

void CDesignEditAttributeDlg::Initialise()
{
    const Variant value = m_holder->GetValue();
    m_label = value.Type() == VT_BSTR ? value.Text() : value.ChangedType(VT_BSTR).Text();
    m_labelEdit->setText(m_label);
}

void CDesignEditAttributeDlg::UpdateOk()
{
    m_ok->setEnabled(!m_labelEdit->text().isEmpty());
}

void CDesignEditAttributeDlg::accept()
{
    if (!m_holder) {
        reject();
        return;
    }
    m_label = m_labelEdit->text();
    if (ReportExceptions([&] {
            m_holder->PutValue(Variant(m_label));
            m_holder->PutLabel(m_label);
        }))
        QDialog::accept();
}
