/*
 * Lets the user edit a copy of the hot folder settings. The constructor fills the controls from
 * the settings it is given, and accept copies them back once a folder is named.
 * HotFolderDump::Setup takes the result only after OK, so Cancel changes nothing.
 */
#include "engine/components/HotFolderSetupDlg.h"

#include "common/Utilities.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace components {

namespace {

struct HotFolderFormat
{
    const char *name;
    int code;
};
// The code is stored as the combo box item's data and ends up in the settings. The first entry is
// also the fallback for a code not listed here.
constexpr HotFolderFormat kHotFolderFormats[] = {
    {"JPEG", 10}, {"TIFF", 3}, {"PNG", 75}, {"Windows Bitmap", 6}, {"Targa", 4},
};

} // namespace

HotFolderSetupDlg::HotFolderSetupDlg(const HotFolderDump::Properties &props, QWidget *parent)
    : QDialog(parent), m_props(props)
{
    setWindowTitle(QStringLiteral("Hot Folder Setup"));
    auto *form = new QFormLayout;

    m_folder = new QLineEdit(props.folder);
    m_folder->setObjectName(QStringLiteral("folder"));
    auto *browse = new QPushButton(QStringLiteral("&Browse..."));
    browse->setObjectName(QStringLiteral("browse"));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    form->addRow(QStringLiteral("&Folder:"), folderRow);

    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("format"));
    for (const HotFolderFormat &f : kHotFolderFormats)
        m_format->addItem(QString::fromLatin1(f.name), f.code);
    const int formatIndex = m_format->findData(props.format);
    // findData gives -1 for an unlisted code; selecting the first entry instead means accept
    // always finds a current item to read.
    m_format->setCurrentIndex(formatIndex >= 0 ? formatIndex : 0);
    form->addRow(QStringLiteral("F&ormat:"), m_format);

    m_dpi = new QSpinBox;
    m_dpi->setObjectName(QStringLiteral("dpi"));
    // The range must be set before the value, which is clamped to it. Load accepts up to 65535, so
    // a stored 6000 shows as 4800, and OK then saves 4800.
    m_dpi->setRange(1, 4800);
    m_dpi->setValue(props.dpi);
    form->addRow(QStringLiteral("&DPI:"), m_dpi);

    m_quality = new QSpinBox;
    m_quality->setObjectName(QStringLiteral("quality"));
    m_quality->setRange(0, 100);
    m_quality->setValue(props.quality);
    form->addRow(QStringLiteral("&Quality:"), m_quality);

    m_medium = new QDoubleSpinBox;
    m_medium->setObjectName(QStringLiteral("medium"));
    m_medium->setRange(0, 100);
    m_medium->setDecimals(2);
    // The special text replaces the number at the minimum, here 0, which means no roll.
    m_medium->setSpecialValueText(QStringLiteral("None"));
    m_medium->setValue(props.medium);
    form->addRow(QStringLiteral("&Roll width (in):"), m_medium);

    m_profile = new QLineEdit(props.profile);
    m_profile->setObjectName(QStringLiteral("profile"));
    form->addRow(QStringLiteral("Color &profile:"), m_profile);

    m_sharpen = new QCheckBox(QStringLiteral("&Sharpen"));
    m_sharpen->setObjectName(QStringLiteral("sharpen"));
    m_sharpen->setChecked(props.sharpen);
    form->addRow(QString(), m_sharpen);
    m_kernel = new QComboBox;
    m_kernel->setObjectName(QStringLiteral("kernel"));
    for (int k : {3, 5, 7})
        m_kernel->addItem(QString::number(k), k);
    // Load lets any kernel from 3 to 7 through, so a stored 4 isn't found here; the box shows 3
    // and OK saves 3.
    const int kernelIndex = m_kernel->findData(props.kernel);
    m_kernel->setCurrentIndex(kernelIndex >= 0 ? kernelIndex : 0);
    form->addRow(QStringLiteral("&Kernel:"), m_kernel);
    m_strength = new QSpinBox;
    m_strength->setObjectName(QStringLiteral("strength"));
    m_strength->setRange(0, 1000);
    m_strength->setValue(props.strength);
    form->addRow(QStringLiteral("S&trength:"), m_strength);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *layout = new QVBoxLayout(this);
    // The controls were made without a parent. Joining the dialog's own layout makes them its
    // children, deleted along with it.
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &HotFolderSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &HotFolderSetupDlg::reject);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_sharpen, &QCheckBox::toggled, this, [this] { UpdateSharpen(); });
    // The box was checked before toggled was connected, so the initial enabled state has to be set
    // by hand.
    UpdateSharpen();
}

void HotFolderSetupDlg::OnBrowse()
{
    m_folder->setText(BrowseForFolderOrKeep(this, m_folder->text(), QStringLiteral("Hot folder")));
}

// Disabled controls keep their values and accept still stores them, so kernel and strength survive
// a spell with sharpening off.
void HotFolderSetupDlg::UpdateSharpen()
{
    m_kernel->setEnabled(m_sharpen->isChecked());
    m_strength->setEnabled(m_sharpen->isChecked());
}

// A folder of blanks only counts as empty and keeps the dialog open with the cursor in that field.
// The folder need not exist yet, since StartJob creates it.
void HotFolderSetupDlg::accept()
{
    const QString folder = m_folder->text().trimmed();
    if (folder.isEmpty()) {
        ShowMessageBox(QStringLiteral("Choose the folder the files are written to."), QString(), MB_OK, this);
        m_folder->setFocus();
        return;
    }
    m_props.folder = folder;
    m_props.format = m_format->currentData().toInt();
    m_props.dpi = m_dpi->value();
    m_props.quality = m_quality->value();
    m_props.medium = m_medium->value();
    m_props.profile = m_profile->text();
    m_props.sharpen = m_sharpen->isChecked();
    m_props.kernel = m_kernel->currentData().toInt();
    m_props.strength = m_strength->value();
    // Comes last because it ends exec with Accepted, after which Setup reads the settings.
    QDialog::accept();
}

} // namespace components
