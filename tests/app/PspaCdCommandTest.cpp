// The File menu's "&PSPA CD ..." (32833) in the running program: the folder browser starts
// at the remembered CD folder, the chosen folder is remembered, the new job is read from it
// and the main window's title names it.

#include "ShellTestSupport.h"

#include "app/MainFrame.h"
#include "document/Document.h"
#include "shell/CommandTarget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class PspaCdCommandTest : public ShellTest
{
protected:
    void Start()
    {
        auto env = Environment();
        env.makeDocument = MakeJobShellDocumentFactory();
        app = std::make_unique<CTamonEXE>(std::move(env));
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        doc = app->Document()->Document();
        ASSERT_NE(doc, nullptr);
    }
    ~PspaCdCommandTest() override
    {
        if (app) {
            if (doc)
                doc->SetModified(false);
            app->ExitInstance();
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<CTamonEXE> app;
    CMainFrame_Quorvantelle *frame = nullptr;
    CTheDocument *doc = nullptr;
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

    EXPECT_TRUE(QueryCommand(*frame, 32833).enabled);
    EXPECT_TRUE(ExecuteCommand(*frame, 32833));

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
