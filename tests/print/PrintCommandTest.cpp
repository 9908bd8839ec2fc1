// The Print command over a real class job and a recording target: what is asked first, what
// nothing to print says, the order composites print in, jobs per composite, page indexes,
// abort, a failing page, a composite that cannot be built, and the main window meanwhile.

#include "PrintTestSupport.h"

#include "composite/JobComposites.h"
#include "document/PropertiesEvents.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "print/PrintProgressDlg.h"
#include "print/PrintCommand.h"
#include "tests/composite/PageFixture.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

/// A recording target whose steps outlive it, with a hook run at every OutputPage.
class LoggedTarget : public RecordingTarget
{
public:
    // The log is held by reference and has to outlive the target. The hook is taken by value, so
    // changing the caller's function later does not affect a target already made.
    LoggedTarget(QStringList &log, std::function<void()> onOutput) : m_log(log), m_onOutput(std::move(onOutput)) {}
    // The steps reach the log only when the target is destroyed, in one block per target. The base
    // part, which holds them, still exists while this body runs.
    ~LoggedTarget() override { m_log << steps; }
    bool OutputPage(CPrintingDlg *progress, CPage *page, int copies, int variant) override
    {
        // The hook runs before the base records the step, so a test sees the state in the middle
        // of a run, and a page during which it aborts is still recorded.
        if (m_onOutput)
            m_onOutput();
        return RecordingTarget::OutputPage(progress, page, copies, variant);
    }

private:
    QStringList &m_log;
    std::function<void()> m_onOutput;
};

class EventLog : public EventSink
{
public:
    explicit EventLog(QStringList &log) : m_log(log) {}
    int32_t OnEvent(EventSource *, Event *e) override
    {
        // Other events are left out, so that tests can compare the whole log with an exact list.
        if (IsEventOf<PrePrintEvent>(e))
            m_log << QStringLiteral("PrePrint");
        else if (IsEventOf<PostPrintEvent>(e))
            m_log << QStringLiteral("PostPrint");
        return 0;
    }

private:
    QStringList &m_log;
};

// Runs the real command with two global hooks replaced: the chooser hands back a prepared answer,
// and the target maker hands out recording targets. A test sets answer, failing and onOutput
// first, calls Print, then reads log for the announcements and steps for what the targets did.
class PrintCommandTest : public pagefixture::ClassPage
{
protected:
    PrintCommandTest()
    {
        // The lambda reads failing and onOutput when the command asks for a target, so they count
        // only if set before Print. It captures this, which is why the destructor has to take it
        // out again.
        previousMaker = SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, [this](CTheDocument *, bool) {
            ++targetsMade;
            auto target = std::make_unique<LoggedTarget>(steps, onOutput);
            target->failing = failing;
            return std::unique_ptr<CPrintTo>(std::move(target));
        });
        // An empty answer stands for a cancelled dialog. The entry in log shows where the question
        // falls between the two events.
        previousChooser = SetPrintChooser([this](CTheDocument &, QWidget *parent) {
            log << QStringLiteral("Choose");
            EXPECT_EQ(parent, &mainWindow);
            return answer;
        });
        Doc().Attach(&events);
        mainWindow.show();
    }
    // Runs while the members are still alive, so neither the document nor the global hooks keep a
    // pointer to a destroyed fixture. The job is inherited, so the document is still there to
    // detach from.
    ~PrintCommandTest() override
    {
        Doc().Detach(&events);
        SetPrintChooser(previousChooser);
        SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, previousMaker);
    }

    CTheDocument &Doc() { return job.Doc(); }
    /// Another composite of the class with the same designs; without designs it cannot be built.
    QString AddComposite(const QString &name, const QString &folder = QString(), bool designs = true)
    {
        CItemsSet items;
        items.foldersIn.Add(job.classFolder);
        const QString key = JobComposites::Of(Doc()).AddComposite(name, folder, items);
        // Borrows the designs of the fixture's own composite, which can be built.
        if (designs)
            JobComposites::Of(Doc()).SetCompositeDesigns(key,
                                                         JobComposites::Of(Doc()).GetCompositeDesigns(job.composite));
        return key;
    }
    // The filter matches part of a string, but BeginOutput and EndOutput do not contain
    // OutputPage. Each entry reads name, copies, variant.
    QStringList Outputs() const { return steps.filter(QStringLiteral("OutputPage")); }
    void Print() { OnPrint(Doc(), &mainWindow, PrintServices()); }

    ScopedPrintSettings settings;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scopedDialogs{dialogs};
    QWidget mainWindow;
    QStringList log;
    // Keeps a reference to log, so it is declared after it.
    EventLog events{log};
    QStringList steps;
    std::set<QString> failing;
    std::function<void()> onOutput;
    std::optional<PrintChoice> answer;
    int targetsMade = 0;
    PrintTargetMaker previousMaker;
    PrintChooser previousChooser;
};

