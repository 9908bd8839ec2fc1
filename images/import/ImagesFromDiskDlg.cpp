/*
 * Runs the import of picture files: the operator gathers files in a list, a worker loads the
 * ticked ones, and the dialog puts them into the job on its own thread. StartWorker gives the
 * worker a snapshot and the files, and the worker's calls come back through m_workerCalls to the
 * OnImport methods. Loaded files queue in m_withheld until InsertWithheldFiles takes them, which a
 * pause or a stop prevents. A finished, stopped or failed run ends in EndOfImport. Throughout,
 * m_rows has to keep step with the rows of the grid.
 */
#include "images/import/ImagesFromDiskDlg.h"

#include "color/IcmRender.h"
#include "common/MemDC.h"
#include "common/MyException.h"
#include "common/Utilities.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "controls/OwnerCtl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "images/ImageCtl.h"
#include "images/ImageEvents.h"
#include "images/ImageStore.h"
#include "images/ImportState.h"
#include "images/JobImages.h"
#include "images/import/ImageFromDiskSettings.h"
#include "images/import/ImagesFromDiskMaskedDlg.h"
#include "images/import/ImagesFromDiskSetupDlg.h"
#include "controls/LutChoice.h"
#include "images/import/ImportFileList.h"
#include "images/import/ImportFromDiskThread.h"
#include "engine/imaging/Bitmap.h"
#include "images/JobImageOperations.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <thread>

namespace {

constexpr std::uint32_t kDiskSrcCopy = 0x00CC0020;

// The dialog's texts, by their resource ids.
QString ResourceText(int id)
{
    switch (id) {
    case 576: return QStringLiteral("All Files");
    case 580: return QStringLiteral("Bitmap Files");
    case 592: return QStringLiteral("Unable to read file %1!s!");
    case 596: return QStringLiteral("File %1!d! of %2!d!");
    case 625: return QStringLiteral("Path to import images from");
    case 626: return QStringLiteral("Images From Disk Selected");
    case 627:
        return QStringLiteral(
            "Cannot import to an file with indexed images when you have not specified a filename image number "
            "width. Click on Setup to set a filename image number width or change the file image numbering to "
            "sequential under File, Properties from the main menu");
    case 628: return QStringLiteral("Invalid image number for %1!s!");
    case 629: return QStringLiteral("Finished, %1!d! imported");
    case 630: return QStringLiteral("Stopped, %1!d! imported");
    // An unknown id gives an empty text, and FormatResource then returns an empty text too.
    default: return QString();
    }
}

// Fills the "%n!x!" inserts of a resource text, each with its argument as given.
QString FormatResource(int id, const QStringList &args)
{
    // Arguments are not searched for inserts themselves, so a path that contains "%1!s!" comes out
    // as it is. Text 596 with 3 and 10: the first match copies "File " and adds "3", the second
    // copies " of " and adds "10", and the rest is the full stop, giving "File 3 of 10."
    const QString text = ResourceText(id);
    static const QRegularExpression insert(QStringLiteral("%(\\d)!([a-z]+)!"));
    QString out;
    qsizetype from = 0;
    for (auto it = insert.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(from, match.capturedStart() - from);
        // Inserts count from 1 and the list from 0. An insert without an argument becomes empty
        // text.
        const int index = match.captured(1).toInt() - 1;
        out += index >= 0 && index < args.size() ? args[index] : QString();
        from = match.capturedEnd();
    }
    return out + text.mid(from);
}

using ui::Place;

QPushButton *Button(QWidget *parent, int id, const QString &text, int x, int y, int w, int h)
{
    auto *button = Place(new QPushButton(text, parent), id, x, y, w, h);
    // Qt makes the push buttons of a dialog auto-default, so one that has the focus would take the
    // Enter key away from Start.
    button->setAutoDefault(false);
    return button;
}

// A check box that does not toggle itself: its owner sets it from the state it stands for.
class CStateCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    // A click still emits clicked, but the tick moves only through setChecked, which the
    // constructor and OnImportGo call for the pause box.
    void nextCheckState() override {}
};

} // namespace

/// The "Last Image" preview: the last loaded image, fitted into the control and drawn through
/// the display's colour transform.

CImagesFromDiskDlg::CImagesFromDiskDlg(CTheDocument &document, ILUTListEditor *lutEditor,
                                       DetailsFromImagesSource detailsFromImages, QWidget *parent)
    : QDialog(parent), m_doc(document), m_matching(document, std::move(detailsFromImages)), m_lutEditor(lutEditor)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Images From Disk"));
    setModal(false);
    // Has to come first, because the lines below use the controls it makes; the preview is
    // attached by the id of a label placed there.
    BuildControls();

    // The dialog's set-up: the preview control, the document's events, the controls from
    // the settings and the shared state, the file list.
    // The file as loaded, before it joins the job: its pixels are sRGB.
    m_image = new CImageCtl(nullptr, {QColor(), QColor(), QColor(), 0});
    m_image->SubclassControl(IDC_LAST_IMAGE, this);
    m_doc.Attach(this);
    const CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    // setChecked emits neither idClicked nor clicked, so filling the controls writes nothing back
    // to the settings. A stored order other than 1 shows as numeric.
    if (QAbstractButton *order = m_order->button(settings.Order == 1 ? 1 : 0))
        order->setChecked(true);
    m_pause->setChecked(!ImportingOn);
    m_createSubjects->setChecked(ImportCreateSubject);
    m_useExif->setChecked(ImportUseExif);
    SetUpFileList();
    UpdateControls();
    // Not moved here: on its first show the dialog centres itself over its parent's window, in
    // screen coordinates and kept on the screen.
}

