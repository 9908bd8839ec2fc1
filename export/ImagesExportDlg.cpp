/*
 * Runs the images export from a modal dialog, from choosing images to writing their files. OnStart
 * calls RunExport, which plans names and folders, creates the folders, has pictures made ahead and
 * passes each entry to ExportOneImage for preview, rendering and saving. Events are let through
 * between images, so the user can stop or close the dialog, or the application can quit, in
 * mid-run. Those requests are kept as flags and acted on after the image in hand. Since the dialog
 * may be destroyed meanwhile, code that follows such a point checks a guarded pointer before
 * touching members.
 */
#include "export/ImagesExportDlg.h"

#include "color/IcmRender.h"
#include "common/CleanFileName.h"
#include "common/MyException.h"
#include "common/PathUtils.h"
#include "common/PumpMessagesAndIdle.h"
#include "common/Thread.h"
#include "export/ExportPicturesAhead.h"
#include "export/ImageExportJob.h"
#include "export/ImageExportPlan.h"
#include "export/ImageExportRender.h"
#include "export/ImageExportSettings.h"
#include "images/ImageCtl.h"
#include "images/ImageViewRequests.h"
#include "export/ImagesExportSetupDlg.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <set>

namespace {

// These values are the button ids in m_choice, so checkedId can be compared with them directly.
constexpr int kAll = 0;
constexpr int kSelected = 1;
constexpr int kFiltered = 2;

// "%1!d!" and "%1!s!" are the message forms of the program's string table.
QString Format(QString text, const QString &first, const QString &second = QString())
{
    // Either form of the first placeholder takes the same text: kImageOf with "3" and "12" gives
    // "Image 3 of 12".
    text.replace(QStringLiteral("%1!d!"), first).replace(QStringLiteral("%1!s!"), first);
    text.replace(QStringLiteral("%2!d!"), second);
    return text;
}

const QString kUnableToCreateDirectory = QStringLiteral("Unable to create directory %1!s!");
const QString kUnableToWriteFile = QStringLiteral("Unable to write file %1!s!");
const QString kImageOf = QStringLiteral("Image %1!d! of %2!d!");
const QString kBrowseTitle = QStringLiteral("Path to export images to");

// Holds back a quit request met while the run lets events through; the run stops after the
// image in hand and the request is made again once the run is over.
class QuitCatcher : public QObject
{
public:
    // The filter sits on the application object, where quit events arrive, and works only as long
    // as this object lives.
    QuitCatcher() { QCoreApplication::instance()->installEventFilter(this); }
    ~QuitCatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            seen = true;
            // Returning true swallows the event; RunExport posts a new one when it is done.
            return true;
        }
        return false;
    }
};

} // namespace

// Carries the save's progress to bar IDC_FILE_PROGRESS of the dialog given as the cookie.
class CImagesExportDlg::XBitmapEventsSink : public jvqImage::IBitmapEvents
{
public:
    std::int16_t OnStart(std::intptr_t) override { return 1; }
    std::int16_t OnEnd(std::intptr_t) override { return 1; }
    std::int16_t OnProgress(int done, int total, std::intptr_t cookie) override
    {
        // The product is formed in 64 bits: 30000000 of 60000000 bytes would reach 3000000000,
        // beyond a 32-bit int, before the division gives 50. The test on total keeps out a
        // division by zero.
        if (cookie != 0 && total > 0)
            reinterpret_cast<CImagesExportDlg *>(cookie)->SetFileProgress(int(qint64(done) * 100 / total));
        return 1;
    }
};

