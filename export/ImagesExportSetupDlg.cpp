/*
 * Builds a modal settings form in code, fills it from the one CImageExportSettings object and
 * writes it back on OK. The constructor creates the controls, loads them and only then connects
 * the signals; accept reads the same controls in the other direction. Radio button ids and menu
 * keys carry the stored values between the two, so a change to an id or key has to be made on both
 * sides. UpdateEnabling decides which of the dependent fields can be edited.
 */
#include "export/ImagesExportSetupDlg.h"

#include "controls/MenuListCtl.h"
#include "export/ImageExportSettings.h"
#include "controls/LutChoice.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Shown under key 0 of the field menu; accept turns that key into an empty Field, so the text
// itself is not stored.
const QString kNoField = QStringLiteral("[name]");

} // namespace

// The controls created here take the dialog as parent, so Qt deletes them with it. The field names
// are kept as a member because the menu keys are positions in that list, and accept has to look
// them up again.
CImagesExportSetupDlg::CImagesExportSetupDlg(const QStringList &fieldNames, ILUTListEditor *lutEditor,
                                             QWidget *parent)
    : QDialog(parent), m_fieldNames(fieldNames), m_lutEditor(lutEditor)
{
    setWindowTitle(QStringLiteral("Images Export Setup"));
    setObjectName(QString::number(IDD));
    setModal(true);
    const ui::DialogLayout place(this);

    place.Group(QStringLiteral("Home folder names"), QStringLiteral("homeGroup"), 7, 7, 120, 66);
    m_folder = new QButtonGroup(this);
    place.Radio(m_folder, QStringLiteral("Don't us&e"), IDC_HOME_NOT_USED, 0, 14, 19, 100);
    place.Radio(m_folder, QStringLiteral("Use to &make directories"), IDC_HOME_DIRECTORIES, 1, 14, 31, 105);
    place.Radio(m_folder, QStringLiteral("P&refix filename"), IDC_HOME_PREFIX, 2, 14, 43, 100);
    place.Radio(m_folder, QStringLiteral("Postf&ix filename"), IDC_HOME_POSTFIX, 3, 14, 55, 100);

    place.Group(QStringLiteral("Filename"), QStringLiteral("filenameGroup"), 133, 7, 180, 66);
    m_naming = new QButtonGroup(this);
    place.Radio(m_naming, QStringLiteral("origi&nal"), IDC_ORIGINAL_NAME, 0, 140, 19, 60);
    place.Radio(m_naming, QStringLiteral("form&at"), IDC_FORMAT_NAME, 1, 140, 31, 60);
    place.Label(QStringLiteral("&pre"), 140, 45, 30);
    m_pre = place.Edit(IDC_PRE, 140, 55, 40);
    m_field = new CMenuListCtl(this);
    place(m_field, IDC_FIELD, 184, 55, 50, 12);
    place.Label(QStringLiteral("+ p&ost"), 238, 45, 30);
    m_post = place.Edit(IDC_POST, 238, 55, 30);
    place.Label(QStringLiteral("+ e&xt"), 272, 45, 30);
    m_ext = place.Edit(IDC_EXT, 272, 55, 34);

    place.Group(QStringLiteral("Bitmap format"), QStringLiteral("formatGroup"), 7, 78, 306, 70);
    m_type = new QComboBox(this);
    place(m_type, IDC_TYPE, 14, 90, 100, 12);
    // The ids are the bit depths themselves, so accept can compare checkedId() directly with the
    // value it stores.
    m_bits = new QButtonGroup(this);
    place.Radio(m_bits, QStringLiteral("&24-bit"), IDC_24_BIT, 24, 120, 90, 45);
    place.Radio(m_bits, QStringLiteral("&8-bit"), IDC_8_BIT, 8, 170, 90, 45);
    m_size = new QButtonGroup(this);
    place.Radio(m_size, QStringLiteral("&Same size"), IDC_SAME_SIZE, 0, 14, 106, 60);
    place.Radio(m_size, QStringLiteral("&To width x height of:"), IDC_TO_SIZE, 1, 80, 106, 90);
    m_sizeX = place.Edit(IDC_SIZE_X, 172, 105, 30);
    m_sizeY = place.Edit(IDC_SIZE_Y, 206, 105, 30);
    place.Label(QStringLiteral("pixels"), 240, 107, 30);
    place.Label(QStringLiteral("DPI"), 14, 124, 20);
    m_dpi = place.Edit(IDC_DPI, 36, 122, 30);
    m_transparency = place.Check(QStringLiteral("Color t&ransparency"), IDC_TRANSPARENCY, 120, 124, 90);
    m_color = new CColorButton(this);
    place(m_color, IDC_TRANSPARENCY_COLOUR, 214, 122, 30, 14);

    place.Group(QStringLiteral("Apply &LUT"), QStringLiteral("lutGroup"), 7, 152, 200, 30);
    m_lut = new QComboBox(this);
    place(m_lut, IDC_LUT, 14, 164, 150, 12);
    m_lutButton = new QPushButton(QStringLiteral("..."), this);
    place(m_lutButton, IDC_EDIT_LUTS, 168, 163, 30, 14);

    m_sharpen = place.Check(QStringLiteral("S&harpen"), IDC_SHARPEN, 214, 157, 50);
    m_kernel = new CMenuListCtl(this);
    place(m_kernel, IDC_KERNEL, 214, 169, 30, 12);
    m_strength = place.Edit(IDC_STRENGTH, 248, 169, 30);

    // This template names no default button.
    place.OkCancel(199, 190, 263, 190, false);
    place.FixedSize(320, 211);

    // Opening: the controls from the settings.
    const CImageExportSettings &settings = CImageExportSettings::Get();
    for (int kernel : {3, 5, 7})
        m_kernel->AddItem(kernel, QString::number(kernel), kernel == settings.Sharpen.kernel);
    m_naming->button(settings.OriginalFilename ? 0 : 1)->setChecked(true);
    // button() returns null for a stored Folder outside 0 to 3. No button is then checked, and
    // accept saves 0.
    if (QAbstractButton *home = m_folder->button(settings.Folder))
        home->setChecked(true);
    // Keys are list positions plus one, which leaves 0 free for "no field": the first name gets
    // key 1, the third key 3.
    m_field->AddItem(0, kNoField, true);
    for (int i = 0; i < m_fieldNames.size(); ++i)
        m_field->AddItem(i + 1, m_fieldNames[i], false);
    // The comparison ignores case because accept stores the name in upper case: "Surname" is saved
    // as "SURNAME" and must still be found here. The first match wins; a name this job does not
    // have leaves "[name]" selected.
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        if (!settings.Field.isEmpty() && m_fieldNames[i].compare(settings.Field, Qt::CaseInsensitive) == 0) {
            m_field->SelectKey(i + 1);
            break;
        }
    }
    m_pre->setText(settings.FilenamePre);
    m_post->setText(settings.FilenamePost);
    m_ext->setText(settings.FilenameExt);
    for (const ImageExportFileType &type : ImageExportFileTypes())
        m_type->addItem(QString::fromLatin1(type.text), type.code);
    // findData gives -1 for a stored type that the list does not offer; the first type is then
    // shown instead of an empty box.
    m_type->setCurrentIndex(std::max(0, m_type->findData(settings.Type)));
    // A stored depth other than 24 shows as 8-bit, so a stored 1 would be saved as 8 on OK.
    m_bits->button(settings.Bits != 24 ? 8 : 24)->setChecked(true);
    m_size->button(settings.SameSize ? 0 : 1)->setChecked(true);
    m_sizeX->setText(QString::number(settings.SizeX));
    m_sizeY->setText(QString::number(settings.SizeY));
    m_dpi->setText(QString::number(settings.DPI));
    m_sharpen->setChecked(settings.Sharpen.on != 0);
    m_strength->setText(QString::number(settings.Sharpen.strength));
    m_transparency->setChecked(settings.TransparencyUse);
    m_color->SetColor(settings.TransparencyColor);
    FillLutList(settings.LUT);

    // These signals come from clicks, not from the setChecked calls above, so the first state
    // needs the explicit UpdateEnabling call below.
    connect(m_naming, &QButtonGroup::idClicked, this, [this] { UpdateEnabling(); });
    connect(m_size, &QButtonGroup::idClicked, this, [this] { UpdateEnabling(); });
    connect(m_sharpen, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
    connect(m_transparency, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
    connect(m_lutButton, &QPushButton::clicked, this, [this] { OnEditLuts(); });
    m_lutButton->setEnabled(m_lutEditor != nullptr);
    UpdateEnabling();
}

CImagesExportSetupDlg::~CImagesExportSetupDlg() = default;

// Works out the state afresh from the checked buttons, so it can be called at any time and in any
// order. Disabling a field keeps its contents, and accept still saves them: a typed size survives
// a switch to "Same size". The extension is left alone because it stays editable with original
// names too.
void CImagesExportSetupDlg::UpdateEnabling()
{
    const bool format = m_naming->checkedId() == 1;
    m_pre->setEnabled(format);
    m_post->setEnabled(format);
    m_field->setEnabled(format);
    const bool sized = m_size->checkedId() == 1;
    m_sizeX->setEnabled(sized);
    m_sizeY->setEnabled(sized);
    m_kernel->setEnabled(m_sharpen->isChecked());
    m_strength->setEnabled(m_sharpen->isChecked());
    m_color->setEnabled(m_transparency->isChecked());
}

void CImagesExportSetupDlg::FillLutList(const QString &current)
{
    FillLutChoice(*m_lut, CImageExportSettings::Get().LUTs, current);
}

// Reached only through the button, which is disabled when there is no editor, so m_lutEditor is
// not null here.
void CImagesExportSetupDlg::OnEditLuts()
{
    EditLutChoice(m_lutEditor, *m_lut, CImageExportSettings::Get().LUTs, this);
}

// Copies each control into the shared settings object and closes; no input keeps the dialog open.
// toInt() gives 0 for a blank or non-numeric field, so an emptied DPI box is stored as 0.
void CImagesExportSetupDlg::accept()
{
    CImageExportSettings &settings = CImageExportSettings::Get();
    settings.OriginalFilename = m_naming->checkedId() == 0;
    // checkedId() is -1 when no button is checked, which becomes 0, "Don't use".
    settings.Folder = std::max(0, m_folder->checkedId());
    const int field = m_field->GetCurrentKey();
    // Undoes the shift of the menu keys: key 2 takes m_fieldNames[1]. Key 0 and keys past the end
    // store an empty name, which the constructor reads back as "[name]".
    settings.Field = field > 0 && field <= m_fieldNames.size() ? m_fieldNames[field - 1].toUpper() : QString();
    settings.FilenamePre = m_pre->text();
    settings.FilenamePost = m_post->text();
    settings.FilenameExt = m_ext->text();
    settings.Type = m_type->currentData().toInt();
    settings.Bits = m_bits->checkedId() == 8 ? 8 : 24;
    settings.SameSize = m_size->checkedId() == 0;
    // Taken as typed: a size the engine cannot make ends the run with its error.
    settings.SizeX = m_sizeX->text().toInt();
    settings.SizeY = m_sizeY->text().toInt();
    settings.DPI = m_dpi->text().toInt();
    settings.LUT = m_lut->currentData().toString();
    settings.Sharpen.on = m_sharpen->isChecked() ? 1 : 0;
    // Falls back to the smallest kernel on offer when the menu has no positive key.
    settings.Sharpen.kernel = std::int16_t(m_kernel->GetCurrentKey() > 0 ? m_kernel->GetCurrentKey() : 3);
    settings.Sharpen.strength = std::int16_t(m_strength->text().toInt());
    settings.TransparencyUse = m_transparency->isChecked();
    settings.TransparencyColor = m_color->GetColor();
    // Comes last because the base class emits accepted and finished from here, and their handlers
    // should find the new settings.
    QDialog::accept();
}
