/*
 * Registers builders for two bars that work on a job, so each can be opened without the Images
 * screen. Every builder makes its own new job, builds the bar on that job's document and returns
 * both together.
 */
#include "screens/images/ImagesWindows.h"

#include "document/Document.h"
#include "document/JobApplication.h"
#include "platform/ui/WindowRegistry.h"
#include "screens/images/ChromaKeyBar.h"
#include "screens/images/ImageCorrectDlg.h"
#include "screens/images/ImagesOptions.h"

#include <QTemporaryDir>

#include <memory>

namespace {

// A new job without windows of its own, for the bars that work on one.
struct ImagesBarJob
{
    // Members are built in this order and destroyed in reverse: the document is given the
    // application's address, so it must come after it and go before it.
    QTemporaryDir folder;
    HeadlessJobApplication app;
    CTheDocument doc{&app};

    ImagesBarJob()
    {
        // Set before NewFile, so the new job is made with the temporary folder already in place.
        app.filesPath = folder.path();
        doc.NewFile();
    }
};

} // namespace

void RegisterImagesScreenWindows()
{
    ui::RegisterWindow(QStringLiteral("Chroma-key bar"), ui::WindowKind::Bar, [] {
        auto job = std::make_shared<ImagesBarJob>();
        auto bar = std::make_unique<CImagePrimatteDlg>(job->doc, SolidColourStore());
        bar->Create(nullptr, [](int) {});
        return ui::BuiltWindow{job, std::move(bar)};
    });
    ui::RegisterWindow(QStringLiteral("Image correction bar"), ui::WindowKind::Bar, [] {
        auto job = std::make_shared<ImagesBarJob>();
        auto bar = std::make_unique<CImageCorrectDlg>(job->doc, std::make_shared<CImagesOptionsInMemory>());
        bar->Create(nullptr);
        return ui::BuiltWindow{job, std::move(bar)};
    });
}
