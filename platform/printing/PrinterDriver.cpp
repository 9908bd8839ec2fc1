/*
 * Puts QPrinter behind the PrinterDevice interface and translates between DEVMODE blocks and Qt's
 * page, duplex, colour and resolution settings. A printer name is looked up with QPrinterInfo, its
 * page sizes become numbered papers, and those numbers link a block's paper field to a Qt page
 * size in both directions. The device is a small state machine: StartDoc, then StartPage, drawing
 * and EndPage for each page, then EndDoc or AbortDoc, with calls out of order answered by false or
 * null. The Qt painter is opened at the first page and stays open across pages until the document
 * ends.
 */
#include "platform/printing/PrinterDriver.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace printing {

namespace {

// Returns a reference to the slot itself, so InstallPrinterDriver can exchange the pointer through
// it. The slot is null until a driver is installed, and it does not own what it points to.
PrinterDriver *&InstalledDriver()
{
    static PrinterDriver *driver = nullptr;
    return driver;
}

// Paper numbers the printer's own sizes start at.
constexpr std::int16_t kFirstOwnPaper = 256;

// Rounding to whole tenths lets sizes be compared exactly later: A4, 210 by 297 mm, becomes 2100
// by 2970.
QSize TenthsOfMm(const QPageSize &size)
{
    const QSizeF mm = size.size(QPageSize::Millimeter);
    return QSize(int(std::lround(mm.width() * 10.0)), int(std::lround(mm.height() * 10.0)));
}

std::optional<QPrinterInfo> FindPrinter(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    // The name has to match exactly; a result for some other printer counts as not found.
    if (info.isNull() || info.printerName() != name)
        return std::nullopt;
    return info;
}

// Numbers the sizes in the order the printer lists them. The own-number counter moves on only when
// a size has no usable standard number, so A4, a custom size, Letter and another custom size get
// 9, 256, 1 and 257. An own number therefore has meaning only together with the paper list of the
// same printer.
std::vector<DevicePaper> PapersOf(const QPrinterInfo &info)
{
    std::vector<DevicePaper> papers;
    std::int16_t own = kFirstOwnPaper;
    for (const QPageSize &size : info.supportedPageSizes()) {
        const int windowsId = size.windowsId();
        const bool standard = size.id() != QPageSize::Custom && windowsId > 0 && windowsId < kFirstOwnPaper;
        papers.push_back({standard ? std::int16_t(windowsId) : own++, TenthsOfMm(size)});
    }
    return papers;
}

// A paper number wins over an explicit width and length. A number that neither the list nor Qt
// knows falls through to the dimensions, and with no usable dimensions the result is an invalid
// size, which ApplyPrinterSettings takes as "leave the paper alone".
QPageSize PageSizeOf(const DEVMODE &dm, const std::vector<DevicePaper> &papers)
{
    if ((dm.dmFields & DEVMODE::DM_PAPERSIZE) && dm.dmPaperSize > 0) {
        const auto it = std::find_if(papers.begin(), papers.end(),
                                     [&](const DevicePaper &p) { return p.id == dm.dmPaperSize; });
        if (it != papers.end() && dm.dmPaperSize < kFirstOwnPaper)
            return QPageSize(QPageSize::id(dm.dmPaperSize));
        // Own papers have no Qt identifier, so they are rebuilt from their size: 1000 by 1500
        // tenths gives 100 by 150 mm.
        if (it != papers.end())
            return QPageSize(QSizeF(it->size.width() / 10.0, it->size.height() / 10.0), QPageSize::Millimeter);
        // A standard paper the printer does not list is still accepted when Qt knows its number.
        if (dm.dmPaperSize < kFirstOwnPaper && QPageSize::id(dm.dmPaperSize) != QPageSize::Custom)
            return QPageSize(QPageSize::id(dm.dmPaperSize));
    }
    if ((dm.dmFields & DEVMODE::DM_PAPERWIDTH) && (dm.dmFields & DEVMODE::DM_PAPERLENGTH) && dm.dmPaperWidth > 0 &&
        dm.dmPaperLength > 0)
        return QPageSize(QSizeF(dm.dmPaperWidth / 10.0, dm.dmPaperLength / 10.0), QPageSize::Millimeter);
    return QPageSize();
}

// A page recorded once and played once per copy. It answers as the printer it stands for
// (kind, size and resolution), so that what draws on it draws as on the printer itself.
class SheetRecording : public QPicture
{
public:
    // The metrics are copied here, so a recording keeps the page size and resolution the printer
    // had when the page began.
    explicit SheetRecording(const QPrinter &printer)
        : m_width(printer.width()), m_height(printer.height()), m_widthMM(printer.widthMM()),
          m_heightMM(printer.heightMM()), m_dpiX(printer.logicalDpiX()), m_dpiY(printer.logicalDpiY()),
          m_depth(printer.depth())
    {
    }
    int devType() const override { return QInternal::Printer; }

protected:
    // A plain QPicture would answer with its own bounds and default resolution, and text and
    // layout drawn on it would come out at another size than on the printer.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmWidthMM:
            return m_widthMM;
        case PdmHeightMM:
            return m_heightMM;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDepth:
            return m_depth;
        default:
            return QPicture::metric(m);
        }
    }

