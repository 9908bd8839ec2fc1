#include "images/import/ImagesFromHotSetupDlg.h"

#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "controls/LutChoice.h"
#include "images/import/ImageFromHotSettings.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/MessageBox.h"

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
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    auto place = [&](QWidget *control, int id, int x, int y, int width, int height) {
        if (id >= 0) {
            control->setObjectName(QString::number(id));
            SetDlgCtrlID(control, id);
        }
        control->setGeometry(ui::DialogRectToPixels(QRect(x, y, width, height), units));
    };

    auto *rotateGroup = new QGroupBox(QStringLiteral("Rotate:"), this);
    place(rotateGroup, -1, 7, 7, 80, 70);
    m_rotate = new QButtonGroup(this);
    struct Radio {
        int id;
        const char *text;
    };
    // Group order gives the quarter turns 0 to 3.
    const Radio radios[] = {{1622, "&0\u00B0"}, {1623, "&90\u00B0"}, {1625, "&180\u00B0"}, {1624, "2&70\u00B0"}};
    for (int i = 0; i < 4; ++i) {
        auto *radio = new QRadioButton(QString::fromUtf8(radios[i].text), this);
        place(radio, radios[i].id, 14, 19 + 14 * i, 60, 10);
        m_rotate->addButton(radio, i);
    }

    auto *mirrorGroup = new QGroupBox(QStringLiteral("Mirror:"), this);
    place(mirrorGroup, -1, 94, 7, 80, 42);
    m_flipV = new QCheckBox(QStringLiteral("&Vertical"), this);
    place(m_flipV, 1702, 101, 19, 66, 10);
    m_flipH = new QCheckBox(QStringLiteral("&Horizontal"), this);
    place(m_flipH, 1703, 101, 33, 66, 10);

    auto *lutGroup = new QGroupBox(QStringLiteral("Apply &LUT"), this);
    place(lutGroup, -1, 7, 84, 167, 32);
    m_lut = new QComboBox(this);
    place(m_lut, 1813, 14, 97, 130, 80);
    m_lut->setFixedHeight(ui::DialogRectToPixels(QRect(0, 0, 10, 12), units).height());
    m_lutButton = new QPushButton(QStringLiteral("..."), this);
    place(m_lutButton, 1814, 148, 96, 18, 14);
    m_lutButton->setEnabled(m_lutEditor != nullptr);

    m_sharpen = new QCheckBox(QStringLiteral("&Sharpen"), this);
    place(m_sharpen, 1824, 14, 124, 50, 10);
    m_kernel = new CMenuListCtl(this);
    place(m_kernel, 1825, 68, 123, 30, 12);
    auto *strengthLabel = new QLabel(QStringLiteral("S&trength"), this);
    place(strengthLabel, -1, 104, 125, 32, 8);
    m_strength = new QLineEdit(this);
    place(m_strength, 1826, 138, 123, 30, 12);
    strengthLabel->setBuddy(m_strength);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    place(ok, 1, 181, 7, 50, 14);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cancel, 2, 181, 24, 50, 14);
    setFixedSize(ui::DialogRectToPixels(QRect(0, 0, 238, 144), units).size());

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_lutButton, &QPushButton::clicked, this, [this] { OnEditLUTs(); });
    connect(m_sharpen, &QCheckBox::toggled, this, [this] { OnSharpen(); });

    const CImagesFromHotSettings &settings = CImagesFromHotSettings::Get();
    for (int kernel : {3, 5, 7})
        m_kernel->AddItem(kernel, QString::number(kernel), kernel == settings.Sharpen.kernel);
    if (QAbstractButton *radio = m_rotate->button(settings.Rotate >= 0 && settings.Rotate <= 3 ? settings.Rotate : 0))
        radio->setChecked(true);
    m_flipV->setChecked(settings.FlipVertical);
    m_flipH->setChecked(settings.FlipHorizontal);
    m_sharpen->setChecked(settings.Sharpen.on != 0);
    m_strength->setText(QString::number(settings.Sharpen.strength));
    FillLUTCombo(settings.LUT);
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
    return m_lut->currentData().toString();
}

void CImagesFromHotSetupDlg::OnEditLUTs()
{
    EditLutChoice(m_lutEditor, *m_lut, CImagesFromHotSettings::Get().LUTs, this);
}

void CImagesFromHotSetupDlg::OnSharpen()
{
    m_kernel->setEnabled(m_sharpen->isChecked());
    m_strength->setEnabled(m_sharpen->isChecked());
}

void CImagesFromHotSetupDlg::accept()
{
    bool number = false;
    const int strength = m_strength->text().trimmed().toInt(&number);
    if (!number) {
        ShowMessageBox(QStringLiteral("Please enter an integer."), QString(), MB_OK | MB_ICONEXCLAMATION, this);
        m_strength->setFocus();
        m_strength->selectAll();
        return;
    }
    CImagesFromHotSettings &settings = CImagesFromHotSettings::Get();
    const int rotate = m_rotate->checkedId();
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
