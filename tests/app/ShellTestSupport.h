#pragma once
// Doubles and a fixture for the shell's tests: an in-memory settings store, recorded
// message boxes, a job document double and an application started on them.

#include "app/AppSettings.h"
#include "app/Options.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "app/SearchPaths.h"
#include "shell/ShellDocument.h"
#include "app/TamonExe.h"
#include "common/AppEvents.h"
#include "document/Document.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/DialogSeam.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <stdexcept>

class FakeDocument : public IShellDocument
{
public:
    bool OpenDocumentFile(const QString &path) override
    {
        openedPaths << path;
        if (openThrows)
            throw std::runtime_error("The job file is damaged.");
        if (openResult)
            display = path;
        return openResult;
    }
    bool NewJob() override
    {
        ++newJobs;
        if (newResult)
            display = QStringLiteral("<untitled>");
        return newResult;
    }
    QString DisplayPath() const override { return display; }
    bool IsFrozen() const override { return frozen; }
    bool SaveModified() override
    {
        ++saveModifiedCalls;
        return saveModifiedResult;
    }
    bool CloseFile() override
    {
        ++closeCalls;
        if (closeResult)
            display.clear();
        return closeResult;
    }
    CCmdTarget &Commands() override { return commands; }
    CTheDocument *Document() override { return nullptr; }

    QStringList openedPaths;
    bool openResult = true;
    bool openThrows = false;
    bool newResult = true;
    int newJobs = 0;
    QString display;
    bool frozen = false;
    bool saveModifiedResult = true;
    int saveModifiedCalls = 0;
    bool closeResult = true;
    int closeCalls = 0;
    CCmdTarget commands;
};

/// Fresh settings, recorded boxes and options, search paths and window state at their
/// defaults for every test.
class ShellTest : public ::testing::Test
{
protected:
    ShellTest() : dialogsScope(dialogs)
    {
        ResetShellState();
    }
    ~ShellTest() override { ResetShellState(); }

    static void ResetShellState()
    {
        GetOptions() = COptions();
        ImagesSearchPaths() = SEARCHPATHS();
        GraphicsSearchPaths() = SEARCHPATHS();
        DesignsSearchPaths() = SEARCHPATHS();
        DesignFilesFolder().clear();
        DesignGraphicsFolder().clear();
        ImageMasksFolder().clear();
        CdFolder().clear();
        GetMainWindowState() = MainWindowState();
    }

    /// An environment over a document double that this fixture keeps a pointer to.
    CTamonEXE::Environment Environment(QStringList arguments = {})
    {
        CTamonEXE::Environment env;
        env.screen = QSize(1280, 1024);
        env.arguments = std::move(arguments);
        env.splash.closeDelayMs = 0;
        env.splash.bitmap = QImage(120, 80, QImage::Format_RGB32);
        env.splash.bitmap.fill(Qt::black);
        env.programPath = QStringLiteral("/nonexistent-program-folder/quorvantelle");
        env.makeDocument = [this](IJobApplication &) -> std::unique_ptr<IShellDocument> {
            auto doc = std::make_unique<FakeDocument>();
            doc->openResult = nextDoc.openResult;
            doc->openThrows = nextDoc.openThrows;
            doc->newResult = nextDoc.newResult;
            document = doc.get();
            return doc;
        };
        return env;
    }

    /// Runs the event loop for the given time.
    static void Spin(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    ScopedAppSettings settings;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs dialogsScope;
    FakeDocument *document = nullptr;
    struct {
        bool openResult = true;
        bool openThrows = false;
        bool newResult = true;
    } nextDoc;
};

/// The program as main starts it: the job document and the program's own mode frames.
class ProgramShellTest : public ShellTest
{
protected:
    /// The environment main gives the program: the job document, the program's services and
    /// its mode frames (without them, the shell's own frames).
    CTamonEXE::Environment ProgramEnvironment(bool programFrames = true)
    {
        auto env = Environment();
        const ProgramServices services = MakeProgramServices();
        env.makeDocument = MakeJobShellDocumentFactory(services.print);
        if (programFrames)
            env.frameFactory = MakeProgramFrameFactory(services);
        env.services = services.application;
        return env;
    }
    /// Starts the program; frame is its main window and doc its job document.
    void StartProgram() { StartProgram(ProgramEnvironment()); }
    void StartProgram(CTamonEXE::Environment env)
    {
        app = std::make_unique<CTamonEXE>(std::move(env));
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        doc = app->Document()->Document();
        ASSERT_NE(doc, nullptr);
    }
    /// Ends the program without asking to save the job, once, whoever calls it first; the
    /// application object itself goes with the fixture.
    void StopProgram()
    {
        if (!app || stopped)
            return;
        stopped = true;
        if (doc)
            doc->SetModified(false);
        app->ExitInstance();
    }
    ~ProgramShellTest() override { StopProgram(); }

    std::unique_ptr<CTamonEXE> app;
    CMainFrame_Quorvantelle *frame = nullptr;
    CTheDocument *doc = nullptr;
    bool stopped = false;
};
