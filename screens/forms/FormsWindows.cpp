#include "screens/forms/FormsWindows.h"

#include "document/Document.h"
#include "document/JobApplication.h"
#include "platform/ui/WindowRegistry.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/forms/CompositeFormFrame.h"
#include "screens/forms/TweakPage.h"

#include <QTemporaryDir>

#include <memory>

namespace {

// A new job without windows of its own, for the frames that work on one.
struct FormsWindowJob
{
    QTemporaryDir folder;
    HeadlessJobApplication app;
    CTheDocument doc{&app};
    std::shared_ptr<IDesignerDialogs> designer = std::make_shared<CDesignerRealDialogs>();

    FormsWindowJob()
    {
        app.filesPath = folder.path();
        doc.NewFile();
    }
};

} // namespace

void RegisterFormsWindows()
{
    ui::RegisterWindow(QStringLiteral("Form pages"), ui::WindowKind::ModeFrame, [] {
        auto job = std::make_shared<FormsWindowJob>();
        auto frame = std::make_unique<CCompositeFormFrame>(job->doc, FormsScreenDialogs(job->designer, FORMS_OPTIONS()));
        // The size the frame has on a first start inside the main window on a 1024-pixel screen.
        frame->resize(1000, 680);
        return ui::BuiltWindow{job, std::move(frame)};
    });
    ui::RegisterWindow(QStringLiteral("Tweak Page"), ui::WindowKind::ModeFrame, [] {
        auto job = std::make_shared<FormsWindowJob>();
        // Placed as on a first start: the size it opens with.
        return ui::BuiltWindow{job, std::make_unique<CTweakPageFrame>(nullptr, &job->doc, *job->designer, [] {})};
    });
}