CImagesExportDlg::CImagesExportDlg(IImageExportJob &job, IImagesViewChoice &view, ILUTListEditor *lutEditor,
                                   QWidget *parent)
    : QDialog(parent), m_job(job), m_view(view), m_lutEditor(lutEditor),
      m_sink(std::make_shared<XBitmapEventsSink>())
{
    setWindowTitle(QStringLiteral("Export images"));
    setObjectName(QString::number(IDD));
    setModal(true);
    const ui::DialogLayout place(this);

    place(new QLabel(QStringLiteral("Folder:"), this), "folderLabel", 7, 9, 30, 8);
    m_folder = place.Edit(IDC_FOLDER, 40, 7, 180);
    auto *browse = place.Button(QStringLiteral("&Browse..."), IDC_BROWSE, 226, 6, 60, 14);

    place.Group(QStringLiteral("Images"), "choiceGroup", 7, 24, 130, 62);
    m_choice = new QButtonGroup(this);
    const struct {
        const char *text;
        int id;
        int index;
    } radios[] = {
        {"&All", IDC_ALL, kAll}, {"S&elected", IDC_SELECTED, kSelected}, {"&Filtered", IDC_FILTERED, kFiltered}};
    int y = 35;
    for (const auto &r : radios) {
        place.Radio(m_choice, QString::fromLatin1(r.text), r.id, r.index, 14, y, 110);
        y += 12;
    }
    m_includeOff = place.Check(QStringLiteral("Include &off"), IDC_INCLUDE_OFF, 14, 71, 110);

    m_preview = new CImageCtl(this);
    m_preview->setAccessibleName(QStringLiteral("Last Image"));
    place(m_preview, IDC_PREVIEW, 143, 24, 143, 100);

    place.Group(QStringLiteral("Export Status"), "statusGroup", 7, 90, 130, 64);
    m_runProgress = new QProgressBar(this);
    m_runProgress->setRange(0, 100);
    m_runProgress->setTextVisible(false);
    place(m_runProgress, IDC_RUN_PROGRESS, 14, 101, 116, 10);
    m_status = new QLabel(this);
    place(m_status, IDC_STATUS, 14, 114, 116, 8);
    place(new QLabel(QStringLiteral("Previous"), this), "previousLabel", 14, 126, 116, 8);
    m_lastResult = new QLabel(this);
    place(m_lastResult, IDC_LAST_RESULT, 14, 138, 116, 8);

    place.Group(QStringLiteral("Current file"), "fileGroup", 7, 158, 279, 36);
    m_fileText = new QLabel(this);
    place(m_fileText, IDC_FILE_TEXT, 14, 168, 265, 8);
    m_fileProgress = new QProgressBar(this);
    m_fileProgress->setRange(0, 100);
    m_fileProgress->setTextVisible(false);
    place(m_fileProgress, IDC_FILE_PROGRESS, 14, 179, 265, 10);

    auto *setup = place.Button(QStringLiteral("Set&up..."), IDC_SETUP, 7, 200, 60, 14);
    auto *start = place.Button(QStringLiteral("&Start"), IDC_START, 98, 200, 60, 14);
    m_stopButton = place.Button(QStringLiteral("S&top"), IDC_STOP, 162, 200, 60, 14);
    auto *exit = place.Button(QStringLiteral("Exit"), "2", 226, 200, 60, 14);
    place.FixedSize(293, 221);

    // These are the controls locked during a run. Stop is left out because EnableControls switches
    // it the opposite way.
    m_idleControls = {m_folder, browse, m_choice->button(kAll), m_choice->button(kSelected),
                      m_choice->button(kFiltered), m_includeOff, setup, start, exit};

    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(setup, &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
    // Stop only raises the flag; RunExport looks at it after each image, so a file is not broken
    // off halfway.
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_stop = true; });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    // Opening: the folder, the view's selection and shown images, the image choice.
    const CImageExportSettings &settings = CImageExportSettings::Get();
    m_folder->setText(settings.Path);
    m_selected = m_view.SelectedImageIds();
    m_filtered = m_view.ShownImageIds();
    int choice = kAll;
    // If both flags are stored, the filtered choice wins. The selected choice needs a selection,
    // as its button is disabled without one.
    if (settings.DoFiltered)
        choice = kFiltered;
    else if (settings.DoSelected && !m_selected.empty())
        choice = kSelected;
    m_choice->button(choice)->setChecked(true);
    m_includeOff->setChecked(settings.DoOff);
    // Whether off images go too is the settings' choice; the box is not offered.
    m_includeOff->setVisible(false);
    EnableControls(false);
}

CImagesExportDlg::~CImagesExportDlg() = default;

std::shared_ptr<jvqImage::IBitmap> CImagesExportDlg::PreviewPicture() const
{
    return m_preview->GetBitmap();
}

// Exit reaches this through reject. During a run the close is only noted, because RunExport is
// still on the call stack and using the dialog; OnStart repeats the call with the kept result.
void CImagesExportDlg::done(int result)
{
    if (m_running) {
        // A close asked for while the run goes on: stop after the image in hand, then close.
        m_stop = true;
        m_closeAfterRun = true;
        m_closeResult = result;
        return;
    }
    // The controls are stored whatever the result, so leaving with Exit keeps the choices as well.
    // This fills the settings object and does not write the profile.
    SaveControls();
    QDialog::done(result);
}

