// Quorvantelle: the program's entry point. The real shell (splash, modes, options)
// grows in app/; until then this shows the plain main window.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Harrowind"));
    QApplication::setApplicationName(QStringLiteral("Quorvantelle"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvantelle"));
    window.resize(1024, 720);
    window.show();
    return app.exec();
}
