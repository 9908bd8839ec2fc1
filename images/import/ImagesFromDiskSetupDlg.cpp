/*
 * Edits how images imported from disk are linked to their files and which corrections they get.
 * The constructor places the controls, fills them from the shared CImageFromDiskSettings object,
 * then connects the handlers and sets the initial enabling. The two Update methods grey out
 * dependent controls without changing their values. accept reads the strength first, the one input
 * that can be refused, and then copies the controls into the settings, so Cancel leaves those
 * fields untouched. The LUT list is the exception to that path: OnEditLuts passes the settings'
 * own list to the editing helper at once.
 */
#include "images/import/ImagesFromDiskSetupDlg.h"

#include "controls/MenuListCtl.h"
#include "controls/LutChoice.h"
#include "images/import/ImageFromDiskSettings.h"
#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <limits>

CImagesFromDiskSetupDlg::CImagesFromDiskSetupDlg(ILUTListEditor *lutEditor, QWidget *parent)
    : QDialog(parent), m_lutEditor(lutEditor)
{
    setWindowTitle(QStringLiteral("Images From Disk Setup"));
    setObjectName(QString::number(IDD));
    setModal(true);
    const ui::DialogLayout place(this);

    place.Group(QStringLiteral("Images"), QStringLiteral("imagesGroup"), 7, 7, 266, 70);
    m_reference = place.Check(QStringLiteral("Import preview only, when printing or exporting access &original file"),
                              IDC_REFERENCE, 14, 19, 254);
    // The button ids carry the meaning: 0 remembers the path and 1 discards it, and accept tests
    // for 0.
    m_keepPath = new QButtonGroup(this);
    m_remember = place.Radio(m_keepPath, QStringLiteral("&Remember the actual path of each image"), IDC_KEEP_PATH, 0,
                             24, 32, 240);
    m_discard = place.Radio(m_keepPath, QStringLiteral("&Discard the path and search for images when required"),
                            IDC_DISCARD_PATH, 1, 24, 44, 240);
    m_pathNote = new QLabel(QStringLiteral("(set the search path(s) for images in File, Options, Paths, Images)"), this);
    place(m_pathNote, IDC_NOTE, 36, 57, 232, 16);
    m_pathNote->setWordWrap(true);

    place.Group(QStringLiteral("Rotate"), QStringLiteral("rotateGroup"), 7, 82, 130, 34);
    // The ids count quarter turns, the same value that settings.Rotate holds: 180° is 2 and 270°
    // is 3.
    m_rotate = new QButtonGroup(this);
    place.Radio(m_rotate, QStringLiteral("&0°"), IDC_ROTATE_0, 0, 14, 96, 26);
    place.Radio(m_rotate, QStringLiteral("&90°"), IDC_ROTATE_90, 1, 42, 96, 28);
    place.Radio(m_rotate, QStringLiteral("&180°"), IDC_ROTATE_180, 2, 72, 96, 30);
    place.Radio(m_rotate, QStringLiteral("2&70°"), IDC_ROTATE_270, 3, 104, 96, 30);

    place.Group(QStringLiteral("Flip"), QStringLiteral("flipGroup"), 143, 82, 130, 34);
    m_flipV = place.Check(QStringLiteral("&Vertical"), IDC_FLIP_VERTICAL, 150, 96, 55);
    m_flipH = place.Check(QStringLiteral("&Horizontal"), IDC_FLIP_HORIZONTAL, 208, 96, 60);

    place.Group(QStringLiteral("Apply &LUT"), QStringLiteral("lutGroup"), 7, 121, 170, 32);
    m_lut = new QComboBox(this);
    place(m_lut, IDC_LUT, 14, 134, 124, 12);
    m_lutButton = new QPushButton(QStringLiteral("..."), this);
    place(m_lutButton, IDC_EDIT_LUTS, 142, 133, 28, 14);

    m_sharpen = place.Check(QStringLiteral("&Sharpen"), IDC_SHARPEN, 184, 121, 60);
    place.Label(QStringLiteral("&Kernel"), 184, 134, 30);
    m_kernel = new CMenuListCtl(this);
    place(m_kernel, IDC_KERNEL, 184, 143, 30, 12);
    auto *strengthLabel = place.Label(QStringLiteral("S&trength"), 220, 134, 40);
    m_strength = place.Edit(IDC_STRENGTH, 220, 143, 40);
    // The buddy link makes the label's Alt+T shortcut move the focus to the strength field.
    strengthLabel->setBuddy(m_strength);

    place.OkCancel(159, 160, 223, 160);
    place.FixedSize(280, 181);

    // Opening: the controls from the settings.
    const CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    m_reference->setChecked(settings.Reference);
    (settings.KeepPath ? m_remember : m_discard)->setChecked(true);
    // The size serves as key, text and selection test at once, so GetCurrentKey in accept gives
    // back the size itself.
    for (int kernel : {3, 5, 7})
        m_kernel->AddItem(kernel, QString::number(kernel), kernel == settings.Sharpen.kernel);
    // A stored turn outside 0 to 3 has no button, so button() returns null and no radio is
    // checked; accept then stores 0.
    if (QAbstractButton *turn = m_rotate->button(settings.Rotate))
        turn->setChecked(true);
    m_flipV->setChecked(settings.FlipVertical);
    m_flipH->setChecked(settings.FlipHorizontal);
    m_sharpen->setChecked(settings.Sharpen.on != 0);
    // Shown even while sharpening is off, so the last strength is there when it is switched on
    // again.
    m_strength->setText(QString::number(settings.Sharpen.strength));
    FillLutList(settings.LUT);

    connect(m_reference, &QCheckBox::clicked, this, [this] { UpdatePathEnabling(); });
    connect(m_sharpen, &QCheckBox::clicked, this, [this] { UpdateSharpenEnabling(); });
    connect(m_lutButton, &QPushButton::clicked, this, [this] { OnEditLuts(); });
    // OnEditLuts is reached through this button alone, so it runs with an editor present.
    m_lutButton->setEnabled(m_lutEditor != nullptr);
    // Both calls are needed once here: the handlers hang on clicked, which setChecked does not
    // send, so filling the boxes above enabled or disabled nothing.
    UpdatePathEnabling();
    UpdateSharpenEnabling();
}

