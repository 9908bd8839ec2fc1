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

    ShellJobApplication app(nullptr, nullptr, {});
    options.editorProgram = QStringLiteral("/opt/editor/bin/edit");
    using PurgeMode = IJobApplication::PurgeMode;
    options.imagesPurge = int(PurgeMode::Unnecessary);
    EXPECT_EQ(app.EditImageProgram(), QStringLiteral("/opt/editor/bin/edit"));
    EXPECT_EQ(app.ImagesPurgeMode(), PurgeMode::Unnecessary);

    app.SetImagesPurgeMode(PurgeMode::Unmatched);
    EXPECT_EQ(options.imagesPurge, int(PurgeMode::Unmatched));
    EXPECT_EQ(app.ImagesPurgeMode(), PurgeMode::Unmatched);
    app.SetImagesPurgeMode(static_cast<PurgeMode>(7)); // only the two modes exist
    EXPECT_EQ(options.imagesPurge, int(PurgeMode::Unmatched));
    app.SetImagesPurgeMode(PurgeMode::Unnecessary);
    EXPECT_EQ(options.imagesPurge, int(PurgeMode::Unnecessary));

    options.editorProgram = oldEditor;
    options.imagesPurge = oldPurge;
}

TEST(ShellImageTools, MainWindowOnlyWhenTheShellHasOne)
{
    QMainWindow frame;
    frame.show();
    bool hasWindow = false;
    ShellJobApplication app(nullptr, [&] { return hasWindow; }, {});
    EXPECT_EQ(app.MainWindow(), nullptr);
    hasWindow = true;
    EXPECT_EQ(app.MainWindow(), &frame);
}