private:
    int m_width, m_height, m_widthMM, m_heightMM, m_dpiX, m_dpiY, m_depth;
};

// A page with one copy is drawn straight on the printer through m_painter. A page with several
// copies is drawn into m_picture through m_pagePainter, and EndPage plays it once per copy.
// Callers see no difference, as Painter() returns whichever is in use.
class QPrinterDevice : public PrinterDevice
{
public:
    QPrinterDevice(std::unique_ptr<QPrinter> printer, std::vector<DevicePaper> papers, QSize minExtent,
                   QSize maxExtent)
        : m_printer(std::move(printer)), m_papers(std::move(papers)), m_minExtent(minExtent), m_maxExtent(maxExtent)
    {
        m_printer->setFullPage(true);
    }

    ~QPrinterDevice() override
    {
        // m_picture is declared after m_pagePainter and would be destroyed before it, so the page
        // painter has to be released here while its picture still exists.
        m_pagePainter.reset();
        if (m_painter.isActive())
            m_painter.end();
    }

    DeviceCaps Caps() const override
    {
        DeviceCaps caps;
        caps.dpiX = m_printer->logicalDpiX();
        caps.dpiY = m_printer->logicalDpiY();
        caps.physical = m_printer->pageLayout().fullRectPixels(m_printer->resolution()).size();
        return caps;
    }

    std::uint32_t Fields() const override
    {
        return DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERSIZE | DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH |
               DEVMODE::DM_COPIES | DEVMODE::DM_PRINTQUALITY;
    }
    std::vector<DevicePaper> Papers() const override { return m_papers; }
    QSize MinExtent() const override { return m_minExtent; }
    QSize MaxExtent() const override { return m_maxExtent; }

    // Refused inside a page, whose size and copy count are already in use. The copies are held in
    // m_copies for the next StartPage instead of being set on the printer; a missing field or a
    // count below 1 gives 1.
    bool Reset(const DEVMODE &devMode) override
    {
        if (m_inPage)
            return false;
        ApplyPrinterSettings(devMode, m_papers, *m_printer);
        m_copies = (devMode.dmFields & DEVMODE::DM_COPIES) ? std::max<int>(1, devMode.dmCopies) : 1;
        return true;
    }

    bool StartDoc(const QString &name, const QString &outputFile) override
    {
        if (m_inDoc)
            return false;
        m_printer->setDocName(name);
        // Copies are emitted sheet by sheet, so the printer's own count must be 1: with 3 in both
        // places a page would come out 9 times.
        m_printer->setCopyCount(1);
        if (!outputFile.isEmpty()) {
            m_printer->setOutputFormat(QPrinter::PdfFormat);
            m_printer->setOutputFileName(outputFile);
        }
        m_inDoc = true;
        m_pages = 0;
        return true;
    }

    // Opening the painter is left to the first page, so a document without pages never starts a
    // print job. When begin() or the new sheet fails, m_inPage stays false and the page does not
    // count as started.
    bool StartPage() override
    {
        if (!m_inDoc || m_inPage)
            return false;
        if (!m_painter.isActive()) {
            if (!m_painter.begin(m_printer.get()))
                return false;
        }
        m_pageCopies = m_copies;
        // A single copy needs its sheet before drawing starts. With several copies nothing reaches
        // the printer until EndPage, which asks for a sheet per copy.
        if (m_pageCopies == 1 && !NextSheet())
            return false;
        m_inPage = true;
        if (m_pageCopies > 1) {
            // Drawn once into a picture, emitted once per copy at EndPage.
            m_picture = std::make_unique<SheetRecording>(*m_printer);
            m_pagePainter = std::make_unique<QPainter>(m_picture.get());
        }
        return true;
    }

