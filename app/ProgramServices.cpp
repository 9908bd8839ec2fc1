#include "app/ProgramServices.h"

#include "app/AppSettings.h"
#include "app/DetailsExchangeSetup.h"
#include "app/JobPartsSetup.h"
#include "app/Options.h"
#include "app/OrdersSetup.h"
#include "app/PrintingSetup.h"
#include "app/SearchPaths.h"
#include "app/TamonExe.h"
#include "controls/FileDialogs.h"
#include "design/DesignCatalog.h"
#include "design/GraphicDlg.h"
#include "design/GraphicsList.h"
#include "design/JobGraphics.h"
#include "document/Document.h"
#include "engine/components/ChromaKeyEngine.h"
#include "engine/components/HotFolder.h"
#include "print/SCRCutter.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/details/DetailsFieldsDlg.h"
#include "screens/details/DetailsServices.h"
#include "screens/images/AspectRatiosDlg.h"
#include "screens/images/ChromaKeyFullTool.h"
#include "screens/images/ImagesOptions.h"
#include "screens/images/ImagesView.h"
#include "screens/images/LUTsDlg.h"
#include "screens/images/MaskDlg.h"
#include "orders/OrderCodeDlg.h"
#include "orders/PackagesDlg.h"

#include <QApplication>

#include <memory>
#include <utility>

