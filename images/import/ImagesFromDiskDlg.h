#pragma once
// "Images From Disk": the modeless dialog in which the operator lists image files, chooses
// how they are imported, and starts, pauses and stops the import. A worker (CThread,
// ImportFromDiskThread.h) loads the checked files one by one and hands each to the dialog,
// which adds it to the job on the UI thread.
//
// Worker and dialog talk by three kinds of call. Most are handed over without a wait (start
// of a file, progress, a loaded file, end of a file): they run on the UI thread in the order
// given, and those that arrive after a stop are dropped. A "posted" question (a failed file)
// is answered through the reply event, for which the worker waits with the stop event, stop
// winning. The end of the import is "sent": the worker waits until it has run. Loaded files
// go into a queue the dialog inserts from in order, one at a time (a file that arrives while
// an insertion's error box is open waits its turn), and not while importing is paused; the
// worker waits only while importing is paused or when two files it handed over are not yet
// inserted. StopWorker sets stop, drops the queue and lets the worker's pending calls run
// until the worker has set idle. Records pass as shared pointers.
//
// The Images screen makes the dialog once and only shows or hides it afterwards; the
// dialog's destruction stops and joins a running worker. UI thread only.

#include "common/Events.h"
#include "images/import/ImportMatching.h"
#include "images/import/WorkerCalls.h"
#include "platform/sync/Event.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CImageCtl;

class CGridCtrl;
class CTheDocument;
class ILUTListEditor;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
struct IMPORTED_FILE;
struct IMPORT_SNAPSHOT;
struct IMPORT_FILE_NAME;
namespace jvqImage {
class IBitmap;
}

/// Where the worker stands: the file's path, its index in the import (from 0) and the
/// number of files of the import.
struct IMPORT_FILE_POSITION
{
    QString path;
    int index = 0;
    int count = 0;
};

class CImagesFromDiskDlg : public QDialog, public EventSink
{
public:
    class CThread;
    using CImageCtl = ::CImageCtl; // the "Last Image" preview

    /// Kinds of failed file the worker reports.
    enum FailedKind { FileMissing = 0, FileUnreadable = 1, InvalidNumber = 2 };
    /// The dialog and its controls.
    enum : int {
        IDD = 168,
        IDC_FILES = 3176,
        IDC_EMPTY_LIST = 3178,
        IDC_ADD_DIRECTORY = 3177,
        IDC_ADD_MASKED = 3179,
        IDC_ADD_SELECTED = 3180,
        IDC_NUMERIC_ORDER = 3548,
        IDC_ALPHABETIC_ORDER = 3549,
        IDC_SETUP = 1812,
        IDC_USE_EXIF = 3553,
        IDC_CREATE_SUBJECTS = 3551,
        IDC_CREATE_SUBJECTS_SETUP = 3552,
        IDC_FILE_TEXT = 1820,
        IDC_FILE_PROGRESS = 1822,
        IDC_LAST_IMAGE = 1803,
        IDC_STATUS = 1817,
        IDC_OVERALL_PROGRESS = 1818,
        IDC_PREVIOUS = 1819,
        IDC_START = 1801,
        IDC_STOP = 1802,
        IDC_PAUSE = 3006,
        IDC_HIDE = 1815,
    };

    /// Colours of the file list (0x00BBGGRR).
    static constexpr std::uint32_t kRowText = 0x000000;
    static constexpr std::uint32_t kRowBack = 0xFFFFFF;
    static constexpr std::uint32_t kFailedText = 0x4040FF;

    /// lutEditor: the LUT list editor its "Setup" offers (not owned; null: the setup's LUT
    /// button is off). The subjects made for imported images take their fields from
    /// detailsFromImages.
    CImagesFromDiskDlg(CTheDocument &document, ILUTListEditor *lutEditor, DetailsFromImagesSource detailsFromImages,
                       QWidget *parent = nullptr);
    ~CImagesFromDiskDlg() override;

    CTheDocument &Document() { return m_doc; }

    // ---- the file list ----
    CGridCtrl &FileList() { return *m_files; }
    /// Adds the path's row, or updates it: checked again, with the new number; a row that
    /// is already listed keeps its place and colours.
    void AddFileRow(const QString &path, int number);
    int FindFileRow(const QString &path) const;
    void RemoveFileRow(const QString &path);
    void SetRowColours(int row, std::uint32_t background, std::uint32_t text);
    bool IsRowChecked(int row) const;
    QString RowPath(int row) const;
    int RowNumber(int row) const;
    /// Enables the controls for the job's state and whether an import runs.
    void UpdateControls();

    // ---- commands ----
    void OnEmptyList();
    void OnAddDirectory();
    void OnAddMasked();
    void OnAddSelected();
    void OnStart();
    void OnStop();
    void OnPauseImporting();
    void OnHide();

    // ---- the import ----
    /// Starts an import of the checked rows; false when none could start (an error has then
    /// been shown and the import has ended as stopped with 0 imported).
    bool StartWorker();
    /// Stops a running import and waits, running the worker's calls, until it is idle.
    void StopWorker();
    bool IsImporting() const { return !m_idle.IsSet(); }
    /// The image held back while importing is paused (the first of them); null when none.
    std::shared_ptr<IMPORTED_FILE> WithheldFile() const
    {
        return m_withheld.empty() ? nullptr : m_withheld.front();
    }
    CImportMatching &Matching() { return m_matching; }
    /// The preview of the last image loaded; null when none.
    std::shared_ptr<jvqImage::IBitmap> LastImage() const;