void CImagesExportDlg::SaveControls()
{
    CImageExportSettings &settings = CImageExportSettings::Get();
    settings.Path = m_folder->text();
    // Both flags false stands for all images.
    settings.DoSelected = m_choice->checkedId() == kSelected;
    settings.DoFiltered = m_choice->checkedId() == kFiltered;
    settings.DoOff = m_includeOff->isChecked();
}

void CImagesExportDlg::EnableControls(bool running)
{
    for (QWidget *control : m_idleControls)
        control->setEnabled(!running);
    // Must follow the loop, which has just enabled every idle control, including the Selected
    // button that makes no sense with an empty selection.
    if (!running)
        m_choice->button(kSelected)->setEnabled(!m_selected.empty());
    m_stopButton->setEnabled(running);
}

void CImagesExportDlg::OnBrowse()
{
    ui::FolderDialogRequest request;
    request.caption = kBrowseTitle;
    request.directory = m_folder->text();
    request.parent = this;
    // A cancelled dialog gives no value and leaves the folder text as it was.
    if (const auto folder = ui::CurrentDialogs().FolderDialog(request))
        m_folder->setText(QDir::toNativeSeparators(*folder));
}

void CImagesExportDlg::OnSetup()
{
    CImagesExportSetupDlg setup(m_job.FieldNames(), m_lutEditor, this);
    setup.exec();
}

void CImagesExportDlg::OnStart()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Events handled during the run can destroy the dialog, so its life is watched from outside.
    // The cursor is restored before the test because that needs no member.
    QPointer<CImagesExportDlg> alive(this);
    RunExport();
    QApplication::restoreOverrideCursor();
    if (!alive)
        return;
    if (m_closeAfterRun) {
        // Cleared before done is called. RunExport has reset m_running by now, so done closes the
        // dialog this time and does not postpone again.
        m_closeAfterRun = false;
        done(m_closeResult);
    }
}

void CImagesExportDlg::SetFileProgress(int percent)
{
    m_fileProgress->setValue(percent);
}

std::vector<QString> CImagesExportDlg::ChosenImages()
{
    std::vector<QString> ids;
    switch (m_choice->checkedId()) {
    case kSelected:
        ids = m_selected;
        break;
    case kFiltered:
        ids = m_filtered;
        break;
    // All images is also the fallback should no button be checked.
    default:
        ids = m_job.ImageIds();
        break;
    }
    const bool withOff = m_includeOff->isChecked();
    std::vector<QString> chosen;
    // Blank images are left out in every choice, while off images are left out only when the box
    // is clear.
    for (const QString &id : ids)
        if (!m_job.IsImageBlank(id) && (withOff || !m_job.IsImageOff(id)))
            chosen.push_back(id);
    return chosen;
}

bool CImagesExportDlg::AskRetry(const QString &text)
{
    const int answer = ShowMessageBox(text, QString(), MB_ABORTRETRYIGNORE | MB_ICONWARNING, this);
    // Abort and Ignore both return false, but only Abort also ends the run; after Ignore it goes
    // on with the next image.
    if (answer == IDABORT)
        m_stop = true;
    return answer == IDRETRY;
}

