#include "images/import/ImagesFromDiskSetupDlg.h"

#include "controls/MenuListCtl.h"
#include "controls/LutChoice.h"
#include "images/import/ImageFromDiskSettings.h"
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

#include <algorithm>
#include <limits>

CImagesFromDiskSetupDlg::CImagesFromDiskSetupDlg(ILUTListEditor *lutEditor, QWidget *parent)
    : QDialog(parent), m_lutEditor(lutEditor)
{
    setWindowTitle(QStringLiteral("Images From Disk Setup"));
    setObjectName(QStringLiteral("169"));
    setModal(true);
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    auto place = [&](QWidget *control, const QString &id, int x, int y, int w, int h) {
        control->setObjectName(id);
        control->setGeometry(ui::DialogRectToPixels(QRect(x, y, w, h), units));
    };
    auto group = [&](const QString &title, const QString &id, int x, int y, int w, int h) {
        auto *box = new QGroupBox(title, this);
        place(box, id, x, y, w, h);
    };
    auto radio = [&](QButtonGroup *buttons, const QString &text, int id, int value, int x, int y, int w) {
        auto *button = new QRadioButton(text, this);
        place(button, QString::number(id), x, y, w, 10);
        buttons->addButton(button, value);
        return button;
    };
    auto check = [&](const QString &text, int id, int x, int y, int w) {
        auto *box = new QCheckBox(text, this);
        place(box, QString::number(id), x, y, w, 10);
        return box;
    };

    group(QStringLiteral("Images"), QStringLiteral("imagesGroup"), 7, 7, 266, 70);
    m_reference = check(QStringLiteral("Import preview only, when printing or exporting access &original file"), 1827,
                        14, 19, 254);
    m_keepPath = new QButtonGroup(this);
    m_remember = radio(m_keepPath, QStringLiteral("&Remember the actual path of each image"), 3154, 0, 24, 32, 240);
    m_discard = radio(m_keepPath, QStringLiteral("&Discard the path and search for images when required"), 3155, 1,
                      24, 44, 240);
    m_pathNote = new QLabel(QStringLiteral("(set the search path(s) for images in File, Options, Paths, Images)"), this);
    place(m_pathNote, QStringLiteral("3156"), 36, 57, 232, 16);
    m_pathNote->setWordWrap(true);

    group(QStringLiteral("Rotate"), QStringLiteral("rotateGroup"), 7, 82, 130, 34);
    m_rotate = new QButtonGroup(this);
    radio(m_rotate, QStringLiteral("&0°"), 1622, 0, 14, 96, 26);
    radio(m_rotate, QStringLiteral("&90°"), 1623, 1, 42, 96, 28);
    radio(m_rotate, QStringLiteral("&180°"), 1625, 2, 72, 96, 30);
    radio(m_rotate, QStringLiteral("2&70°"), 1624, 3, 104, 96, 30);

    group(QStringLiteral("Flip"), QStringLiteral("flipGroup"), 143, 82, 130, 34);
    m_flipV = check(QStringLiteral("&Vertical"), 1702, 150, 96, 55);
    m_flipH = check(QStringLiteral("&Horizontal"), 1703, 208, 96, 60);

    group(QStringLiteral("Apply &LUT"), QStringLiteral("lutGroup"), 7, 121, 170, 32);
    m_lut = new QComboBox(this);
    place(m_lut, QStringLiteral("1813"), 14, 134, 124, 12);
    m_lutButton = new QPushButton(QStringLiteral("..."), this);
    place(m_lutButton, QStringLiteral("1814"), 142, 133, 28, 14);

    m_sharpen = check(QStringLiteral("&Sharpen"), 1824, 184, 121, 60);
    auto *kernelLabel = new QLabel(QStringLiteral("&Kernel"), this);
    place(kernelLabel, QString(), 184, 134, 30, 8);
    m_kernel = new CMenuListCtl(this);
    place(m_kernel, QStringLiteral("1825"), 184, 143, 30, 12);
    auto *strengthLabel = new QLabel(QStringLiteral("S&trength"), this);
    place(strengthLabel, QString(), 220, 134, 40, 8);
    m_strength = new QLineEdit(this);
    place(m_strength, QStringLiteral("1826"), 220, 143, 40, 12);
    strengthLabel->setBuddy(m_strength);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    place(ok, QStringLiteral("1"), 159, 160, 50, 14);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cancel, QStringLiteral("2"), 223, 160, 50, 14);
    setFixedSize(ui::DialogRectToPixels(QRect(0, 0, 280, 181), units).size());
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Opening: the controls from the settings.
    const CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    m_reference->setChecked(settings.Reference);
    (settings.KeepPath ? m_remember : m_discard)->setChecked(true);
    for (int kernel : {3, 5, 7})
        m_kernel->AddItem(kernel, QString::number(kernel), kernel == settings.Sharpen.kernel);
    if (QAbstractButton *turn = m_rotate->button(settings.Rotate))
        turn->setChecked(true);
    m_flipV->setChecked(settings.FlipVertical);
    m_flipH->setChecked(settings.FlipHorizontal);
    m_sharpen->setChecked(settings.Sharpen.on != 0);
    m_strength->setText(QString::number(settings.Sharpen.strength));
    FillLutList(settings.LUT);

    connect(m_reference, &QCheckBox::clicked, this, [this] { UpdatePathEnabling(); });
    connect(m_sharpen, &QCheckBox::clicked, this, [this] { UpdateSharpenEnabling(); });
    connect(m_lutButton, &QPushButton::clicked, this, [this] { OnEditLuts(); });
    m_lutButton->setEnabled(m_lutEditor != nullptr);
    UpdatePathEnabling();
    UpdateSharpenEnabling();
}

