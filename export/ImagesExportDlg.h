#pragma once
// The "Export images" dialog: the folder, which images to write (all, the view's selection
// or the images the view shows), and the progress of the run. The run writes one file per
// subject and matched image on the UI thread, in order, letting events through between
// images so that "S&top" works; the full-quality pictures are made ahead on worker threads,
// one per core (ExportPicturesAhead); every other choice comes from CImageExportSettings. Closing the
// dialog writes the folder and the image choice back to the settings.
//
// UI thread only. Run modally.

#include "controls/LutChoice.h"
#include "platform/com/Variant.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class CImageCtl;
class ExportPicturesAhead;

class IImageExportJob;
class IImagesViewChoice;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
namespace jvqImage {
class FileSyncBatch;
class IBitmap;
} // namespace jvqImage

class CImagesExportDlg : public QDialog
{
public:
    /// The dialog's template and its controls.
    enum : int {
        IDD = 172,
        IDC_FILTERED = 1828,
        IDC_FOLDER = 1911,
        IDC_BROWSE = 1912,
        IDC_SETUP = 1913,
        IDC_FILE_TEXT = 1914,
        IDC_FILE_PROGRESS = 1915,
        IDC_STATUS = 1916,
        IDC_RUN_PROGRESS = 1917,
        IDC_LAST_RESULT = 1918,
        IDC_PREVIEW = 1919,
        IDC_START = 1920,
        IDC_STOP = 1921,
        IDC_ALL = 1922,
        IDC_SELECTED = 1923,
        IDC_INCLUDE_OFF = 1924,
    };

    /// The "Last Image" preview: the picture inset by a fifteenth of the control on each
    /// side, its aspect kept, in the display's colours.
    using CImageCtl = ::CImageCtl; // the "Last Image" preview

    /// lutEditor may be null: the setup dialog then offers no LUT editing.
    CImagesExportDlg(IImageExportJob &job, IImagesViewChoice &view, ILUTListEditor *lutEditor,
                     QWidget *parent = nullptr);
    ~CImagesExportDlg() override;

    void done(int result) override;

    /// The export run, as "&Start" starts it.
    void RunExport();
    bool IsRunning() const { return m_running; }
    /// The last preview picture (null before the first image).
    std::shared_ptr<jvqImage::IBitmap> PreviewPicture() const;

private:
    class XBitmapEventsSink;

    void OnBrowse();
    void OnSetup();
    void OnStart();
    void EnableControls(bool running);
    void SaveControls();
    std::vector<QString> ChosenImages();
    /// Writes one file; false when nothing was written (Abort also asks the run to stop).
    /// Writes the image's file; its full-quality picture is entry `made` of ahead.
    bool ExportOneImage(const QString &id, int type, int bits, const Variant &lutTable, const QString &path,
                        ExportPicturesAhead &ahead, std::size_t made);
    /// Abort, Retry or Ignore for a failed image: true for Retry; Abort asks the run to stop.
    bool AskRetry(const QString &text);
    void SetFileProgress(int percent);

    IImageExportJob &m_job;
    IImagesViewChoice &m_view;
    ILUTListEditor *m_lutEditor;

    QProgressBar *m_runProgress;  // IDC_RUN_PROGRESS
    QProgressBar *m_fileProgress; // IDC_FILE_PROGRESS
    QLabel *m_fileText;           // IDC_FILE_TEXT
    QLineEdit *m_folder;          // IDC_FOLDER
    QLabel *m_status;             // IDC_STATUS
    QLabel *m_lastResult;         // IDC_LAST_RESULT
    QButtonGroup *m_choice;       // 0 "&All", 1 "S&elected", 2 "&Filtered"
    QCheckBox *m_includeOff;      // IDC_INCLUDE_OFF
    CImageCtl *m_preview;         // IDC_PREVIEW
    std::vector<QWidget *> m_idleControls;
    QPushButton *m_stopButton; // IDC_STOP

    bool m_stop = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
    int m_closeResult = 0;
    std::vector<QString> m_selected;
    std::vector<QString> m_filtered;
    std::shared_ptr<XBitmapEventsSink> m_sink;
    jvqImage::FileSyncBatch *m_syncBatch = nullptr; // the run's, while it runs

    friend class XBitmapEventsSink;
};