// Leaves m_running false on every path where the dialog survives, as OnStart relies on that to
// carry out a postponed close.
void CImagesExportDlg::RunExport()
{
    const QString folder = m_folder->text();
    // Checked before m_running is set, so this early return has no controls to unlock.
    if (folder.isEmpty() || !CreateFolderPath(folder)) {
        ShowMessageBox(Format(kUnableToCreateDirectory, folder), QString(), MB_OK, this);
        return;
    }
    m_running = true;
    EnableControls(true);
    m_preview->SetBitmap(nullptr);
    m_status->clear();
    m_lastResult->clear();
    m_runProgress->setValue(0);

    const std::vector<QString> chosenIds = ChosenImages();
    // Painted at once, because collecting and planning come before the loop first lets events
    // through.
    repaint();

    const CImageExportSettings &settings = CImageExportSettings::Get();
    ImageExportNaming naming;
    naming.filenamePre = settings.FilenamePre;
    naming.filenamePost = settings.FilenamePost;
    naming.filenameExt = settings.FilenameExt;
    naming.folder = settings.Folder;
    naming.originalFilename = settings.OriginalFilename;
    const int type = settings.Type;
    const int bits = settings.Bits;
    Variant lutTable;
    // With no table named, lutTable stays empty, which the renderer takes as no look-up table.
    if (!settings.LUT.isEmpty())
        settings.LUTs.FindByName(settings.LUT).GetTable(lutTable);

    // Clears a stop left over from an earlier run; without this the next run would end after its
    // first image.
    m_stop = false;
    int exported = 0;
    QPointer<CImagesExportDlg> alive(this);
    QuitCatcher quit;
    const QString root = AddTrailingSlash(QDir::toNativeSeparators(folder));
    // The files are forced to the disk together once the run is over, not one by one.
    jvqImage::FileSyncBatch batch;
    // ExportOneImage reaches the batch through this pointer. It points to a local, so it must be
    // reset before this method returns.
    m_syncBatch = &batch;

    // A return inside the lambda ends only the export itself; forcing the files to the disk and
    // the clean-up below still run.
    const bool ranToEnd = ReportExceptions([&] {
        // The set only says which images take part. The order of writing comes from the plan.
        const std::set<QString> chosen(chosenIds.begin(), chosenIds.end());
        const ImageExportPlan plan = BuildImageExportPlan(root, naming, m_job.CollectSubjects(chosen, settings.Field));
        // A folder that cannot be made (a link leading out, a path too long for the disk)
        // fails its own subjects with its message; the others are still written.
        std::set<QString> failedDirectories;
        for (const QString &directory : plan.directories) {
            // A folder of the job's may already exist as a link leading out of the export
            // folder: checked on the disk before it is entered and again once made.
            if (!IsPathInsideFolder(folder, directory) || !CreateFolderPath(directory)
                || !IsPathInsideFolder(folder, directory)) {
                ShowMessageBox(Format(kUnableToCreateDirectory, RemoveTrailingSlash(directory)), QString(), MB_OK,
                               this);
                failedDirectories.insert(directory);
                // The message box lets events through, so the dialog may be gone or a quit may
                // have been caught by the time it closes.
                if (!alive || quit.seen)
                    return;
            }
        }
        m_fileText->clear();
        const auto failed = [&](const ImageExportEntry &entry) {
            // Cutting the file name off the full path leaves the directory with its separator:
            // "C:\out\A\x.jpg" less 5 characters is "C:\out\A\". The lookup compares that exact
            // text.
            return failedDirectories.count(entry.fullPath.left(entry.fullPath.size() - entry.fileName.size())) != 0;
        };
        // The pictures are made ahead on the workers, each only as large as its file needs
        // where nothing is drawn over it at its own size (a mask, a background) or sharpened.
        const CImageExportSettings &sizes = CImageExportSettings::Get();
        // An empty size asks for the full picture. It is used when the size is kept or sharpening
        // is on, since RenderForExport sharpens before it resamples.
        const QSize out = sizes.SameSize || sizes.Sharpen.on ? QSize() : QSize(sizes.SizeX, sizes.SizeY);
        ExportPicturesAhead ahead(
            plan.entries.size(),
            [&](std::size_t k) -> ExportPicturesAhead::Job {
                const ImageExportEntry &entry = plan.entries[k];
                // An empty job holds the place of a skipped entry, so index k keeps matching the
                // position in the plan.
                if (failed(entry))
                    return {};
                const ImageExportPictures pictures = m_job.GetPictures(entry.imageId);
                return m_job.PrepareFinal(entry.imageId, pictures.mask || pictures.background ? QSize() : out);
            },
            jvq::AllowedCoreCount());
        const int total = int(plan.entries.size());
        int running = 0;
        for (const ImageExportEntry &entry : plan.entries) {
            // Counted before the skip, so that number and index stay in step with the plan. If the
            // second of 4 entries has failed, the third still shows as "Image 3 of 4", takes the
            // picture at index 2 and moves the bar to 75.
            ++running;
            if (failed(entry))
                continue;
            m_fileText->setText(entry.fileName);
            m_status->setText(Format(kImageOf, QString::number(running), QString::number(total)));
            if (ExportOneImage(entry.imageId, type, bits, lutTable, entry.fullPath, ahead, std::size_t(running - 1)))
                ++exported;
            if (m_stop)
                break;
            m_runProgress->setValue(int(qint64(running) * 100 / total));
            PumpMessagesAndIdle();
            // Tested straight after events were let through, before the next entry touches a
            // member.
            if (!alive || quit.seen)
                return;
        }
    });
    (void)ranToEnd;
    // What was written is forced to the disk, the run complete or not; a failure is the
    // run's error. Only locals are read until the dialog is known to be alive.
    const QString notOnDisk = FinishRunFileSync(batch, folder);
    if (alive)
        m_syncBatch = nullptr;
    // Shown without a parent, since the dialog is gone or about to close and its result line would
    // not be seen.
    if (!notOnDisk.isEmpty() && (quit.seen || !alive))
        ShowMessageBox(notOnDisk, QString(), MB_OK | MB_ICONERROR);

    if (quit.seen) {
        // The application is closing: nothing more is shown; the request goes on once the
        // run has left the dialog alone.
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        // Makes OnStart close the dialog as rejected; with m_running false, done does not hold the
        // close back. The posted quit event waits in the queue until this method has returned and
        // its QuitCatcher is gone, so it is not swallowed again.
        if (alive) {
            m_running = false;
            m_closeAfterRun = true;
            m_closeResult = QDialog::Rejected;
        }
        return;
    }
    if (!alive)
        return;
    m_running = false;
    EnableControls(false);
    m_fileText->clear();
    m_fileProgress->setValue(100);
    // The count covers only files that were saved; ignored images and those in failed folders are
    // not in it.
    QString result = ExportCountText(m_stop, exported);
    if (!notOnDisk.isEmpty())
        result += u'\n' + notOnDisk;
    m_lastResult->setText(result);
}