    QPainter *Painter() override
    {
        if (!m_inPage)
            return nullptr;
        return m_pagePainter ? m_pagePainter.get() : &m_painter;
    }

    bool EndPage() override
    {
        if (!m_inPage)
            return false;
        // Cleared before the copies are played, so a failure part way still leaves the page closed
        // and the document can be ended or aborted.
        m_inPage = false;
        if (m_pagePainter) {
            m_pagePainter->end();
            m_pagePainter.reset();
            for (int copy = 0; copy < m_pageCopies; ++copy) {
                if (!NextSheet())
                    return false;
                // Playing a picture scales it from the default resolution of pictures to
                // the device's; the recording is in device units already.
                const QPicture plain;
                // Save and restore keep the scale from building up from one copy to the next.
                m_painter.save();
                // The resolution is asked of a plain picture because the recording would answer
                // with the printer's, making the factor 1. With pictures at 96 dpi and a printer
                // at 1200, playing enlarges by 12.5 and this factor of 0.08 cancels it.
                m_painter.scale(double(plain.logicalDpiX()) / m_printer->logicalDpiX(),
                                double(plain.logicalDpiY()) / m_printer->logicalDpiY());
                m_painter.drawPicture(0, 0, *m_picture);
                m_painter.restore();
            }
        }
        return true;
    }

    // A page still open is closed without EndPage: a recorded one is dropped with no sheet
    // emitted, while a single-copy page is already on the printer and stays in the document.
    bool EndDoc() override
    {
        if (!m_inDoc)
            return false;
        m_inDoc = false;
        m_inPage = false;
        m_pagePainter.reset();
        return m_painter.isActive() ? m_painter.end() : true;
    }

    bool AbortDoc() override
    {
        if (!m_inDoc)
            return false;
        // The state is cleared before the abort is tried, so the device is out of the document
        // whichever way the job ends.
        m_inDoc = false;
        m_inPage = false;
        m_pagePainter.reset();
        // A document with no page begun has sent nothing: there is nothing to abort.
        if (!m_painter.isActive())
            return true;
        if (m_printer->abort() || m_printer->printerState() == QPrinter::Aborted) {
            if (m_painter.isActive())
                m_painter.end();
            return true;
        }
        // Qt's PDF and CUPS engines cannot abort: the document is ended, and a document
        // printed to a file is removed so that no partial file is left. A queue receives the
        // pages already drawn.
        const QString file = m_printer->outputFileName();
        // The painter ends first because that is when the engine finishes its output; only then
        // can the file be removed for good.
        m_painter.end();
        if (!file.isEmpty())
            QFile::remove(file);
        return true;
    }

    // CUPS drivers answer no escape.
    int Escape(int, const QByteArray &, QByteArray *) override { return 0; }

private:
    // The first sheet of the document is the page begin() opened; every other one is new.
    bool NextSheet()
    {
        // Counts sheets, not pages. For a first page of three copies the count goes 0, 1, 2 on
        // entry, so newPage() is called twice and three sheets result.
        if (m_pages++ > 0)
            return m_printer->newPage();
        return true;
    }

    std::unique_ptr<QPrinter> m_printer;
    std::vector<DevicePaper> m_papers;
    QSize m_minExtent, m_maxExtent;
    // Active from the first StartPage to EndDoc or AbortDoc; AbortDoc reads an inactive painter as
    // "nothing sent".
    QPainter m_painter;
    // Set only while a page of several copies is open; Painter() and EndPage() tell the two kinds
    // of page apart by it.
    std::unique_ptr<QPainter> m_pagePainter;
    std::unique_ptr<SheetRecording> m_picture;
    bool m_inDoc = false;
    bool m_inPage = false;
    // The count for pages still to come; StartPage copies it into m_pageCopies for the page it
    // opens.
    int m_copies = 1;
    int m_pageCopies = 1;
    int m_pages = 0;
};

} // namespace

PrinterDriver *CurrentPrinterDriver()
{
    return InstalledDriver();
}

PrinterDriver *InstallPrinterDriver(PrinterDriver *driver)
{
    return std::exchange(InstalledDriver(), driver);
}