CImagesFromDiskSetupDlg::~CImagesFromDiskSetupDlg() = default;

void CImagesFromDiskSetupDlg::UpdatePathEnabling()
{
    // Disabled radios keep their choice: OK still stores it.
    const bool on = m_reference->isChecked();
    m_remember->setEnabled(on);
    m_discard->setEnabled(on);
    m_pathNote->setEnabled(on);
}

void CImagesFromDiskSetupDlg::UpdateSharpenEnabling()
{
    const bool on = m_sharpen->isChecked();
    m_kernel->setEnabled(on);
    m_strength->setEnabled(on);
}

void CImagesFromDiskSetupDlg::FillLutList(const QString &current)
{
    FillLutChoice(*m_lut, CImageFromDiskSettings::Get().LUTs, current);
}

void CImagesFromDiskSetupDlg::OnEditLuts()
{
    EditLutChoice(m_lutEditor, *m_lut, CImageFromDiskSettings::Get().LUTs, this);
}

void CImagesFromDiskSetupDlg::accept()
{
    bool number = false;
    const int strength = m_strength->text().trimmed().toInt(&number);
    if (!number) {
        ShowMessageBox(QStringLiteral("Please enter an integer."), QString(), MB_OK | MB_ICONEXCLAMATION, this);
        m_strength->setFocus();
        m_strength->selectAll();
        return;
    }

    CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    settings.Reference = m_reference->isChecked();
    settings.KeepPath = m_keepPath->checkedId() == 0;
    const int turns = m_rotate->checkedId();
    settings.Rotate = turns >= 0 && turns <= 3 ? turns : 0;
    settings.FlipVertical = m_flipV->isChecked();
    settings.FlipHorizontal = m_flipH->isChecked();
    settings.LUT = m_lut->currentData().toString();
    settings.Sharpen.on = m_sharpen->isChecked() ? 1 : 0;
    const int kernel = m_kernel->GetCurrentKey();
    settings.Sharpen.kernel = std::int16_t(kernel > 0 ? kernel : 3);
    // Kept as a 16-bit value; a typed number beyond that range is held at its bound rather
    // than wrapped into another strength.
    settings.Sharpen.strength = std::int16_t(std::clamp(strength, int(std::numeric_limits<std::int16_t>::min()),
                                                        int(std::numeric_limits<std::int16_t>::max())));
    QDialog::accept();
}