CImagesFromDiskDlg::~CImagesFromDiskDlg()
{
    StopWorker();
    // The worker still makes its last call after it has set idle; it is let through (and
    // ignored) before the thread is joined, so no call can reach a dialog that is gone.
    m_destroying = true;
    if (m_worker) {
        const jvq::thread::EventPtr done = m_worker->GetDoneEvent();
        while (!done->Wait(1)) {
            // Queued calls are delivered by sendPostedEvents and the worker's own by RunPending.
            // Joining without this could wait for ever on a worker that is itself waiting for its
            // call to be run.
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
            m_workerCalls.RunPending();
        }
        m_worker->Join();
        m_worker.reset();
    }
    m_doc.Detach(this);
}

void CImagesFromDiskDlg::BuildControls()
{
    // Positions and sizes are given in dialog units and turned into pixels by the font, so the
    // layout follows the font.
    resize(ui::DialogRectToPixels(QRect(0, 0, 400, 242), font()).size());

    Place(new QLabel(QStringLiteral("&Files to import"), this), 0, 7, 7, 100, 8);
    m_files = new CGridCtrl(this);
    m_files->Create(ui::DialogRectToPixels(QRect(7, 17, 200, 140), font()), this, IDC_FILES);
    ui::MarkTemplatePlaced(m_files);
    m_files->setObjectName(QString::number(IDC_FILES));
    // The list keeps its outline when it has no rows, as a list box does.
    m_files->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    m_emptyList = Button(this, IDC_EMPTY_LIST, QStringLiteral("&Empty list"), 214, 17, 60, 14);
    Place(new QLabel(QStringLiteral("Add files:"), this), 0, 214, 36, 60, 8);
    m_addDirectory = Button(this, IDC_ADD_DIRECTORY, QStringLiteral("&directory ..."), 214, 46, 60, 14);
    m_addMasked = Button(this, IDC_ADD_MASKED, QStringLiteral("using &mask ..."), 214, 62, 60, 14);
    m_addSelected = Button(this, IDC_ADD_SELECTED, QStringLiteral("se&lected ..."), 214, 78, 60, 14);
    Place(new QLabel(QStringLiteral("add in"), this), 0, 214, 97, 60, 8);
    // The button ids 0 and 1 are the values of the Order setting, so the idClicked handler can
    // store the id directly.
    m_order = new QButtonGroup(this);
    m_order->addButton(
        Place(new QRadioButton(QStringLiteral("&numeric order"), this), IDC_NUMERIC_ORDER, 214, 107, 66, 10), 0);
    m_order->addButton(
        Place(new QRadioButton(QStringLiteral("&alphabetic order"), this), IDC_ALPHABETIC_ORDER, 214, 118, 66, 10), 1);
    m_setup = Button(this, IDC_SETUP, QStringLiteral("Set&up ..."), 214, 134, 60, 14);

    m_useExif = Place(new QCheckBox(QStringLiteral("Use E&XIF information (if available)"), this), IDC_USE_EXIF, 7, 161,
                      200, 10);
    m_createSubjects = Place(new QCheckBox(QStringLiteral("Automatically &create subjects for imported images"), this),
                             IDC_CREATE_SUBJECTS, 7, 173, 200, 10);
    m_createSubjectsSetup = Button(this, IDC_CREATE_SUBJECTS_SETUP, QStringLiteral("Setu&p ..."), 214, 171, 60, 14);

    Place(new QGroupBox(QStringLiteral("Current file"), this), 0, 7, 190, 267, 32);
    m_fileText = Place(new QLabel(this), IDC_FILE_TEXT, 13, 200, 255, 8);
    // Paths are shown as they are; by default Qt would take text that looks like markup for rich
    // text.
    m_fileText->setTextFormat(Qt::PlainText);
    m_fileProgress = Place(new QProgressBar(this), IDC_FILE_PROGRESS, 13, 210, 255, 8);

    Place(new QGroupBox(QStringLiteral("Last Image"), this), 0, 282, 7, 111, 100);
    Place(new QLabel(this), IDC_LAST_IMAGE, 288, 18, 99, 84);

    Place(new QGroupBox(QStringLiteral("Import Status"), this), 0, 282, 112, 111, 50);
    m_status = Place(new QLabel(this), IDC_STATUS, 288, 123, 99, 8);
    m_overall = Place(new QProgressBar(this), IDC_OVERALL_PROGRESS, 288, 134, 99, 8);
    m_previous = Place(new QLabel(this), IDC_PREVIOUS, 288, 147, 99, 8);
    for (QProgressBar *bar : {m_fileProgress, m_overall}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }

    m_start = Place(new QPushButton(QStringLiteral("&Start"), this), IDC_START, 282, 170, 52, 14);
    m_start->setDefault(true);
    m_stop = Button(this, IDC_STOP, QStringLiteral("S&top"), 341, 170, 52, 14);
    m_pause = Place(new CStateCheckBox(QStringLiteral("Pause &importing"), this), IDC_PAUSE, 282, 190, 111, 10);
    m_hide = Button(this, IDC_HIDE, QStringLiteral("Hide"), 341, 222, 52, 14);

    connect(m_emptyList, &QPushButton::clicked, this, [this] { OnEmptyList(); });
    connect(m_addDirectory, &QPushButton::clicked, this, [this] { OnAddDirectory(); });
    connect(m_addMasked, &QPushButton::clicked, this, [this] { OnAddMasked(); });
    connect(m_addSelected, &QPushButton::clicked, this, [this] { OnAddSelected(); });
    connect(m_order, &QButtonGroup::idClicked, this, [](int id) { CImageFromDiskSettings::Get().Order = id; });
    connect(m_useExif, &QCheckBox::clicked, this, [this] { ImportUseExif = m_useExif->isChecked(); });
    // The subjects setup button depends on this box, so the controls are refreshed at once.
    connect(m_createSubjects, &QCheckBox::clicked, this, [this] {
        ImportCreateSubject = m_createSubjects->isChecked();
        UpdateControls();
    });
    // A runner given to SetSetupDialogs replaces the built-in setup dialog. The subjects setup has
    // no built-in one, so its button stays disabled until a runner is set.
    connect(m_setup, &QPushButton::clicked, this, [this] {
        if (m_setupDialog) {
            m_setupDialog(this);
        } else {
            CImagesFromDiskSetupDlg setup(m_lutEditor, this);
            setup.exec();
        }
        UpdateControls();
    });
    connect(m_createSubjectsSetup, &QPushButton::clicked, this, [this] {
        if (m_subjectsSetupDialog)
            m_subjectsSetupDialog(this);
    });
    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(m_pause, &QCheckBox::clicked, this, [this] { OnPauseImporting(); });
    connect(m_hide, &QPushButton::clicked, this, [this] { OnHide(); });
}

