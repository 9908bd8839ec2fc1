// The print commands in the program: enabled exactly while a job is open, and a print run
// that the user tries to end by closing the main window keeps the window and the job.

#include "ShellTestSupport.h"

#include "app/MainFrame.h"
#include "composite/JobComposites.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "print/PrintCommand.h"
#include "print/PrintTo.h"
#include "shell/CommandIds.h"
#include "shell/CommandTarget.h"

namespace {

constexpr int kPrint = ID_FILE_PRINT;
constexpr int kPrintSetup = ID_FILE_PRINT_SETUP;

/// A target that asks the main window to close while the job begins.
class ClosingTarget : public CPrintTo
{
public:
    ClosingTarget(std::function<void()> during) : CPrintTo(nullptr), m_during(std::move(during)) {}
    // Runs the callback in the middle of the print run, then reports success so that the run
    // carries on.
    bool BeginOutput(CPrintingDlg *) override
    {
        m_during();
        return true;
    }
    bool OutputPage(CPrintingDlg *, CPage *, int, int) override { return true; }

private:
    std::function<void()> m_during;
};

class PrintCommandShellTest : public ProgramShellTest
{
protected:
    void Start() { StartProgram(ProgramEnvironment(false)); }
    // Puts back the chooser and the printer target maker that the members below saved, then stops
    // the program.
    ~PrintCommandShellTest() override
    {
        SetPrintChooser(previousChooser);
        SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, previousMaker);
        StopProgram();
    }

    // The setter returns the chooser it replaces, so this one line saves the old one and installs
    // an empty one before the test body runs.
    PrintChooser previousChooser = SetPrintChooser({});
    PrintTargetMaker previousMaker = SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, {});
};

TEST_F(PrintCommandShellTest, PrintAndPrintSetupAreEnabledOnlyWithAJobOpen)
{
    Start();
    // The program may come up with a job already open, so it is closed first to reach the state
    // without one.
    if (doc->IsOpen()) {
        ASSERT_TRUE(doc->CloseFile());
    }
    for (int id : {kPrint, kPrintSetup})
        EXPECT_FALSE(QueryCommand(app->Document()->Commands(), id).enabled) << id;
    ASSERT_TRUE(doc->NewFile());
    for (int id : {kPrint, kPrintSetup})
        EXPECT_TRUE(QueryCommand(app->Document()->Commands(), id).enabled) << id;
}

TEST_F(PrintCommandShellTest, ClosingTheMainWindowDuringARunKeepsWindowAndJob)
{
    Start();
    ASSERT_TRUE(doc->NewFile());
    // One composite gives the run something to print.
    const QString key = JobComposites::Of(*doc).AddComposite(QStringLiteral("Class"), QString(), CItemsSet());
    // Clears the modified mark, so unsaved changes cannot be what keeps the window open.
    doc->SetModified(false);
    // Answers in place of the print dialog: one whole copy of the composite.
    SetPrintChooser([key](CTheDocument &, QWidget *) {
        PrintChoice choice;
        choice.wholeCopies[key] = 1;
        return std::optional<PrintChoice>(choice);
    });
    // Both start at the opposite of what is expected, so the checks fail if the target is never
    // reached.
    bool closed = true, ran = false;
    SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, [&](CTheDocument *, bool) {
        return std::unique_ptr<CPrintTo>(std::make_unique<ClosingTarget>([&] {
            ran = true;
            EXPECT_TRUE(app->Document()->IsFrozen());
            // QWidget::close returns false when the window refuses to close, which is expected
            // while the document is frozen.
            closed = frame->close();
        }));
    });

    // The run takes place inside this call, so the results can be checked straight after it,
    // including that the document is no longer frozen.
    EXPECT_TRUE(ExecuteCommand(app->Document()->Commands(), kPrint));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_FALSE(app->Document()->IsFrozen());
}

} // namespace
