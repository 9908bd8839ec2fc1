/*
 * Registers the dialogs of the screens by name, each with a builder that can make the dialog on
 * its own, without the screen that normally opens it. A builder prepares the data its dialog
 * needs, such as a fresh job, a small bitmap or default settings, and returns a BuiltWindow. Where
 * a dialog works on data by reference, the BuiltWindow's first member holds the shared owner of
 * that data, so it stays alive with the dialog; otherwise that member is null.
 * RegisterScreenWindows runs the groups one after another.
 */
#include "app/ScreenWindows.h"

#include "document/WindowJob.h"
#include "engine/components/Barcode.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "images/ImageStore.h"
#include "platform/ui/WindowRegistry.h"
#include "design/DesignEffectsModel.h"
#include "engine/components/Lut.h"
#include "engine/imaging/TextObject.h"
#include "screens/designer/DesignEditTextDlg.h"
#include "screens/designer/DesignEffectsDlg.h"
#include "screens/designer/DesignObjectDlgs.h"
#include "screens/designer/DesignerSettings.h"
#include "screens/designer/ExtraSizesDlg.h"
#include "screens/designer/NewTemplateDlg.h"
#include "screens/designer/ObjectUsageDlg.h"
#include "screens/details/DetailsCase.h"
#include "screens/details/DetailsFieldsDlg.h"
#include "screens/details/DetailsPopulate.h"
#include "screens/forms/CompositeSettingsDlg.h"
#include "screens/forms/CompositeTemplatesDlg.h"
#include "screens/forms/FolderSelectDlg.h"
#include "screens/forms/SubjectsIncludeDlg.h"
#include "screens/images/AspectRatiosDlg.h"
#include "screens/images/ImagesOptions.h"
#include "screens/images/LUTsDlg.h"
#include "screens/images/MaskDlg.h"
#include "screens/match/FindAndMatchDlg.h"
#include "screens/poses/PoseSetsDlg.h"
#include "screens/poses/Poses.h"

#include <QImage>

