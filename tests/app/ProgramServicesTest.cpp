// The program starts with every service the screens and libraries ask for in place. The
// services handed in are members of ProgramServices: the value the program makes has each
// one, and the frame factory hands each frame its part. What stays process-wide
// (platform/com/ProcessWide.h) and the registries start-up fills are taken out, the program
// is started as main starts it, and what a user then does shows each is back: a page printed
// to the hot folder with the cutter, a printer target, a busy message, the chroma-key engine.
#include "ShellTestSupport.h"

#include "app/OptionsDlg.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "app/WorkspacesDlg.h"
#include "app/MainFrame.h"
#include "orders/JobOrders.h"
#include "common/ComponentRegistry.h"
#include "composite/JobComposites.h"
#include "controls/ControlCommon.h"
#include "app/Options.h"
#include "design/GraphicDlg.h"
#include "design/JobGraphics.h"
#include "engine/components/ChromaKeyEngine.h"
#include "engine/components/HotFolder.h"
#include "images/ImageOperationsFixture.h"
#include "images/ImageOptions.h"
#include "platform/printing/PrinterDriver.h"
#include "print/Cutter.h"
#include "print/PrintSetupDlg.h"
#include "print/PrintTo.h"
#include "print/PrintSettings.h"
#include "print/PrintToBitmapDump.h"
#include "print/PrinterDriverHooks.h"
#include "print/PrinterTargets.h"
#include "common/ComponentSettings.h"
#include "platform/com/ProcessWide.h"
#include "platform/registry/Profile.h"
#include "screens/designer/DesignFrame.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/details/DetailsFrame.h"
#include "screens/details/DetailsServices.h"
#include "screens/forms/CompositeFormFrame.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesOptions.h"
#include "screens/images/ImagesView.h"
#include "screens/images/IndividualImagesFrame.h"
#include "shell/BusyMessage.h"
#include "design/Design.h"
#include "design/DesignCatalog.h"
#include "design/DesignDialogs.h"
#include "design/DesignSizes.h"
#include "support/Deadline.h"
#include "tests/design/DesignFixtures.h"
#include "tests/composite/PageTestSupport.h"
#include "tests/print/PrintTestSupport.h"

#include <QFontDatabase>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

class ProgramServicesStartUp : public ShellTest
{
};

// Runs "Options ..." and does what `act` does in the sheet, which closes it; true when the
// sheet was shown.
bool InOptionsSheet(CTamonEXE &app, const std::function<void(COptionsDlg &)> &act)
{
    bool sheetShown = false;
    QTimer::singleShot(0, [&] {
        auto *sheet = dynamic_cast<COptionsDlg *>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        sheetShown = true;
        act(*sheet);
        if (sheet->isVisible()) {
            ADD_FAILURE() << "the sheet was left open";
            sheet->reject();
        }
    });
    EXPECT_TRUE(ExecuteCommand(*app.MainFrame(), ID_OPTIONS));
    return sheetShown;
}

// Runs "Options ...", clicks the button of the sheet's Default page (when it is enabled) and
// cancels the sheet; true when the sheet was shown.
bool ClickInOptionsSheet(CTamonEXE &app, int buttonId)
{
    return InOptionsSheet(app, [buttonId](COptionsDlg &sheet) {
        auto *button = sheet.findChild<QPushButton *>(QString::number(buttonId));
        if (button && button->isEnabled())
            button->click();
        sheet.reject();
    });
}

// In the sheet: the Paths page's "Template Files" list gets a new row holding `folder`
// (typed into the row), then the sheet is closed with Enter (OK) or Escape (Cancel).
void AddTemplateFolder(COptionsDlg &sheet, const QString &folder, bool ok)
{
    auto *page = sheet.findChild<COptionsDlg::COptionsPathsPpg *>(QString::number(COptionsDlg::COptionsPathsPpg::IDD));
    ASSERT_NE(page, nullptr);
    sheet.Tabs()->setCurrentWidget(page);
    auto *lists = page->findChild<QTabWidget *>();
    ASSERT_NE(lists, nullptr);
    lists->setCurrentIndex(2);
    CTemplateFolderList *list = page->List(2);
    QTest::mouseClick(list->findChild<QPushButton *>(QString::number(CTemplateFolderList::IDC_NEW)), Qt::LeftButton);
    QWidget *editor = list->Grid()->GetEditor();
    ASSERT_NE(editor, nullptr) << "New edits the new row";
    QTest::keyClicks(editor, folder);
    QTest::keyClick(editor, Qt::Key_Return);
    sheet.Tabs()->setFocus();
    QTest::keyClick(sheet.Tabs(), ok ? Qt::Key_Return : Qt::Key_Escape);
}

