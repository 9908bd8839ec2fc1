/*
 * Four dialogs that copy an object's settings into controls and write them back on OK. Each
 * constructor only builds and places the controls; the object has to be handed over before the
 * first show, because showEvent reads it once and cancels the dialog when there is none. From then
 * on the controls hold the edits, and accept() takes them into the members before writing to the
 * object. In the barcode, holder and fill dialogs, reading and writing run inside
 * ReportExceptions, and the dialog closes only when the write came through.
 */
#include "screens/designer/DesignObjectDlgs.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "platform/com/Variant.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <cmath>

namespace {

// Property names for the fields typed beside the fill's two colours. Initialise reads them and
// WriteObject sets or removes them, so both sides have to share one spelling.
const QString kFromFieldName = QStringLiteral("color1field");
const QString kToFieldName = QStringLiteral("color2field");
const QString kGroupingName = QStringLiteral("Grouping");
const QString kBoardName = QStringLiteral("Board");
// Written or removed by the blocks area dialog along with the grouping, but not read back by it.
const QString kAreaLabelName = QStringLiteral("^label");

// The colour button's "Automatic"; the barcode draws its bars black then.
constexpr std::uint32_t kAutomaticColour = 0xFF000000u;
// The largest value of std::int16_t, the type WriteObject narrows the density to.
constexpr int kMaxCharsPerInch = 32767;

// Ends the dialog with Cancel once it is on screen: a dialog without an object has nothing
// to edit.
void CancelWhenShown(QDialog *dialog)
{
    // Queued, so reject() runs from the event loop after showEvent has returned; a direct call
    // would hide the dialog while it is still being shown.
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
}

} // namespace

CDesignEditBarcodeDlg::CDesignEditBarcodeDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Barcode"));
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    place.Label(QStringLiteral("&Barcode type:"), 7, 9, 60)->setBuddy(
        m_typeList = place(new CMenuListCtl(this), CDesignEditBarcodeDlg::IDC_BARCODE_TYPE, 70, 7, 100, 12));
    place.Label(QStringLiteral("&Text to encode:"), 7, 27, 60)->setBuddy(
        m_textEdit = place.Edit(CDesignEditBarcodeDlg::IDC_BARCODE_TEXT, 70, 25, 150));
    place.Label(QStringLiteral("&Characters/inch:"), 7, 45, 60)->setBuddy(
        m_cpiEdit = place.Edit(CDesignEditBarcodeDlg::IDC_CHARS_PER_INCH, 70, 43, 40));
    // Lets digits through but limits neither their number nor an empty box, so accept() still has
    // to read and range-check the text: 99999 can be typed here and is stopped there.
    m_cpiEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_cpiEdit));
    m_colourButton = new CColorButton(this);
    place.Label(QStringLiteral("Bar c&olor:"), 7, 63, 60)->setBuddy(
        place(m_colourButton, CDesignEditBarcodeDlg::IDC_BAR_COLOUR, 70, 61, 40, 14));
    place.OkCancel(116, 84, 170, 84);
    place.FixedSize(227, 105);
}

void CDesignEditBarcodeDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events come again when a hidden dialog is shown once more; reading the object a second
    // time would overwrite what the user has typed.
    if (m_initialised)
        return;
    // Set before the read, so a failed read isn't repeated at the next show.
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
    // The key is the object's own type number, from 0 for Code 39 to 4 for Codabar, so the order
    // of the names matters. A new type needs this count and the upper bound in the SelectKey call
    // below raised too.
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
    // A false result leaves the dialog open, with the members and the object untouched.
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
    // accept() has already limited the number to 0 to 32767, so the narrowing keeps its value.
    m_barcode->SetCharsPerInch(std::int16_t(m_charsPerInch));
    // Automatic is stored as 0, not as the button's 0xFF000000; other colours go through
    // unchanged.
    m_barcode->SetColor(m_colour == kAutomaticColour ? 0 : m_colour);
}

