/*
 * Imports images as they appear on the clipboard or arrive from a capture program. Both sources
 * end in QueueBitmap; one CThread at a time takes the front of m_queue, loads the bitmap and makes
 * a preview off the UI thread, then posts the result back through m_workerCalls. OnImageReady adds
 * it to the job, or withholds it while ImportingOn is false, and starts the next worker. Queue,
 * withheld list and m_worker are handled by the dialog's own methods, not by the worker. Serial
 * numbers let late calls from an earlier worker be ignored.
 */
#include "images/import/ImagesFromHotDlg.h"

#include "color/IcmRender.h"
#include "common/MemDC.h"
#include "common/MyException.h"
#include "common/Utilities.h"
#include "controls/ControlCommon.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/PropertiesEvents.h"
#include "images/ImageCorrection.h"
#include "images/ImageEvents.h"
#include "images/ImageOptions.h"
#include "images/ImageStore.h"
#include "images/ImportPreview.h"
#include "images/ImportState.h"
#include "controls/LutChoice.h"
#include "images/JobImages.h"
#include "images/import/ImageFromHotSettings.h"
#include "images/import/ImagesFromHotSetupDlg.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/Dib.h"
#include "images/JobImageOperations.h"
#include "platform/ui/DialogLayout.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <exception>

namespace {



// Shows an exception caught on a worker, on the UI thread, with the reporter of its kind.
void ReportOnUiThread(std::exception_ptr failure)
{
    // The queued call runs in the application object's thread, so the worker does not wait for the
    // message to be dismissed. The captured exception_ptr keeps the exception alive until then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [failure] { ReportExceptions([&] { std::rethrow_exception(failure); }); }, Qt::QueuedConnection);
}

} // namespace

// ---- preview -------------------------------------------------------------------------------


// ---- worker --------------------------------------------------------------------------------

CImagesFromHotDlg::CThread::CThread(CImagesFromHotDlg &dialog, QByteArray dib, std::int32_t number,
                                    const IMPORT_ADJUST &adjust, bool resizeOnly)
    : m_dialog(dialog), m_dib(std::move(dib)), m_number(number), m_adjust(adjust), m_resizeOnly(resizeOnly)
{
}

CImagesFromHotDlg::CThread::~CThread()
{
    // Never leave the thread waiting for a hand-over that will not come.
    stop.Set();
    // Set before Join, because Work may be blocked on this event and Join would then never return.
    handled.Set();
    Join();
}

// Runs on the worker thread. Returns null when the DIB cannot be loaded; exceptions are left to
// Work, which reports them and treats the image as failed.
std::shared_ptr<CImagesFromHotDlg::HOT_IMAGE> CImagesFromHotDlg::CThread::Load()
{
    std::shared_ptr<jvqImage::IBitmap> bitmap = jvqImage::CreateBitmap();
    bitmap->Reset(0);
    const HRESULT hr =
        bitmap->LoadPackedDib(reinterpret_cast<const std::uint8_t *>(m_dib.constData()), std::size_t(m_dib.size()));
    // Released as soon as loading has been tried, so the packed bytes are not held in memory while
    // the preview is made.
    m_dib = QByteArray();
    if (FAILED(hr))
        return nullptr;

    auto image = std::make_shared<HOT_IMAGE>();
    image->number = m_number;
    image->bitmap = bitmap;
    image->preview = MakeImportPreview(bitmap, m_resizeOnly);
    // The preview shows what the adjustments do, except sharpening, which a small copy
    // would only exaggerate.
    image->adjust = m_adjust;
    image->adjust.sharpen.on = 0;
    ApplyImageCorrection(image->preview, image->adjust);
    // Put back because this record's adjustments go on to AddImportedImage, which must still
    // receive the chosen sharpening.
    image->adjust.sharpen = m_adjust.sharpen;
    return image;
}

// Every path ends in one of three ways: nothing posted after a stop, OnImageReady with a record,
// or OnImageFailed. The failure has to be posted too, as otherwise m_worker would stay set and the
// queue would stand still.
std::int32_t CImagesFromHotDlg::CThread::Work()
{
    std::shared_ptr<HOT_IMAGE> image;
    try {
        image = Load();
    } catch (...) {
        ReportOnUiThread(std::current_exception());
        image.reset();
    }
    // Covers the case where Load threw before it released the bytes itself.
    m_dib = QByteArray();
    if (stop.IsSet())
        return 0;
    // Copied into the posted call, which may run after this worker object has been destroyed; for
    // the same reason the calls capture the dialog and not the thread.
    const std::uint64_t mine = serial;
    CImagesFromHotDlg *dialog = &m_dialog;
    if (image) {
        dialog->m_workerCalls.Post([dialog, mine, image] { dialog->OnImageReady(mine, image); });
        // The record stays ours until the dialog has taken it or stops us.
        handled.Wait();
    } else {
        // No wait here: there is no record to hand over, so the thread can end at once.
        dialog->m_workerCalls.Post([dialog, mine] { dialog->OnImageFailed(mine); });
    }
    return image ? 1 : 0;
}

