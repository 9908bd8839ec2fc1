/*
 * Registers four export dialogs by name, each with a factory that builds it on demand. The dialogs
 * that work on a document get a new window job of their own, kept in a holder that the factory
 * returns beside the dialog because the dialog refers to its members. The setup dialog needs only
 * field names and has no holder.
 */
#include "export/ExportWindows.h"

#include "document/WindowJob.h"
#include "export/ImageExportJob.h"
#include "export/ImagesExportDlg.h"
#include "export/ImagesExportSetupDlg.h"
#include "export/wizard/ExportRunDlg.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportTypes.h"
#include "export/wizard/ExportWizard.h"
#include "images/ImageStore.h"
#include "images/ImageViewRequests.h"
#include "platform/ui/WindowRegistry.h"

#include <QEvent>

namespace {

// Members are initialised in the order declared: job must come before run, which is built on its
// document.
struct ExportRun {
    std::shared_ptr<WindowJob> job = NewWindowJob([](CTheDocument &doc) { InstallImagesJobPart(doc); });
    CExport run{job->doc};
};

// The run of a standard type's export, with the writer the run dialog drives.
struct ExportRunWriter : ExportRun {
    STANDARD type{QStringLiteral("Lab"), 20, 30, 300, 10, 24, 0, QStringLiteral("@,f"), QStringLiteral("img"),
                  QStringLiteral("index.txt"), false};
    // Made from type and the base's run, so it must be declared after type. As the last member it
    // is also destroyed first.
    std::unique_ptr<CExportTo> writer = type.CreateExportTo(run);
};

// The run dialog starts its run when it is shown and closes when the run ends; held back,
// it stays open as it looks when the run begins.
class HoldBackTheRun : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning true keeps the Show event from the dialog, so its own handling of being shown
        // does not take place; other events pass through.
        return watched == parent() && event->type() == QEvent::Show;
    }
};

// exportJob and view both take the job's document, so job has to stay the first member.
struct ImagesExportJob {
    std::shared_ptr<WindowJob> job = NewWindowJob([](CTheDocument &doc) { InstallImagesJobPart(doc); });
    DocumentExportJob exportJob{job->doc};
    DocumentViewChoice view{job->doc};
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
    ui::RegisterWindow(QStringLiteral("Export run"), WindowKind::Dialog, [] {
        auto run = std::make_shared<ExportRunWriter>();
        auto dialog = std::make_unique<CExportDlg>(run->job->doc, *run->writer);
        // The dialog is the filter's parent, which both frees the filter and tells it which object
        // to watch.
        dialog->installEventFilter(new HoldBackTheRun(dialog.get()));
        return BuiltWindow{run, std::move(dialog)};
    });
    ui::RegisterWindow(QStringLiteral("Images export"), WindowKind::Dialog, [] {
        auto job = std::make_shared<ImagesExportJob>();
        return BuiltWindow{job, std::make_unique<CImagesExportDlg>(job->exportJob, job->view, nullptr)};
    });
}
