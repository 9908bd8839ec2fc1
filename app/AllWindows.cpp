/*
 * Puts named window builders into the window registry, by calling the registration functions of
 * the other modules and by adding the application's own dialogs, pages and main-window modes. The
 * sample data and the window itself are made inside the builder, so each run of a builder starts
 * afresh. A builder returns its window together with a shared pointer to the data made for it, or
 * null, so that this data can outlive the builder's own scope. The main-window builders also reach
 * shared state, because the frame reads and writes the saved window state.
 */
#include "app/AllWindows.h"

#include "app/MainFrame.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "document/JobApplication.h"
#include "shell/ShellDocument.h"
#include "app/NotesDlg.h"
#include "app/Options.h"
#include "app/OptionsDlg.h"
#include "app/PropertiesDlg.h"
#include "shell/Workspaces.h"
#include "app/WorkspacesDlg.h"
#include "color/ColorWindows.h"
#include "controls/FileDialogs.h"
#include "controls/ControlsWindows.h"
#include "design/DesignWindows.h"
#include "exchange/ExchangeWindows.h"
#include "export/ExportWindows.h"
#include "images/ImagesWindows.h"
#include "orders/OrdersWindows.h"
#include "document/Document.h"
#include "document/DocumentStrings.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/WindowRegistry.h"
#include "print/PrintWindows.h"
#include "app/ScreenBars.h"
#include "app/ScreenWindows.h"
#include "screens/designer/DesignerWindows.h"
#include "shell/BusyMessage.h"
#include "screens/forms/FormsWindows.h"
#include "screens/images/ImagesWindows.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

WORKSPACE SampleWorkspace(const char *code, const char *description)
{
    WORKSPACE w;
    w.code = QString::fromLatin1(code);
    w.description = QString::fromLatin1(description);
    w.flags = WORKSPACE::AllDefaults;
    return w;
}

// Two sample workspaces for both workspace dialogs. Each builder makes its own on the heap, so
// what is done in one dialog does not show up in the other. The chosen code starts empty.
struct WorkspaceList {
    CWorkspaces list;
    QString chosen;
    WorkspaceList()
    {
        list.Add(SampleWorkspace("NE24", "Northfield Elementary, spring"));
        list.Add(SampleWorkspace("SPORTS", "League sports"));
    }
};

// A new job in the program's own document, for the main window that shows it.
struct MainWindowJob {
    // The order of these members matters. The shell takes the application in its initialiser, so
    // the application must be built first. Destruction runs in reverse, so the temporary folder is
    // removed only after the two objects that work with its path are gone.
    QTemporaryDir folder;
    HeadlessJobApplication app;
    JobShellDocument shell{app, MakeProgramServices().print};

    MainWindowJob()
    {
        // The path must be set before NewJob, so that the job is made with the temporary folder
        // already in place.
        app.filesPath = folder.path();
        shell.NewJob();
    }
};

// The main window with the program's mode frames, one mode showing; the walk places it.
void RegisterMainWindows()
{
    const std::pair<int, const char *> modes[] = {{ModeDetails, "Details"},  {ModeImages, "Images"},
                                                  {ModePoses, "Poses"},      {ModeMatch, "Match"},
                                                  {ModeForms, "Form pages"}, {ModeDesigner, "Template designer"}};
    for (const auto &[mode, name] : modes) {
        // The init capture copies the mode number into the builder, which therefore keeps no
        // reference to this function's local table.
        ui::RegisterWindow(QStringLiteral("Main window, ") + QString::fromLatin1(name), ui::WindowKind::MainWindow,
                           [mode = mode] {
                               // The frame keeps a reference to the job's shell, so the job is
                               // returned along with the frame and must not die before it.
                               auto job = std::make_shared<MainWindowJob>();
                               CMainFrame_Quorvantelle::Setup setup;
                               // Without a frame factory the main window would fill each mode with
                               // a plain frame that only paints the mode's name.
                               setup.frameFactory = MakeProgramFrameFactory(MakeProgramServices());
                               auto frame = std::make_unique<CMainFrame_Quorvantelle>(job->shell, setup);
                               frame->Create();
                               // Create opens the stored last mode, or Images when none is known,
                               // and a main window stores its own mode when it is destroyed. The
                               // wanted mode must therefore be set here, after Create. If Create
                               // has already opened it, SetMode only reactivates the frame.
                               frame->SetMode(mode);
                               return ui::BuiltWindow{job, std::move(frame)};
                           });
    }
}

