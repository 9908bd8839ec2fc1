/*
 * Builds file dialogs that carry a strip of extra controls, and keeps the settings those controls
 * edit. The base constructor adds an empty strip to Qt's own grid; the derived constructors fill
 * it and set the file mode and prompt flags. A confirmed choice goes through the base accept,
 * which may ask a question and stay open, and then on to QFileDialog. The merge settings live in
 * one shared object that the set-up dialog reads when built and writes on OK, so
 * LoadFileMergeSettings has to run earlier if stored choices are to show.
 */
#include "controls/FileDialogs.h"

#include "platform/registry/Profile.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString kFileMerge = QStringLiteral("File Merge");

// The pattern list goes into both the label and the pattern place: "*.txt;*.csv" gives "Text Files
// (*.txt;*.csv)|*.txt;*.csv|All Files (*.*)|*.*||", which QtFileFilter then converts.
QString TextFilesFilter(const char *patterns)
{
    const QString p = QString::fromLatin1(patterns);
    return ui::QtFileFilter(QStringLiteral("Text Files (%1)|%1|All Files (*.*)|*.*||").arg(p));
}

// With current at 2, a missing entry gives 2 but a stored 3 gives 0. The range matters because
// CFileMergeSetupDlg looks up a radio button by this number and needs one to exist.
int MergeChoice(const QString &name, int current)
{
    const int value = GetProfileInt(kFileMerge, name, current);
    return value < 0 || value > 2 ? 0 : value;
}

} // namespace

CFileDialogWithStrip::CFileDialogWithStrip(const QString &title, const QString &folder, QWidget *parent,
                                           const QString &filter, int stripWidthDu, int stripHeightDu)
    : QFileDialog(parent, title, folder, filter)
{
    // The platform's dialogs cannot take our strip; Qt's own can, on every platform.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // accept asks about overwriting itself; with Qt's own question left on, a save dialog would
    // ask twice.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setOption(QFileDialog::ReadOnly, false);
    ui::EnableAcceptForQuotedNames(*this);
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("strip"));
    const QRect size = ui::DialogRectToPixels(QRect(0, 0, stripWidthDu, stripHeightDu), m_strip->font());
    m_strip->setMinimumSize(size.size());
    // Row rowCount() is one past the last, so the strip gets a new bottom row across the full
    // width.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(m_strip, grid->rowCount(), 0, 1, grid->columnCount());
}

// Returning without reaching the base accept is what keeps the dialog open, so after a No the user
// can pick another name.
void CFileDialogWithStrip::accept()
{
    if (ui::HoldForQuoteInTypedName(*this))
        return;
    const QStringList files = selectedFiles();
    if (fileMode() != QFileDialog::Directory && files.size() == 1) {
        const QFileInfo info(files.front());
        // A folder name typed into a file dialog is left to QFileDialog, which opens that folder
        // instead of ending.
        if (!info.isDir()) {
            const QString name = QDir::toNativeSeparators(files.front());
            if (info.exists() && m_promptOverwrite
                && ShowMessageBox(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name), windowTitle(),
                                  MB_YESNO | MB_ICONWARNING, this)
                       != IDYES)
                return;
            // The file either exists or does not, so at most one of the two questions is asked.
            // Where m_promptCreate is off, a missing name in an ExistingFile dialog is left for Qt
            // to reject.
            if (!info.exists() && m_promptCreate
                && ShowMessageBox(QStringLiteral("%1\nThis file does not exist.\nDo you want to create it?").arg(name),
                                  windowTitle(), MB_YESNO | MB_ICONQUESTION, this)
                       != IDYES)
                return;
        }
    }
    QFileDialog::accept();
}

