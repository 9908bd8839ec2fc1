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
    options.imagesPurge = 1;
    EXPECT_EQ(app.EditImageProgram(), QStringLiteral("/opt/editor/bin/edit"));
    EXPECT_EQ(app.ImagesPurgeMode(), 1);

    app.SetImagesPurgeMode(0);
    EXPECT_EQ(options.imagesPurge, 0);
    app.SetImagesPurgeMode(7); // only the two modes exist
    EXPECT_EQ(options.imagesPurge, 0);
    app.SetImagesPurgeMode(1);
    EXPECT_EQ(options.imagesPurge, 1);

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
