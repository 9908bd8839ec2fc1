/*
 * Shows the state of a print run and takes the user's request to stop it. The run pushes in the
 * percentage, the file and page texts and a preview; the texts repaint at once, without waiting
 * for the event loop. ShowPreview renders into an image, which Paint copies to the control
 * whenever it is redrawn. The button, Escape and closing the window all end in OnAbort, which
 * raises PrintAborted and leaves the window open, so stopping depends on the run watching that
 * flag.
 */
#include "print/PrintProgressDlg.h"

#include "common/PathUtils.h"
#include "composite/Page.h"
#include "composite/Render.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/PaintOnly.h"
#include "print/PrintSettings.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>

#include <exception>

// The printer is the default case, so an unknown target type is also described by the printer's
// name.
QString PrintOutputDescription()
{
    PrintSettings &settings = *PrintSettings::Instance();
    switch (settings.TargetType) {
    case PrintSettings::ToPrintJobFile:
        return QStringLiteral("Harrowind Print Job file");
    case PrintSettings::ToBitmapFiles:
        return QStringLiteral("Bitmap file");
    case PrintSettings::ToBitmapDump:
        return settings.BmpDumpComponent.name.isEmpty() ? settings.BmpDumpComponent.progId
                                                                : settings.BmpDumpComponent.name;
    case PrintSettings::ToPdf:
        return QStringLiteral("PDF file");
    default:
        return settings.Printer.GetName();
    }
}

CPrintProgressDlg::CPrintProgressDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Printing"));
    setObjectName(QString::number(IDD));
    setModal(false);
    const ui::DialogLayout place(this);

    place.Group(QStringLiteral("To"), QStringLiteral("toGroup"), 7, 7, 236, 50);
    place.Label(QStringLiteral("Printer:"), 14, 20, 30);
    m_printerText = place(new QLabel(this), IDC_PRINTER_TEXT, 46, 20, 190, 8);
    place.Label(QStringLiteral("File:"), 14, 31, 30);
    m_fileText = place(new QLabel(this), IDC_FILE_TEXT, 46, 31, 190, 8);
    place.Label(QStringLiteral("Page:"), 14, 42, 30);
    m_pageText = place(new QLabel(this), IDC_PAGE_TEXT, 46, 42, 190, 8);
    m_bar = place(new QProgressBar(this), IDC_PROGRESS, 7, 64, 236, 10);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_previewCtl = place(new COwnerCtl(this, this), IDC_PREVIEW, 250, 7, 100, 80);
    m_abort = place.Button(QStringLiteral("&Abort"), IDC_ABORT, 100, 80, 50, 14);
    place.FixedSize(357, 101);

    m_printerText->setText(PrintOutputDescription());
    connect(m_abort, &QPushButton::clicked, this, [this] { OnAbort(); });
    if (parent)
        move(parent->geometry().center() - rect().center());
    // A stop left over from an earlier run would otherwise still be set for this one.
    PrintAborted = false;
}

CPrintProgressDlg::~CPrintProgressDlg() = default;

void CPrintProgressDlg::SetProgressPos(int percent)
{
    // QProgressBar ignores a value outside its range, so 105 would leave the bar where it was;
    // clamped, it shows 100.
    m_bar->setValue(std::clamp(percent, 0, 100));
}

void CPrintProgressDlg::SetFileText(const QString &path)
{
    m_fileText->setText(GetPathName(path));
    m_fileText->repaint();
}

void CPrintProgressDlg::SetPageText(const QString &text)
{
    m_pageText->setText(text);
    m_pageText->repaint();
}

QRect CPrintProgressDlg::PreviewArea(const QRect &client)
{
    // Whole-number division: a 100 by 80 client is inset by 6 and 5, leaving 88 by 70. A side
    // under 15 pixels gets no inset.
    const int dx = client.width() / 15, dy = client.height() / 15;
    return client.adjusted(dx, dy, -dx, -dy);
}

void CPrintProgressDlg::ShowPreview(CPage *page, const jvqImage::TJvqSize &visible)
{
    const QRect client = m_previewCtl->GetClientRect();
    if (client.isEmpty())
        return;
    try {
        // At the screen's own resolution, so the preview is sharp on a scaled screen.
        const qreal ratio = m_previewCtl->devicePixelRatioF();
        // At a ratio of 1.5 a 100 by 80 client gets a 150 by 120 image; with the ratio set on it,
        // the painter still works in client coordinates.
        QImage image((QSizeF(client.size()) * ratio).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        {
            // The block ends the painter before the image is assigned to m_preview.
            QPainter dc(&image);
            const QPalette &colours = palette();
            const QRect all(QPoint(0, 0), client.size());
            dc.fillRect(all, colours.color(QPalette::Button));
            const QRect area = PreviewArea(all);
            // RECT's far edges are exclusive, while QRect::right() is left plus width minus one,
            // so they are computed from the width and height.
            const jvqImage::RECT target{area.left(), area.top(), area.left() + area.width(),
                                        area.top() + area.height()};
            RenderPagePreview(&dc, target, page, visible, 0, true, 0, nullptr);
            // The 3-D frame: light at top and left, shadow at bottom and right.
            const int r = all.width() - 1, b = all.height() - 1;
            dc.setPen(colours.color(QPalette::Light));
            dc.drawLine(0, 0, r, 0);
            dc.drawLine(0, 0, 0, b);
            dc.setPen(colours.color(QPalette::Dark));
            dc.drawLine(0, b, r, b);
            dc.drawLine(r, 0, r, b);
        }
        m_preview = image;
    } catch (const std::exception &) {
        // The previous preview stays.
        return;
    }
    m_previewCtl->viewport()->repaint();
}

void CPrintProgressDlg::PaintNow()
{
    // This window alone, on screen at once (a window just shown is given its exposure first),
    // so "&Abort" shows before the first page is built.
    ui::PaintWindowNow(this);
}

void CPrintProgressDlg::Paint(COwnerCtl *ctl, QPainter *dc, const QRect &, const QRect &client)
{
    // Null until a first ShowPreview succeeds; a plain background stands there until then.
    if (m_preview.isNull())
        dc->fillRect(client, ctl->palette().color(QPalette::Button));
    else
        dc->drawImage(client.topLeft(), m_preview);
}

void CPrintProgressDlg::OnAbort()
{
    PrintAborted = true;
    m_abort->setEnabled(false);
}

// The base reject is not called, as it would hide the dialog. The disabled button doubles as the
// mark that a stop was already asked for.
void CPrintProgressDlg::reject()
{
    if (m_abort->isEnabled())
        OnAbort();
}

void CPrintProgressDlg::closeEvent(QCloseEvent *event)
{
    // An ignored close event keeps the window open.
    event->ignore();
    if (m_abort->isEnabled())
        OnAbort();
}