class ServicesJobDocument : public FakeDocument
{
public:
    explicit ServicesJobDocument(CTheDocument &doc) : m_doc(doc) {}
    CTheDocument *Document() override { return &m_doc; }

private:
    CTheDocument &m_doc;
};

} // namespace

// Every service of the value main makes is there. An entry a frame may go without (the Form
// pages screen's preview: without one the frame shows its page preview) is left out here.
TEST(ProgramServicesValue, TheProgramsValueHasEveryService)
{
    const ProgramServices services = MakeProgramServices();
    const FORM_DIALOGS &forms = services.forms;
    const std::vector<std::pair<const char *, bool>> present = {
        {"designer dialogs", bool(services.designer)},
        {"forms: subjects", bool(forms.subjects)}, {"forms: templates", bool(forms.templates)},
        {"forms: settings", bool(forms.settings)}, {"forms: new page", bool(forms.newPage)},
        {"forms: tweak", bool(forms.tweak)},
        {"forms: page pop-up option", bool(forms.pagePopup.get) && bool(forms.pagePopup.set)},
        {"images: options", bool(services.images.options)},
        {"images: field chooser", bool(services.images.chooseField)},
        {"images: last solid colour", bool(services.images.lastSolidColour)},
        {"images: LUT editor", bool(services.images.lutEditor)},
        {"application: aspect ratios", bool(services.application.aspectRatios)},
        {"application: packages", bool(services.application.packages)},
        {"application: template folders rescan", bool(services.application.rescanTemplateFolders)},
        {"print: setup changed", bool(services.print.setupChanged)},
        {"print: LUT editor", bool(services.print.lutEditor)},
        {"details: graphics", bool(services.details.graphics)},
        {"details: exchange", bool(services.details.exchange)},
        {"details: order entry", bool(services.details.enterOrder)},
    };
    for (const auto &[name, in] : present)
        EXPECT_TRUE(in) << name;
    EXPECT_FALSE(forms.preview) << "the frame's own page preview";
}

// The frame factory hands a frame the services of the value it was made with, not others.
TEST(ProgramServicesValue, TheFrameFactoryHandsEachFrameItsServices)
{
    imageops::OpsJob job;
    CTheDocument &doc = *job.doc;
    const QString key = JobComposites::Of(doc).AddComposite(QStringLiteral("A"), QString(), CItemsSet());
    ServicesJobDocument document(doc);
    ProgramServices services = MakeProgramServices();
    int settingsRuns = 0;
    services.forms.settings = [&](CTheDocument &, std::vector<COMPOSITE_SETTINGS> &, QWidget *) {
        ++settingsRuns;
        return false;
    };
    QWidget parent;
    const ModeFrameFactory factory = MakeProgramFrameFactory(services);
    std::unique_ptr<CChildFrame> frame(factory(ModeForms, document, &parent));
    auto *forms = dynamic_cast<CCompositeFormFrame *>(frame.get());
    ASSERT_TRUE(forms);
    forms->SetSelection(ID_LIST(std::vector<QString>{key}));
    EXPECT_TRUE(ExecuteCommand(*forms, CCompositeFormFrame::ID_SETTINGS));
    EXPECT_EQ(settingsRuns, 1);

    // The designer's frame opens the dialogs of the value.
    struct CountingDesignerDialogs : CDesignerRealDialogs {
        bool EditDesignerOptions(QWidget *) override
        {
            ++runs;
            return false;
        }
        int runs = 0;
    };
    auto designerDialogs = std::make_shared<CountingDesignerDialogs>();
    services.designer = designerDialogs;
    std::unique_ptr<CChildFrame> designer(MakeProgramFrameFactory(services)(ModeDesigner, document, &parent));
    ASSERT_TRUE(designer);
    EXPECT_TRUE(ExecuteCommand(*designer, CDesignFrame::ID_DESIGNER_OPTIONS));
    EXPECT_EQ(designerDialogs->runs, 1);

    // The Images frame's view keeps its display switches in the value's options store.
    auto imagesOptions = std::make_shared<CImagesOptionsInMemory>();
    services.images.options = imagesOptions;
    const bool programNames = GetOptions().showFileNames;
    std::unique_ptr<CChildFrame> images(MakeProgramFrameFactory(services)(ModeImages, document, &parent));
    auto *imagesFrame = dynamic_cast<CIndividualImagesFrame *>(images.get());
    ASSERT_TRUE(imagesFrame);
    EXPECT_TRUE(ExecuteCommand(*imagesFrame->View(), CImagesView::ID_SHOW_FILE_NAMES));
    EXPECT_TRUE(imagesOptions->values.showFileNames);
    EXPECT_EQ(GetOptions().showFileNames, programNames);
    images.reset();

    // The Details frame runs the text import of the value's exchange.
    struct CountingExchange : IDetailsExchange {
        bool SetupFromImages(CTheDocument &, QWidget *, DETAILS_FROM_IMAGES &) override { return false; }
        void ImportTextFile(CTheDocument &, QWidget *) override { ++imports; }
        void ExportTextFile(CTheDocument &, QWidget *) override {}
        int imports = 0;
    };
    auto exchange = std::make_shared<CountingExchange>();
    services.details.exchange = exchange;
    std::unique_ptr<CChildFrame> details(MakeProgramFrameFactory(services)(ModeDetails, document, &parent));
    ASSERT_TRUE(dynamic_cast<CDetailsFrame *>(details.get()));
    EXPECT_TRUE(ExecuteCommand(*details, ID_IMPORT_TEXT));
    EXPECT_EQ(exchange->imports, 1);
    details.reset();

    services.forms.settings = nullptr;
    std::unique_ptr<CChildFrame> without(MakeProgramFrameFactory(services)(ModeForms, document, &parent));
    auto *formsWithout = dynamic_cast<CCompositeFormFrame *>(without.get());
    ASSERT_TRUE(formsWithout);
    formsWithout->SetSelection(ID_LIST(std::vector<QString>{key}));
    EXPECT_FALSE(QueryCommand(*formsWithout, CCompositeFormFrame::ID_SETTINGS).enabled);
    EXPECT_EQ(settingsRuns, 1);
}

