#include "app/PrintingSetup.h"

#include "platform/printing/PrinterDriver.h"
#include "print/PrinterDriverHooks.h"
#include "print/PrinterPropertiesDlg.h"
#include "print/PrinterTargets.h"

void InstallPrinting()
{
    // A printer's Properties open that printer's own settings (paper, orientation, its
    // queue's options), not a print dialog with a printer list of its own.
    static printing::QtPrinterDriver driver(&RunPrinterPropertiesDlg);
    UsePrinterDriver(&driver);
    RegisterPrinterTargets();
}
