// Shared main for every test executable: a QApplication exists (offscreen in CTest),
// so widgets, fonts and queued calls work in any test.
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Harrowind"));
    QApplication::setApplicationName(QStringLiteral("Quorvantelle"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