    // ---- the worker's calls, on the UI thread ----
    void OnImportFileStart(const IMPORT_FILE_POSITION &position);
    void OnImportFileProgress(int percent);
    /// why: for a file that exists but cannot be read, the reason in a sentence; the end of
    /// the import names every such file with its reason.
    void OnImportFileFailed(int kind, const QString &path, const QString &why = QString());
    void OnImportFileLoaded(const std::shared_ptr<IMPORTED_FILE> &file);
    void OnImportFileDone(const IMPORT_FILE_POSITION &position);
    void OnImportFinished(int count);
    /// failure: what ended the import early, shown before the end-of-import steps.
    void OnImportStopped(int count, std::exception_ptr failure = nullptr);
    void OnImportGo();

    std::int32_t OnEvent(EventSource *source, Event *event) override;

    /// The worker of the next import; tests replace it to exercise a refused start.
    using WorkerFactory =
        std::function<std::unique_ptr<CThread>(CImagesFromDiskDlg &dialog, const IMPORT_SNAPSHOT &snapshot)>;
    void SetWorkerFactory(WorkerFactory factory) { m_workerFactory = std::move(factory); }

    /// The dialogs behind "Set&up ..." (the import options; without one, the setup dialog
    /// with no LUT editor) and "Setu&p ..." (forming subjects from unmatched images), which
    /// the application supplies. "Setu&p ..." stays disabled while it has no dialog: a
    /// button that does nothing must not look as if it would.
    using DialogRunner = std::function<void(QWidget *parent)>;
    void SetSetupDialogs(DialogRunner importSetup, DialogRunner subjectsSetup);

protected:
    void closeEvent(QCloseEvent *event) override;
    // Only the worker's wake-ups come as custom events (CWorkerCalls::EventType); the event
    // is not read, as the worker made it outside the calls' lock.
    void customEvent(QEvent *event) override;

private:
    friend class CThread;

    void BuildControls();
    void SetUpFileList();
    int FileRowHeight() const;
    void AddSortedFiles(std::vector<IMPORT_FILE_NAME> files, const QString &folder);
    void OnFileListClick(int row, int col);
    void ToggleRow(int row);
    /// Inserts the files handed over, in order, while importing is on and no insertion
    /// runs already.
    void InsertWithheldFiles();
    void InsertImportedFile(const std::shared_ptr<IMPORTED_FILE> &file);
    void EndOfImport(bool finished, int count, std::exception_ptr failure);
    void ResetProgressTexts();
    /// The files that could not be read, each with why, in one box.
    void ReportUnreadableFiles();

    CTheDocument &m_doc;

    // Controls, named by their ids.
    CGridCtrl *m_files = nullptr;
    QPushButton *m_emptyList = nullptr;
    QPushButton *m_addDirectory = nullptr;
    QPushButton *m_addMasked = nullptr;
    QPushButton *m_addSelected = nullptr;
    QButtonGroup *m_order = nullptr;
    QCheckBox *m_useExif = nullptr;
    QCheckBox *m_createSubjects = nullptr;
    QPushButton *m_createSubjectsSetup = nullptr;
    QPushButton *m_setup = nullptr;
    QLabel *m_fileText = nullptr;
    QProgressBar *m_fileProgress = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_overall = nullptr;
    QLabel *m_previous = nullptr;
    CImageCtl *m_image = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QCheckBox *m_pause = nullptr;
    QPushButton *m_hide = nullptr;

    // Row of each listed path; paths compare exactly.
    std::map<QString, int> m_rows;

    // The protocol with the worker.
    qvsync::Event m_stopEvent{qvsync::Event::ManualReset, false};
    qvsync::Event m_idle{qvsync::Event::ManualReset, true};
    qvsync::Event m_reply{qvsync::Event::ManualReset, false};
    std::atomic<int> m_replyCode{0};
    // The worker's sent and posted calls (the hand-off and its order: WorkerCalls.h).
    CWorkerCalls m_workerCalls{*this};
    // Loaded files handed over and not yet inserted: held back while paused, or behind an
    // insertion under way.
    std::deque<std::shared_ptr<IMPORTED_FILE>> m_withheld;
    std::shared_ptr<IMPORTED_FILE> m_inserting;
    // The current import (1, 2, ...): the worker's calls carry the number of theirs.
    std::uint64_t m_import = 0;
    // Files inserted in the current import (a failed insertion counts): the count shown.
    int m_imported = 0;
    // Files of the current import that could not be read: path and why, in the order met.
    std::vector<std::pair<QString, QString>> m_unreadable;
    // Files inserted, for the worker's waits; under m_takenLock.
    std::mutex m_takenLock;
    std::condition_variable m_takenChanged;
    std::uint64_t m_filesTaken = 0;
    // Whether importing is paused (ImportingOn false), as the worker may read it.
    std::atomic<bool> m_paused{false};
    std::unique_ptr<CThread> m_worker;
    WorkerFactory m_workerFactory;
    DialogRunner m_setupDialog;
    DialogRunner m_subjectsSetupDialog;
    // Sent calls being handled: the worker waits on them, so a stop made inside one cannot
    // wait for the worker.
    int m_sentDepth = 0;
    bool m_stopping = false;
    bool m_destroying = false;

    CImportMatching m_matching;
    ILUTListEditor *m_lutEditor;
};
