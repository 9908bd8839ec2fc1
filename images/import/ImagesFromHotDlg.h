#pragma once
// "Images From Hot Source": the modeless dialog that takes images as they arrive hot, one at
// a time and without a file, from the clipboard (polled once a second) and from capture
// programs (the local sockets of platform/capture). Each bitmap is copied into a packed DIB
// of our own and queued; one worker at a time turns the front of the queue into a bitmap of
// the imaging engine with the hot-source adjustments and hands it back, and the dialog adds
// it to the job through the document.
//
// While importing is paused (ImportingOn false) bitmaps keep arriving: a handed-back one is
// withheld and the queue waits; on resume they are added in the order they arrived.
// Closing the job drops them all.
//
// UI thread only. A worker reaches the dialog only by queued calls, which the dialog
// ignores once it has stopped that worker; StopImporting joins the worker, so no call of
// it can arrive later.

#include "common/Events.h"
#include "engine/components/ImportAdjust.h"
#include "common/Thread.h"
#include "controls/OwnerCtl.h"
#include "images/ImageCtl.h"
#include "images/import/WorkerCalls.h"
#include "platform/capture/CaptureServer.h"

#include <QByteArray>
#include <QDialog>

#include <cstdint>
#include <deque>
#include <memory>

class CTheDocument;
class ILUTListEditor;
class QCheckBox;
class QLabel;
class QTimer;
namespace jvqImage {
class IBitmap;
}

class CImagesFromHotDlg : public QDialog, public EventSink, public capture::ICaptureSink
{
public:
    static constexpr int IDD = 505;
    /// The dialog's controls.
    enum : int {
        IDC_CLIPBOARD = 3013,
        IDC_CAPTURE_PROGRAM = 3014,
        IDC_PAUSE = 3006,
        IDC_SETUP = 1812,
        IDC_HIDE = 1815,
        IDC_LAST_IMAGE = 1803,
        IDC_INDEXED_NOTE = 3015,
    };

    /// What a worker hands back: the image number, the imported bitmap, its preview (turned,
    /// flipped and with the LUT, never sharpened) and the adjustments kept with the image.
    struct HOT_IMAGE {
        std::int32_t number = -1;
        std::shared_ptr<jvqImage::IBitmap> bitmap;
        std::shared_ptr<jvqImage::IBitmap> preview;
        IMPORT_ADJUST adjust;
    };

    /// The "Last Image" preview: the last added image on a grey face.
    using CImageCtl = ::CImageCtl;

    /// Loads one queued packed DIB on its own thread. It owns the DIB, which is freed as
    /// soon as the bitmap holds the pixels (or cannot). resizeOnly: the preview is reduced by
    /// the quick resize (the option "Resize (faster)"), else by the smooth resample.
    class CThread : public jvq::thread
    {
    public:
        CThread(CImagesFromHotDlg &dialog, QByteArray dib, std::int32_t number, const IMPORT_ADJUST &adjust,
                bool resizeOnly);
        ~CThread() override;

        /// Set by the dialog once it has taken the record (or when it stops the worker).
        qvsync::Event handled{qvsync::Event::ManualReset};
        std::uint64_t serial = 0;

    protected:
        std::int32_t Work() override;

    private:
        std::shared_ptr<HOT_IMAGE> Load();

        CImagesFromHotDlg &m_dialog;
        QByteArray m_dib;
        std::int32_t m_number;
        IMPORT_ADJUST m_adjust;
        bool m_resizeOnly;
    };

    /// lutEditor: the LUT list editor its "Setup" offers (not owned; null: the setup's LUT
    /// button is off). socketFolder: where the capture sockets are made (the user's runtime
    /// folder when empty).
    CImagesFromHotDlg(CTheDocument &doc, ILUTListEditor *lutEditor, QWidget *parent = nullptr,
                      const QString &socketFolder = QString());
    ~CImagesFromHotDlg() override;

    /// The clipboard poll, run by the 1000 ms timer while the clipboard source is on.
    void OnTimer();
    /// Appends the DIB and its number to the queue; starts a worker when none runs.
    void QueueBitmap(QByteArray dib, std::int32_t number);
    /// Starts a worker on the front of the queue unless one runs or importing is paused. A
    /// worker whose thread cannot start gives up its DIB and the next one is tried.
    void StartNextWorker();
    /// Stops the running worker (joined before this returns), drops the queue, the withheld
    /// images and a capture copy under way.
    void StopImporting();

    std::int32_t OnEvent(EventSource *source, Event *event) override;

    // The capture programs' requests (platform/capture).
    bool OnBitmapNumber(std::int32_t number) override;
    bool AcceptBitmap(std::int32_t senderPid) override;
    void OnBitmap(QByteArray packedDib) override;

    void OnSourceChanged();
    void OnPauseImporting();
    void OnSetup();
    void OnHide();
    void UpdateIndexedNote();

    capture::CaptureServer &GetCaptureServer() { return *m_capture; }
    /// Empty when the capture sockets are open, else why they are not.
    const QString &CaptureError() const { return m_captureError; }
    std::size_t QueuedCount() const { return m_queue.size(); }
    std::size_t WithheldCount() const { return m_withheld.size(); }
    bool IsWorkerRunning() const { return m_worker != nullptr; }
    std::int32_t AnnouncedNumber() const { return m_announced; }
    bool IsClipboardTimerRunning() const;
    CImageCtl *GetImageCtl() const { return m_imageCtl; }

protected:
    /// The worker for one DIB; tests return one whose thread cannot start.
    virtual std::unique_ptr<CThread> MakeWorker(QByteArray dib, std::int32_t number, const IMPORT_ADJUST &adjust);
    void closeEvent(QCloseEvent *event) override;
    // Only the worker's wake-ups come as custom events (CWorkerCalls::EventType); the event
    // is not read, as the worker made it outside the calls' lock.
    void customEvent(QEvent *event) override;

private:
    struct QUEUED {
        QByteArray dib;
        std::int32_t number;
    };

    void OnImageReady(std::uint64_t serial, const std::shared_ptr<HOT_IMAGE> &image);
    void OnImageFailed(std::uint64_t serial);
    void AddImage(const HOT_IMAGE &image);
    /// Lets the worker go and waits for its thread to end.
    void FinishWorker();
    void AddWithheld();
    bool SourcesUsable() const;

    CTheDocument &m_doc;
    ILUTListEditor *m_lutEditor;
    // The workers' calls to this dialog (the hand-off and its order: WorkerCalls.h).
    CWorkerCalls m_workerCalls{*this};
    QCheckBox *m_clipboardCheck = nullptr;
    QCheckBox *m_captureCheck = nullptr;
    QCheckBox *m_pauseCheck = nullptr;
    QLabel *m_indexedNote = nullptr;
    CImageCtl *m_imageCtl = nullptr;
    std::int32_t m_announced = -1;
    std::unique_ptr<CThread> m_worker;
    std::uint64_t m_serial = 0;
    std::deque<QUEUED> m_queue;
    /// Handed back while paused, in arrival order.
    std::vector<std::shared_ptr<HOT_IMAGE>> m_withheld;
    QTimer *m_timer = nullptr;
    capture::CaptureServer *m_capture = nullptr;
    QString m_captureError;
    bool m_attached = false;
};