CFileExportOpenDlg::CFileExportOpenDlg(const QString &title, const QString &folder, QWidget *parent)
    : CFileDialogWithStrip(title, folder, parent, TextFilesFilter("*.txt"), 272, 23)
{
    setObjectName(QString::number(IDD));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(QStringLiteral("txt"));
    m_promptOverwrite = true;
    m_promptCreate = true;
    ui::DialogLayout layout(Strip());
    m_setup = layout.Button(QStringLiteral("&Setup"), IDC_SETUP, 5, 3, 50, 14);
    layout.Label(QStringLiteral("Press Setup to edit text export parameters"), 60, 6, 200);
    // OnSetup is pure virtual here, so it is called from the click, when the derived object is
    // complete, and not from this constructor.
    connect(m_setup, &QPushButton::clicked, this, [this] { OnSetup(); });
}

CFileImportOpenDlg::CFileImportOpenDlg(const QString &title, const QString &folder, QWidget *parent)
    : CFileImportOpenDlg(title, folder, parent, QStringLiteral("Press Setup to edit text import parameters"))
{
}

CFileImportOpenDlg::CFileImportOpenDlg(const QString &title, const QString &folder, QWidget *parent,
                                       const QString &note)
    : CFileDialogWithStrip(title, folder, parent, TextFilesFilter("*.txt;*.csv"), 272, 23)
{
    setObjectName(QString::number(IDD));
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    ui::DialogLayout layout(Strip());
    m_setup = layout.Button(QStringLiteral("&Setup"), IDC_SETUP, 5, 3, 50, 14);
    m_note = layout.Label(note, 60, 6, 200);
    connect(m_setup, &QPushButton::clicked, this, [this] { OnSetup(); });
}

