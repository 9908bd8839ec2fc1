#pragma once
// Installs the program's printing: the CUPS printers through Qt behind the printer records,
// with the driver's settings edited in Qt's print dialog, and the printer targets.

void InstallPrinting();
