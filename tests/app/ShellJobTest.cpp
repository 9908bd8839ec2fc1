// The shell over the real job document: leaving the program with a job whose save fails,
// the program's version in the usage records, and the controls' face from the settings.

#include "ShellTestSupport.h"

#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "document/Document.h"
#include "document/JobApplication.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

constexpr int kIdYes = 6;

class ShellJobTest : public ProgramShellTest
{
protected:
    void Start() { StartProgram(ProgramEnvironment(false)); }
    ~ShellJobTest() override
    {
        if (app)
            GetOptions().fileOnNew = false;
        StopProgram();
    }

    // A saved job with subjects, made by a document of its own.
    QString MakeJob(const QString &name, int subjects)
    {
        HeadlessJobApplication headless;
        headless.filesPath = dir.path();
        CTheDocument maker(&headless);
        EXPECT_TRUE(maker.NewFile());
        for (int i = 0; i < subjects; ++i)
            maker.AddItem(QString(), QStringLiteral("L%1").arg(i), CDetailsValues());
        headless.nextSavePath = dir.filePath(name);
        EXPECT_TRUE(maker.SaveFile());
        maker.CloseFile();
        return dir.filePath(name);
    }

    QTemporaryDir dir;
};

TEST_F(ShellJobTest, YesToSavingAReadOnlyJobShowsTheErrorAndKeepsTheProgramOpen)
{
    Start();
    const QString path = MakeJob(QStringLiteral("ro.vqk"), 3);
    ASSERT_TRUE(doc->OpenFile(path, true));
    doc->AddItem(QString(), QStringLiteral("new"), CDetailsValues());
    ASSERT_TRUE(doc->IsModified());
    dialogs.messageBoxes.clear();
    dialogs.messageBoxAnswers = {kIdYes};

    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path);
    // The save prompt, then the error of the save that could not be made.
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
    EXPECT_TRUE(dialogs.messageBoxes[1].text.contains(QStringLiteral("read only"))) << dialogs.messageBoxes[1].text.toStdString();
}

TEST_F(ShellJobTest, AFailingSaveOnCloseUnderFileOnNewShowsTheErrorAndKeepsTheJob)
{
    Start();
    GetOptions().fileOnNew = true;
    const QString path = MakeJob(QStringLiteral("full.vqk"), 10);
    ASSERT_TRUE(doc->OpenFile(path, false));
    for (int i = 0; i < 2000; ++i)
        doc->AddItem(QString(), QStringLiteral("more%1").arg(i), CDetailsValues());
    dialogs.messageBoxes.clear();

    // The disk is full as far as this process is concerned: the job file may not grow.
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{rlim_t(QFileInfo(path).size()), before.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool closed = frame->close();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(closed);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);

    // With room again the same close saves the job and ends the program.
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(doc->IsOpen());
    CTheDocument check(&app->JobApplication());
    ASSERT_TRUE(check.OpenFile(path, true));
    EXPECT_EQ(check.GetItemIds().size(), 2010u);
    check.CloseFile();
}

TEST_F(ShellJobTest, SavedJobsRecordTheProgramsVersion)
{
    Start();
    const QString expected = VersionInfo::Program().UsageVersionText();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(QCoreApplication::applicationVersion(), expected);

    const QString path = MakeJob(QStringLiteral("usage.vqk"), 1);
    ASSERT_TRUE(doc->OpenFile(path, false));
    EXPECT_EQ(doc->LastSaveUsage().version, expected);
    EXPECT_EQ(doc->CreationUsage().version, expected);
}

TEST_F(ShellJobTest, ControlsTakeTheirFaceFromTheSetting)
{
    settings.store().SetString(QStringLiteral("Settings"), QStringLiteral("DefaultFontName"), QStringLiteral("DejaVu Serif"));
    Start();
    EXPECT_EQ(DefaultControlFaceName(), QStringLiteral("DejaVu Serif"));
    CGridCtrl grid;
    EXPECT_EQ(grid.GetGridFont().family(), QStringLiteral("DejaVu Serif"));

    // Without the setting the controls fall back to the first installed face of their list.
    settings.store().DeleteValue(QStringLiteral("Settings"), QStringLiteral("DefaultFontName"));
    EXPECT_EQ(DefaultControlFaceName(), GetDefaultFontName());
}

} // namespace
