/*
 * Registers the colour management sheet as a dialog; its factory returns the new job with the
 * sheet, whose context points into that job's document.
 */
#include "color/ColorWindows.h"

#include "color/ColorManagementDlg.h"
#include "document/WindowJob.h"
#include "platform/ui/WindowRegistry.h"

void RegisterColorWindows()
{
    ui::RegisterWindow(QStringLiteral("Color Management"), ui::WindowKind::Dialog, [] {
        auto job = NewWindowJob();
        ColorSheetContext context;
        context.document = &job->doc;
        return ui::BuiltWindow{job, std::make_unique<CColorManagementDlg>(nullptr, context)};
    });
}