namespace {

// The Images screen's view of the program's options.
class ProgramImagesOptions : public CImagesOptionsStore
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

// The designer's dialogs, with the mask dialogs of the Images screen on the mask folder.
class ProgramDesignerDialogs : public CDesignerRealDialogs
{
public:
    explicit ProgramDesignerDialogs(MASK_FOLDER_ACCESS maskFolder) : m_maskFolder(std::move(maskFolder)) {}
    bool EditBitmapMask(const std::shared_ptr<jvqImage::IBitmap> &bitmap, QWidget *parent) override
    {
        CBitmapMaskDlg dialog(bitmap, m_maskFolder, parent);
        return dialog.exec() == QDialog::Accepted;
    }
    bool EditImageMask(const std::shared_ptr<jvqImage::IBitmap> &mask, std::shared_ptr<jvqImage::IBitmap> &result,
                       QWidget *parent) override
    {
        CImageMaskDlg dialog(mask, m_maskFolder, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        result = dialog.GetMask();
        return true;
    }

private:
    MASK_FOLDER_ACCESS m_maskFolder;
};

// The graphic dialog's file choice with the strip that says how the graphic is kept; the
// choices are the program's "Graphics" settings, kept on Cancel too.
class ShellGraphicFileDlg : public IFileGraphicOpenDlg
{
public:
    bool ChooseGraphicFile(QWidget *parent, const QString &title, const QString &folder, QString &path) override
    {
        GRAPHICS_SETTINGS &settings = GetGraphicsSettings();
        GraphicFileChoices choices{settings.reference, settings.keepPath};
        bool chosen = false;
        {
            CFileGraphicOpenDlg dialog(title, folder, choices, parent);
            chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
            if (chosen)
                path = dialog.selectedFiles().front();
        }
        settings.reference = choices.reference;
        settings.keepPath = choices.keepPath;
        return chosen;
    }
};

// "Set Mask" starts in and remembers the image masks folder of the search paths.
MASK_FOLDER_ACCESS ProgramMaskFolder()
{
    return {[] { return ImageMasksFolder(); }, [](const QString &folder) { ImageMasksFolder() = folder; }};
}

// The Details screen's job graphics: the job's graphics list and the "Graphic value" dialog
// with the dialogs it was given.
class ProgramDetailsGraphics : public IDetailsGraphics
{
public:
    explicit ProgramDetailsGraphics(GRAPHIC_DLG_SERVICES dialogs) : m_dialogs(std::move(dialogs)) {}
    GRAPHIC_IMAGES LoadGraphic(CTheDocument &doc, const QString &name) override
    {
        m_loaded = JobGraphics::Of(doc).LoadGraphic(name, false);
        m_loadedFrom = &doc;
        return m_loaded;
    }
    void UpdateGraphic(CTheDocument &doc, const QString &name, const GRAPHIC_IMAGES &images,
                       const QString &path) override
    {
        JobGraphics::Of(doc).UpdateGraphic(name, images, path);
    }
    void RemoveGraphic(CTheDocument &doc, const QString &name) override { JobGraphics::Of(doc).RemoveGraphic(name); }
    QString GetGraphicFileName(CTheDocument &doc, const QString &name) override
    {
        return JobGraphics::Of(doc).GetGraphicFileName(name);
    }
    bool ChooseGraphic(CTheDocument &doc, const GRAPHIC_IMAGES &current, QWidget *parent, Choice &choice) override
    {
        // The dialog shows where the picture came from: the entry LoadGraphic read, when it
        // is the picture asked about.
        GRAPHIC_CACHE_ENTRY entry;
        static_cast<GRAPHIC_IMAGES &>(entry) = current;
        if (m_loadedFrom == &doc && m_loaded.kind == current.kind && m_loaded.bitmap == current.bitmap
            && m_loaded.object == current.object) {
            entry.file = m_loaded.file;
            entry.path = m_loaded.path;
        }
        CGraphicDlg dialog(entry, m_dialogs, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        choice.empty = dialog.IsEmptyChoice();
        if (!choice.empty) {
            choice.images = dialog.GetGraphicImages();
            choice.path = dialog.GetFilePath();
        }
        return true;
    }

private:
    GRAPHIC_DLG_SERVICES m_dialogs;
    GRAPHIC_CACHE_ENTRY m_loaded;
    const CTheDocument *m_loadedFrom = nullptr;
};

} // namespace

GRAPHIC_DLG_SERVICES MakeGraphicDlgServices()
{
    GRAPHIC_DLG_SERVICES dialogs;
    dialogs.fileOpen = std::make_shared<ShellGraphicFileDlg>();
    dialogs.mask = MakeImageMaskDialog(ProgramMaskFolder());
    // Edit runs the operator's editor as the option names it at that moment.
    dialogs.editor = MakeExternalGraphicEditor([] { return GetOptions().editorProgram; });
    return dialogs;
}

ProgramServices MakeProgramServices()
{
    ProgramServices services;
    services.designer = std::make_shared<ProgramDesignerDialogs>(ProgramMaskFolder());
    // The Form pages screen keeps its preview's pop-up and its templates filter in the
    // program's options.
    FORMS_OPTIONS formsOptions;
    formsOptions.pagePopup = {[] { return GetOptions().pagePopup; }, [](bool on) { GetOptions().pagePopup = on; }};
    formsOptions.filterTemplates = {[] { return GetOptions().filterTemplates; },
                                    [](bool on) { GetOptions().filterTemplates = on; }};
    services.forms = FormsScreenDialogs(services.designer, formsOptions);
    services.images.options = std::make_shared<ProgramImagesOptions>();
    services.images.chooseField = [](const CDetailsFields &fields, const QString &caption, QString &chosen) {
        CSelectFieldDlg dialog(fields, caption, QStringLiteral("Field to use"), chosen, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        chosen = dialog.GetChosenName();
        return true;
    };
    // The chroma-key tool's last solid colour lives in the options across runs: read when the
    // tool is made (the options are loaded by then), written by the spill colour panel's Apply.
    services.images.lastSolidColour = [](std::uint32_t colour) { GetOptions().spillSuppressColor = colour; };
    // The aspect-ratio dialog serves the job's own settings, the Options' defaults and the
    // workspaces' "Set", which shows it without the general head-guide group.
    services.application.aspectRatios = [](CAspectRatios &settings, bool hideHeadGuideGroup, QWidget *parent) {
        ProgramImagesOptions options;
        CAspectRatiosDlg dialog(settings, !hideHeadGuideGroup, options, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    // The LUT list editor behind the LUT buttons of the imports' and the images export's
    // setups and of the print bitmap setup: one, over the lists each setup passes it.
    auto lutEditor = std::make_shared<CLUTsEditor>();
    services.images.lutEditor = lutEditor;
    services.print.lutEditor = lutEditor;
    // A print setup that closed with OK changes the printer the views proof through.
    services.print.setupChanged = [] {
        if (CTamonEXE *app = CTamonEXE::Instance())
            app->RefreshPrinterColorTransform();
    };
    services.application.packages = PackagesDialogEditor();
    // New template search paths from the Options sheet are read at once while the job uses
    // the default template folders.
    services.application.rescanTemplateFolders = [] { RescanDefaultTemplateFolders(); };
    services.details.graphics = std::make_shared<ProgramDetailsGraphics>(MakeGraphicDlgServices());
    services.details.exchange = MakeDetailsExchange();
    services.details.enterOrder = [](bool hasPackages, QWidget *parent, QString &text) {
        COrderCodeDlg dialog(hasPackages, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.GetOrderCode();
        return true;
    };
    return services;
}

void InstallProgramServices()
{
    // Our keyer: the chroma-key tool makes it per use, and bitmaps made from now on key
    // through it (keyed previews, display bitmaps of keyed images).
    components::RegisterChromaKeyComponent();
    // The built-in bitmap-dump component the print setup lists, and the print cutter.
    components::RegisterHotFolderComponent();
    RegisterSCRCutter();
    // The CUPS printers behind the printer records, and the print targets.
    InstallPrinting();
    // The job-file parts.
    RegisterShellJobParts();
    RegisterOrdersServices();
}

void InstallDocumentServices(CTheDocument &doc)
{
    InstallOrdersOnDocument(doc);
}
