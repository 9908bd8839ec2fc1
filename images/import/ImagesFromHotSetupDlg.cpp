/*
 * Lets the user edit the hot-source corrections: the constructor lays out the controls and fills
 * them from the CImagesFromHotSettings object, and accept writes the choices back to it. Until
 * then the turn, mirrors, chosen LUT and sharpening live in the widgets. accept reads the strength
 * first and stores nothing when that fails. The LUT combo box draws on the list held by the same
 * settings object.
 */
#include "images/import/ImagesFromHotSetupDlg.h"

#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "controls/LutChoice.h"
#include "images/import/ImageFromHotSettings.h"
#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

CImagesFromHotSetupDlg::CImagesFromHotSetupDlg(ILUTListEditor *lutEditor, QWidget *parent)
    : QDialog(parent), m_lutEditor(lutEditor)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Images From Hot Source Setup"));
    setModal(true);
    const ui::DialogLayout place(this, SetDlgCtrlID);

    place.Group(QStringLiteral("Rotate:"), -1, 7, 7, 80, 70);
    m_rotate = new QButtonGroup(this);
    struct Radio {
        int id;
        const char *text;
    };
    // Group order gives the quarter turns 0 to 3.
    const Radio radios[] = {{IDC_ROTATE_0, "&0\u00B0"},
                            {IDC_ROTATE_90, "&90\u00B0"},
                            {IDC_ROTATE_180, "&180\u00B0"},
                            {IDC_ROTATE_270, "2&70\u00B0"}};
    // The button group id is the index i, not the control id: the 180 degree button has control id
    // 1625 but group id 2. settings.Rotate holds this index, so the order of the table must not
    // change.
    for (int i = 0; i < 4; ++i)
        place.Radio(m_rotate, QString::fromUtf8(radios[i].text), radios[i].id, i, 14, 19 + 14 * i, 60);

    place.Group(QStringLiteral("Mirror:"), -1, 94, 7, 80, 42);
    m_flipV = place.Check(QStringLiteral("&Vertical"), IDC_FLIP_VERTICAL, 101, 19, 66);
    m_flipH = place.Check(QStringLiteral("&Horizontal"), IDC_FLIP_HORIZONTAL, 101, 33, 66);

    place.Group(QStringLiteral("Apply &LUT"), -1, 7, 84, 167, 32);
    m_lut = new QComboBox(this);
    place(m_lut, IDC_LUT, 14, 97, 130, 80);
    // The rectangle above is 80 units high, far more than the closed box needs, so the height is
    // fixed to that of 12 units.
    m_lut->setFixedHeight(place.Rect(0, 0, 10, 12).height());
    m_lutButton = new QPushButton(QStringLiteral("..."), this);
    place(m_lutButton, IDC_EDIT_LUTS, 148, 96, 18, 14);
    m_lutButton->setEnabled(m_lutEditor != nullptr);

    m_sharpen = place.Check(QStringLiteral("&Sharpen"), IDC_SHARPEN, 14, 124, 50);
    m_kernel = new CMenuListCtl(this);
    place(m_kernel, IDC_KERNEL, 68, 123, 30, 12);
    auto *strengthLabel = place.Label(QStringLiteral("S&trength"), 104, 125, 32);
    m_strength = place.Edit(IDC_STRENGTH, 138, 123, 30);
    // A label passes its mnemonic on only through a buddy; without this Alt+T would not reach the
    // strength field.
    strengthLabel->setBuddy(m_strength);

    place.OkCancel(181, 7, 181, 24);
    place.FixedSize(238, 144);

    connect(m_lutButton, &QPushButton::clicked, this, [this] { OnEditLUTs(); });
    connect(m_sharpen, &QCheckBox::toggled, this, [this] { OnSharpen(); });

    const CImagesFromHotSettings &settings = CImagesFromHotSettings::Get();
    for (int kernel : {3, 5, 7})
        m_kernel->AddItem(kernel, QString::number(kernel), kernel == settings.Sharpen.kernel);
    // A stored turn outside 0 to 3 selects button 0, so one radio starts out checked; a value of
    // 5, for instance, shows as no turn.
    if (QAbstractButton *radio = m_rotate->button(settings.Rotate >= 0 && settings.Rotate <= 3 ? settings.Rotate : 0))
        radio->setChecked(true);
    m_flipV->setChecked(settings.FlipVertical);
    m_flipH->setChecked(settings.FlipHorizontal);
    m_sharpen->setChecked(settings.Sharpen.on != 0);
    m_strength->setText(QString::number(settings.Sharpen.strength));
    FillLUTCombo(settings.LUT);
    // setChecked sends toggled() only on a change, so a stored "off" would leave the kernel and
    // strength fields enabled without this call.
    OnSharpen();
}

CImagesFromHotSetupDlg::~CImagesFromHotSetupDlg() = default;

void CImagesFromHotSetupDlg::FillLUTCombo(const QString &name)
{
    m_lut->setUpdatesEnabled(false);
    FillLutChoice(*m_lut, CImagesFromHotSettings::Get().LUTs, name);
    m_lut->setUpdatesEnabled(true);
}

QString CImagesFromHotSetupDlg::GetSelectedLUT() const
{
    // Read from the entry's data, as its text shows a description. With no current entry the
    // variant is invalid and gives an empty string, the same as "[none]".
    return m_lut->currentData().toString();
}

void CImagesFromHotSetupDlg::OnEditLUTs()
{
    EditLutChoice(m_lutEditor, *m_lut, CImagesFromHotSettings::Get().LUTs, this);
}

// Disabled fields keep their contents and accept still stores them, so kernel and strength are
// kept while sharpening is off.
void CImagesFromHotSetupDlg::OnSharpen()
{
    m_kernel->setEnabled(m_sharpen->isChecked());
    m_strength->setEnabled(m_sharpen->isChecked());
}

void CImagesFromHotSetupDlg::accept()
{
    int strength = 0;
    // Comes before the first write to the settings: a rejected strength keeps the dialog open with
    // all of them unchanged.
    if (!ui::ReadIntegerField(m_strength, strength, this))
        return;
    CImagesFromHotSettings &settings = CImagesFromHotSettings::Get();
    const int rotate = m_rotate->checkedId();
    // checkedId() is -1 when no radio is checked; that is stored as 0.
    settings.Rotate = rotate >= 0 && rotate <= 3 ? rotate : 0;
    settings.FlipVertical = m_flipV->isChecked();
    settings.FlipHorizontal = m_flipH->isChecked();
    settings.LUT = GetSelectedLUT();
    settings.Sharpen.on = m_sharpen->isChecked() ? 1 : 0;
    const int kernel = m_kernel->GetCurrentKey();
    settings.Sharpen.kernel = std::int16_t(kernel == 3 || kernel == 5 || kernel == 7 ? kernel : 3);
    settings.Sharpen.strength = std::int16_t(strength);
    QDialog::accept();
}