// Rows are as high as the vertical dialog unit. Our units come from the grid's own font, so
// that height is exactly one line of it and the grid line under the row would cover the
// underscores of the names: the row keeps one pixel more than a line of the list's font.
int CImagesFromDiskDlg::FileRowHeight() const
{
    const int line = QFontMetrics(m_files->GetGridFont()).height() + 1;
    // With a font 15 pixels high and a base unit of 15, the line counts as 16 and the row becomes
    // 16 high.
    return std::max(CGridCtrl::DialogBaseUnits().height(), line);
}

void CImagesFromDiskDlg::SetUpFileList()
{
    // Can run again on a used grid, as OnEmptyList does after deleting the rows. With no fixed
    // rows, grid row 0 is the first file.
    CGridCtrl &grid = *m_files;
    grid.SetEditable(FALSE);
    grid.SetListMode(TRUE);
    grid.SetFixedRowCount(0);
    grid.SetFixedColumnCount(0);
    grid.SetColumnCount(2);
    const QSize units = CGridCtrl::DialogBaseUnits();
    grid.SetDefaultRowHeight(FileRowHeight());
    grid.SetColumnWidth(0, 2 * units.width());
    // The path column takes what the tick column leaves: a viewport 300 wide and a unit of 8 give
    // 16 and 284. The floor of 10 covers a viewport too narrow to leave anything.
    grid.SetColumnWidth(1, qMax(10, grid.viewport()->width() - 2 * units.width()));
    grid.SetFillColumn(1);
    grid.SetNotifyHandler([this](QWidget *, int code, void *record) -> LRESULT {
        const auto *notify = static_cast<const GRIDNOTIFY *>(record);
        // A tick changes on one click in its own column but needs a double click on the path, so a
        // single click on a path does not alter what will be imported.
        if (code == GRIDN_LBUTTONDOWN && notify->col == 0)
            OnFileListClick(notify->row, notify->col);
        else if (code == GRIDN_DBLCLK && notify->col == 1)
            OnFileListClick(notify->row, notify->col);
        return 0;
    });
}

// ---- the file list ---------------------------------------------------------------------------

