/*
 * Builds the factory that turns a mode number into a child frame. The factory takes the document
 * out of the shell document, chooses the frame by mode and hands it its own part of the services.
 * The match and poses frames get the file-extension option as it stands when they are made. The
 * images frame needs more, so its branch fills a Setup with a rectangle and callbacks that reach
 * options and dialogs later.
 */
#include "app/ScreenFrames.h"

#include "app/AppSettings.h"
#include "app/ProgramServices.h"
#include "app/Options.h"
#include "app/WorkspacesDlg.h"
#include "exchange/FromImagesSettings.h"
#include "exchange/FromImagesSetupDlg.h"
#include "screens/images/AspectRatiosDlg.h"
#include "screens/images/ChromaKeyFullTool.h"
#include "screens/details/DetailsFieldsDlg.h"
#include "screens/details/DetailsFrame.h"
#include "screens/designer/DesignFrame.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/forms/CompositeFormFrame.h"
#include "screens/forms/CompositeTemplatesDlg.h"
#include "screens/forms/PagePreviewView.h"
#include "screens/images/ImagesOptions.h"
#include "screens/images/IndividualImagesFrame.h"
#include "screens/images/LUTsDlg.h"
#include "screens/images/MaskDlg.h"
#include "screens/match/MatchFrame.h"
#include "screens/match/MatchView.h"
#include "screens/poses/PosesFrame.h"
#include "screens/poses/PosesImagesView.h"
#include "shell/ShellDocument.h"

#include <QApplication>

ModeFrameFactory MakeProgramFrameFactory(const ProgramServices &services)
{
    // The services are captured by copy because the factory is called after this function has
    // returned.
    return [services](int mode, IShellDocument &doc, QWidget *parent) -> CChildFrame * {
        CTheDocument *document = doc.Document();
        // This test must stay ahead of the mode branches, since several of them dereference the
        // document.
        if (!document)
            return nullptr;
        if (mode == ModeDetails)
            return new CDetailsFrame(document, services.details, parent);
        if (mode == ModeMatch)
            return new CMatchFrame(*document, GetOptions().showFileExtension, parent);
        if (mode == ModeDesigner)
            return new CDesignFrame(document, services.designer, -1, parent);
        if (mode == ModeForms)
            return new CCompositeFormFrame(*document, services.forms, parent);
        if (mode == ModePoses)
            return new CPosesFrame(*document, GetOptions().showFileExtension, parent);
        // A mode not matched so far ends here with null, so the branch for a new screen belongs
        // above this line.
        if (mode != ModeImages)
            return nullptr;
        CIndividualImagesFrame::Setup setup;
        // The import panel is placed from the stored rectangle as the main window takes it:
        // fitted to its screen, or none when it lies on no screen.
        setup.mainWindowRect = GetMainWindowState().placement.NormalRectOnScreen().value_or(QRect());
        // Runs each time a tool is made, so the tool starts from the option's current colour. The
        // mask keeps the low 24 bits: 0xFF102030 becomes 0x102030.
        setup.chromaKeyTool = [](CImagesView &view) {
            ChromaKeyToolState().lastSolidColour = GetOptions().spillSuppressColor & 0xFFFFFF;
            return std::make_unique<CChromaKeyTool>(view);
        };
        setup.subjectsSetupDialog = [document](QWidget *owner) {
            CItemsDetailsFromImagesSetupDlg dialog(*document, owner);
            dialog.exec();
        };
        setup.detailsFromImages = [] { return GetDetailsFromImagesSettings(); };
        return new CIndividualImagesFrame(*document, services.images, parent, std::move(setup));
    };
}