void ReadPrinterSettings(const QPrinter &printer, const std::vector<DevicePaper> &papers, DEVMODE &dm)
{
    const QPageLayout layout = printer.pageLayout();
    const QPageSize size = layout.pageSize();
    const QSize tenths = TenthsOfMm(size);
    // The paper fields are cleared first, so the block ends up with either a number or dimensions
    // and no leftovers of the other kind.
    dm.dmFields &= ~(DEVMODE::DM_PAPERSIZE | DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH);
    dm.dmPaperSize = 0;
    dm.dmPaperLength = 0;
    dm.dmPaperWidth = 0;
    // Takes the first paper that matches by standard number or by size in tenths. The size test is
    // what finds the printer's own papers, numbered from 256. Orientation plays no part, as a
    // layout's page size stays the same in landscape.
    const auto it = std::find_if(papers.begin(), papers.end(), [&](const DevicePaper &p) {
        return (p.id < kFirstOwnPaper && size.id() != QPageSize::Custom && p.id == size.windowsId()) ||
               p.size == tenths;
    });
    if (it != papers.end()) {
        dm.dmFields |= DEVMODE::DM_PAPERSIZE;
        dm.dmPaperSize = it->id;
    } else if (size.id() != QPageSize::Custom && size.windowsId() > 0 && size.windowsId() < kFirstOwnPaper) {
        dm.dmFields |= DEVMODE::DM_PAPERSIZE;
        dm.dmPaperSize = std::int16_t(size.windowsId());
    } else if (size.isValid()) {
        dm.dmFields |= DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH;
        // The fields hold 16 bits: a 4000 mm length is 40000 tenths and is stored as 32767 instead
        // of wrapping to a negative number.
        dm.dmPaperWidth = std::int16_t(std::min(tenths.width(), 32767));
        dm.dmPaperLength = std::int16_t(std::min(tenths.height(), 32767));
    }
    dm.dmFields |= DEVMODE::DM_ORIENTATION | DEVMODE::DM_COPIES | DEVMODE::DM_PRINTQUALITY;
    dm.dmOrientation = layout.orientation() == QPageLayout::Landscape ? DEVMODE::DMORIENT_LANDSCAPE
                                                                      : DEVMODE::DMORIENT_PORTRAIT;
    dm.dmCopies = std::int16_t(std::clamp(printer.copyCount(), 1, 32767));
    dm.dmPrintQuality = std::int16_t(std::clamp(printer.resolution(), 1, 32767));
    // Two-sided printing and colour, as the queue's own settings give them.
    dm.dmFields |= DEVMODE::DM_DUPLEX | DEVMODE::DM_COLOR;
    // Automatic duplex has no value of its own in the block and is reported as long-side binding.
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide:
    case QPrinter::DuplexAuto:
        dm.dmDuplex = DEVMODE::DMDUP_VERTICAL;
        break;
    case QPrinter::DuplexShortSide:
        dm.dmDuplex = DEVMODE::DMDUP_HORIZONTAL;
        break;
    default:
        dm.dmDuplex = DEVMODE::DMDUP_SIMPLEX;
        break;
    }
    dm.dmColor = printer.colorMode() == QPrinter::GrayScale ? DEVMODE::DMCOLOR_MONOCHROME : DEVMODE::DMCOLOR_COLOR;
}

