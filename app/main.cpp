// Quorvantelle: the program's entry point; the application object does the rest.
#include "app/ScreenFrames.h"
#include "app/TamonExe.h"
#include "engine/components/ChromaKeyEngine.h"
#include "engine/components/HotFolder.h"
#include "platform/ui/ControlMetrics.h"
#include "platform/ui/LabelMnemonics.h"
#include "print/SCRCutter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Harrowind"));
    QApplication::setApplicationName(QStringLiteral("Quorvantelle"));
    ui::InstallTemplateControlMetrics();
    ui::InstallLabelMnemonics();
    // Our keyer: the chroma-key tool makes it per use, and bitmaps made from now on key
    // through it (keyed previews, display bitmaps of keyed images).
    components::RegisterChromaKeyComponent();
    // The built-in bitmap-dump component the print setup lists, and the print cutter.
    components::RegisterHotFolderComponent();
    RegisterSCRCutter();
    CTamonEXE::Environment environment;
    environment.arguments = QApplication::arguments().mid(1);
    environment.frameFactory = MakeProgramFrameFactory();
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
