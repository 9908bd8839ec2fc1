// The File menu's "&PSPA CD ..." (32833) in the running program: the folder browser starts
// at the remembered CD folder, the chosen folder is remembered, the new job is read from it
// and the main window's title names it.

#include "ShellTestSupport.h"

#include "app/MainFrame.h"
#include "document/Document.h"
#include "platform/ui/MessageBox.h"
#include "shell/CommandTarget.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

namespace {

class PspaCdCommandTest : public ProgramShellTest
{
protected:
    void Start() { StartProgram(ProgramEnvironment(false)); }
    // The program ends before its CD folder goes.
    ~PspaCdCommandTest() override { StopProgram(); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PspaCdCommandTest, TheMenuCommandReadsTheChosenCdAndRemembersIt)
{
    Start();
    GetOptions().filesPath = dir.path();
    const QString cd = dir.filePath(QStringLiteral("cd"));
    QDir().mkpath(cd);
    QFile index(cd + QStringLiteral("/INDEX.TXT"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("YB\t\t\t5\tLee\tAnn\r\nYB\t\t\t6\tNg\tBo\r\n");
    index.close();
    CdFolder() = dir.filePath(QStringLiteral("last"));
    dialogs.folderAnswers = {cd};
    dialogs.messageBoxes.clear();

    EXPECT_TRUE(QueryCommand(*frame, CTheDocument::ID_FILE_NEW_PSPA).enabled);
    EXPECT_TRUE(ExecuteCommand(*frame, CTheDocument::ID_FILE_NEW_PSPA));

    ASSERT_EQ(dialogs.folderDialogs.size(), 1u);
    EXPECT_EQ(dialogs.folderDialogs[0].caption, QStringLiteral("New file from PSPA CD"));
    EXPECT_EQ(dialogs.folderDialogs[0].directory, dir.filePath(QStringLiteral("last")));
    EXPECT_EQ(CdFolder(), cd);
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_EQ(doc->GetItemIds().size(), 2u);
    EXPECT_EQ(doc->GetFolderIds().size(), 2u);
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(frame->windowTitle(), doc->MainWindowTitle());
}

TEST_F(PspaCdCommandTest, KeysPressedWhileTheCdIsReadStartNoCommand)
{
    // The main window is disabled while the lines are read and the reading lets waiting
    // input through between lines: a command key pressed meanwhile (Ctrl+N, F4) must not
    // start its command inside the run, where File > New would throw the job being read
    // away under it.
    Start();
    GetOptions().filesPath = dir.path();
    const QString cd = dir.filePath(QStringLiteral("cd"));
    QDir().mkpath(cd);
    QFile index(cd + QStringLiteral("/INDEX.TXT"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    for (int i = 0; i < 20; ++i)
        index.write(QStringLiteral("YB\t\t\t5\tLast%1\tFirst\r\n").arg(i).toLatin1());
    index.close();
    dialogs.folderAnswers = {cd};
    dialogs.messageBoxes.clear();
    dialogs.defaultMessageBoxAnswer = IDCANCEL;
    const int mode = frame->CurrentMode();
    QWidget *target = frame->ActiveFrame();
    ASSERT_NE(target, nullptr);
    // Waiting in the queue when the run starts: handled by its first pump, window disabled.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier));
    EXPECT_TRUE(ExecuteCommand(*frame, CTheDocument::ID_FILE_NEW_PSPA));

    EXPECT_TRUE(dialogs.messageBoxes.empty()) << dialogs.messageBoxes.front().text.toStdString();
    EXPECT_EQ(doc->GetItemIds().size(), 20u);
    EXPECT_EQ(frame->CurrentMode(), mode);
    EXPECT_TRUE(frame->isEnabled());
    // Once the run is over the keys work again.
    QTest::keyClick(frame->ActiveFrame(), Qt::Key_F4);
    EXPECT_EQ(frame->CurrentMode(), ModeDetails);
}