// A paper, orientation, duplex or colour field that is not flagged leaves the printer's setting as
// it was. Copies are left to the callers: the device keeps its own count, and
// EditPrinterProperties sets the printer's.
void ApplyPrinterSettings(const DEVMODE &dm, const std::vector<DevicePaper> &papers, QPrinter &printer)
{
    const QPageSize size = PageSizeOf(dm, papers);
    if (size.isValid())
        printer.setPageSize(size);
    if (dm.dmFields & DEVMODE::DM_ORIENTATION)
        printer.setPageOrientation(dm.dmOrientation == DEVMODE::DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                                   : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if ((dm.dmFields & DEVMODE::DM_DUPLEX) && dm.dmDuplex > 0)
        printer.setDuplex(dm.dmDuplex == DEVMODE::DMDUP_VERTICAL     ? QPrinter::DuplexLongSide
                          : dm.dmDuplex == DEVMODE::DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                                     : QPrinter::DuplexNone);
    if ((dm.dmFields & DEVMODE::DM_COLOR) && dm.dmColor > 0)
        printer.setColorMode(dm.dmColor == DEVMODE::DMCOLOR_MONOCHROME ? QPrinter::GrayScale : QPrinter::Color);
    // The resolution is fixed once the document has begun.
    if (dm.dmPrintQuality > 0 && printer.printerState() != QPrinter::Active &&
        printer.resolution() != dm.dmPrintQuality)
        printer.setResolution(dm.dmPrintQuality);
}

// The device class is local to this source, so outside code gets one through here. The device
// takes over the printer.
std::unique_ptr<PrinterDevice> MakeQPrinterDevice(std::unique_ptr<QPrinter> printer, std::vector<DevicePaper> papers,
                                                  QSize minExtent, QSize maxExtent)
{
    return std::make_unique<QPrinterDevice>(std::move(printer), std::move(papers), minExtent, maxExtent);
}

std::optional<QByteArray> EditPrinterProperties(QPrinter &printer, const std::vector<DevicePaper> &papers,
                                                const QByteArray &current, bool prompt,
                                                const PrintDialogFunction &dialog, QWidget *owner)
{
    printer.setFullPage(true);
    // Start from the printer's defaults, then what the current block holds.
    DEVMODE dm;
    ReadPrinterSettings(printer, papers, dm);
    if (const auto given = DEVMODE::FromBlock(current)) {
        // Replaces the defaults just read with the whole block, so fields that ReadPrinterSettings
        // does not write survive into the result.
        dm = *given;
        ApplyPrinterSettings(dm, papers, printer);
        // Without this the final read would return the printer's own count in place of the
        // block's.
        if ((dm.dmFields & DEVMODE::DM_COPIES) && dm.dmCopies > 0)
            printer.setCopyCount(dm.dmCopies);
    }
    // Asking for a prompt with no dialog function installed gives the same result as a cancelled
    // dialog.
    if (prompt && (!dialog || !dialog(printer, owner)))
        return std::nullopt;
    // Paper, orientation, copies and resolution come back; the rest of the block is kept.
    ReadPrinterSettings(printer, papers, dm);
    return dm.ToBlock();
}

QtPrinterDriver::QtPrinterDriver(PrintDialogFunction dialog) : m_dialog(std::move(dialog)) {}

std::vector<QString> QtPrinterDriver::Printers()
{
    std::vector<QString> names;
    for (const QString &name : QPrinterInfo::availablePrinterNames())
        names.push_back(name);
    return names;
}

std::optional<QString> QtPrinterDriver::DriverName(const QString &printer)
{
    const auto info = FindPrinter(printer);
    if (!info)
        return std::nullopt;
    return info->makeAndModel();
}

std::optional<QByteArray> QtPrinterDriver::DocumentProperties(const QString &printer, const QByteArray &current,
                                                              bool prompt, QWidget *owner)
{
    const auto info = FindPrinter(printer);
    if (!info)
        return std::nullopt;
    // A temporary printer takes the edits, so the outcome leaves here only in the returned block.
    // Its papers are numbered by PapersOf, as in CreateDevice, so an own number in that block
    // finds the same paper there while the printer's list is unchanged.
    QPrinter qprinter(*info, QPrinter::HighResolution);
    return EditPrinterProperties(qprinter, PapersOf(*info), current, prompt, m_dialog, owner);
}

QString QtPrinterDriver::DeviceIcmProfile(const QString &, const QByteArray &)
{
    // The CUPS devices report no colour profile of their own.
    return QString();
}

std::unique_ptr<PrinterDevice> QtPrinterDriver::CreateDevice(const QString &printer, const DEVMODE *devMode)
{
    const auto info = FindPrinter(printer);
    if (!info)
        return nullptr;
    std::vector<DevicePaper> papers = PapersOf(*info);
    auto qprinter = std::make_unique<QPrinter>(*info, QPrinter::HighResolution);
    qprinter->setFullPage(true);
    if (devMode)
        ApplyPrinterSettings(*devMode, papers, *qprinter);
    QSize minExtent = TenthsOfMm(info->minimumPhysicalPageSize());
    QSize maxExtent = TenthsOfMm(info->maximumPhysicalPageSize());
    // Each paper counts both upright and turned, so papers of 2100 by 2970 and 2159 by 2794 give a
    // maximum of 2970 by 2970. This has to happen before the list is moved into the device.
    if (maxExtent.isEmpty()) {
        // A driver that reports no range takes what its largest paper holds.
        for (const DevicePaper &p : papers)
            maxExtent = maxExtent.expandedTo(p.size.expandedTo(p.size.transposed()));
    }
    auto device = MakeQPrinterDevice(std::move(qprinter), std::move(papers), minExtent, maxExtent);
    // The settings are already on the printer; Reset is needed for the copy count, which only the
    // device holds. It cannot refuse here, since no page is open.
    if (devMode)
        device->Reset(*devMode);
    return device;
}

} // namespace printing
