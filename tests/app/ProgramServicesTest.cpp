// The program starts with every service the screens and libraries ask for in place: the
// hooks are taken out first, then the services are built as main builds them (the program's
// frame factory, the job document factory, the application's start-up), and each hook must
// be back.
#include "ShellTestSupport.h"

#include "app/OptionsDlg.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "app/WorkspacesDlg.h"
#include "common/ComponentRegistry.h"
#include "controls/ControlCommon.h"
#include "app/Options.h"
#include "design/DesignHost.h"
#include "design/DocumentGraphics.h"
#include "design/GraphicDlg.h"
#include "engine/components/ChromaKeyEngine.h"
#include "engine/components/HotFolder.h"
#include "images/ImageOptions.h"
#include "images/import/ImportMatching.h"
#include "platform/printing/PrinterDriver.h"
#include "print/Cutter.h"
#include "print/PrintSetupDlg.h"
#include "print/PrintTo.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/details/DetailsServices.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesOptions.h"
#include "screens/images/ImagesView.h"
#include "screens/images/LUTsDlg.h"
#include "screens/match/MatchView.h"
#include "shell/BusyMessage.h"

#include <functional>
#include <vector>

namespace {

struct Hook {
    const char *name;
    std::function<void()> remove;
    std::function<bool()> installed;
};

// Each hook: how to take it out, and whether it is in place. Taking one out by installing
// nothing answers what was there, which is also how a hook without a getter is read.
std::vector<Hook> ServiceHooks()
{
    auto component = [](const CLSID &clsid) {
        return [clsid] { return ComponentRegistry::Instance().FindByClsid(clsid).has_value(); };
    };
    return {
        {"chroma-key component", [] { ComponentRegistry::Instance().Unregister(components::CLSID_ChromaKeyEngine); },
         component(components::CLSID_ChromaKeyEngine)},
        {"hot folder component", [] { ComponentRegistry::Instance().Unregister(components::CLSID_HotFolderDump); },
         component(components::CLSID_HotFolderDump)},
        {"cutter", [] { CPrint::SetCutterMaker({}); },
         [] {
             auto maker = CPrint::SetCutterMaker({});
             CPrint::SetCutterMaker(maker);
             return bool(maker);
         }},
        {"printer driver", [] { printing::InstallPrinterDriver(nullptr); },
         [] { return printing::CurrentPrinterDriver() != nullptr; }},
        {"printer targets", [] { SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, {}); },
         [] {
             auto maker = SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, {});
             SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, maker);
             return bool(maker);
         }},
        {"design host", [] { InstallDesignHost(DesignHost{}); },
         [] { return bool(GetDesignHost().defaultTemplateFolders); }},
        {"template catalogues", [] { InstallTemplateCatalogues(nullptr); },
         [] {
             ITemplateCatalogues *current = InstallTemplateCatalogues(nullptr);
             InstallTemplateCatalogues(current);
             return current != nullptr;
         }},
        {"images options store", [] { InstallImagesOptionsStore(nullptr); },
         [] {
             IImagesOptionsStore *current = InstallImagesOptionsStore(nullptr);
             InstallImagesOptionsStore(current);
             return current != nullptr;
         }},
        {"LUT editor", [] { SetImageExportLutEditor(nullptr); }, [] { return ImageExportLutEditor() != nullptr; }},
        {"aspect ratios editor", [] { InstallAspectRatiosEditor({}); },
         [] {
             AspectRatiosEditor current = InstallAspectRatiosEditor({});
             InstallAspectRatiosEditor(current);
             return bool(current);
         }},
        {"chroma-key colour store", [] { SetLastSolidColourStore({}); },
         [] {
             SolidColourStore current = SetLastSolidColourStore({});
             SetLastSolidColourStore(current);
             return bool(current);
         }},
        {"field chooser", [] { CImagesView::SetFieldChooser({}); },
         [] {
             auto current = CImagesView::SetFieldChooser({});
             CImagesView::SetFieldChooser(current);
             return bool(current);
         }},
        {"designer dialogs", [] { InstallDesignerDialogs(nullptr); },
         [] {
             IDesignerDialogs *current = InstallDesignerDialogs(nullptr);
             InstallDesignerDialogs(current);
             return current != nullptr;
         }},
        {"image options", [] { InstallImageOptions(nullptr); }, [] { return InstalledImageOptions() != nullptr; }},
        {"graphic dialog services", [] { InstallGraphicDlgServices({}); },
         [] { return CurrentGraphicDlgServices().mask != nullptr; }},
        {"default packages", [] { InstallDefaultPackagesServices({}); },
         [] {
             DefaultPackagesServices current = InstallDefaultPackagesServices({});
             const bool in = bool(current.edit) && bool(current.takeFrom);
             InstallDefaultPackagesServices(std::move(current));
             return in;
         }},
        {"details exchange", [] { SetDetailsServices({}); }, [] { return GetDetailsServices().exchange != nullptr; }},
        {"details orders", [] { SetDetailsServices({}); }, [] { return GetDetailsServices().orders != nullptr; }},
        {"details graphics", [] { SetDetailsServices({}); }, [] { return GetDetailsServices().graphics != nullptr; }},
        {"import orders", [] { GetImportMatchingServices() = ImportMatchingServices(); },
         [] { return GetImportMatchingServices().orders != nullptr; }},
        {"match orders", [] { InstallMatchOrders(nullptr); },
         [] {
             IMatchOrders *current = InstallMatchOrders(nullptr);
             InstallMatchOrders(current);
             return current != nullptr;
         }},
        {"busy windows", [] { busy::InstallBusyHost(nullptr); },
         [] { return busy::GlobalBusyState().Host() != nullptr; }},
        {"options dialog", [] { InstallOptionsDialog(nullptr); },
         [] {
             IOptionsDialog *current = InstallOptionsDialog(nullptr);
             InstallOptionsDialog(current);
             return current != nullptr;
         }},
        {"print setup refresh", [] { SetPrintSetupChangedHook({}); },
         [] {
             auto current = SetPrintSetupChangedHook({});
             SetPrintSetupChangedHook(current);
             return bool(current);
         }},
    };
}

class ProgramServices : public ShellTest
{
};

} // namespace

TEST_F(ProgramServices, MainsStartUpInstallsEveryHookTheScreensAndLibrariesOffer)
{
    // As main: the program's frame factory and the job document, then the application.
    CTamonEXE::Environment env = Environment();
    env.makeDocument = MakeJobShellDocumentFactory();
    env.frameFactory = MakeProgramFrameFactory();
    const std::vector<Hook> hooks = ServiceHooks();
    for (const Hook &hook : hooks)
        hook.remove();
    for (const Hook &hook : hooks)
        ASSERT_FALSE(hook.installed()) << hook.name << " could not be taken out";

    auto app = std::make_unique<CTamonEXE>(std::move(env));
    ASSERT_TRUE(app->InitInstance());
    for (const Hook &hook : hooks)
        EXPECT_TRUE(hook.installed()) << hook.name << " is not installed by the program";

    // The document's services answer from the program's document, and go with it.
    CTheDocument *doc = app->Document()->Document();
    ASSERT_NE(doc, nullptr);
    app->ExitInstance();
    EXPECT_EQ(GetDetailsServices().orders, nullptr);
    EXPECT_EQ(GetDetailsServices().graphics, nullptr);
    IMatchOrders *orders = InstallMatchOrders(nullptr);
    EXPECT_EQ(orders, nullptr);
}