void CImagesFromDiskDlg::AddFileRow(const QString &path, int number)
{
    CGridCtrl &grid = *m_files;
    // A path has one row: adding it again ticks that row and replaces its number instead of
    // listing the file twice.
    int row = FindFileRow(path);
    if (row < 0) {
        row = grid.InsertRow(QString());
        // A refused insertion leaves m_rows alone, which would otherwise hold an index of no row.
        if (row < 0)
            return;
        m_rows[path] = row;
        grid.SetItemType(row, 0, GRID_TYPE_CHECKBOX);
        grid.SetRowHeight(row, FileRowHeight());
        SetRowColours(row, kRowBack, kRowText);
    }
    grid.SetItemText(row, 1, path);
    grid.SetItemValue(row, 0, Variant(true));
    // Stored as a 32-bit integer because RowNumber accepts just that type and answers 0 for
    // others.
    grid.SetRowValue(row, Variant(std::int32_t(number)));
    grid.RedrawRow(row);
}

int CImagesFromDiskDlg::FindFileRow(const QString &path) const
{
    const auto it = m_rows.find(path);
    return it != m_rows.end() ? it->second : -1;
}

void CImagesFromDiskDlg::RemoveFileRow(const QString &path)
{
    const auto it = m_rows.find(path);
    if (it == m_rows.end())
        return;
    // Read before the erase, which makes the iterator invalid. The rows below move up by one, so
    // the map has to follow: after deleting row 2 of rows 0 to 4, the entries 3 and 4 become 2 and
    // 3.
    const int row = it->second;
    m_files->DeleteRow(row);
    m_rows.erase(it);
    for (auto &entry : m_rows) {
        if (entry.second > row)
            --entry.second;
    }
    m_files->update();
    m_files->viewport()->update();
}

void CImagesFromDiskDlg::SetRowColours(int row, std::uint32_t background, std::uint32_t text)
{
    for (int col = 0; col < 2; ++col) {
        m_files->SetItemBkColour(row, col, background);
        m_files->SetItemFgColour(row, col, text);
    }
    m_files->RedrawRow(row);
}

bool CImagesFromDiskDlg::IsRowChecked(int row) const
{
    // A cell whose value does not convert to a flag counts as unticked, so its file is left out of
    // the import.
    try {
        return VariantToBool(m_files->GetItemValue(row, 0));
    } catch (const ComError &) {
        return false;
    }
}

QString CImagesFromDiskDlg::RowPath(int row) const
{
    return m_files->GetItemText(row, 1);
}

int CImagesFromDiskDlg::RowNumber(int row) const
{
    const Variant value = m_files->GetRowValue(row);
    return value.Type() == VT_I4 ? value.lVal() : 0;
}

void CImagesFromDiskDlg::OnFileListClick(int row, int)
{
    // Clicks do not change the ticks while an import runs. The range check covers a click that
    // falls on no row.
    if (IsImporting() || row < 0 || row >= m_files->GetRowCount())
        return;
    ToggleRow(row);
}

void CImagesFromDiskDlg::ToggleRow(int row)
{
    m_files->SetItemValue(row, 0, Variant(!IsRowChecked(row)));
    m_files->RedrawRow(row);
}

void CImagesFromDiskDlg::SetSetupDialogs(DialogRunner importSetup, DialogRunner subjectsSetup)
{
    m_setupDialog = std::move(importSetup);
    m_subjectsSetupDialog = std::move(subjectsSetup);
    // The subjects setup button is enabled only when it has a runner, so it has to be looked at
    // again here.
    UpdateControls();
}

void CImagesFromDiskDlg::UpdateControls()
{
    const bool running = IsImporting();
    // Start needs an open job that can be written to, whereas the list can be filled without one.
    const bool usable = m_doc.IsOpen() && !m_doc.IsReadOnly();
    for (QWidget *w : std::initializer_list<QWidget *>{m_setup, m_emptyList, m_addDirectory, m_addMasked,
                                                        m_addSelected, m_createSubjects, m_useExif})
        w->setEnabled(!running);
    m_createSubjectsSetup->setEnabled(!running && m_createSubjects->isChecked() && m_subjectsSetupDialog);
    m_start->setEnabled(!running && usable);
    m_stop->setEnabled(running);
}

void CImagesFromDiskDlg::OnEmptyList()
{
    if (IsImporting())
        return;
    m_files->DeleteAllItems();
    m_files->SetColumnCount(2);
    SetUpFileList();
    // Has to be emptied together with the grid: an entry left behind would make a later AddFileRow
    // write to a row that is gone.
    m_rows.clear();
    m_files->viewport()->update();
}

void CImagesFromDiskDlg::AddSortedFiles(std::vector<IMPORT_FILE_NAME> files, const QString &folder)
{
    const int order = CImageFromDiskSettings::Get().Order;
    ShellSortImportFiles(files, [order](const IMPORT_FILE_NAME &a, const IMPORT_FILE_NAME &b) {
        return CompareImportFiles(a, b, order);
    });
    // Redrawing is held back during the loop, so that a long list is not painted once for each
    // row.
    m_files->SetRedraw(FALSE);
    // The three parts are joined without adding separators. OnAddDirectory passes an empty folder,
    // so its entries have to carry their own; OnAddSelected passes the folder and leaves that part
    // of each entry empty.
    for (const IMPORT_FILE_NAME &file : files)
        AddFileRow(folder + file.folder + file.name, FileNumberOfName(file.name));
    m_files->SetRedraw(TRUE, TRUE);
    m_files->viewport()->update();
    UpdateControls();
}