namespace {

// The program started as main starts it, over none of what start-up puts in place: the
// process-wide values it installs are taken out for the test (and put back after it), and the
// components it registers are out of the registry. What a user then does works only when
// start-up put each in place.
class ProgramStartsFromNothing : public ProgramShellTest
{
protected:
    ProgramStartsFromNothing()
    {
        components::UnregisterChromaKeyComponent();
        ComponentRegistry::Instance().Unregister(components::CLSID_HotFolderDump);
    }
    ~ProgramStartsFromNothing() override
    {
        // The program goes before the values it replaced come back.
        StopProgram();
        app.reset();
    }

    // The printer targets: the registry's two printer kinds, put back afterwards.
    struct TakenOutPrinterTargets {
        PrintTargetMaker oneJob = SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, {});
        PrintTargetMaker jobPerPage = SetPrintTargetMaker(PrintTargetKind::PrinterJobPerPage, {});
        ~TakenOutPrinterTargets()
        {
            SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, std::move(oneJob));
            SetPrintTargetMaker(PrintTargetKind::PrinterJobPerPage, std::move(jobPerPage));
        }
    };

    printtest::ScopedPrintSettings printSettings;
    ScopedProcessWide<busy::IBusyHost *> noBusyWindows{busy::InstallBusyHost, nullptr};
    ScopedProcessWide<CPrint::CutterMaker> noCutter{CPrint::SetCutterMaker, nullptr};
    ScopedProcessWide<printing::PrinterDriver *> noPrinterDriver{UsePrinterDriver, nullptr};
    ScopedProcessWide<std::function<QString()>> noControlFace{SetDefaultControlFaceHook, nullptr};
    TakenOutPrinterTargets noPrinterTargets;
};

class NamedPage : public pagetest::FixedPage
{
public:
    explicit NamedPage(QString title) : FixedPage(nullptr, pagetest::FillsPageImage()), m_title(std::move(title)) {}
    QString GetTitle() override { return m_title; }

private:
    QString m_title;
};

} // namespace

