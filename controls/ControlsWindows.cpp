/*
 * Registers two dialogs by name, each with a factory lambda that creates the widget when it is
 * called.
 */
#include "controls/ControlsWindows.h"

#include "controls/FileDialogs.h"
#include "platform/ui/WindowRegistry.h"

#include <QDir>

namespace {

struct GraphicFileDialog {
    GraphicFileChoices choices;
};

} // namespace

void RegisterControlsWindows()
{
    ui::RegisterWindow(QStringLiteral("Graphic file open"), ui::WindowKind::Dialog, [] {
        // Each call makes its own context and returns it beside the dialog, so the choices can
        // outlive the lambda.
        auto context = std::make_shared<GraphicFileDialog>();
        return ui::BuiltWindow{context, std::make_unique<CFileGraphicOpenDlg>(QStringLiteral("Open Graphic File"),
                                                                              QDir::tempPath(), context->choices)};
    });
    ui::RegisterWindow(QStringLiteral("Merge setup"), ui::WindowKind::Dialog,
                       [] { return ui::BuiltWindow{nullptr, std::make_unique<CFileMergeSetupDlg>()}; });
}
