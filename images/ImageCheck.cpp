// The image check: dialog 717 with its table of failed images and its thumbnail.

#include "images/ImageCheck.h"

#include "color/IcmRender.h"
#include "common/MemDC.h"
#include "common/MyException.h"
#include "common/PathUtils.h"
#include "common/PumpMessagesAndIdle.h"
#include "common/Utilities.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "document/Document.h"
#include "document/JobApplication.h"
#include "images/ImagesList.h"
#include "engine/imaging/Bitmap.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

namespace {


} // namespace

// ---- quit watch ----------------------------------------------------------------------------

ApplicationQuitWatch::ApplicationQuitWatch()
{
    // A filter on the application object sees the events of the objects in its thread too, which
    // is why eventFilter compares watched before it looks at the type.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

// After Resume the filter is already gone; Qt ignores a second removal.
ApplicationQuitWatch::~ApplicationQuitWatch()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool ApplicationQuitWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        m_seen = true;
        // Held back: the event loops would otherwise end under the operation's feet.
        return true;
    }
    return false;
}

// The filter has to go first, or it would swallow the new quit as well. The quit is queued, so it
// runs from an event loop after the caller has returned, not inside this call. Seen stays true
// afterwards.
void ApplicationQuitWatch::Resume()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

// ---- thumbnail -----------------------------------------------------------------------------


// ---- dialog --------------------------------------------------------------------------------

CCheckImagesDlg::CCheckImagesDlg(CTheDocument &doc, QWidget *parent) : QDialog(parent), m_doc(doc)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Check images"));
    setModal(true);
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    // Positions are given in dialog units and scaled by the dialog font's base units. The id is
    // set as object name and as control id, so a control can be found either way.
    auto place = [&](QWidget *control, int id, int x, int y, int width, int height) {
        control->setObjectName(QString::number(id));
        SetDlgCtrlID(control, id);
        ui::SetTemplateGeometry(control, ui::DialogRectToPixels(QRect(x, y, width, height), units));
    };

    auto *group = new QGroupBox(QStringLiteral("Checking"), this);
    place(group, -1, 7, 7, 318, 62);
    // Only a placeholder: it carries the id and place that the SubclassControl call further down
    // refers to.
    auto *thumbnailPlace = new QLabel(this);
    place(thumbnailPlace, IDC_THUMBNAIL, 14, 18, 60, 45);
    m_statusLabel = new QLabel(this);
    place(m_statusLabel, IDC_STATUS, 82, 22, 236, 10);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    place(m_progress, IDC_PROGRESS, 82, 38, 236, 10);

    m_table = new CGridCtrl(this);
    m_table->Create(ui::DialogRectToPixels(QRect(7, 76, 318, 120), units), this, IDC_TABLE);
    ui::MarkTemplatePlaced(m_table);
    m_table->setObjectName(QString::number(IDC_TABLE));
    // The title serves as storage for the column headings. SetUpTable splits it at the bars, so it
    // must be set before that call.
    m_table->setWindowTitle(QStringLiteral("Image|Matched to|Error"));

    m_stopButton = new QPushButton(QStringLiteral("Stop"), this);
    place(m_stopButton, IDC_STOP, 221, 203, 50, 14);
    m_exit = new QPushButton(QStringLiteral("Exit"), this);
    place(m_exit, IDCANCEL, 275, 203, 50, 14);
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_stop = true; });
    // QDialog::reject ends in the virtual done, so Exit, like Esc, passes through the override
    // that defers closing while a check runs.
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(ui::DialogRectToPixels(QRect(0, 0, 332, 224), units).size());

    m_thumbnail = new CImageCtl(this);
    m_thumbnail->SubclassControl(IDC_THUMBNAIL, this);
    SetUpTable();
}

void CCheckImagesDlg::SetUpTable()
{
    // A read-only list: rows are picked whole and nothing is edited in place.
    m_table->SetEditable(FALSE);
    m_table->SetListMode(TRUE);
    m_table->SetSingleSelection(TRUE);
    m_table->SetHeadingClicks(FALSE);
    m_table->SetColumnCount(3);
    m_table->SetRowCount(1);
    m_table->SetFixedRowCount(1);
    m_table->SetFixedColumnCount(0);
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    // Nine eighths of the base height: a base of 16 pixels gives a heading row of 18.
    m_table->SetRowHeight(0, units.cy * 9 / 8);
    const QStringList headings = m_table->windowTitle().split(QLatin1Char('|'));
    for (int c = 0; c < 3 && c < headings.size(); ++c)
        m_table->SetItemText(0, c, headings[c]);
    // The control's own client width: its viewport is laid out only once the dialog shows, and
    // until then has a placeholder size that would squeeze the columns to a few pixels.
    const int width = m_table->contentsRect().width();
    // The outer columns are rounded down and the middle one takes the rest, so the three always
    // fill the width: 501 pixels give 175, 251 and 75.
    const int first = width * 35 / 100;
    const int last = width * 15 / 100;
    m_table->SetColumnWidth(0, first);
    m_table->SetColumnWidth(1, width - first - last);
    m_table->SetColumnWidth(2, last);
}