// choices is held by reference and written in done, so it must outlive the dialog.
CFileGraphicOpenDlg::CFileGraphicOpenDlg(const QString &title, const QString &folder, GraphicFileChoices &choices,
                                         QWidget *parent)
    : CFileDialogWithStrip(title, folder, parent,
                           ui::QtFileFilter(QStringLiteral(
                               "Graphic Files (*.bmp;*.png;*.jpg;*.tif;*.wmf;*.emf)|*.bmp;*.png;*.jpg;*.tif;*.wmf;*.emf|"
                               "Bitmap Files (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|"
                               "Vector Files (*.wmf;*.emf)|*.wmf;*.emf|All Files (*.*)|*.*||")),
                           280, 55),
      m_choices(choices)
{
    setObjectName(QString::number(IDD));
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    ui::DialogLayout layout(Strip());
    auto *line = layout(new QFrame(Strip()), "line", 0, 0, 280, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_reference = layout.Check(QStringLiteral("For graphic files open as a &reference only, when printing access &original file"),
                               IDC_REFERENCE, 5, 5, 270);
    auto *group = new QButtonGroup(this);
    m_keep = layout.Radio(group, QStringLiteral("&Remember the actual path of the file"), IDC_KEEP_PATH, 0, 15, 17, 260);
    m_discard = layout.Radio(group, QStringLiteral("&Discard the path and search for the file when required"),
                             IDC_DISCARD_PATH, 1, 15, 28, 260);
    m_note = layout.Label(QStringLiteral("(set the search path(s) for files in File, Options, Paths, Graphics or Images)"),
                          25, 40, 250);
    m_note->setObjectName(QString::number(IDC_NOTE));
    m_reference->setChecked(choices.reference);
    (choices.keepPath ? m_keep : m_discard)->setChecked(true);
    // setChecked does not emit clicked, so the first enabling has to be done by hand.
    EnableChoices();
    connect(m_reference, &QCheckBox::clicked, this, [this] { EnableChoices(); });
}

void CFileGraphicOpenDlg::EnableChoices()
{
    const bool on = m_reference->isChecked();
    m_keep->setEnabled(on);
    m_discard->setEnabled(on);
    m_note->setEnabled(on);
}

// accept and reject both end here, which is why one place serves OK and Cancel. The first call
// writes the choices; m_stored makes a later one pass them by.
void CFileGraphicOpenDlg::done(int result)
{
    // Cancel keeps the choices too: they describe how graphics are opened, not this file.
    if (!m_stored) {
        m_stored = true;
        m_choices.reference = m_reference->isChecked();
        // Stored even while the radios are disabled, so the path choice is kept when the reference
        // box is off.
        m_choices.keepPath = m_keep->isChecked();
    }
    CFileDialogWithStrip::done(result);
}

FileMergeSettings &GetFileMergeSettings()
{
    static FileMergeSettings settings;
    return settings;
}

void LoadFileMergeSettings()
{
    FileMergeSettings &s = GetFileMergeSettings();
    s.primaryImage = MergeChoice(QStringLiteral("PrimaryImage"), s.primaryImage);
    s.order = MergeChoice(QStringLiteral("Order"), s.order);
}

// Writes what is in memory. CFileMergeSetupDlg changes that memory alone, so its choices reach the
// profile when this runs.
void SaveFileMergeSettings()
{
    const FileMergeSettings &s = GetFileMergeSettings();
    WriteProfileInt(kFileMerge, QStringLiteral("PrimaryImage"), s.primaryImage);
    WriteProfileInt(kFileMerge, QStringLiteral("Order"), s.order);
}

CFileMergeSetupDlg::CFileMergeSetupDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Merge file setup"));
    ui::DialogLayout layout(this);
    layout.Group(QStringLiteral("When merging more images for a subject"), "primaryGroup", 7, 7, 174, 50);
    // The radio ids, 0 to 2 in both groups, are the setting values themselves; renumbering a
    // button would change what a stored setting means.
    m_primary = new QButtonGroup(this);
    layout.Radio(m_primary, QStringLiteral("&Set the primary image to that from incoming file"), IDC_PRIMARY_INCOMING, 0, 14,
                 18, 162);
    layout.Radio(m_primary, QStringLiteral("&Don't change the current primary image"), IDC_PRIMARY_KEEP, 1, 14, 30, 162);
    layout.Radio(m_primary, QStringLiteral("Reset to &no primary image"), IDC_PRIMARY_NONE, 2, 14, 42, 162);
    layout.Group(QStringLiteral("When merging orders"), "orderGroup", 7, 63, 174, 62);
    m_order = new QButtonGroup(this);
    layout.Radio(m_order, QStringLiteral("Update only if there is no existing order"), IDC_ORDER_IF_NONE, 0, 14, 75, 162);
    layout.Radio(m_order, QStringLiteral("&Replace existing orders (use with care)"), IDC_ORDER_REPLACE, 1, 14, 89, 162);
    layout.Radio(m_order, QStringLiteral("&Add to existing orders (use with care)"), IDC_ORDER_ADD, 2, 14, 103, 162);
    layout.OkCancel(77, 132, 131, 132);
    layout.FixedSize(188, 153);
    const FileMergeSettings &s = GetFileMergeSettings();
    m_primary->button(s.primaryImage)->setChecked(true);
    m_order->button(s.order)->setChecked(true);
}

// checkedId gives -1 when no button is checked, and max turns that into 0.
void CFileMergeSetupDlg::accept()
{
    FileMergeSettings &s = GetFileMergeSettings();
    s.primaryImage = std::max(0, m_primary->checkedId());
    s.order = std::max(0, m_order->checkedId());
    QDialog::accept();
}

CFileMergeOpenDlg::CFileMergeOpenDlg(const QString &title, const QString &folder, const QString &filter, QWidget *parent)
    : CFileImportOpenDlg(title, folder, parent, QStringLiteral("Press Setup to edit file merge parameters"))
{
    // The base constructor has already set a text filter and single-file mode; both are replaced
    // here.
    setNameFilter(filter);
    setFileMode(QFileDialog::ExistingFiles);
}

// The result of exec is not needed, because the set-up dialog stores its choices in its own
// accept.
void CFileMergeOpenDlg::OnSetup()
{
    CFileMergeSetupDlg setup(this);
    setup.exec();
}