TEST_F(PrintCommandTest, AnnouncesPrePrintFirstAndCancelPrintsNothing)
{
    answer.reset();
    Print();
    // No PostPrint follows: a cancelled run ends right after the question.
    EXPECT_EQ(log, (QStringList{"PrePrint", "Choose"}));
    EXPECT_EQ(targetsMade, 0);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

TEST_F(PrintCommandTest, NothingChosenSaysNothingToPrint)
{
    answer = PrintChoice();
    // The composite is listed, but with zero copies and an empty page list. Unlike a cancel, this
    // answer is present and gets a message.
    answer->wholeCopies[job.composite] = 0;
    answer->pageCopies[job.composite] = {};
    Print();
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Nothing to print");
    EXPECT_EQ(targetsMade, 0);
    EXPECT_FALSE(log.contains("PostPrint"));
}

TEST_F(PrintCommandTest, PrintsInFullNameOrderIgnoringCaseInOneJob)
{
    // Added before A but printed after it: the order comes from the names, not from when the
    // composites were added.
    const QString b = AddComposite(QStringLiteral("b"));
    const QString a = AddComposite(QStringLiteral("A"));
    answer = PrintChoice();
    answer->wholeCopies[b] = 2;
    answer->wholeCopies[a] = 1;
    Print();
    EXPECT_EQ(targetsMade, 1);
    // A single Open and Close surround both composites. The variant -1 marks copies of the whole
    // composite, and b's two copies are one OutputPage call with the count 2.
    EXPECT_EQ(steps, (QStringList{"Open", "BeginOutput", "StartPage(A,1,-1)", "OutputPage(A,1,-1)", "EndPage(1)",
                                  "StartPage(b,2,-1)", "OutputPage(b,2,-1)", "EndPage(1)", "EndOutput(1)",
                                  "Close(1)"}));
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(log, (QStringList{"PrePrint", "Choose", "PostPrint"}));
}

TEST_F(PrintCommandTest, BatchPrintMakesAJobPerComposite)
{
    PrintSettings::Instance()->BatchPrint = true;
    answer = PrintChoice();
    for (const QString &name : {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")})
        answer->wholeCopies[AddComposite(name)] = 1;
    // An empty page list makes no job, so the count below is three and not four.
    answer->pageCopies[job.composite] = {};
    Print();
    EXPECT_EQ(steps.count("Open"), 3);
    EXPECT_EQ(steps.count("Close(1)"), 3);
    EXPECT_EQ(Outputs(), (QStringList{"OutputPage(C1,1,-1)", "OutputPage(C2,1,-1)", "OutputPage(C3,1,-1)"}));
    // Each job opens, prints its composite and closes before the next one opens.
    EXPECT_EQ(steps.indexOf("OutputPage(C2,1,-1)"), steps.indexOf("Close(1)") + 4);
}

TEST_F(PrintCommandTest, PageEntriesPrintByTheirPositionThenTheExtraCopies)
{
    answer = PrintChoice();
    // The variant passed on is the entry's place in this list, not its first number: {2, 3} is the
    // second entry and prints 3 copies as variant 1. The 4 whole copies come last, as -1.
    answer->pageCopies[job.composite] = {{0, 2}, {2, 3}};
    answer->wholeCopies[job.composite] = 4;
    Print();
    EXPECT_EQ(Outputs(), (QStringList{"OutputPage(Class 5 photo,2,0)", "OutputPage(Class 5 photo,3,1)",
                                      "OutputPage(Class 5 photo,4,-1)"}));
}

TEST_F(PrintCommandTest, AbortInTheFirstJobBeginsNoOtherAndShowsNoBox)
{
    PrintSettings::Instance()->BatchPrint = true;
    answer = PrintChoice();
    answer->wholeCopies[AddComposite(QStringLiteral("C1"))] = 1;
    answer->wholeCopies[AddComposite(QStringLiteral("C2"))] = 1;
    // Set while C1's page is being output: that job still ends, with EndOutput(0), and C2's is
    // never opened. An abort shows no box, yet PostPrint is still sent.
    onOutput = [] { PrintAborted = true; };
    Print();
    EXPECT_EQ(steps.count("Open"), 1);
    EXPECT_EQ(Outputs(), (QStringList{"OutputPage(C1,1,-1)"}));
    EXPECT_TRUE(steps.contains("EndOutput(0)"));
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_TRUE(log.contains("PostPrint"));
}

TEST_F(PrintCommandTest, AFailingPageEndsTheRunWithOneErrorBox)
{
    answer = PrintChoice();
    answer->wholeCopies[AddComposite(QStringLiteral("C1"))] = 1;
    answer->wholeCopies[AddComposite(QStringLiteral("C2"))] = 1;
    failing = {QStringLiteral("OutputPage")};
    Print();
    // Both composites share one job, and C2 is not tried after C1 fails. Unlike an abort, the
    // failure is reported in a box.
    EXPECT_EQ(Outputs(), (QStringList{"OutputPage(C1,1,-1)"}));
    EXPECT_EQ(steps.mid(steps.size() - 2), (QStringList{"EndOutput(0)", "Close(0)"}));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Print Error");
}

TEST_F(PrintCommandTest, ACompositeThatCannotBeBuiltIsNamedAfterTheRestPrinted)
{
    answer = PrintChoice();
    // Placed in the school folder, so that its full name differs from its plain name and the box
    // can be checked for the full one.
    const QString broken = AddComposite(QStringLiteral("Broken"), job.school, false);
    answer->wholeCopies[broken] = 1;
    answer->wholeCopies[AddComposite(QStringLiteral("Good"))] = 1;
    Print();
    EXPECT_EQ(Outputs(), (QStringList{"OutputPage(Good,1,-1)"}));
    // Leaving out a composite that cannot be built does not make the job a failure: it still ends
    // with 1.
    EXPECT_EQ(steps.mid(steps.size() - 2), (QStringList{"EndOutput(1)", "Close(1)"}));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    const QString fullName = JobComposites::Of(Doc()).GetCompositeFullName(broken);
    EXPECT_TRUE(fullName.contains("School") && fullName.contains("Broken")) << fullName.toStdString();
    EXPECT_TRUE(dialogs.messageBoxes[0].text.endsWith("\n" + fullName + ": No page template is chosen."))
        << dialogs.messageBoxes[0].text.toStdString();
    // The flags also carry other bits, so only the icon part is compared.
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONWARNING);
}

TEST_F(PrintCommandTest, TheRunHoldsTheFreezeGuardWithTheMainWindowDisabled)
{
    answer = PrintChoice();
    answer->wholeCopies[job.composite] = 1;
    // Each flag starts at the value that fails its check, so the test also fails if the hook never
    // runs.
    bool frozen = false, enabled = true, progressShown = false;
    onOutput = [&] {
        frozen = Doc().GuardDepth() > 0;
        enabled = mainWindow.isEnabled();
        // The progress window is recognised by its object name, which is its dialog number as
        // text.
        for (QWidget *w : QApplication::topLevelWidgets())
            progressShown |= w->objectName() == QString::number(CPrintProgressDlg::IDD) && w->isVisible();
    };
    Print();
    EXPECT_TRUE(frozen);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(progressShown);
    // The guard must be fully released, not just lowered by one.
    EXPECT_EQ(Doc().GuardDepth(), 0);
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(PrintCommandTest, NoTargetEndsTheRunSilently)
{
    // With no maker there is no target to open. The destructor puts the earlier maker back, so
    // this does not reach other tests.
    SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, nullptr);
    answer = PrintChoice();
    answer->wholeCopies[job.composite] = 1;
    Print();
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_TRUE(mainWindow.isEnabled());
    // The run stops before PostPrint, unlike an aborted one.
    EXPECT_FALSE(log.contains("PostPrint"));
}

} // namespace
