#pragma once
// The one place that installs the services the screens and libraries ask for (their
// Install*, Register* and Set*Services hooks), as the running program answers them: the
// components, the job-file parts, the screens' dialogs and options, printing, the design
// templates' host, orders, the Details screen's graphics and the Match screen's order scans.
//
// InstallProgramServices runs once at start-up, before the settings are loaded (the
// application object calls it); the document services go in once the document is made and
// out again before it goes. Calling either again changes nothing. UI thread only.

class CTheDocument;

void InstallProgramServices();
/// The screens' dialogs and options stores (also made ready by MakeProgramFrameFactory).
void InstallScreenServices();
void InstallDocumentServices(CTheDocument &doc);
void RemoveDocumentServices(CTheDocument &doc);
