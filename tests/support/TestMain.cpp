// Shared main for every test executable: a QApplication exists (offscreen unless told
// otherwise), so widgets, fonts and queued calls work in any test.
#include "platform/ui/WheelFocus.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QV_SOURCE_DIR_DEFAULT
    if (qEnvironmentVariableIsEmpty("QV_SOURCE_DIR"))
        qputenv("QV_SOURCE_DIR", QV_SOURCE_DIR_DEFAULT);
#endif
    // Each test process gets settings of its own: CTest runs processes side by side,
    // and no test may touch the user's real settings.
    QTemporaryDir configDir;
    qputenv("QUORVANTELLE_CONFIG_DIR", configDir.path().toLocal8Bit());

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Harrowind"));
    QApplication::setApplicationName(QStringLiteral("Quorvantelle"));
    // The wheel keeps to the focused field in every test program, as in the program.
    ui::InstallWheelFollowsFocus();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
