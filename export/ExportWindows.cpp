#include "export/ExportWindows.h"

#include "document/WindowJob.h"
#include "export/ImagesExportSetupDlg.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportWizard.h"
#include "images/ImageStore.h"
#include "platform/ui/WindowRegistry.h"

namespace {

struct ExportRun {
    std::shared_ptr<WindowJob> job = NewWindowJob([](CTheDocument &doc) { InstallImagesJobPart(doc); });
    CExport run{job->doc};
};

} // namespace

void RegisterExportWindows()
{
    using ui::BuiltWindow;
    using ui::WindowKind;
    ui::RegisterWindow(QStringLiteral("Images export setup"), WindowKind::Dialog, [] {
        const QStringList fields = {QStringLiteral("Last name"), QStringLiteral("First name"), QStringLiteral("Grade")};
        return BuiltWindow{nullptr, std::make_unique<CImagesExportSetupDlg>(fields, nullptr)};
    });
    ui::RegisterWindow(QStringLiteral("Export wizard"), WindowKind::Dialog, [] {
        auto run = std::make_shared<ExportRun>();
        return BuiltWindow{run, std::make_unique<CExportWizard>(run->job->doc, run->run)};
    });
}