// ---- dialog --------------------------------------------------------------------------------

CImagesFromHotDlg::CImagesFromHotDlg(CTheDocument &doc, ILUTListEditor *lutEditor, QWidget *parent, const QString &socketFolder)
    : QDialog(parent), m_doc(doc), m_lutEditor(lutEditor)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Images From Hot Source"));
    setModal(false);
    const ui::DialogLayout place(this, SetDlgCtrlID);

    place.Group(QStringLiteral("Sources"), -1, 7, 7, 110, 42);
    m_clipboardCheck = place.Check(QStringLiteral("&Clipboard"), IDC_CLIPBOARD, 14, 19, 96);
    m_captureCheck = place.Check(QStringLiteral("Capture &program"), IDC_CAPTURE_PROGRAM, 14, 33, 96);
    m_pauseCheck = place.Check(QStringLiteral("&Pause importing"), IDC_PAUSE, 14, 57, 96);
    auto *setup = new QPushButton(QStringLiteral("Set&up..."), this);
    place(setup, IDC_SETUP, 14, 75, 60, 14);
    auto *hide = new QPushButton(QStringLiteral("Hide"), this);
    place(hide, IDC_HIDE, 14, 93, 60, 14);
    place.Group(QStringLiteral("Last Image"), -1, 124, 7, 130, 100);
    auto *imagePlace = new QLabel(this);
    place(imagePlace, IDC_LAST_IMAGE, 131, 19, 116, 81);
    m_indexedNote = new QLabel(
        QStringLiteral("Note: The current file has indexed images. Images will not import unless the source "
                       "provides an image number."),
        this);
    m_indexedNote->setWordWrap(true);
    place(m_indexedNote, IDC_INDEXED_NOTE, 7, 112, 247, 18);
    place.FixedSize(261, 136);

    // A fixed grey face, white highlight and dark grey shadow, whatever the palette.
    m_imageCtl = new CImageCtl(this, {QColor(192, 192, 192), QColor(Qt::white), QColor(64, 64, 64)});
    // Refers to the placeholder label by its id, so that label has to be placed before this call.
    m_imageCtl->SubclassControl(IDC_LAST_IMAGE, this);

    m_timer = new QTimer(this);
    // One look at the clipboard per second, so a copied image is normally picked up within about
    // that time.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    connect(m_clipboardCheck, &QCheckBox::clicked, this, [this] { OnSourceChanged(); });
    connect(m_captureCheck, &QCheckBox::clicked, this, [this] { OnSourceChanged(); });
    connect(m_pauseCheck, &QCheckBox::clicked, this, [this](bool checked) {
        // A plain check box that does not toggle itself: it shows ImportingOn.
        m_pauseCheck->setChecked(!checked);
        OnPauseImporting();
    });
    connect(setup, &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(hide, &QPushButton::clicked, this, [this] { OnHide(); });

    m_capture = new capture::CaptureServer(*this, this);
    // A server that does not start leaves the dialog usable for the clipboard. The general text is
    // used when Start gave no reason of its own.
    if (!m_capture->Start(socketFolder, &m_captureError) && m_captureError.isEmpty())
        m_captureError = QStringLiteral("The capture sockets could not be opened.");

    m_doc.Attach(this);
    m_attached = true;
    const CImagesFromHotSettings &settings = CImagesFromHotSettings::Get();
    m_clipboardCheck->setChecked(settings.OnClipboard);
    m_captureCheck->setChecked(settings.OnVortane);
    m_pauseCheck->setChecked(!ImportingOn);
    // setChecked does not send clicked, so the timer is started here if the stored settings have
    // the clipboard on.
    OnSourceChanged();
    UpdateIndexedNote();
}

CImagesFromHotDlg::~CImagesFromHotDlg()
{
    // Ends the worker first, as it holds a reference to this dialog and posts calls to it; the
    // server and the document link follow.
    StopImporting();
    m_capture->Stop();
    if (m_attached)
        m_doc.Detach(this);
}

void CImagesFromHotDlg::customEvent(QEvent *)
{
    // Qt delivers this event in the dialog's own thread, which is what brings the worker's posted
    // calls over to the UI side.
    m_workerCalls.OnWakeUp();
}

