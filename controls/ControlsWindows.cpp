#include "controls/ControlsWindows.h"

#include "controls/FileDialogs.h"
#include "platform/ui/WindowRegistry.h"

void RegisterControlsWindows()
{
    ui::RegisterWindow(QStringLiteral("Merge setup"), ui::WindowKind::Dialog,
                       [] { return ui::BuiltWindow{nullptr, std::make_unique<CFileMergeSetupDlg>()}; });
}
