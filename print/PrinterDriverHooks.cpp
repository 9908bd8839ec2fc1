/*
 * Routes device contexts and PRINTERDEVICE's questions to the same driver. The hooks capture the
 * raw driver pointer, so the driver must outlive its installation.
 */
#include "print/PrinterDriverHooks.h"

#include "platform/printing/PrinterDriver.h"
#include "print/PrinterDevice.h"

printing::PrinterDriver *UsePrinterDriver(printing::PrinterDriver *driver)
{
    printing::PrinterDriver *previous = printing::InstallPrinterDriver(driver);
    // Stays empty for a null driver. Installing the empty set still matters: it replaces the old
    // lambdas, which would otherwise go on calling the removed driver.
    PRINTERDEVICE::DriverHooks hooks;
    if (driver) {
        hooks.documentProperties = [driver](const QString &printer, const QByteArray &current, bool prompt,
                                            QWidget *owner) {
            return driver->DocumentProperties(printer, current, prompt, owner);
        };
        hooks.deviceIcmProfile = [driver](const QString &printer, const QByteArray &devMode) {
            return driver->DeviceIcmProfile(printer, devMode);
        };
        hooks.driverName = [driver](const QString &printer) { return driver->DriverName(printer); };
        hooks.printers = [driver]() { return driver->Printers(); };
    }
    PRINTERDEVICE::SetDriverHooks(std::move(hooks));
    return previous;
}