void CImagesFromHotDlg::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the sources go on, as with "Hide".
    event->ignore();
    OnHide();
}

bool CImagesFromHotDlg::IsClipboardTimerRunning() const
{
    return m_timer->isActive();
}

// Images need an open job that may be changed. Both sources ask this before they take an image.
bool CImagesFromHotDlg::SourcesUsable() const
{
    return m_doc.IsOpen() && !m_doc.IsReadOnly();
}

void CImagesFromHotDlg::OnTimer()
{
    // An indexed job needs a number for every image, which the clipboard cannot give:
    // its image stays there for another program.
    if (!m_clipboardCheck->isChecked() || (m_doc.IsOpen() && m_doc.AreImagesIndexed()))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasImage())
        return;
    if (!SourcesUsable()) {
        // An image that cannot be imported now is removed, so it does not turn up in a job opened
        // later.
        clipboard->clear();
        return;
    }
    // A capture copy runs: this tick leaves the clipboard for the next one.
    if (m_capture->IsBusy())
        return;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return;
    // RGB888 has no alpha channel, so whatever format the clipboard held, the DIB is made from
    // plain 24-bit colour.
    QByteArray dib = jvqImage::MakePackedDib(image.convertToFormat(QImage::Format_RGB888));
    // Without this the next tick would find the same image and import it again.
    clipboard->clear();
    QueueBitmap(std::move(dib), m_announced);
}

// The number comes ahead of its bitmap and waits in m_announced until OnBitmap uses it. A refusal
// leaves the earlier value in place.
bool CImagesFromHotDlg::OnBitmapNumber(std::int32_t number)
{
    if (!m_captureCheck->isChecked() || !SourcesUsable())
        return false;
    m_announced = number;
    return true;
}

// Judges by the number stored in OnBitmapNumber, not by its argument. In an indexed job an
// announced 12 is accepted, while -1, the value after each captured bitmap, is refused.
bool CImagesFromHotDlg::AcceptBitmap(std::int32_t)
{
    if (!m_captureCheck->isChecked() || !SourcesUsable())
        return false;
    return !(m_doc.AreImagesIndexed() && m_announced <= 0);
}

void CImagesFromHotDlg::OnBitmap(QByteArray packedDib)
{
    QueueBitmap(std::move(packedDib), m_announced);
    // A number counts for one captured bitmap; left standing, it would be given to the next one as
    // well.
    m_announced = -1;
}

void CImagesFromHotDlg::QueueBitmap(QByteArray dib, std::int32_t number)
{
    m_queue.push_back({std::move(dib), number});
    StartNextWorker();
}

// The resize option is read here, on the UI side, and passed as a plain bool, so the worker needs
// no access to the document.
std::unique_ptr<CImagesFromHotDlg::CThread> CImagesFromHotDlg::MakeWorker(QByteArray dib, std::int32_t number,
                                                                          const IMPORT_ADJUST &adjust)
{
    return std::make_unique<CThread>(*this, std::move(dib), number, adjust,
                                     JobImages::Of(m_doc).Store().Options().ResizeDraftOnly());
}

// Safe to call at any time, since it does nothing while a worker exists, importing is paused or
// the queue is empty. Withheld images also block it, because they are older than the queue and
// must be added first.
void CImagesFromHotDlg::StartNextWorker()
{
    while (!m_worker && ImportingOn && m_withheld.empty() && !m_queue.empty()) {
        QUEUED next = std::move(m_queue.front());
        m_queue.pop_front();
        // Each worker reads its own copy of the settings, taken now.
        std::unique_ptr<CThread> worker =
            MakeWorker(std::move(next.dib), next.number, CImagesFromHotSettings::Get().MakeAdjust());
        // Set before Start, because Work reads it on the new thread.
        worker->serial = ++m_serial;
        if (worker->Start(qvsync::INFINITE, false))
            m_worker = std::move(worker);
        // A worker that cannot start is dropped with its DIB; the next one is tried.
    }
}

// Releases the worker from its wait, then joins and destroys it. The order matters: joining first
// would block the UI thread on a worker that is itself waiting for handled.
void CImagesFromHotDlg::FinishWorker()
{
    if (!m_worker)
        return;
    m_worker->handled.Set();
    m_worker->Join();
    m_worker.reset();
}

