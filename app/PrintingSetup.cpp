#include "app/PrintingSetup.h"

#include "platform/printing/PrinterDriver.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrinterDriverHooks.h"
#include "print/PrinterTargets.h"

#include <QPrinter>

void InstallPrinting()
{
    static printing::QtPrinterDriver driver([](QPrinter &printer, QWidget *owner) {
        ui::PrintDialogRequest request;
        request.printer = &printer;
        request.parent = owner;
        return ui::CurrentDialogs().PrintDialog(request);
    });
    UsePrinterDriver(&driver);
    RegisterPrinterTargets();
}