// The dialog is shown without its own event loop while CheckAll runs and pumps events itself; exec
// starts only afterwards, to wait for Exit. The two early returns cover a dialog that must not
// wait: one already hidden for a quit, and one whose closing was asked for during the check.
int CCheckImagesDlg::DoModal()
{
    adjustSize();
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    show();
    // Paints at once, as rendering the first image would otherwise hold up the queued paint.
    repaint();
    CheckAll();
    if (m_endedByQuit)
        return IDCANCEL;
    // During the check done only noted the request, so the closing is carried out here.
    if (m_closeAsked) {
        QDialog::done(QDialog::Rejected);
        return IDCANCEL;
    }
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// While a check runs, a close request becomes two flags: m_stop ends the loop in CheckAll after
// the current image, and m_closeAsked tells DoModal to close instead of waiting.
void CCheckImagesDlg::done(int result)
{
    if (m_checking) {
        // Hiding now would hand the main window back while the check still walks the job.
        m_stop = true;
        m_closeAsked = true;
        return;
    }
    QDialog::done(result);
}

// Walks the images one by one on the UI thread, handling events after each. It can end in three
// ways: at the end of the list, by m_stop, or by a quit, which returns early with the dialog
// hidden. The flags are reset first, so an earlier run does not affect this one.
void CCheckImagesDlg::CheckAll()
{
    m_exit->setEnabled(false);
    m_stopButton->setEnabled(true);
    m_stop = false;
    m_endedByQuit = false;
    m_closeAsked = false;
    m_checking = true;
    // Also when an image's failure other than a missing or unreadable file leaves the check.
    const auto checked = qScopeGuard([this] { m_checking = false; });

    // Blank images are dropped before counting, so the status text and the progress cover only
    // images that are really rendered.
    std::vector<QString> ids;
    {
        const ID_LIST all = JobImageOperations::Of(m_doc).GetImageIds();
        for (const QString &id : all.Items())
            if (!JobImageAdjustments::Of(m_doc).IsImageBlank(id))
                ids.push_back(id);
    }
    const int count = int(ids.size());

    ApplicationQuitWatch quit;
    for (int b = 0; b < count && !m_stop; ++b) {
        const QString &id = ids[std::size_t(b)];
        m_status = QStringLiteral("Image %1 of %2").arg(b + 1).arg(count);
        m_statusLabel->setText(m_status);
        m_thumbnail->SetImage(JobImages::Of(m_doc).GetImageBitmap(id, 4));
        // The bitmap itself is not wanted; rendering without an exception is the test. A
        // CMyException becomes a table row and the loop goes on, while other exception types leave
        // CheckAll.
        try {
            JobImages::ImageBitmap full = JobImages::Of(m_doc).RenderImageBitmap(id);
            full.reset();
        } catch (const CMyException &e) {
            AddFailure(id, e.hr());
        }
        // Whole percentages, rounded down: three images give 33, 66 and 100. With no images the
        // loop body never runs, so count is not 0 here.
        m_progress->setValue((b + 1) * 100 / count);

        // Waiting events first, so a quit is seen before the idle work runs.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!quit.Seen())
            PumpMessagesAndIdle();
        // Asked again because the quit may also arrive while PumpMessagesAndIdle handles messages.
        if (quit.Seen()) {
            // The application is ending: close at once and let the quit go on.
            m_endedByQuit = true;
            // Hidden directly, since done would only note the request while m_checking is set.
            // Resume comes last, and its queued quit waits until the callers have unwound.
            hide();
            quit.Resume();
            return;
        }
    }
    // After a stop the last picture stays on view; a full run clears it.
    if (!m_stop)
        m_thumbnail->SetImage(nullptr);

    m_exit->setEnabled(true);
    m_stopButton->setEnabled(false);
}

// Goes from the image to its row and tries subject, folder and miscellaneous text in that order;
// the first kind that applies decides. The text is empty for an image without a row, an unmatched
// row, or a match whose subject or folder no longer exists.
QString CCheckImagesDlg::MatchedToText(const QString &id)
{
    const QString rowId = RowOfImage(m_doc, id);
    if (rowId.isEmpty())
        return QString();
    if (m_doc.IsMatchedWithSubject(rowId)) {
        const QString subject = m_doc.GetMatchedSubjectId(rowId);
        return m_doc.ItemExists(subject) ? m_doc.GetItemTagText(subject) : QString();
    }
    if (m_doc.IsMatchedWithFolder(rowId)) {
        const QString folder = m_doc.GetMatchedFolderId(rowId);
        return m_doc.FolderExists(folder) ? m_doc.GetFolderTagText(folder) : QString();
    }
    if (m_doc.IsMatchedWithMisc(rowId))
        return m_doc.GetMatchMiscText(rowId);
    return QString();
}

void CCheckImagesDlg::AddFailure(const QString &id, HRESULT hr)
{
    // Two codes have their own wording; every other failure is shown as Unknown.
    const QString error = hr == E_CANNOT_FIND_IMAGE_FILE   ? QStringLiteral("Missing")
                          : hr == E_CANNOT_OPEN_IMAGE_FILE ? QStringLiteral("Invalid")
                                                           : QStringLiteral("Unknown");
    QString image;
    if (JobImages::Of(m_doc).GetImagesList().Get(id)->IsPreviewOnly())
        image = GetPathName(JobImageAdjustments::Of(m_doc).GetImageFileName(id));
    image.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QString matched = MatchedToText(id);
    // The new row's index is needed to fill the other two columns.
    const int row = m_table->InsertRow(image);
    m_table->SetItemText(row, 1, matched);
    m_table->SetItemText(row, 2, error);
}

void OnCheckImages(CTheDocument &doc)
{
    // DoModal returns only when checking and waiting are over, so the dialog can live on the
    // stack.
    CCheckImagesDlg dlg(doc, doc.App().MainWindow());
    dlg.DoModal();
}
