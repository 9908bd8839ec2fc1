#include "screens/designer/DesignerWindows.h"

#include "platform/ui/WindowRegistry.h"
#include "screens/designer/DesignFrame.h"
#include "screens/designer/DesignToolsBar.h"
#include "screens/designer/DesignerDialogs.h"

#include <memory>

void RegisterDesignerWindows()
{
    ui::RegisterWindow(QStringLiteral("Designer tools bar"), ui::WindowKind::Bar,
                       [] { return ui::BuiltWindow{nullptr, std::make_unique<CDesignToolsDlg>()}; });
    ui::RegisterWindow(QStringLiteral("Template designer"), ui::WindowKind::ModeFrame, [] {
        auto frame = std::make_unique<CDesignFrame>(nullptr, std::make_shared<CDesignerRealDialogs>(), -1);
        // The size the frame has on a first start inside the main window on a 1024-pixel screen.
        frame->resize(1000, 680);
        return ui::BuiltWindow{nullptr, std::move(frame)};
    });
}
