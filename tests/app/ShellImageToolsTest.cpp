// The shell answers the image tools (external editor, purge) from the program's options,
// and gives them the main window only when there is one.
#include "app/Options.h"
#include "app/ShellJobApplication.h"

#include <QMainWindow>
#include <gtest/gtest.h>

TEST(ShellImageTools, EditorAndPurgeModeComeFromTheOptions)
{
    COptions &options = GetOptions();
    const QString oldEditor = options.editorProgram;
    const int oldPurge = options.imagesPurge;

    ShellJobApplication app(nullptr, nullptr);
    options.editorProgram = QStringLiteral("/opt/editor/bin/edit");
    options.imagesPurge = IJobApplication::PurgeUnnecessary;
    EXPECT_EQ(app.EditImageProgram(), QStringLiteral("/opt/editor/bin/edit"));
    EXPECT_EQ(app.ImagesPurgeMode(), IJobApplication::PurgeUnnecessary);

    app.SetImagesPurgeMode(IJobApplication::PurgeUnmatched);
    EXPECT_EQ(options.imagesPurge, IJobApplication::PurgeUnmatched);
    app.SetImagesPurgeMode(7); // only the two modes exist
    EXPECT_EQ(options.imagesPurge, IJobApplication::PurgeUnmatched);
    app.SetImagesPurgeMode(IJobApplication::PurgeUnnecessary);
    EXPECT_EQ(options.imagesPurge, IJobApplication::PurgeUnnecessary);

    options.editorProgram = oldEditor;
    options.imagesPurge = oldPurge;
}

TEST(ShellImageTools, MainWindowOnlyWhenTheShellHasOne)
{
    QMainWindow frame;
    frame.show();
    bool hasWindow = false;
    ShellJobApplication app(nullptr, [&] { return hasWindow; });
    EXPECT_EQ(app.MainWindow(), nullptr);
    hasWindow = true;
    EXPECT_EQ(app.MainWindow(), &frame);
}