void CImagesFromDiskDlg::OnAddDirectory()
{
    if (IsImporting())
        return;
    CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    QString folder;
    if (!BrowseForFolder(this, folder, settings.Path, ResourceText(625)) || folder.isEmpty())
        return;
    // Remembered before the scan, so the next browse starts here even if the folder yields no
    // files.
    settings.Path = folder;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<IMPORT_FILE_NAME> files = ScanImportFolder(folder);
    AddSortedFiles(std::move(files), QString());
    QApplication::restoreOverrideCursor();
}

void CImagesFromDiskDlg::OnAddSelected()
{
    if (IsImporting())
        return;
    CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::OpenFiles;
    request.caption = ResourceText(626);
    request.directory = settings.Path;
    // Both letter cases, so the filter ignores case wherever the dialog itself does not.
    request.filter = ResourceText(580)
        + QStringLiteral(" (*.bmp *.png *.jpg *.tif *.BMP *.PNG *.JPG *.TIF);;") + ResourceText(576)
        + QStringLiteral(" (*)");
    request.parent = this;
    const std::optional<ui::FileDialogResult> chosen = ui::CurrentDialogs().FileDialog(request);
    if (!chosen || chosen->files.isEmpty())
        return;
    std::vector<IMPORT_FILE_NAME> files;
    QString folder;
    if (chosen->files.size() == 1) {
        const QFileInfo info(chosen->files.front());
        folder = WithTrailingSeparator(info.absolutePath());
        files.push_back({info.fileName(), QString()});
    } else {
        // The folder is split off so that the entries hold bare names, and AddSortedFiles joins it
        // again: "/in/" and "a.tif" give "/in/a.tif".
        folder = WithTrailingSeparator(QFileInfo(chosen->files.front()).absolutePath());
        for (const QString &path : chosen->files) {
            const QString name = path.startsWith(folder) ? path.mid(folder.size()) : QFileInfo(path).fileName();
            files.push_back({name, QString()});
        }
    }
    settings.Path = folder;
    AddSortedFiles(std::move(files), folder);
}

