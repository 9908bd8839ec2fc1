#include "app/ScreenFrames.h"

#include "app/AppSettings.h"
#include "app/Options.h"
#include "app/WorkspacesDlg.h"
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

namespace {

// The Images screen's view of the program's options.
class ProgramImagesOptions : public IImagesOptionsStore
{
public:
    IMAGES_OPTIONS Read() const override
    {
        const COptions &o = GetOptions();
        IMAGES_OPTIONS out;
        out.showFileNames = o.showFileNames;
        out.showTagged = o.showTagged;
        out.showFileExtension = o.showFileExtension;
        out.solidAspectLines = o.solidAspectLines;
        out.arrowKeysSelect = o.arrowKeysSelect;
        out.keypadCorrects = o.keypadCorrects;
        out.keypadDigits = o.keypadDigits;
        out.keypadKeys = o.keypadKeys;
        out.useKeypadDevice = o.useKeypadDevice;
        out.useChromaKey = o.useChromaKey;
        out.correctionSpins = o.correctionSpins;
        out.filter.mode = o.imagesFilter;
        out.filter.usingPrimary = o.imagesFilterUsingPrimary;
        out.filter.usingPoses = o.imagesFilterUsingPoses;
        out.filter.pose = o.imagesFilterUsingPose;
        out.filter.invert = o.imagesFilterNot;
        return out;
    }
    void WriteDisplay(const IMAGES_OPTIONS &options) override
    {
        COptions &o = GetOptions();
        o.showFileNames = options.showFileNames;
        o.showTagged = options.showTagged;
        o.solidAspectLines = options.solidAspectLines;
    }
    void WriteFilter(const IMAGE_FILTER &filter) override
    {
        COptions &o = GetOptions();
        o.imagesFilter = filter.mode;
        o.imagesFilterUsingPrimary = filter.usingPrimary;
        o.imagesFilterUsingPoses = filter.usingPoses;
        o.imagesFilterUsingPose = filter.pose;
        o.imagesFilterNot = filter.invert;
    }
};

// The designer's dialogs, with the mask dialogs of the Images screen.
class ProgramDesignerDialogs : public CDesignerRealDialogs
{
public:
    bool EditBitmapMask(const std::shared_ptr<jvqImage::IBitmap> &bitmap, QWidget *parent) override
    {
        CBitmapMaskDlg dialog(bitmap, parent);
        return dialog.exec() == QDialog::Accepted;
    }
    bool EditImageMask(const std::shared_ptr<jvqImage::IBitmap> &mask, std::shared_ptr<jvqImage::IBitmap> &result,
                       QWidget *parent) override
    {
        CImageMaskDlg dialog(mask, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        result = dialog.GetMask();
        return true;
    }
};

} // namespace

ModeFrameFactory MakeProgramFrameFactory()
{
    static ProgramImagesOptions options;
    InstallImagesOptionsStore(&options);
    // The LUT editor behind the LUT buttons of the imports' and the images export's setups.
    static CLUTsEditor lutEditor;
    SetImageExportLutEditor(&lutEditor);
    // The aspect-ratio dialog serves the job's own settings and the workspaces' "Set", which
    // shows it without the general head-guide group.
    InstallAspectRatiosEditor([](CAspectRatios &settings, bool hideHeadGuideGroup, QWidget *parent) {
        CAspectRatiosDlg dialog(settings, !hideHeadGuideGroup, parent);
        return dialog.exec() == QDialog::Accepted;
    });
    // The chroma-key tool's last solid colour lives in the options across runs: read when the
    // tool is made (the options are loaded by then), written by the spill colour panel's Apply.
    SetLastSolidColourStore([](std::uint32_t colour) { GetOptions().spillSuppressColor = colour; });
    CImagesView::SetFieldChooser([](const CDetailsFields &fields, const QString &caption, QString &chosen) {
        CSelectFieldDlg dialog(fields, caption, QStringLiteral("Field to use"), chosen, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        chosen = dialog.GetChosenName();
        return true;
    });
    // The designer's frame and view open their dialogs through this seam.
    static ProgramDesignerDialogs designerDialogs;
    InstallDesignerDialogs(&designerDialogs);
    return [](int mode, IShellDocument &doc, QWidget *parent) -> CChildFrame * {
        CTheDocument *document = doc.Document();
        if (!document)
            return nullptr;
        if (mode == ModeDetails)
            return new CDetailsFrame(document, parent);
        if (mode == ModeMatch) {
            CMatchView::SetTagExtension(GetOptions().showFileExtension);
            return new CMatchFrame(*document, parent);
        }
        if (mode == ModeDesigner)
            return new CDesignFrame(document, -1, parent);
        if (mode == ModeForms) {
            CCompositeFormImagesView::SetPopupOption({[] { return GetOptions().pagePopup; },
                                                      [](bool on) { GetOptions().pagePopup = on; }});
            CCompositeDesignsDlg::SetFilterOption({[] { return GetOptions().filterTemplates; },
                                                   [](bool on) { GetOptions().filterTemplates = on; }});
            return new CCompositeFormFrame(*document, parent);
        }
        if (mode == ModePoses) {
            CPosesImagesView::SetTagExtension(GetOptions().showFileExtension);
            return new CPosesFrame(*document, parent);
        }
        if (mode != ModeImages)
            return nullptr;
        CIndividualImagesFrame::Setup setup;
        const WindowPlacement &placement = GetMainWindowState().placement;
        if (!placement.IsEmpty())
            setup.mainWindowRect = placement.NormalRect();
        setup.chromaKeyTool = [](CImagesView &view) {
            ChromaKeyToolState().lastSolidColour = GetOptions().spillSuppressColor & 0xFFFFFF;
            return std::make_unique<CChromaKeyTool>(view);
        };
        setup.subjectsSetupDialog = [document](QWidget *owner) {
            CItemsDetailsFromImagesSetupDlg dialog(*document, owner);
            dialog.exec();
        };
        return new CIndividualImagesFrame(*document, parent, std::move(setup));
    };
}
