#pragma once
// Doubles for the printer side: a device context that records what a target does with it
// (documents, sheets with their size and orientation, escapes) and can answer as the maker's
// own driver, optionally painting into a PDF file; and a driver that makes such devices.

#include "platform/com/ProcessWide.h"
#include "platform/printing/PrinterDriver.h"
#include "print/PrintEscape.h"
#include "print/PrinterDriverHooks.h"

#include <QPainter>
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace printtest {

/// What a recording device saw; shared by every device a driver made.
struct DeviceLog
{
    struct Sheet
    {
        QString document;
        DEVMODE devMode;   // the settings in force when the sheet started
        QSize physical;    // device units
        int copies = 1;
    };
    struct Document
    {
        QString name;
        QString file;
        bool ended = false;
        bool aborted = false;
    };
    std::vector<Document> documents;
    std::vector<Sheet> sheets;
    std::vector<DEVMODE> resets;
    std::vector<QByteArray> escapes; // every request sent through the private escape
    QStringList calls;
};

/// A device context with a page shape taken from its settings: the paper of the block (its
/// number among `papers`, or its custom size), turned by its orientation.
class RecordingDevice : public printing::PrinterDevice
{
public:
    RecordingDevice(std::shared_ptr<DeviceLog> log, std::vector<printing::DevicePaper> papers, int dpi = 100)
        : log(std::move(log)), papers(std::move(papers)), dpi(dpi)
    {
    }

    printing::DeviceCaps Caps() const override
    {
        printing::DeviceCaps caps;
        caps.dpiX = caps.dpiY = dpi;
        caps.physical = Physical();
        return caps;
    }
    std::uint32_t Fields() const override { return fields; }
    std::vector<printing::DevicePaper> Papers() const override { return papers; }
    QSize MinExtent() const override { return minExtent; }
    QSize MaxExtent() const override { return maxExtent; }

    bool Reset(const DEVMODE &dm) override
    {
        log->calls << QStringLiteral("Reset");
        log->resets.push_back(dm);
        if (failReset)
            return false;
        devMode = dm;
        return true;
    }
    bool StartDoc(const QString &name, const QString &file) override
    {
        log->calls << QStringLiteral("StartDoc(%1)").arg(name);
        if (failStartDoc)
            return false;
        log->documents.push_back({name, file});
        if (pdfFile.isEmpty() && !file.isEmpty() && paintToFile)
            pdfFile = file;
        return true;
    }
    bool StartPage() override
    {
        log->calls << QStringLiteral("StartPage");
        if (failStartPage)
            return false;
        DeviceLog::Sheet sheet;
        sheet.document = log->documents.empty() ? QString() : log->documents.back().name;
        sheet.devMode = devMode;
        sheet.physical = Physical();
        sheet.copies = (devMode.dmFields & DEVMODE::DM_COPIES) ? devMode.dmCopies : 1;
        log->sheets.push_back(sheet);
        if (!pdfFile.isEmpty()) {
            if (!pdf) {
                pdf = std::make_unique<QPrinter>(QPrinter::HighResolution);
                pdf->setOutputFormat(QPrinter::PdfFormat);
                pdf->setOutputFileName(pdfFile);
                pdf->setFullPage(true);
                pdf->setResolution(dpi);
                SetPdfPage();
                if (!painter.begin(pdf.get()))
                    return false;
            } else {
                SetPdfPage();
                pdf->newPage();
            }
        } else {
            image = QImage(Physical(), QImage::Format_RGB32);
            image.fill(Qt::white);
            painter.begin(&image);
        }
        inPage = true;
        return true;
    }
    QPainter *Painter() override { return inPage ? &painter : nullptr; }
    bool EndPage() override
    {
        log->calls << QStringLiteral("EndPage");
        inPage = false;
        if (pdfFile.isEmpty() && painter.isActive())
            painter.end();
        return !failEndPage;
    }
    bool EndDoc() override
    {
        log->calls << QStringLiteral("EndDoc");
        if (!log->documents.empty()) {
            log->documents.back().ended = true;
            // Printing to a file, the last page is written there as a JPEG picture.
            if (jpegToFile && !log->documents.back().file.isEmpty() && !image.isNull())
                image.save(log->documents.back().file, "JPEG");
        }
        if (pdf && painter.isActive())
            painter.end();
        pdf.reset();
        return !failEndDoc;
    }
    bool AbortDoc() override
    {
        log->calls << QStringLiteral("AbortDoc");
        if (!log->documents.empty())
            log->documents.back().aborted = true;
        if (painter.isActive())
            painter.end();
        pdf.reset();
        return true;
    }
    int Escape(int escape, const QByteArray &request, QByteArray *reply) override
    {
        if (escape != print_escape::kEscape || !ownDriver || request.size() < 20)
            return 0;
        log->escapes.push_back(request);
        const auto command = qFromLittleEndian<std::uint32_t>(request.constData());
        QByteArray answer;
        if (command == print_escape::kCmdIdentify) {
            answer = print_escape::DriverAnswer();
        } else if (command == print_escape::kCmdCutLimits) {
            answer = QByteArray(16, '\0');
            qToLittleEndian<std::uint32_t>(cutLimitKind1, answer.data() + 8);
            qToLittleEndian<std::uint32_t>(cutLimitKind2, answer.data() + 12);
        } else if (command == print_escape::kCmdNameQuery) {
            answer = QByteArray(4, '\0');
        }
        if (reply)
            *reply = answer;
        return 1;
    }

    /// The escapes of one command, in order.
    static std::vector<QByteArray> Commands(const DeviceLog &log, std::uint32_t command)
    {
        std::vector<QByteArray> found;
        for (const QByteArray &e : log.escapes)
            if (qFromLittleEndian<std::uint32_t>(e.constData()) == command)
                found.push_back(e);
        return found;
    }

    QSize PaperTenths() const
    {
        QSize size;
        if ((devMode.dmFields & DEVMODE::DM_PAPERSIZE) && devMode.dmPaperSize) {
            for (const auto &p : papers)
                if (p.id == devMode.dmPaperSize)
                    size = p.size;
        } else if ((devMode.dmFields & DEVMODE::DM_PAPERWIDTH) && devMode.dmPaperWidth > 0) {
            size = QSize(devMode.dmPaperWidth, devMode.dmPaperLength);
        }
        if (size.isEmpty())
            size = papers.empty() ? QSize(2159, 2794) : papers.front().size;
        if (keepPortrait)
            return size.width() > size.height() ? size.transposed() : size;
        if ((devMode.dmFields & DEVMODE::DM_ORIENTATION) && devMode.dmOrientation == 2)
            size.transpose();
        return size;
    }
    QSize Physical() const
    {
        const QSize t = PaperTenths();
        return QSize(int(t.width() * dpi / 254.0 + 0.5), int(t.height() * dpi / 254.0 + 0.5));
    }

    std::shared_ptr<DeviceLog> log;
    std::vector<printing::DevicePaper> papers;
    int dpi;
    DEVMODE devMode;
    std::uint32_t fields = DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERSIZE | DEVMODE::DM_PAPERLENGTH |
                           DEVMODE::DM_PAPERWIDTH | DEVMODE::DM_COPIES;
    QSize minExtent{254, 254};
    QSize maxExtent{3302, 32767};
    bool ownDriver = false;
    std::uint32_t cutLimitKind1 = 8;
    std::uint32_t cutLimitKind2 = 8;
    bool keepPortrait = false; // a driver that ignores the orientation
    bool failReset = false, failStartDoc = false, failStartPage = false, failEndPage = false, failEndDoc = false;
    bool jpegToFile = false;  // a document with an output file gets its last page as JPEG
    bool paintToFile = false; // a document with an output file is painted there as PDF
    QString pdfFile;          // every page painted into this PDF (else into an image)
    QImage image;

private:
    void SetPdfPage()
    {
        const QSize t = Physical();
        pdf->setPageSize(QPageSize(QSizeF(t.width() * 25.4 / dpi, t.height() * 25.4 / dpi), QPageSize::Millimeter));
        pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
    }

    std::unique_ptr<QPrinter> pdf;
    QPainter painter;
    bool inPage = false;
};

/// A driver with named printers; its devices are RecordingDevices set up by `configure`.
class FakeDriver : public printing::PrinterDriver
{
public:
    std::vector<QString> Printers() override
    {
        std::vector<QString> names;
        for (const auto &[name, driver] : driverNames)
            names.push_back(name);
        return names;
    }
    std::optional<QString> DriverName(const QString &printer) override
    {
        const auto it = driverNames.find(printer);
        return it == driverNames.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    std::optional<QByteArray> DocumentProperties(const QString &printer, const QByteArray &current, bool prompt,
                                                 QWidget *) override
    {
        if (!driverNames.count(printer))
            return std::nullopt;
        if (prompt && !dialogAccepts)
            return std::nullopt;
        auto dm = DEVMODE::FromBlock(current);
        DEVMODE out = dm ? *dm : defaults;
        if (prompt && dialogLandscape) {
            out.dmOrientation = DEVMODE::DMORIENT_LANDSCAPE;
            out.dmFields |= DEVMODE::DM_ORIENTATION;
        }
        return out.ToBlock();
    }
    QString DeviceIcmProfile(const QString &, const QByteArray &) override { return QString(); }
    std::unique_ptr<printing::PrinterDevice> CreateDevice(const QString &printer, const DEVMODE *dm) override
    {
        if (!driverNames.count(printer))
            return nullptr;
        auto device = std::make_unique<RecordingDevice>(log, papers, dpi);
        if (dm)
            device->devMode = *dm;
        if (configure)
            configure(*device);
        ++devicesMade;
        return device;
    }

    std::map<QString, QString> driverNames;
    DEVMODE defaults;
    bool dialogAccepts = true;
    bool dialogLandscape = false;
    std::vector<printing::DevicePaper> papers;
    int dpi = 100;
    std::function<void(RecordingDevice &)> configure;
    std::shared_ptr<DeviceLog> log = std::make_shared<DeviceLog>();
    int devicesMade = 0;
};

/// Installs a driver for a test's lifetime.
class ScopedDriver : public ScopedProcessWide<printing::PrinterDriver *>
{
public:
    explicit ScopedDriver(printing::PrinterDriver *driver) : ScopedProcessWide(UsePrinterDriver, driver) {}
};

/// The paper of w × h inches in tenths of a millimetre.
inline QSize InchesToTenths(double w, double h)
{
    return QSize(int(w * 254.0 + 0.5), int(h * 254.0 + 0.5));
}

} // namespace printtest