CDesignEditAttributeDlg::CDesignEditAttributeDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Labeled Holder"));
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    place.Label(QStringLiteral("&Label:"), 7, 9, 30)->setBuddy(m_labelEdit = place.Edit(CDesignEditAttributeDlg::IDC_HOLDER_LABEL, 40, 7, 140));
    m_ok = place.OkCancel(76, 28, 130, 28).ok;
    place.FixedSize(187, 49);
    connect(m_labelEdit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    // The empty box has sent no textChanged yet, so OK would otherwise keep the state it was
    // created in.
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
    // The value needn't be a string: a number 12 is shown as "12". A conversion that throws is
    // reported by showEvent's ReportExceptions.
    m_label = value.Type() == VT_BSTR ? value.Text() : value.ChangedType(VT_BSTR).Text();
    m_labelEdit->setText(m_label);
}

void CDesignEditAttributeDlg::UpdateOk()
{
    // Only an empty box turns OK off; a single space counts as a label.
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
            // Value and label get the same text, although Initialise reads back only the value.
            m_holder->PutValue(Variant(m_label));
            m_holder->PutLabel(m_label);
        }))
        QDialog::accept();
}

CDesignEditFillDlg::CDesignEditFillDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Fill"));
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    place.Label(QStringLiteral("T&ype:"), 7, 9, 50)->setBuddy(
        m_typeList = place(new CMenuListCtl(this), CDesignEditFillDlg::IDC_FILL_TYPE, 60, 7, 70, 12));
    m_opacityEdit = new wcSliderButton_Percent(this);
    place.Label(QStringLiteral("&Opacity:"), 7, 27, 50)->setBuddy(place(m_opacityEdit, CDesignEditFillDlg::IDC_OPACITY, 60, 25, 50, 12));
    m_angleEdit = new wcSliderButton_Degrees(this);
    // Stepping past 179 goes on at -180, as on a full circle; the limits themselves are set in
    // showEvent.
    m_angleEdit->SetWrap(true);
    // Unlike labels made with place.Label, this one is given an id, because EnableFountain finds
    // the controls it switches by number. The same goes for 3796 to 3798 below.
    place(new QLabel(QStringLiteral("&Angle:"), this), 3793, 7, 45, 50, 8)->setBuddy(
        place(m_angleEdit, CDesignEditFillDlg::IDC_ANGLE, 60, 43, 50, 12));
    m_fromButton = new CColorButton(this);
    place.Label(QStringLiteral("&Color (from):"), 7, 63, 50)->setBuddy(place(m_fromButton, CDesignEditFillDlg::IDC_FROM_COLOUR, 60, 61, 40, 14));
    place.Label(QStringLiteral("or  ^"), 106, 63, 20);
    m_fromFieldEdit = place.Edit(CDesignEditFillDlg::IDC_FROM_FIELD, 128, 61, 80);
    place.Label(QStringLiteral("^"), 210, 63, 6);
    m_toButton = new CColorButton(this);
    place(new QLabel(QStringLiteral("Color &to:"), this), 3796, 7, 81, 50, 8)->setBuddy(
        place(m_toButton, CDesignEditFillDlg::IDC_TO_COLOUR, 60, 79, 40, 14));
    place(new QLabel(QStringLiteral("or  ^"), this), 3797, 106, 81, 20, 8);
    m_toFieldEdit = place.Edit(CDesignEditFillDlg::IDC_TO_FIELD, 128, 79, 80);
    place(new QLabel(QStringLiteral("^"), this), 3798, 210, 81, 6, 8);
    place.OkCancel(112, 102, 166, 102);
    place.FixedSize(223, 123);
    m_typeList->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == CMenuListCtl::NM_CHOSEN)
            ReportExceptions([&] {
                // Has to come first: it brings the newly chosen type into m_type, which
                // EnableFountain goes by.
                TakeValues();
                EnableFountain();
            });
        return 0;
    });
}

void CDesignEditFillDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_initialised)
        return;
    m_initialised = true;
    if (!m_fill) {
        CancelWhenShown(this);
        return;
    }
    m_opacityEdit->SetRange(0, 100);
    // These are 360 whole degrees, so each direction has exactly one value. Both ranges are in
    // place before Initialise puts values into the controls.
    m_angleEdit->SetRange(-180, 179);
    if (!ReportExceptions([&] { Initialise(); })) {
        // What was read stays unshown: the initial values are.
        m_opacity = 100;
        m_angle = 0;
        m_fromColour = m_toColour = 0;
        m_fromField.clear();
        m_toField.clear();
        ShowValues();
    }
    EnableFountain();
}

void CDesignEditFillDlg::Initialise()
{
    m_type = m_fill->GetMode();
    m_typeList->RemoveAllItems();
    m_typeList->AddItem(0, QStringLiteral("normal"), m_type == 0);
    m_typeList->AddItem(1, QStringLiteral("fountain"), m_type == 1);
    // The nearest whole number: 0.29 shows 29, so writing back what was shown keeps the value.
    m_opacity = int(std::lround(m_fill->GetOpacity() * 100));
    // The object keeps the angle as a fraction of a turn, and the dialog shows -180 to 179. So
    // 0.75 gives 270 and then -90, 0.5 gives -180, and a full turn of 1.0 gives 0.
    int degrees = int(std::lround(m_fill->GetAngle() * 360)) % 360;
    // In C++ the remainder keeps the sign of the dividend: -0.25 gives -90 here, is lifted to 270
    // and ends as -90 again.
    if (degrees < 0)
        degrees += 360;
    m_angle = degrees >= 180 ? degrees - 360 : degrees;
    m_fromColour = m_fill->GetColor(0);
    m_toColour = m_fill->GetColor(1);
    const Variant from = m_fill->GetProperty(kFromFieldName);
    const Variant to = m_fill->GetProperty(kToFieldName);
    // Anything but a string counts as no field and leaves the box empty.
    m_fromField = from.Type() == VT_BSTR ? from.Text() : QString();
    m_toField = to.Type() == VT_BSTR ? to.Text() : QString();
    ShowValues();
}

void CDesignEditFillDlg::ShowValues()
{
    m_opacityEdit->SetValue(m_opacity);
    m_angleEdit->SetValue(m_angle);
    m_fromButton->SetColor(m_fromColour);
    m_toButton->SetColor(m_toColour);
    m_fromFieldEdit->setText(m_fromField);
    m_toFieldEdit->setText(m_toField);
}

// Moves the controls' contents into the members without touching the object. It runs on OK and
// also each time a type is chosen.
void CDesignEditFillDlg::TakeValues()
{
    DDX_MenuList(true, this, CDesignEditFillDlg::IDC_FILL_TYPE, m_type);
    DDX_IntOrBlank(true, this, CDesignEditFillDlg::IDC_OPACITY, m_opacity, 100, false);
    DDX_IntOrBlank(true, this, CDesignEditFillDlg::IDC_ANGLE, m_angle, -45, false);
    m_fromColour = m_fromButton->GetColor();
    m_toColour = m_toButton->GetColor();
    m_fromField = m_fromFieldEdit->text();
    m_toField = m_toFieldEdit->text();
}

void CDesignEditFillDlg::EnableFountain()
{
    const bool fountain = m_type != 0;
    // The first colour and its field are left out, as they stay editable for a normal fill too.
    for (int id : {3793, int(IDC_ANGLE), int(IDC_TO_COLOUR), int(IDC_TO_FIELD), 3796, 3797, 3798}) {
        // The search goes by object name, the id in decimal, so it depends on SetDlgCtrlID naming
        // the controls that way. A control that isn't found is skipped silently.
        if (QWidget *control = findChild<QWidget *>(QString::number(id)))
            control->setEnabled(fountain);
    }
}

