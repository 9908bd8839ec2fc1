#pragma once
// Puts a printer driver behind the printer records: the driver the device contexts come from
// and the answers PRINTERDEVICE asks of its driver (dialog, settings, name, profile, list).

namespace printing {
class PrinterDriver;
}

/// Installs the driver (not owned; null removes it) for device contexts and printer records;
/// answers the driver replaced (process-wide: platform/com/ProcessWide.h).
printing::PrinterDriver *UsePrinterDriver(printing::PrinterDriver *driver);
