#pragma once
// The printer driver layer: which printers there are, what their drivers are called, the
// driver's document settings (its dialog, or its completion of a block without one), and
// device contexts to print on. The program prints on CUPS printers through Qt; tests install
// a driver of their own.
//
// A device context is a PrinterDevice: what the device can do (papers, extents, fields),
// resetting it with device settings, documents and pages, abort, the printer escape and a
// QPainter to draw the current page with. Device point (0, 0) is the paper's corner.
//
// UI thread only.

#include "platform/printing/DevMode.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace printing {

/// One paper the device offers: the driver's number and its size in tenths of a millimetre.
struct DevicePaper
{
    std::int16_t id = 0;
    QSize size;
    bool operator==(const DevicePaper &) const = default;
};

/// The numbers a device context answers (its capabilities and current page).
struct DeviceCaps
{
    int dpiX = 0;
    int dpiY = 0;
    /// The paper in device units, and the distance from its corner to the printable area.
    QSize physical;
    QSize physicalOffset;
};

class PrinterDevice
{
public:
    virtual ~PrinterDevice() = default;

    virtual DeviceCaps Caps() const = 0;
    /// The device-mode fields the driver takes (DEVMODE::DM_ bits).
    virtual std::uint32_t Fields() const = 0;
    /// The driver's papers, in its order.
    virtual std::vector<DevicePaper> Papers() const = 0;
    /// The smallest and largest paper the device takes, tenths of a millimetre.
    virtual QSize MinExtent() const = 0;
    virtual QSize MaxExtent() const = 0;

    /// Takes new settings for the pages that follow; false when the device refuses them.
    virtual bool Reset(const DEVMODE &devMode) = 0;

    /// Starts a document of that name, into outputFile when not empty; false on failure.
    virtual bool StartDoc(const QString &name, const QString &outputFile) = 0;
    virtual bool StartPage() = 0;
    /// The painter of the current page (between StartPage and EndPage), else null.
    virtual QPainter *Painter() = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDoc() = 0;
    virtual bool AbortDoc() = 0;

    /// A printer escape: more than 0 when the driver answered, with its reply in `reply`.
    virtual int Escape(int escape, const QByteArray &request, QByteArray *reply) = 0;
};

class PrinterDriver
{
public:
    virtual ~PrinterDriver() = default;

    virtual std::vector<QString> Printers() = 0;
    /// The driver's name (make and model); nothing when the printer is unknown.
    virtual std::optional<QString> DriverName(const QString &printer) = 0;
    /// The driver's settings from `current` (empty: its defaults); prompt shows its dialog.
    /// Nothing when the printer is unknown or the operator cancelled.
    virtual std::optional<QByteArray> DocumentProperties(const QString &printer, const QByteArray &current,
                                                         bool prompt, QWidget *owner) = 0;
    /// The colour profile the device uses with these settings; empty when none.
    virtual QString DeviceIcmProfile(const QString &printer, const QByteArray &devMode) = 0;
    /// A device context for the printer with the settings (none: the driver's defaults);
    /// null when the printer is unknown.
    virtual std::unique_ptr<PrinterDevice> CreateDevice(const QString &printer, const DEVMODE *devMode) = 0;
};

/// The driver in use (not owned; null when none is installed); Install returns the previous.
PrinterDriver *CurrentPrinterDriver();
PrinterDriver *InstallPrinterDriver(PrinterDriver *driver);

/// Shows the print dialog on the printer; true when the operator accepted (a seam the
/// program fills with its dialogs and tests with a double).
using PrintDialogFunction = std::function<bool(QPrinter &printer, QWidget *owner)>;

/// The driver's document settings on a QPrinter: the printer's own settings, then those of
/// `current`, then (prompt) the dialog; nothing when the dialog was cancelled.
std::optional<QByteArray> EditPrinterProperties(QPrinter &printer, const std::vector<DevicePaper> &papers,
                                                const QByteArray &current, bool prompt,
                                                const PrintDialogFunction &dialog, QWidget *owner);

/// The driver over Qt's printing: printers from QPrinterInfo, device contexts a QPrinter in
/// full-page mode. Papers keep their standard numbers; the printer's own sizes are numbered
/// from 256 in its order.
class QtPrinterDriver : public PrinterDriver
{
public:
    explicit QtPrinterDriver(PrintDialogFunction dialog);

    std::vector<QString> Printers() override;
    std::optional<QString> DriverName(const QString &printer) override;
    std::optional<QByteArray> DocumentProperties(const QString &printer, const QByteArray &current, bool prompt,
                                                 QWidget *owner) override;
    QString DeviceIcmProfile(const QString &printer, const QByteArray &devMode) override;
    std::unique_ptr<PrinterDevice> CreateDevice(const QString &printer, const DEVMODE *devMode) override;

private:
    PrintDialogFunction m_dialog;
};

/// The device context over a QPrinter (full page, offsets 0). A page of n copies is drawn
/// once and emitted n times, since the printer takes copies per document.
std::unique_ptr<PrinterDevice> MakeQPrinterDevice(std::unique_ptr<QPrinter> printer, std::vector<DevicePaper> papers,
                                                  QSize minExtent, QSize maxExtent);

/// The settings a QPrinter holds as a block's fields: paper, orientation, copies, resolution.
void ReadPrinterSettings(const QPrinter &printer, const std::vector<DevicePaper> &papers, DEVMODE &devMode);
/// Sets the printer's paper, orientation and resolution from the block's fields.
void ApplyPrinterSettings(const DEVMODE &devMode, const std::vector<DevicePaper> &papers, QPrinter &printer);

} // namespace printing