void CDesignEditFillDlg::accept()
{
    if (!m_fill) {
        reject();
        return;
    }
    if (ReportExceptions([&] {
            // Reads all the controls before the first write, so an exception here leaves the
            // object as it was.
            TakeValues();
            WriteObject();
        }))
        QDialog::accept();
}

// Writes the angle and second colour for a normal fill as well, so they are still there if the
// type is changed back to fountain.
void CDesignEditFillDlg::WriteObject()
{
    m_fill->SetMode(m_type);
    m_fill->SetOpacity(m_opacity * 0.01);
    // Undoes the shift made in Initialise: -90 becomes 270 and is stored as 0.75, while 30 becomes
    // 390, then 30 again.
    m_fill->SetAngle(double((m_angle + 360) % 360) / 360.0);
    m_fill->SetColor(0, m_fromColour);
    m_fill->SetColor(1, m_toColour);
    const auto field = [this](const QString &name, const QString &value) {
        // Clearing the box removes the property instead of storing an empty string.
        if (value.isEmpty())
            m_fill->RemoveProperty(name);
        else
            m_fill->SetProperty(name, Variant(value));
    };
    field(kFromFieldName, m_fromField);
    field(kToFieldName, m_toField);
}

CDesignBlocksAreaDlg::CDesignBlocksAreaDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Composite Blocks Area"));
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    place.Label(QStringLiteral("Only &include subjects with home folders or labels of:"), 7, 7, 220)->setBuddy(
        m_groupingEdit = place.Edit(CDesignBlocksAreaDlg::IDC_GROUPING, 7, 18, 220));
    place.Label(QStringLiteral("Specify multiple entries by speararting with a semicolon ;"), 7, 33, 220);
    m_boardBox = place.Check(QStringLiteral("If a &board is requested, include one in this area"), CDesignBlocksAreaDlg::IDC_BOARD, 7, 49, 220);
    place.OkCancel(123, 68, 177, 68);
    place.FixedSize(234, 89);
}

void CDesignBlocksAreaDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_initialised)
        return;
    m_initialised = true;
    if (!m_area) {
        CancelWhenShown(this);
        return;
    }
    Initialise();
}

void CDesignBlocksAreaDlg::Initialise()
{
    const Variant grouping = m_area->GetProperty(kGroupingName);
    // The entries are stored with tabs between them and shown with semicolons; accept() turns them
    // back.
    if (grouping.Type() == VT_BSTR)
        m_grouping = grouping.Text().replace(QLatin1Char('\t'), QLatin1Char(';'));
    Variant board = m_area->GetProperty(kBoardName);
    // A setting stored as another type is converted first, so a number other than 0 ticks the box.
    if (board.Type() != VT_BOOL)
        board.ChangeType(VT_BOOL);
    m_board = board.boolVal() ? 1 : 0;
    m_groupingEdit->setText(m_grouping);
    m_boardBox->setChecked(m_board != 0);
}

void CDesignBlocksAreaDlg::accept()
{
    if (!m_area) {
        reject();
        return;
    }
    m_grouping = m_groupingEdit->text();
    m_board = m_boardBox->isChecked() ? 1 : 0;
    QString caption;
    if (!m_grouping.isEmpty()) {
        caption = m_grouping;
        // replace() changes the string it is called on, hence the copy: "A;B" is stored with a
        // tab, while m_grouping and the caption keep the semicolon.
        m_area->SetProperty(kGroupingName, Variant(QString(m_grouping).replace(QLatin1Char(';'), QLatin1Char('\t'))));
    } else {
        m_area->RemoveProperty(kGroupingName);
    }
    // Only a ticked box is stored; unticked is expressed by the property being absent.
    if (m_board)
        m_area->SetProperty(kBoardName, Variant(true));
    else
        m_area->RemoveProperty(kBoardName);
    // The area's label follows the grouping as typed, so clearing the grouping removes the label
    // too.
    if (!caption.isEmpty())
        m_area->SetProperty(kAreaLabelName, Variant(caption));
    else
        m_area->RemoveProperty(kAreaLabelName);
    QDialog::accept();
}