// Returns true only when the file was written. After false, m_stop tells whether the run should
// end or go on with the next image.
bool CImagesExportDlg::ExportOneImage(const QString &id, int type, int bits, const Variant &lutTable,
                                      const QString &path, ExportPicturesAhead &ahead, std::size_t made)
{
    const CImageExportSettings &settings = CImageExportSettings::Get();
    const ImageExportPictures pictures = m_job.GetPictures(id);

    ExportRenderOptions options;
    options.sameSize = settings.SameSize;
    options.width = settings.SizeX;
    options.height = settings.SizeY;
    options.dpi = settings.DPI;
    options.transparencyUse = settings.TransparencyUse;
    options.transparencyColor = settings.TransparencyColor;
    // The preview is made from the display picture with the same crop, mask and background, and
    // appears before the slower full-quality work. It is cut but not resampled, and gets no
    // look-up table or sharpening.
    if (pictures.display) {
        ExportRenderOptions preview = options;
        preview.final = false;
        preview.sharpen.on = 0;
        m_preview->SetBitmap(
            RenderForExport(pictures.display, pictures.mask, pictures.background, pictures.crop, preview));
    }

    bool abort = false;
    // Retry calls the wrapped function again, so it is given RenderFinal as well as the place of
    // the picture made ahead.
    const auto rendered = RenderAskingRetry(ahead.TakeThenRender(made, [&] { return m_job.RenderFinal(id); }),
                                            m_job.ImageFileName(id), this, abort);
    if (abort)
        m_stop = true;
    // Tests the optional, not the pointer. A null picture passes, RenderForExport returns null for
    // it, and SaveImageFile raises E_POINTER, which ends the run instead of skipping the image
    // unseen.
    if (!rendered)
        return false;
    const std::shared_ptr<jvqImage::IBitmap> &final = *rendered;

    options.final = true;
    options.lutTable = lutTable;
    options.sharpen = settings.Sharpen;
    const auto picture = RenderForExport(final, pictures.mask, pictures.background, pictures.crop, options);

    // The names are cleaned already; this is the last guard that a file named from job data
    // stays in the chosen folder.
    const bool inside = IsPathInsideFolder(m_folder->text(), path);
    // The picture is rendered once and only the save is repeated. A path outside the folder never
    // reaches SaveImageFile: each round counts as failed and asks again, until Ignore or Abort.
    for (;;) {
        SetFileProgress(0);
        // The cookie is this dialog's address, which the sink casts back to move the file bar.
        const bool saved =
            inside
            && SaveImageFile(picture, path, type, bits, m_sink, reinterpret_cast<std::intptr_t>(this), m_syncBatch);
        SetFileProgress(100);
        if (saved)
            return true;
        if (!AskRetry(Format(kUnableToWriteFile, path)))
            return false;
    }
}
