// Quorvantelle: the program's entry point; the application object does the rest.
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "app/TamonExe.h"
#include "platform/ui/ControlMetrics.h"
#include "platform/ui/DialogFit.h"
#include "platform/ui/LabelMnemonics.h"
#include "platform/ui/WheelFocus.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Harrowind"));
    QApplication::setApplicationName(QStringLiteral("Quorvantelle"));
    ui::InstallTemplateControlMetrics();
    ui::InstallLabelMnemonics();
    ui::InstallDialogFit();
    ui::InstallWheelFollowsFocus();
    // The services the screens ask for are made here and handed to the frame factory and the
    // application object; the hooks not handed in yet are installed by the application object
    // (InstallProgramServices), before it reads the settings.
    const ProgramServices services = MakeProgramServices();
    CTamonEXE::Environment environment;
    environment.arguments = QApplication::arguments().mid(1);
    environment.frameFactory = MakeProgramFrameFactory(services);
    environment.services = services.application;
    environment.makeDocument = MakeJobShellDocumentFactory(services.print);
    // Barcode scanners type into every window of the program.
    CBarcodeWedgeFilter wedge;
    environment.wedge = &wedge;
    CTamonEXE app(std::move(environment));
    int result = 0;
    if (app.InitInstance()) {
        // The window closing ends the loop; the application object saves at exit.
        QApplication::setQuitOnLastWindowClosed(true);
        result = QApplication::exec();
    }
    app.ExitInstance();
    return result;
}