// A page printed to the bitmap-dump target on the built-in hot folder, with the cutter on:
// the hot folder component is the one the print setup names, the page's picture lands in its
// folder and the print cutter writes its batch file.
TEST_F(ProgramStartsFromNothing, APagePrintedToTheHotFolderLandsThereWithTheCuttersBatch)
{
    QTemporaryDir hotFolder, cutterFolder;
    ASSERT_TRUE(hotFolder.isValid() && cutterFolder.isValid());
    WriteProfileString(QStringLiteral("Print\\Cutter\\SCR"), QStringLiteral("Path"), cutterFolder.path());
    ASSERT_FALSE(ComponentRegistry::Instance().FindByClsid(components::CLSID_HotFolderDump).has_value());
    StartProgram();

    auto hot = std::make_shared<components::HotFolderDump>();
    hot->Props().folder = hotFolder.path();
    hot->Props().format = 75; // PNG
    hot->Props().dpi = 20;
    ASSERT_TRUE(SaveComponentSettings(GetBmpDumpRegistryKey(), hot));
    PrintSettings &s = *PrintSettings::Instance();
    s.TargetType = PrintSettings::ToBitmapDump;
    s.BmpDumpComponent = COMPONENT_INFO::FromClsid(components::CLSID_HotFolderDump);
    s.PrintCutter = true;

    std::unique_ptr<CPrintTo> target = CreatePrintTarget(doc);
    ASSERT_NE(dynamic_cast<CPrintToBmpDump *>(target.get()), nullptr);
    printtest::RecordingProgress progress;
    NamedPage page(QStringLiteral("Class"));
    const bool printed = target->BeginJob(&progress, 1) && target->PrintPage(&page, 1, -1);
    ASSERT_TRUE(target->EndJob(printed) && printed) << "error " << target->GetError();
    EXPECT_EQ(QDir(hotFolder.path()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 2)
        << "the cutter's header page and the page";
    EXPECT_EQ(QDir(cutterFolder.path()).entryList({QStringLiteral("*.TXT")}, QDir::Files).size(), 1)
        << "the cutter's batch file";
}

// "To printer", to a file: the print setup's choice makes the program's one-job printer
// target, which opens its printer through the program's driver.
TEST_F(ProgramStartsFromNothing, PrintingToAPrinterMakesTheProgramsPrinterTarget)
{
    StartProgram();
    PrintSettings &s = *PrintSettings::Instance();
    s.TargetType = PrintSettings::ToPrinter;
    s.ToFile = 1;
    s.SendSeparatePages = false;
    std::unique_ptr<CPrintTo> target = CreatePrintTarget(doc);
    EXPECT_NE(dynamic_cast<CPrintToPrinterOne *>(target.get()), nullptr);
    EXPECT_NE(printing::CurrentPrinterDriver(), nullptr);
}

// A long operation's message greys the main window's menus and mode frames while it lasts.
TEST_F(ProgramStartsFromNothing, ABusyMessageDisablesTheMainWindowWhileItLasts)
{
    StartProgram();
    const auto menusEnabled = [&] {
        bool any = false;
        for (QAction *top : frame->menuBar()->actions())
            any = any || top->isEnabled();
        return any;
    };
    ASSERT_TRUE(menusEnabled());
    {
        CBusyMessage busy(QString(), 0);
        EXPECT_FALSE(menusEnabled());
        EXPECT_FALSE(frame->ModeFrame(ModeImages)->isEnabled());
    }
    EXPECT_TRUE(menusEnabled());
    EXPECT_TRUE(frame->ModeFrame(ModeImages)->isEnabled());
}

// The chroma-key tool's engine can be made and answers; the owner-drawn controls take the
// face "DefaultFontName" names.
TEST_F(ProgramStartsFromNothing, TheChromaKeyEngineAnswersAndTheControlsTakeTheFaceSet)
{
    ASSERT_EQ(components::CreateChromaKeyEngine(), nullptr);
    const QString fallback = DefaultControlFaceName();
    QString chosen;
    for (const QString &family : QFontDatabase::families())
        if (family.compare(fallback, Qt::CaseInsensitive) != 0)
            chosen = family;
    ASSERT_FALSE(chosen.isEmpty()) << "a second font family to choose";
    WriteProfileString(GetSettingsSection(), QStringLiteral("DefaultFontName"), chosen);
    StartProgram();

    const std::shared_ptr<components::IChromaKeyEngine> engine = components::CreateChromaKeyEngine();
    ASSERT_NE(engine, nullptr);
    QString parameters;
    EXPECT_EQ(engine->GetParameterText(&parameters), S_OK);
    std::int32_t spillMode = -1;
    EXPECT_EQ(engine->GetSpillReplaceMode(&spillMode), S_OK);
    EXPECT_EQ(DefaultControlFaceName(), chosen);
}

// The application object hands the aspect-ratio dialog of its services to the job, whose
// "Aspect Ratio & Head Guides" runs it, and to the Options sheet, whose Default page offers it.
TEST_F(ProgramServicesStartUp, TheApplicationHandsOnItsAspectRatioDialog)
{
    CTamonEXE::Environment env = Environment();
    env.makeDocument = MakeJobShellDocumentFactory(PrintServices());
    std::vector<bool> hiddenGroups;
    env.services.aspectRatios = [&](CAspectRatios &, bool hideHeadGuideGroup, QWidget *) {
        hiddenGroups.push_back(hideHeadGuideGroup);
        return false;
    };
    CTamonEXE app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.Document()->Document(), nullptr);
    EXPECT_TRUE(ExecuteCommand(*app.MainFrame(), CTheDocument::ID_ASPECT_RATIOS));
    EXPECT_EQ(hiddenGroups, std::vector<bool>{false});

    EXPECT_TRUE(ClickInOptionsSheet(app, COptionsDlg::COptionsDefaultPpg::IDC_ASPECT_EDIT));
    EXPECT_EQ(hiddenGroups, (std::vector<bool>{false, false}));
    app.Document()->Document()->SetModified(false);
    app.ExitInstance();
}