void CImagesFromHotDlg::OnImageReady(std::uint64_t serial, const std::shared_ptr<HOT_IMAGE> &image)
{
    // A call posted by a worker that has since been stopped finds no worker or a different serial,
    // and is dropped.
    if (!m_worker || serial != m_worker->serial)
        return;
    if (!ImportingOn) {
        // Paused while this image was being loaded: the finished record is kept for AddWithheld,
        // and no further worker starts.
        m_withheld.push_back(image);
        FinishWorker();
        return;
    }
    // The worker goes before the add, so an event fired by the add that closes the job finds no
    // worker to stop. The shared pointer keeps the record alive without it.
    FinishWorker();
    AddImage(*image);
    StartNextWorker();
}

// The bad image is skipped and the queue moves on; any exception was already reported by Work.
void CImagesFromHotDlg::OnImageFailed(std::uint64_t serial)
{
    if (!m_worker || serial != m_worker->serial)
        return;
    FinishWorker();
    StartNextWorker();
}

void CImagesFromHotDlg::AddImage(const HOT_IMAGE &image)
{
    // The preview is shown first, so it appears even when the add below fails.
    m_imageCtl->SetBitmap(image.preview);
    ReportExceptions([&] {
        JobImageOperations::Of(m_doc).AddImportedImage(image.number, image.bitmap, QString(), false, image.adjust);
    });
}

// Adds what was finished during a pause, in the order it was finished, before newer queue entries
// get a worker.
void CImagesFromHotDlg::AddWithheld()
{
    std::vector<std::shared_ptr<HOT_IMAGE>> images;
    // Taken out of the member first: if an add leads to StopImporting, that clears m_withheld and
    // not the list being walked here.
    images.swap(m_withheld);
    for (const auto &image : images) {
        // Closing the job from an event of an add drops the rest.
        if (!SourcesUsable())
            break;
        AddImage(*image);
    }
}

void CImagesFromHotDlg::StopImporting()
{
    if (m_capture)
        m_capture->CancelTransfer();
    if (m_worker) {
        // Set before FinishWorker, so a worker still loading leaves without posting. Load does not
        // look at stop, so the join lasts until the current image has been loaded.
        m_worker->stop.Set();
        FinishWorker();
    }
    // Calls still queued by a stopped worker find no worker of theirs and do nothing.
    ++m_serial;
    m_queue.clear();
    m_withheld.clear();
}

std::int32_t CImagesFromHotDlg::OnEvent(EventSource *, Event *event)
{
    if (IsEventOf<ImageImportGoEvent>(event)) {
        // The box follows ImportingOn whoever fired the event, so a pause switched elsewhere in
        // the program shows here too.
        m_pauseCheck->setChecked(!ImportingOn);
        if (ImportingOn) {
            AddWithheld();
            StartNextWorker();
        }
    } else if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event) ||
               IsEventOf<PropertiesChangeEvent>(event)) {
        UpdateIndexedNote();
    } else if (IsEventOf<FileCloseEvent>(event)) {
        // Images taken in for the closing job must not end up in the next one opened.
        StopImporting();
        UpdateIndexedNote();
    }
    return 0;
}

// Stores both choices at once, as this dialog has no OK. A timer already running is left alone, so
// a click on the capture box does not put off the next clipboard look.
void CImagesFromHotDlg::OnSourceChanged()
{
    CImagesFromHotSettings &settings = CImagesFromHotSettings::Get();
    settings.OnClipboard = m_clipboardCheck->isChecked();
    settings.OnVortane = m_captureCheck->isChecked();
    if (settings.OnClipboard) {
        if (!m_timer->isActive())
            m_timer->start();
    } else {
        m_timer->stop();
    }
}

// The click handler has already put the box back, so it still shows the old state. Pausing: box
// unchecked, ImportingOn goes from true to false, and the event carries false, the new state. The
// box itself changes when the event comes back through OnEvent.
void CImagesFromHotDlg::OnPauseImporting()
{
    const bool pausedCheck = m_pauseCheck->isChecked();
    ImportingOn = !ImportingOn;
    ImageImportGoEvent go(pausedCheck);
    m_doc.FireEvent(go);
}

void CImagesFromHotDlg::OnSetup()
{
    CImagesFromHotSetupDlg dlg(m_lutEditor, this);
    // Changed settings reach images whose worker starts afterwards; one already loading or
    // withheld keeps the adjustments it was given.
    dlg.exec();
}

void CImagesFromHotDlg::OnHide()
{
    hide();
}

void CImagesFromHotDlg::UpdateIndexedNote()
{
    // Shown for an open indexed job, the case in which OnTimer passes over clipboard images and
    // AcceptBitmap wants a number.
    m_indexedNote->setVisible(m_doc.IsOpen() && m_doc.AreImagesIndexed());
}