void RegisterAppWindows()
{
    using ui::BuiltWindow;
    using ui::WindowKind;
    // The position in this list is also the page number given to COptionsDlg, so the order
    // matters, and the loop's limit of 5 must follow the list's length. Entry 0 is registered as a
    // dialog and the others as property pages.
    const char *pages[] = {"Options", "Options > General", "Options > Default", "Options > Paths",
                           "Options > Image Correct"};
    for (int page = 0; page < 5; ++page) {
        ui::RegisterWindow(QString::fromLatin1(pages[page]), page ? WindowKind::PropertyPage : WindowKind::Dialog, [page] {
            // A fresh set of option values is shown, not the program's own from GetOptions.
            auto members = std::make_shared<OptionsMembers>();
            return BuiltWindow{members,
                               std::make_unique<COptionsDlg>(*members, page, MakeProgramServices().application)};
        });
    }
    ui::RegisterWindow(QStringLiteral("Workspaces"), WindowKind::Dialog, [] {
        auto list = std::make_shared<WorkspaceList>();
        return BuiltWindow{list, std::make_unique<CWorkspacesDlg>(list->list, MakeProgramServices().application.aspectRatios)};
    });
    ui::RegisterWindow(QStringLiteral("Select Workspace"), WindowKind::Dialog, [] {
        auto list = std::make_shared<WorkspaceList>();
        return BuiltWindow{list, std::make_unique<CWorkspaceSelectDlg>(list->list, list->chosen)};
    });
    for (int page = 0; page < 2; ++page) {
        ui::RegisterWindow(page ? QStringLiteral("Properties > Bitmap sizes") : QStringLiteral("Properties > General"),
                           WindowKind::PropertyPage, [page] {
                               JobProperties values;
                               CPropertiesDlg::Services services;
                               // These callbacks reach no program state: no workspace has a
                               // description, choosing a workspace reports false, and a new
                               // default draft size goes nowhere.
                               services.workspaceDescription = [](const QString &) { return std::optional<QString>(); };
                               services.selectWorkspace = [](QString &) { return false; };
                               services.setDefaultDraftSize = [](std::uint32_t) {};
                               auto sheet = std::make_unique<CPropertiesDlg>(values, services);
                               sheet->SetActivePage(page);
                               return BuiltWindow{nullptr, std::move(sheet)};
                           });
    }
    ui::RegisterWindow(QStringLiteral("Merge open"), WindowKind::Dialog, [] {
        return BuiltWindow{nullptr, std::make_unique<CFileMergeOpenDlg>(DocumentString(DocStr::MergeFile), QDir::tempPath(),
                                                                        ui::QtFileFilter(GetJobFileFilter()))};
    });
    for (const bool cancelable : {true, false}) {
        ui::RegisterWindow(cancelable ? QStringLiteral("Busy message, cancelable") : QStringLiteral("Busy message"),
                           WindowKind::Dialog, [cancelable] {
                               auto box = std::make_unique<CBusyDlg>(nullptr);
                               // Set up as a message sets it up, its wait not over yet.
                               const busy::Entry entry{BusyString(904), cancelable, false, false};
                               box->Show(3600 * 1000, &entry);
                               return BuiltWindow{nullptr, std::move(box)};
                           });
    }
    ui::RegisterWindow(QStringLiteral("Notes"), WindowKind::Dialog, [] {
        return BuiltWindow{nullptr, std::make_unique<CNotesDlg>(QStringLiteral("Retakes on the 14th."), true)};
    });
}

} // namespace

// The registrations run inside the initialiser of a local static, so only the first completed call
// does the work and later calls return at once. If a registration throws, the static stays
// uninitialised and the next call starts again from the first one.
void RegisterAllWindows()
{
    static const bool registered = [] {
        ui::RegisterUiWindows();
        RegisterControlsWindows();
        RegisterColorWindows();
        RegisterImagesWindows();
        RegisterDesignWindows();
        RegisterPrintWindows();
        RegisterExchangeWindows();
        RegisterExportWindows();
        RegisterOrdersWindows();
        RegisterScreenWindows();
        RegisterScreenBars();
        RegisterAppWindows();
        RegisterDesignerWindows();
        RegisterFormsWindows();
        RegisterImagesScreenWindows();
        RegisterMainWindows();
        return true;
    }();
    (void)registered;
}
