#pragma once
// Installs the program's printing: the CUPS printers through Qt behind the printer records,
// with each printer's settings edited in its properties dialog, and the printer targets.

void InstallPrinting();
