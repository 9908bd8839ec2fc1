#include "app/ProgramServices.h"
#include "controls/FileDialogs.h"
#include "design/GraphicDlg.h"
#include "design/GraphicsList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTimer>

namespace {

// The graphic dialog of the program asks through the file dialog with the strip, whose
// choices become the "Graphics" settings even when the dialog is cancelled.
TEST(ShellGraphicFile, StripChoicesBecomeTheGraphicsSettingsOnCancel)
{
    const GRAPHICS_SETTINGS saved = GetGraphicsSettings();
    GetGraphicsSettings().reference = true;
    GetGraphicsSettings().keepPath = true;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dlg = dynamic_cast<CFileGraphicOpenDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        seen = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Open Graphic"));
        QTest::mouseClick(dlg->ReferenceBox(), Qt::LeftButton);
        dlg->reject();
    });
    QString path;
    const auto services = MakeGraphicDlgServices();
    ASSERT_TRUE(services.fileOpen);
    EXPECT_FALSE(services.fileOpen->ChooseGraphicFile(nullptr, QStringLiteral("Open Graphic"), QString(), path));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(GetGraphicsSettings().reference);
    EXPECT_TRUE(GetGraphicsSettings().keepPath);
    GetGraphicsSettings() = saved;
}

} // namespace
