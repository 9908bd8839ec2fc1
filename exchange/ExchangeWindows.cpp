/*
 * Registers builders for five job exchange dialogs under fixed names in the window registry. Each
 * builder asks NewWindowJob for a job, constructs its dialog on that job's document and hands back
 * the two together.
 */
#include "exchange/ExchangeWindows.h"

#include "document/WindowJob.h"
#include "exchange/DetailsExportCommand.h"
#include "exchange/DetailsExportSetupDlg.h"
#include "exchange/DetailsImportCommand.h"
#include "exchange/FromImagesSetupDlg.h"
#include "exchange/ImportSetupDlg.h"
#include "platform/ui/WindowRegistry.h"

#include <QDir>

void RegisterExchangeWindows()
{
    using ui::BuiltWindow;
    using ui::WindowKind;
    ui::RegisterWindow(QStringLiteral("Details import setup"), WindowKind::Dialog, [] {
        // The dialog is constructed on job->doc, so the job travels with it in the BuiltWindow;
        // the builders below follow the same pattern.
        auto job = NewWindowJob();
        return BuiltWindow{job, std::make_unique<CItemsDetailsImportSetupDlg>(job->doc)};
    });
    ui::RegisterWindow(QStringLiteral("Details export setup"), WindowKind::Dialog, [] {
        auto job = NewWindowJob();
        return BuiltWindow{job, std::make_unique<CItemsDetailsExportSetupDlg>(job->doc)};
    });
    ui::RegisterWindow(QStringLiteral("Details from images setup"), WindowKind::Dialog, [] {
        auto job = NewWindowJob();
        return BuiltWindow{job, std::make_unique<CItemsDetailsFromImagesSetupDlg>(job->doc)};
    });
    ui::RegisterWindow(QStringLiteral("Details export file"), WindowKind::Dialog, [] {
        auto job = NewWindowJob();
        // Passing the temporary folder spares the builder any need for a stored setting or a
        // folder chosen by the user.
        return BuiltWindow{job, std::make_unique<CDetailsItemsExportOpenDlg>(job->doc, QDir::tempPath())};
    });
    ui::RegisterWindow(QStringLiteral("Details import file"), WindowKind::Dialog, [] {
        auto job = NewWindowJob();
        return BuiltWindow{job, std::make_unique<CDetailsItemsImportOpenDlg>(job->doc, QDir::tempPath())};
    });
}