namespace {

// Each call makes a separate job, so dialogs built from different calls do not share a document.
// The images part is installed through the callback given to NewWindowJob.
std::shared_ptr<WindowJob> ImagesJob()
{
    return NewWindowJob([](CTheDocument &doc) { InstallImagesJobPart(doc); });
}

// For dialogs that can be constructed with no arguments and need no outside data to stay alive.
// The name is read as Latin-1, so other characters must not be used in it.
template <class Dialog>
void RegisterPlain(const char *name)
{
    ui::RegisterWindow(QString::fromLatin1(name), ui::WindowKind::Dialog,
                       [] { return ui::BuiltWindow{nullptr, std::make_unique<Dialog>()}; });
}

// A job with its dialog: the job outlives the dialog.
template <class Make>
void RegisterOnJob(const char *name, Make make)
{
    // The maker is captured by value because the builder can run after this function has returned.
    // The job is created inside the builder, so each build gets its own.
    ui::RegisterWindow(QString::fromLatin1(name), ui::WindowKind::Dialog, [make] {
        auto job = ImagesJob();
        // The maker may return a unique_ptr to its own dialog class; the conversion to QWidget
        // here lets one template serve them all.
        std::unique_ptr<QWidget> dialog = make(job->doc);
        // The dialog may keep a reference to job->doc, so the job must travel with it. Returning
        // null in its place would destroy the document at the end of this builder.
        return ui::BuiltWindow{job, std::move(dialog)};
    });
}

void RegisterDetailsWindows()
{
    ui::RegisterWindow(QStringLiteral("Detail Fields"), ui::WindowKind::Dialog, [] {
        auto job = ImagesJob();
        auto sheet = std::make_unique<CDetailsFieldsDlg>();
        // The definition goes in before BuildPages, so that the pages are built with it already
        // set.
        sheet->SetDefinition(job->doc.GetDetailsDef());
        sheet->BuildPages();
        return ui::BuiltWindow{job, std::move(sheet)};
    });
    RegisterOnJob("Populate", [](CTheDocument &doc) { return std::make_unique<CDetailsPopulateDlg>(doc, nullptr); });
    RegisterOnJob("Change case", [](CTheDocument &doc) { return std::make_unique<CDetailsChangeCaseDlg>(doc, nullptr); });
    // The order of the members matters: they are initialised as declared, and def is read from
    // job's document. With def first, its initialiser would use a job that does not exist yet.
    struct Tags {
        std::shared_ptr<WindowJob> job = ImagesJob();
        DETAILSDEF def = job->doc.GetDetailsDef();
    };
    ui::RegisterWindow(QStringLiteral("Tags"), ui::WindowKind::Dialog, [] {
        auto tags = std::make_shared<Tags>();
        // The dialog receives the address of itemFields, so the whole struct is put on the heap
        // and shared. The fields then keep their address after the builder returns.
        return ui::BuiltWindow{tags, std::make_unique<CDetailsTagsDlg>(tags->def.itemTags, &tags->def.itemFields, nullptr)};
    });
    ui::RegisterWindow(QStringLiteral("Select field"), ui::WindowKind::Dialog, [] {
        auto tags = std::make_shared<Tags>();
        // Uses the same holder as the tags dialog, though only the fields of the definition are
        // needed here.
        return ui::BuiltWindow{tags, std::make_unique<CSelectFieldDlg>(tags->def.itemFields, QString(), QString(),
                                                                       QString(), nullptr)};
    });
}

void RegisterImagesDialogs()
{
    ui::RegisterWindow(QStringLiteral("Set Bitmap Mask"), ui::WindowKind::Dialog, [] {
        auto bitmap = jvqImage::CreateBitmap();
        // A bitmap needs a picture before the mask dialog gets it; a plain white one of 40 by 30
        // pixels is enough. The bitmap is both given to the dialog and returned as the held data.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::white);
        bitmap->SetImage(picture);
        return ui::BuiltWindow{bitmap, std::make_unique<CBitmapMaskDlg>(bitmap)};
    });
    ui::RegisterWindow(QStringLiteral("Image mask"), ui::WindowKind::Dialog,
                       [] { return ui::BuiltWindow{nullptr, std::make_unique<CImageMaskDlg>(nullptr)}; });
    ui::RegisterWindow(QStringLiteral("LUTs"), ui::WindowKind::Dialog, [] {
        // The dialog gets the list by reference, so the list is held beside it. It starts with no
        // entries added.
        auto list = std::make_shared<LUTList>();
        return ui::BuiltWindow{list, std::make_unique<CLUTsDlg>(*list, std::uint8_t(1), QString())};
    });
    ui::RegisterWindow(QStringLiteral("Aspect ratios"), ui::WindowKind::Dialog, [] {
        // The dialog takes two separate objects, but a BuiltWindow has one place for held data.
        // Grouping them in a struct gives both the same lifetime.
        struct Held
        {
            CAspectRatios settings;
            CImagesOptionsInMemory options;
        };
        auto held = std::make_shared<Held>();
        return ui::BuiltWindow{held, std::make_unique<CAspectRatiosDlg>(held->settings, true, held->options)};
    });
}

void RegisterDesignerDialogs()
{
    ui::RegisterWindow(QStringLiteral("Barcode"), ui::WindowKind::Dialog, [] {
        auto dialog = std::make_unique<CDesignEditBarcodeDlg>();
        // The object is created in the call itself and nothing else here keeps it, so the held
        // member stays null. The attribute, fill, blocks area and text dialogs follow the same
        // pattern.
        dialog->SetBarcodeObject(std::make_shared<components::BarcodeObject>());
        return ui::BuiltWindow{nullptr, std::move(dialog)};
    });
    ui::RegisterWindow(QStringLiteral("Attribute"), ui::WindowKind::Dialog, [] {
        auto dialog = std::make_unique<CDesignEditAttributeDlg>();
        dialog->SetHolderObject(std::make_shared<jvqImage::LabeledHolder>());
        return ui::BuiltWindow{nullptr, std::move(dialog)};
    });
    ui::RegisterWindow(QStringLiteral("Fill"), ui::WindowKind::Dialog, [] {
        auto dialog = std::make_unique<CDesignEditFillDlg>();
        dialog->SetFillObject(jvqImage::CreateFill(jvqImage::RGB(10, 20, 30)));
        return ui::BuiltWindow{nullptr, std::move(dialog)};
    });
    ui::RegisterWindow(QStringLiteral("Blocks area"), ui::WindowKind::Dialog, [] {
        auto dialog = std::make_unique<CDesignBlocksAreaDlg>();
        dialog->SetAreaObject(jvqImage::CreateArea(jvqImage::AreaKind::SubjectBlocks));
        return ui::BuiltWindow{nullptr, std::move(dialog)};
    });
    RegisterPlain<CDesignNewDlg>("New template");
    ui::RegisterWindow(QStringLiteral("Extra sizes"), ui::WindowKind::Dialog, [] {
        return ui::BuiltWindow{nullptr, std::make_unique<CDesignExtraSizesDlg>(jvqImage::TJvqSize(), EXTRA_SIZES())};
    });
    ui::RegisterWindow(QStringLiteral("Image use"), ui::WindowKind::Dialog, [] {
        IMAGE_USE_CHOICES choices;
        // One choice with two alternatives, which gives the dialog something to list.
        choices.push_back({QStringLiteral("Rotated composite ..."), {QStringLiteral("Rotated"), QStringLiteral("Not rotated")}});
        return ui::BuiltWindow{nullptr, std::make_unique<CImageUseDlg>(choices, -1, -1, false)};
    });
    ui::RegisterWindow(QStringLiteral("Text"), ui::WindowKind::Dialog, [] {
        auto dialog = std::make_unique<CDesignEditTextDlg>();
        dialog->SetTextObject(jvqImage::CreateTextObject(), 0);
        return ui::BuiltWindow{nullptr, std::move(dialog)};
    });
    ui::RegisterWindow(QStringLiteral("Effects"), ui::WindowKind::Dialog, [] {
        // Unlike the objects set on the dialogs above, the effects model is passed by reference,
        // so it has to be returned as held data. Its size is 2 by 2 inches, and the callback does
        // nothing.
        auto model = std::make_shared<CDesignEffects>(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 2, 2));
        return ui::BuiltWindow{model, std::make_unique<CDesignEffectsDlg>(*model, nullptr, [] {})};
    });
    RegisterDesignerSettingsWindows();
}

