/*
 * Registers five named dialogs with the window registry, each through a callback that builds the
 * dialog and its input when called, not at registration. Where a dialog is built from a shared
 * object, that object is returned beside it in BuiltWindow, so both are handed over together.
 */
#include "design/DesignWindows.h"

#include "design/CutMarks.h"
#include "design/Design.h"
#include "design/DesignDialogs.h"
#include "design/GraphicDlg.h"
#include "platform/ui/WindowRegistry.h"

void RegisterDesignWindows()
{
    using ui::BuiltWindow;
    using ui::WindowKind;
    ui::RegisterWindow(QStringLiteral("Design Properties"), WindowKind::Dialog, [] {
        auto design = CreateDesignOfKind(5);
        // The design is set up by New before the dialog is constructed on it.
        design->New();
        return BuiltWindow{design, std::make_unique<CDesignPropertiesDlg>(*design)};
    });
    ui::RegisterWindow(QStringLiteral("Template Paths"), WindowKind::Dialog, [] {
        auto folders = std::make_shared<QString>();
        return BuiltWindow{folders, std::make_unique<CTemplatePathsDlg>(*folders)};
    });
    ui::RegisterWindow(QStringLiteral("Template Paths with folders"), WindowKind::Dialog, [] {
        // One string carries both folders, separated by a tab.
        auto folders = std::make_shared<QString>(QStringLiteral("/srv/templates/school\t/srv/templates/sports"));
        return BuiltWindow{folders, std::make_unique<CTemplatePathsDlg>(*folders)};
    });
    ui::RegisterWindow(QStringLiteral("Cut Marks"), WindowKind::Dialog, [] {
        CUTMARKS none;
        return BuiltWindow{nullptr, std::make_unique<CDesignCutMarksDlg>(none)};
    });
    ui::RegisterWindow(QStringLiteral("Graphic value"), WindowKind::Dialog, [] {
        return BuiltWindow{nullptr, std::make_unique<CGraphicDlg>(GRAPHIC_CACHE_ENTRY(), GRAPHIC_DLG_SERVICES())};
    });
}
