#pragma once
// "Printing": the modeless window of a print run. It says where the pages go, which file and
// page are being written, shows a small preview of the current page and the bar, and offers
// the only way to stop the run: "&Abort", which sets PrintAborted. The main window is
// disabled meanwhile; the run's message pumps let this window react between pages.
//
// UI thread only.

#include "controls/OwnerCtl.h"
#include "print/PrintTo.h"

#include <QDialog>
#include <QImage>
#include <QRect>

class CPage;
class QLabel;
class QProgressBar;
class QPushButton;
namespace jvqImage {
struct TJvqSize;
}

/// The output the print settings select, as the print dialogs name it: the print-job file,
/// bitmap files, the bitmap-dump component's name (its ProgID when unnamed), PDF, or the
/// printer's name.
QString PrintOutputDescription();

class CPrintProgressDlg : public QDialog, public CPrintingDlg, private COwnerCtlOwner
{
public:
    enum : int {
        IDD = 178,
        IDC_PRINTER_TEXT = 2429,
        IDC_FILE_TEXT = 2430,
        IDC_PROGRESS = 2431,
        IDC_ABORT = 2432,
        IDC_PAGE_TEXT = 2433,
        IDC_PREVIEW = 2434,
    };
    /// Clears PrintAborted; centred on the parent once shown.
    explicit CPrintProgressDlg(QWidget *parent = nullptr);
    ~CPrintProgressDlg() override;

    void SetProgressPos(int percent) override;
    void SetFileText(const QString &path) override;
    void SetPageText(const QString &text);
    /// Draws the page (visible: the part shown, relative 1 x 1 for all of it) into the
    /// preview; a failure keeps the previous preview.
    void ShowPreview(CPage *page, const jvqImage::TJvqSize &visible);
    /// Paints the whole window on screen at once, nothing else (ui::PaintWindowNow).
    void PaintNow();

    /// Where a preview control's client rectangle has the page drawn: inset by a fifteenth
    /// of its size on each side.
    static QRect PreviewArea(const QRect &client);
    /// The last preview drawn, at the preview control's size.
    const QImage &PreviewImage() const { return m_preview; }

protected:
    /// Escape and closing the window act as "&Abort"; the run closes the window itself.
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void OnAbort();
    void Paint(COwnerCtl *ctl, QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) override;

    QLabel *m_printerText;
    QLabel *m_fileText;
    QLabel *m_pageText;
    QProgressBar *m_bar;
    COwnerCtl *m_previewCtl;
    QPushButton *m_abort;
    QImage m_preview;
};