void RegisterFormsDialogs()
{
    // This entry and the next differ only in the fifth argument: false here, true for the New
    // pages form of the same dialog. A change to the other arguments usually belongs in both.
    RegisterOnJob("Composite templates", [](CTheDocument &doc) {
        return std::make_unique<CCompositeDesignsDlg>(doc, COMPOSITE_DESIGNS(), 0, -1, false, FormsOption());
    });
    // The second step of File > New pages: "< Back" and "Finish".
    RegisterOnJob("Composite templates, New pages", [](CTheDocument &doc) {
        return std::make_unique<CCompositeDesignsDlg>(doc, COMPOSITE_DESIGNS(), 0, -1, true, FormsOption());
    });
    // The same dialog is registered twice, and only the last argument tells the two forms apart:
    // false here, true for the new composite.
    RegisterOnJob("Subjects to include", [](CTheDocument &doc) {
        return std::make_unique<CSubjectsIncludeDlg>(doc, QString(), CItemsSet(), true, false);
    });
    RegisterOnJob("New composite: subjects", [](CTheDocument &doc) {
        return std::make_unique<CSubjectsIncludeDlg>(doc, QString(), CItemsSet(), true, true);
    });
    RegisterOnJob("Folders", [](CTheDocument &doc) {
        return std::make_unique<CCompositeFoldersSelectDlg>(doc, CFolderTicks::FolderSet(), false, 0);
    });
    struct Settings {
        std::shared_ptr<WindowJob> job = ImagesJob();
        // The parentheses ask for one default-made element, so the dialog has a single entry to
        // work on.
        std::vector<COMPOSITE_SETTINGS> entries = std::vector<COMPOSITE_SETTINGS>(1);
    };
    ui::RegisterWindow(QStringLiteral("Composite settings"), ui::WindowKind::Dialog, [] {
        auto s = std::make_shared<Settings>();
        // Both the document and the entries are passed from the shared struct, so holding that
        // struct keeps the two alive together.
        return ui::BuiltWindow{s, std::make_unique<CCompositeSettingsDlg>(s->job->doc, s->entries)};
    });
}

void RegisterPosesWindows()
{
    // Works on what GetPoses() returns when the dialog is built, not on sample data made here, so
    // nothing is held.
    ui::RegisterWindow(QStringLiteral("Pose sets"), ui::WindowKind::Dialog,
                       [] { return ui::BuiltWindow{nullptr, std::make_unique<CPoseSetsDlg>(GetPoses())}; });
}

void RegisterMatchWindows()
{
    ui::RegisterWindow(QStringLiteral("Match with"), ui::WindowKind::Dialog, [] {
        return ui::BuiltWindow{nullptr, std::make_unique<CMatchWithMiscDlg>(QStringLiteral("1234"), nullptr)};
    });
}

} // namespace

// Only hands builders to the registry; the jobs and dialogs are made when a builder runs. A new
// group of dialogs must be added here, or its windows are not registered.
void RegisterScreenWindows()
{
    RegisterDetailsWindows();
    RegisterImagesDialogs();
    RegisterDesignerDialogs();
    RegisterFormsDialogs();
    RegisterMatchWindows();
    RegisterPosesWindows();
}