// The application object hands the packages dialog of its services to File > "P&ackages ...",
// which edits the open job's price list with it, and to the Options sheet, whose Default
// page's packages "Edit" edits the defaults with it.
TEST_F(ProgramServicesStartUp, TheApplicationHandsOnItsPackagesDialog)
{
    CTamonEXE::Environment env = Environment();
    env.makeDocument = MakeJobShellDocumentFactory(PrintServices());
    // Which price list each run was given; Cancel leaves it as it is.
    std::vector<const PACKAGES *> edited;
    env.services.packages = [&edited](PACKAGES &table, QWidget *) {
        edited.push_back(&table);
        return false;
    };
    CTamonEXE app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    CTheDocument *doc = app.Document()->Document();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(ExecuteCommand(*app.MainFrame(), ID_PACKAGES));
    EXPECT_EQ(edited, std::vector<const PACKAGES *>{&JobOrders::Of(*doc).GetPackages()});

    EXPECT_TRUE(ClickInOptionsSheet(app, COptionsDlg::COptionsDefaultPpg::IDC_PACKAGES_EDIT));
    EXPECT_EQ(edited, (std::vector<const PACKAGES *>{&JobOrders::Of(*doc).GetPackages(), &GetDefaultPackages()}));
    doc->SetModified(false);
    app.ExitInstance();
}

// The application object hands the template catalogues' rescan of its services to the
// Options sheet: an OK that changed the template search paths runs it once; an OK that left
// them and a Cancel do not.
TEST_F(ProgramServicesStartUp, TheApplicationHandsOnItsTemplateCataloguesRescan)
{
    CTamonEXE::Environment env = Environment();
    int rescans = 0;
    env.services.rescanTemplateFolders = [&rescans] { ++rescans; };
    CTamonEXE app(std::move(env));
    ASSERT_TRUE(app.InitInstance());

    EXPECT_TRUE(InOptionsSheet(app, [](COptionsDlg &sheet) { AddTemplateFolder(sheet, QStringLiteral("/t/cancelled"), false); }));
    EXPECT_EQ(rescans, 0);
    EXPECT_TRUE(DesignsSearchPaths().empty());

    EXPECT_TRUE(InOptionsSheet(app, [](COptionsDlg &sheet) { AddTemplateFolder(sheet, QStringLiteral("/t/new"), true); }));
    EXPECT_EQ(rescans, 1);
    ASSERT_EQ(DesignsSearchPaths().size(), 1u);
    EXPECT_EQ(DesignsSearchPaths()[0], QStringLiteral("/t/new"));

    EXPECT_TRUE(InOptionsSheet(app, [](COptionsDlg &sheet) { sheet.accept(); }));
    EXPECT_EQ(rescans, 1) << "the paths did not change";
    app.ExitInstance();
}

class ProgramTemplateFolders : public ProgramShellTest
{
protected:
    ~ProgramTemplateFolders() override
    {
        StopProgram();
        ResetTemplateFolderChoice();
    }
};

// The program as main starts it: a template folder added in the Options sheet is read into
// the catalogues at once, and the folder watch then reads a template saved into it later.
TEST_F(ProgramTemplateFolders, ANewTemplateFolderIsReadAndThenWatched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LoadDesignDefaultSizes();
    design_fixtures::SaveNewTemplate(5, dir.filePath(QStringLiteral("Watched First.") + DesignKindExtension(5)));
    StartProgram();
    const CDesignCatalog &pages = GetPageDesignCatalog();
    ASSERT_FALSE(pages.Contains(QStringLiteral("Watched First")));

    EXPECT_TRUE(InOptionsSheet(*app, [&](COptionsDlg &sheet) { AddTemplateFolder(sheet, dir.path(), true); }));
    EXPECT_TRUE(pages.Contains(QStringLiteral("Watched First"))) << "read when the sheet closed";

    design_fixtures::SaveNewTemplate(5, dir.filePath(QStringLiteral("Watched Second.") + DesignKindExtension(5)));
    EXPECT_TRUE(WaitUntil([&] { return pages.Contains(QStringLiteral("Watched Second")); }))
        << "the watch reads a template saved into the folder";
}
