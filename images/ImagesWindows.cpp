/*
 * Registers the image dialogs with the window registry, each under a display name and with a
 * lambda that builds it on demand. RegisterImagesWindows itself makes no dialog and no job: the
 * lambdas capture nothing and create what their dialog needs when they run. Each returns a
 * BuiltWindow pairing the dialog with the object it works on: a job from ImagesJob, a
 * HeadlessJobApplication, a HotSourceJob, or null where the dialog's constructor is given no
 * document.
 */
#include "images/ImagesWindows.h"

#include "document/WindowJob.h"
#include "engine/components/HotFolder.h"
#include "engine/components/HotFolderSetupDlg.h"
#include "images/EditImage.h"
#include "images/ImageCheck.h"
#include "images/ImagePurge.h"
#include "images/ImageStore.h"
#include "images/import/ImagesFromDiskDlg.h"
#include "images/import/ImagesFromDiskMaskedDlg.h"
#include "images/import/ImagesFromDiskSetupDlg.h"
#include "images/import/ImagesFromHotDlg.h"
#include "images/import/ImagesFromHotSetupDlg.h"
#include "images/import/ImagesImportPanelDlg.h"
#include "platform/ui/WindowRegistry.h"

#include <QTemporaryDir>

namespace {

// The lambda installs the images part on the document it is given; the builders below pass
// job->doc on to their dialogs.
std::shared_ptr<WindowJob> ImagesJob()
{
    return NewWindowJob([](CTheDocument &doc) { InstallImagesJobPart(doc); });
}

// A job and the folder the capture programs' sockets open in.
struct HotSourceJob {
    std::shared_ptr<WindowJob> job = ImagesJob();
    // QTemporaryDir deletes its folder when destroyed, so this struct has to live as long as the
    // dialog uses the path.
    QTemporaryDir sockets;
};

} // namespace

void RegisterImagesWindows()
{
    using ui::BuiltWindow;
    using ui::WindowKind;
    ui::RegisterWindow(QStringLiteral("Check images"), WindowKind::Dialog, [] {
        auto job = ImagesJob();
        return BuiltWindow{job, std::make_unique<CCheckImagesDlg>(job->doc)};
    });
    ui::RegisterWindow(QStringLiteral("Images from disk"), WindowKind::Dialog, [] {
        auto job = ImagesJob();
        // Shown on its own the dialog makes subjects with no fields filled from the images.
        return BuiltWindow{job, std::make_unique<CImagesFromDiskDlg>(job->doc, nullptr, DetailsFromImagesSource())};
    });
    ui::RegisterWindow(QStringLiteral("Images from disk, masked"), WindowKind::Dialog,
                       [] { return BuiltWindow{nullptr, std::make_unique<CImagesFromDiskMaskedDlg>()}; });
    ui::RegisterWindow(QStringLiteral("Images from disk setup"), WindowKind::Dialog,
                       [] { return BuiltWindow{nullptr, std::make_unique<CImagesFromDiskSetupDlg>(nullptr)}; });
    ui::RegisterWindow(QStringLiteral("Images from hot folder setup"), WindowKind::Dialog,
                       [] { return BuiltWindow{nullptr, std::make_unique<CImagesFromHotSetupDlg>(nullptr)}; });
    ui::RegisterWindow(QStringLiteral("Purge images"), WindowKind::Dialog, [] {
        auto app = std::make_shared<HeadlessJobApplication>();
        return BuiltWindow{app, std::make_unique<CImagesPurgeDlg>(*app)};
    });
    ui::RegisterWindow(QStringLiteral("Import panel"), WindowKind::Dialog, [] {
        auto job = ImagesJob();
        auto panel = std::make_unique<CImagesImportPanelDlg>(&job->doc);
        // Create has to run before the return, because std::move leaves panel null.
        panel->Create(nullptr);
        return BuiltWindow{job, std::move(panel)};
    });
    ui::RegisterWindow(QStringLiteral("Hot folder setup"), WindowKind::Dialog, [] {
        return BuiltWindow{nullptr, std::make_unique<components::HotFolderSetupDlg>(components::HotFolderDump::Properties())};
    });
    ui::RegisterWindow(QStringLiteral("Images From Hot Source"), WindowKind::Dialog, [] {
        auto hot = std::make_shared<HotSourceJob>();
        // hot is copied rather than moved into the first field, since the second initializer still
        // reads the job and the folder path through it.
        return BuiltWindow{hot, std::make_unique<CImagesFromHotDlg>(hot->job->doc, nullptr, nullptr, hot->sockets.path())};
    });
    ui::RegisterWindow(QStringLiteral("Edit image wait"), WindowKind::Dialog,
                       [] { return BuiltWindow{nullptr, std::make_unique<CEditImage::CWaitDlg>()}; });
}
