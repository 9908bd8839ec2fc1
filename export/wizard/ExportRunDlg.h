#pragma once
// The export progress dialog: given the writer of the chosen export type, it runs the export
// as soon as it is shown. It resolves and sorts the writer's subjects, decides which images
// of each go out, fetches each image's bitmap, mask, background and crop, hands them to the
// writer, and shows the subject in hand, the progress of the image being saved and of the
// whole run, and a preview of the subject's picture. "Abort", Esc and closing the window
// only ask the run to stop after the step in hand; output written so far stays.
//
// The run paints the window and lets events through after the first subject and then a few
// times a second, not after every subject. A quit request met while it lets events through
// is held back: the run stops after the subject in hand, ends the writer as aborted and
// passes the quit on once it is over. An exception is shown in the program's error box and
// also ends the writer as aborted.
//
// The full-quality pictures are made ahead on worker threads, one per core
// (ExportPicturesAhead), and with them the file of each picture without mask or background
// (the writer's PictureFileMaker); the writer gets them in order on this thread, which writes
// the made bytes under the file's name, its text lines, and makes any other file itself.
//
// UI thread only. Run modally: exec() returns 1 when the run completed, else 2.

#include "export/ExportPicturesAhead.h"
#include "platform/com/Variant.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class CExportTo;
class CImageCtl;
class CTheDocument;
class QLabel;
class QProgressBar;
class QPushButton;
struct CROPSCALE;
namespace jvqImage {
class IBitmap;
}

/// The preview's picture: the bitmap cut as the crop record shows it (the same bitmap for
/// the identity record), white beyond the picture; null for an empty window.
std::shared_ptr<jvqImage::IBitmap> CropPreviewBitmap(const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                                     const CROPSCALE &crop);

class CExportDlg : public QDialog
{
public:
    /// The dialog's template and its controls.
    enum : int {
        IDD = 710,
        IDC_SUBJECT_TEXT = 1914,
        IDC_IMAGE_PROGRESS = 1915,
        IDC_STATUS = 1916,
        IDC_RUN_PROGRESS = 1917,
        IDC_PREVIOUS = 1918,
        IDC_PREVIEW = 1919,
    };

    CExportDlg(CTheDocument &document, CExportTo &writer, QWidget *parent = nullptr);
    ~CExportDlg() override;

    /// The run; true when it completed (not aborted, no error, no quit).
    bool RunExport();
    /// The image's full-quality bitmap (the stored draft when "UseDrafts" is on); a missing
    /// or unreadable file asks Abort, Retry or Ignore. Null when there is none.
    /// The picture's job for the workers (ExportPicturesAhead); null for a draft.
    ExportPicturesAhead::Job PictureJob(const QString &image);
    /// The image's picture for the writer: the draft, or the full-quality picture made ahead
    /// as entry `picture` (asked again on Retry).
    std::shared_ptr<jvqImage::IBitmap> GetExportBitmap(const QString &image, ExportPicturesAhead &ahead,
                                                       std::size_t picture);
    /// Shows the image's display bitmap cut by its crop; an empty id clears the preview.
    void ShowPreview(const QString &image);
    /// The count the run ends with: "Finished, 90 exported" ("Stopped" after an abort),
    /// the subjects skipped with why, those written without their picture, and the
    /// writer's notes, one line each. Empty when the run did not start or the program is
    /// closing. The export command shows it once the dialog has closed.
    QString Summary() const;
    /// Something was skipped or is worth a warning.
    bool SummaryWarns() const;
    /// Something failed: the written files could not be forced to the disk at the end.
    bool SummaryFails() const;
    /// Asks the run to stop after the step in hand (what "Abort" does).
    void Abort() { m_abort = true; }
    bool IsRunning() const { return m_running; }
    CImageCtl *Preview() const { return m_preview; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class XBitmapEventsSink;
    friend class XBitmapEventsSink;

    void OnStartTimer();
    void SetImageProgress(int percent);

    QProgressBar *m_runProgress;   // IDC_RUN_PROGRESS
    QProgressBar *m_imageProgress; // IDC_IMAGE_PROGRESS
    QLabel *m_subjectText;         // IDC_SUBJECT_TEXT
    QLabel *m_statusText;          // IDC_STATUS
    QLabel *m_previousText;        // IDC_PREVIOUS
    QPushButton *m_abortButton;    // 2
    CTheDocument &m_doc;
    CExportTo &m_writer;
    bool m_abort = false;
    CImageCtl *m_preview; // IDC_PREVIEW
    std::shared_ptr<XBitmapEventsSink> m_sink;
    bool m_started = false;
    bool m_running = false;
    QElapsedTimer m_imageBarPainted; // when bar IDC_IMAGE_PROGRESS was last painted at once
    // The closing count.
    bool m_counted = false; // the run got past Begin and was not cut short by a quit
    bool m_stopped = false;
    int m_exported = 0;
    struct SKIPPED {
        QString why;
        QStringList subjects; // each skipped subject's identifying text, in the order met
    };
    QStringList m_withoutPicture;  // written, but the picture file could not be read
    std::vector<SKIPPED> m_skipped; // in the order first met
    QStringList m_notes;
    QString m_syncError; // the run's error when its files could not be forced to the disk; else empty
    void CountSkipped(const QString &reason, const QString &item);
};