CImagesFromDiskSetupDlg::~CImagesFromDiskSetupDlg() = default;

// The choice between remembering and discarding the path applies to linked originals, so the
// radios and the search path note follow the preview-only box.
void CImagesFromDiskSetupDlg::UpdatePathEnabling()
{
    // Disabled radios keep their choice: OK still stores it.
    const bool on = m_reference->isChecked();
    m_remember->setEnabled(on);
    m_discard->setEnabled(on);
    m_pathNote->setEnabled(on);
}

// Greys the kernel and strength but leaves their values; accept stores both whether or not
// sharpening is on.
void CImagesFromDiskSetupDlg::UpdateSharpenEnabling()
{
    const bool on = m_sharpen->isChecked();
    m_kernel->setEnabled(on);
    m_strength->setEnabled(on);
}

// Takes the entry to select as a parameter, so the list can be filled from the settings' LUTs with
// a chosen entry current.
void CImagesFromDiskSetupDlg::FillLutList(const QString &current)
{
    FillLutChoice(*m_lut, CImageFromDiskSettings::Get().LUTs, current);
}

void CImagesFromDiskSetupDlg::OnEditLuts()
{
    // Works on the list in the settings object, not on a copy, with the combo box passed along so
    // that the two can be kept in step.
    EditLutChoice(m_lutEditor, *m_lut, CImageFromDiskSettings::Get().LUTs, this);
}

void CImagesFromDiskSetupDlg::accept()
{
    // Read before any setting is written: a refused strength returns with the settings unchanged
    // and the dialog still open. A number such as 40000 that passes here is held at 32767 below.
    int strength = 0;
    if (!ui::ReadIntegerField(m_strength, strength, this))
        return;

    CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    settings.Reference = m_reference->isChecked();
    settings.KeepPath = m_keepPath->checkedId() == 0;
    const int turns = m_rotate->checkedId();
    // checkedId is -1 when no radio is checked; that becomes 0, no rotation.
    settings.Rotate = turns >= 0 && turns <= 3 ? turns : 0;
    settings.FlipVertical = m_flipV->isChecked();
    settings.FlipHorizontal = m_flipH->isChecked();
    // Stores the data attached to the entry, not the text shown for it.
    settings.LUT = m_lut->currentData().toString();
    settings.Sharpen.on = m_sharpen->isChecked() ? 1 : 0;
    // A key of 0 or less is no usable size, so the smallest kernel offered, 3, is stored instead.
    const int kernel = m_kernel->GetCurrentKey();
    settings.Sharpen.kernel = std::int16_t(kernel > 0 ? kernel : 3);
    // Kept as a 16-bit value; a typed number beyond that range is held at its bound rather
    // than wrapped into another strength.
    settings.Sharpen.strength = std::int16_t(std::clamp(strength, int(std::numeric_limits<std::int16_t>::min()),
                                                        int(std::numeric_limits<std::int16_t>::max())));
    QDialog::accept();
}