void CImagesFromDiskDlg::OnAddMasked()
{
    if (IsImporting())
        return;
    CImagesFromDiskMaskedDlg mask(this);
    if (mask.exec() != QDialog::Accepted)
        return;
    // Read after the mask dialog has closed, because its choices reach this method through the
    // settings and not through the dialog object.
    const CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    // Indexed images need a number from each file name, and a width of 0 means that the names
    // carry none.
    if (m_doc.AreImagesIndexed() && settings.FilenameWidth == 0) {
        ShowMessageBox(ResourceText(627), QString(), MB_OK | MB_ICONWARNING, this);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    IMPORT_MASK pattern;
    pattern.prefix = settings.FilenamePre;
    pattern.width = settings.FilenameWidth;
    pattern.suffix = settings.FilenamePost;
    pattern.extension = settings.FilenameExt;
    pattern.fromNumber = settings.FromNumber;
    pattern.toNumber = settings.ToNumber;
    // The search gives each name together with its number and is told the order, so neither
    // FileNumberOfName nor AddSortedFiles is needed.
    const auto names = FindMaskedImportFiles(settings.Path, pattern, settings.Order);
    m_files->SetRedraw(FALSE);
    for (const auto &[name, number] : names)
        AddFileRow(WithTrailingSeparator(settings.Path) + name, number);
    m_files->SetRedraw(TRUE, TRUE);
    m_files->viewport()->update();
    UpdateControls();
    QApplication::restoreOverrideCursor();
}

void CImagesFromDiskDlg::OnHide()
{
    hide();
}

void CImagesFromDiskDlg::closeEvent(QCloseEvent *event)
{
    // Closing the window hides it: the list and the import stay.
    event->ignore();
    hide();
}

std::shared_ptr<jvqImage::IBitmap> CImagesFromDiskDlg::LastImage() const
{
    return m_image->GetBitmap();
}

// ---- starting and stopping --------------------------------------------------------------------

void CImagesFromDiskDlg::ResetProgressTexts()
{
    m_image->SetBitmap(nullptr);
    m_status->clear();
    m_previous->clear();
    m_overall->setValue(0);
}

void CImagesFromDiskDlg::OnStart()
{
    // The button's state stands in for a check of the document: UpdateControls disables it when no
    // job is open or the job is read-only.
    if (IsImporting() || !m_start->isEnabled())
        return;
    StartWorker();
}

bool CImagesFromDiskDlg::StartWorker()
{
    if (IsImporting())
        return false;
    m_files->SetNoSelectionHighlight(TRUE);
    m_files->viewport()->update();
    ResetProgressTexts();
    m_fileText->clear();
    // Drops the keys gathered by an earlier run, so that RunPostImport works on the images of this
    // one.
    m_matching.Clear();
    ImageImportStartEvent started;
    m_doc.FireEvent(started);

    // The last run's thread has made its final call; it only has to be joined.
    if (m_worker) {
        m_worker->Join();
        m_worker.reset();
    }
    // Both are reset before the new thread starts. A stop left set would keep InsertWithheldFiles
    // from inserting, and an idle left set would let StopWorker return without waiting for the
    // worker.
    m_stopEvent.Reset();
    m_idle.Reset();
    m_withheld.clear();
    ++m_import;
    m_imported = 0;
    m_unreadable.clear();
    {
        std::lock_guard<std::mutex> held(m_takenLock);
        m_filesTaken = 0;
    }
    m_paused = !ImportingOn;

    const CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    // Filled on this thread and handed over at the start, so the worker need not read the settings
    // or the document for these values while the operator can change them.
    IMPORT_SNAPSHOT snapshot;
    snapshot.imagesIndexed = m_doc.AreImagesIndexed();
    snapshot.previewOnly = settings.Reference;
    snapshot.keepPath = settings.KeepPath;
    snapshot.useExif = ImportUseExif;
    snapshot.correction = settings.GetImportAdjust();
    snapshot.budgets.finalBytes = m_doc.StoredImageSize();
    snapshot.budgets.keepsFinal = !settings.Reference;
    snapshot.budgets.draftBytes = m_doc.PreviewBitmapSize();
    snapshot.budgets.resizeOnly = JobImages::Of(m_doc).Store().Options().ResizeDraftOnly();

    m_worker = m_workerFactory ? m_workerFactory(*this, snapshot) : std::make_unique<CThread>(*this, snapshot);
    if (!m_workerFactory) {
        // The worker mostly waits, for the file at its turn and for the job to store it: with
        // more than one core, a decode runs ahead on every core, with room for as many files
        // again ready, so no core stands idle while the worker waits. On one core the worker
        // decodes each file itself, at its turn.
        const int cores = jvq::AllowedCoreCount();
        // Four cores give a look-ahead of 8 files with 4 decoders at once; a single core gives a
        // look-ahead of 0.
        m_worker->SetLookAhead(cores > 1 ? 2 * cores : 0);
        m_worker->SetDecodersAtOnce(cores);
    }
    // The files are handed over before the thread starts. Unticked rows are skipped and stay in
    // the list.
    for (int row = 0; row < m_files->GetRowCount(); ++row) {
        if (IsRowChecked(row))
            m_worker->AddFile(RowPath(row), RowNumber(row));
    }

    if (!m_worker->Start(qvsync::INFINITE, false)) {
        // The worker is dropped so that the destructor does not wait for its done event. m_idle
        // has to be set by hand, since StopWorker loops until it is set and no thread is left to
        // do it. The failure then takes the same way as any other stopped import.
        m_worker.reset();
        m_idle.Set();
        OnImportStopped(0, std::make_exception_ptr(CMyException(
                               E_OUTOFMEMORY, QStringLiteral("The import could not start: the system refused to "
                                                             "create its worker thread."))));
        return false;
    }
    UpdateControls();
    return true;
}

void CImagesFromDiskDlg::customEvent(QEvent *)
{
    // The waiting loops in StopWorker and the destructor deliver only MetaCall events, so this is
    // not reached from there and they call RunPending themselves.
    m_workerCalls.OnWakeUp();
}

void CImagesFromDiskDlg::OnStop()
{
    StopWorker();
    UpdateControls();
}

void CImagesFromDiskDlg::StopWorker()
{
    // Set before anything else, because it keeps InsertWithheldFiles from inserting files that
    // arrive while the loop below runs the worker's calls.
    m_stopEvent.Set();
    {
        // The worker may wait for an insertion: it sees the stop at once.
        std::lock_guard<std::mutex> held(m_takenLock);
    }
    // Taking the lock just before, if only for a moment, closes a gap: a waiter that has tested
    // the stop under the lock but is not yet asleep would otherwise miss this wake-up.
    m_takenChanged.notify_all();
    // The files handed over and not yet inserted never enter the job.
    m_withheld.clear();
    // Inside a sent call the worker waits for this very call: it notices the stop once the
    // call returns.
    if (m_sentDepth == 0) {
        m_stopping = true;
        // What a worker call queues here (the end of the import) waits for the next round,
        // by when the worker has mostly gone idle: the end then runs after this stop's tidying.
        while (!m_idle.IsSet()) {
            // The worker's calls have to be run while waiting: a worker that waits for a reply
            // from this thread could not go idle, and the loop would not end.
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
            m_workerCalls.RunPending();
            m_idle.Wait(1);
        }
        m_stopping = false;
    }
    // Calls run in the loop may have shown another preview or queued another file, so both are
    // cleared again.
    ResetProgressTexts();
    m_withheld.clear();
}

// ---- the worker's calls -------------------------------------------------------------------------

void CImagesFromDiskDlg::OnImportFileStart(const IMPORT_FILE_POSITION &position)
{
    const int row = FindFileRow(position.path);
    if (row >= 0)
        SetRowColours(row, 0x000000, 0xFFFFFF);
    m_fileText->setText(position.path);
    // The index counts from 0, so the first of 5 files reads "File 1 of 5."
    m_status->setText(FormatResource(596, {QString::number(position.index + 1), QString::number(position.count)}));
}

void CImagesFromDiskDlg::OnImportFileProgress(int percent)
{
    m_fileProgress->setValue(percent);
}

void CImagesFromDiskDlg::OnImportFileFailed(int kind, const QString &path, const QString &why)
{
    // The answer when no box is shown. An unreadable file is only noted for ReportUnreadableFiles,
    // so a folder with many damaged files does not halt the run at each one.
    int code = IDIGNORE;
    if (kind == FileUnreadable)
        m_unreadable.emplace_back(path, why);
    if (kind == FileMissing)
        code = ShowMessageBox(FormatResource(592, {path}), QString(), MB_ABORTRETRYIGNORE | MB_ICONWARNING, this);
    else if (kind == InvalidNumber)
        code = ShowMessageBox(FormatResource(628, {path}), QString(), MB_OKCANCEL | MB_ICONWARNING, this);
    // A retry leaves the row alone, as the same file is to be tried again. Otherwise the row turns
    // to the failure colour and loses its tick, so the next start skips it unless the operator
    // ticks it again. This holds for OK on an invalid number too, because that box offers no
    // retry.
    if (code != IDRETRY) {
        const int row = FindFileRow(path);
        if (row >= 0) {
            SetRowColours(row, kRowBack, kFailedText);
            m_files->SetItemValue(row, 0, Variant(false));
            m_files->RedrawRow(row);
        }
    }
    // The code has to be in place before the event is set, since a thread waiting for the reply
    // may read it at once.
    m_replyCode = code;
    m_reply.Set();
}

void CImagesFromDiskDlg::OnImportFileLoaded(const std::shared_ptr<IMPORTED_FILE> &file)
{
    m_image->SetBitmap(file->preview);
    // The row goes when the file is loaded, not when it is inserted, so files held back by a pause
    // are already off the list.
    RemoveFileRow(file->path);
    // Goes through the queue even when importing is on, so that it enters the job behind files
    // that are still held back.
    m_withheld.push_back(file);
    m_paused = !ImportingOn;
    InsertWithheldFiles();
}

void CImagesFromDiskDlg::InsertWithheldFiles()
{
    // An insertion's error box runs the worker's later calls: a file handed over meanwhile
    // goes in after it, from here, once the box is closed.
    if (m_inserting)
        return;
    // The conditions are tested again before each file, because an insertion can run further calls
    // and events in which the operator pauses or stops the import.
    while (ImportingOn && !m_withheld.empty() && !m_stopEvent.IsSet()) {
        const std::shared_ptr<IMPORTED_FILE> file = std::move(m_withheld.front());
        // Taken off before the insertion, which may run calls that add to the queue or clear it.
        m_withheld.pop_front();
        InsertImportedFile(file);
    }
}

void CImagesFromDiskDlg::InsertImportedFile(const std::shared_ptr<IMPORTED_FILE> &file)
{
    const QFileInfo info(file->path);
    // The name follows from how the image is kept. For "/in/scan.12.tif" a stored image gets
    // "scan.12" and a preview gets "scan.12.tif", or the whole path when paths are kept.
    QString name;
    if (!file->previewOnly)
        name = info.completeBaseName();
    else if (!file->keepPath)
        name = info.fileName();
    else
        name = file->path;
    // Set for just the length of the insertion: OnEvent uses it to tie the added image to this
    // file's key and tokens, and InsertWithheldFiles uses it to refuse a nested insertion.
    m_inserting = file;
    ReportExceptions([&] {
        JobImageOperations::Of(m_doc).AddImportedImage(file->number, file->bitmap, name, file->previewOnly,
                                                       file->correction, &file->prepared);
    });
    m_inserting.reset();
    // Counted as imported even when the insertion failed.
    ++m_imported;
    {
        std::lock_guard<std::mutex> held(m_takenLock);
        // Raised after a failure too, or a worker waiting for this file to be taken would not be
        // let on. The lock keeps the change from slipping past a waiter's test.
        ++m_filesTaken;
    }
    m_takenChanged.notify_all();
}

void CImagesFromDiskDlg::OnImportFileDone(const IMPORT_FILE_POSITION &position)
{
    // The product is made in 64 bits so that a large index does not overflow before the division.
    // Three files move the bar to 33, 66 and 100; a count of 0 leaves it where it is.
    if (position.count > 0)
        m_overall->setValue(int(std::int64_t(position.index + 1) * 100 / position.count));
}

void CImagesFromDiskDlg::OnImportFinished(int count)
{
    if (m_stopping) {
        // Reached from inside StopWorker: the end runs once the stop has tidied up.
        QMetaObject::invokeMethod(this, [this, count] { EndOfImport(true, count, nullptr); }, Qt::QueuedConnection);
        return;
    }
    EndOfImport(true, count, nullptr);
}

void CImagesFromDiskDlg::OnImportStopped(int count, std::exception_ptr failure)
{
    if (m_stopping) {
        // A stop made inside an insertion comes here before that insertion has been counted:
        // the count shown is the one of when the end is shown, after the insertion returned.
        (void)count;
        QMetaObject::invokeMethod(
            this, [this, failure] { EndOfImport(false, m_imported, failure); }, Qt::QueuedConnection);
        return;
    }
    EndOfImport(false, count, failure);
}

void CImagesFromDiskDlg::EndOfImport(bool finished, int count, std::exception_ptr failure)
{
    // The steps that may throw are wrapped one by one, so that a failure in one is reported and
    // the later ones still run, down to the stop event for the document's listeners.
    if (failure)
        ReportExceptions([&] { std::rethrow_exception(failure); });
    m_fileProgress->setValue(0);
    m_fileText->clear();
    m_previous->setText(FormatResource(finished ? 629 : 630, {QString::number(count)}));
    m_files->SetNoSelectionHighlight(FALSE);
    m_files->viewport()->update();
    update();
    ReportUnreadableFiles();
    // Comes after the insertions, when m_matching holds the keys that OnEvent gathered, and before
    // the stop event announces that the import is over.
    ReportExceptions([&] { m_matching.RunPostImport(this); });
    UpdateControls();
    ReportExceptions([&] {
        ImageImportStopEvent stopped(finished ? 1 : 0);
        m_doc.FireEvent(stopped);
    });
    // A stopped import leaves the dialog as it is, with the files not yet loaded still in the
    // list.
    if (finished)
        OnHide();
}

void CImagesFromDiskDlg::ReportUnreadableFiles()
{
    if (m_unreadable.empty())
        return;
    // A long list is cut: the rows stay red in the list for the rest.
    constexpr std::size_t kNamed = 20;
    QStringList lines{m_unreadable.size() == 1
                          ? QStringLiteral("1 file could not be read and was not imported:")
                          : QStringLiteral("%1 files could not be read and were not imported:").arg(m_unreadable.size())};
    for (std::size_t i = 0; i < m_unreadable.size() && i < kNamed; ++i) {
        const auto &[path, why] = m_unreadable[i];
        lines << QDir::toNativeSeparators(path) + QStringLiteral(": ")
                     + (why.isEmpty() ? QStringLiteral("The picture cannot be read.") : why);
    }
    // With 23 files the loop names 20 and this line reports 3 more.
    if (m_unreadable.size() > kNamed)
        lines << QStringLiteral("and %1 more, shown in red in the list.").arg(m_unreadable.size() - kNamed);
    // Emptied before the box opens: the box runs events, and a call that comes back here meanwhile
    // must not report the same files again.
    m_unreadable.clear();
    ShowMessageBox(lines.join(u'\n'), QString(), MB_OK | MB_ICONWARNING, this);
}

// ---- pausing and the document's events --------------------------------------------------------

void CImagesFromDiskDlg::OnPauseImporting()
{
    // The box does not toggle itself, so it still shows the state from before the click. While
    // importing it is unticked: checked is false, ImportingOn goes from true to false, and the
    // event carries false, the new value of the flag.
    const bool checked = m_pause->isChecked();
    ImportingOn = !ImportingOn;
    ImageImportGoEvent go(checked);
    // The dialog is attached to the document and gets this event back in OnEvent, where OnImportGo
    // sets the tick and inserts the files held back if importing is on again.
    m_doc.FireEvent(go);
}

void CImagesFromDiskDlg::OnImportGo()
{
    // Follows the shared flag and not a click, so a pause switched from elsewhere shows here as
    // well.
    m_pause->setChecked(!ImportingOn);
    m_paused = !ImportingOn;
    InsertWithheldFiles();
}

std::int32_t CImagesFromDiskDlg::OnEvent(EventSource *, Event *event)
{
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        UpdateControls();
    } else if (IsEventOf<FileCloseEvent>(event)) {
        // The worker has to stop when the job closes, because its files would go into that job;
        // those still held back are dropped.
        StopWorker();
        UpdateControls();
    } else if (IsEventOf<ImageImportGoEvent>(event)) {
        OnImportGo();
    } else if (IsEventOf<ImageAddedEvent>(event) && m_inserting) {
        // The event gives the id of the new image and m_inserting the file it came from, which is
        // how a key finds its image. Images added while no insertion from here is running are
        // passed over.
        const auto *added = static_cast<const ImageAddedEvent *>(event);
        m_matching.AddImportedKey(added->id, m_inserting->key, m_inserting->tokens);
    }
    return 0;
}
