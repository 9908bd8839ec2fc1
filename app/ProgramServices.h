#pragma once
// The services the program hands to what it builds, and the hooks it still installs.
//
// ProgramServices is one value, made once at start-up by MakeProgramServices and handed by
// constructor to what uses it: the frame factory gives each frame its part
// (MakeProgramFrameFactory, app/ScreenFrames.h), the application object takes its part in
// its Environment (CTamonEXE, app/TamonExe.h) and the job's shell document the print
// commands' part (MakeJobShellDocumentFactory). A test builds its own value, or only the part
// a frame takes, with doubles; nothing global is swapped for it. The value lives here, at the
// top, because its parts are declared by the screens that use them.
//
// What has not been handed in yet is still installed: InstallProgramServices runs once at
// start-up, before the settings are loaded (the application object calls it), and fills the
// remaining Install*, Register* and Set* hooks (the components, the job-file parts,
// printing, the design templates' host and orders); the document services go in once the
// document is made. Calling either again changes nothing. What
// stays process-wide for good is listed in platform/com/ProcessWide.h. UI thread only.

#include "app/ApplicationServices.h"
#include "design/GraphicDlg.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/forms/CompositeFormFrame.h"
#include "print/PrintServices.h"
#include "screens/images/ImagesServices.h"
#include "screens/details/DetailsServices.h"

#include <memory>

class CTheDocument;

struct ProgramServices
{
    /// The Template designer's dialogs, for its frame and the Form pages screen's page tweak.
    std::shared_ptr<IDesignerDialogs> designer;
    /// The Form pages screen's dialogs and panes.
    FORM_DIALOGS forms;
    /// The Images screen's options store (over the program's options), the "Select field"
    /// dialog, the chroma-key tool's last solid colour and the LUT list editor.
    ImagesScreenServices images;
    /// What the application object hands to the main window, the job and the Options sheet:
    /// the aspect-ratio and packages dialogs and the template catalogues' rescan.
    ApplicationServices application;
    /// What the job's print commands hand to their dialogs: the refresh after a print setup
    /// and the LUT list editor.
    PrintServices print;
    /// The Details screen's job graphics and graphic dialog, subject data exchange and order
    /// entry dialog.
    DetailsServices details;
};

/// The services as the program runs them.
ProgramServices MakeProgramServices();
/// The "Graphic value" dialog's file choice (the "Graphics" settings' strip), "Set Mask" on
/// the image masks folder and the operator's editor, as the program's Details screen opens it.
GRAPHIC_DLG_SERVICES MakeGraphicDlgServices();

void InstallProgramServices();
/// What the program's document is given once it is made: the options of the "has ordered"
/// token, which it holds for its life (nothing is taken out before it goes).
void InstallDocumentServices(CTheDocument &doc);
