#include "app/JobPartsSetup.h"

#include "app/Options.h"
#include "app/SearchPaths.h"
#include "design/GraphicDlg.h"
#include "design/GraphicsList.h"
#include "design/JobGraphics.h"
#include "controls/FileDialogs.h"
#include "images/ImageOptions.h"
#include "platform/registry/Profile.h"
#include "screens/images/MaskDlg.h"
#include "shell/JobFileParts.h"

#include <memory>

namespace {

// The image store reads the options when it needs them, so a change made on the options
// page takes effect without a new install.
class ShellImageOptions : public IImageOptions
{
public:
    bool ResizeDraftOnly() override { return GetOptions().resizeDraftOnly; }
    std::uint32_t DefaultDraftSize() override { return GetOptions().defaultDraftSize; }
    QStringList ImageSearchPaths() override
    {
        QStringList paths;
        for (const QString &path : ::ImagesSearchPaths().items())
            paths << path;
        return paths;
    }
};

class ShellGraphicsOptions : public IGraphicsOptions
{
public:
    QStringList GraphicsSearchPaths() override
    {
        QStringList paths;
        for (const QString &path : ::GraphicsSearchPaths().items())
            paths << path;
        return paths;
    }
};

} // namespace

namespace {

// The graphic dialog's file choice with the strip that says how the graphic is kept; the
// choices are the program's "Graphics" settings, kept on Cancel too.
class ShellGraphicFileDlg : public IFileGraphicOpenDlg
{
public:
    bool ChooseGraphicFile(QWidget *parent, const QString &title, const QString &folder, QString &path) override
    {
        GRAPHICS_SETTINGS &settings = GetGraphicsSettings();
        GraphicFileChoices choices{settings.reference, settings.keepPath};
        bool chosen = false;
        {
            CFileGraphicOpenDlg dialog(title, folder, choices, parent);
            chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
            if (chosen)
                path = dialog.selectedFiles().front();
        }
        settings.reference = choices.reference;
        settings.keepPath = choices.keepPath;
        return chosen;
    }
};

} // namespace

void RegisterShellJobParts()
{
    JOB_FILE_PART_OPTIONS parts;
    parts.images = std::make_shared<ShellImageOptions>();
    // Each job's graphics read the search paths of the options when they look for a file.
    parts.graphics = std::make_shared<ShellGraphicsOptions>();
    RegisterJobFileParts(parts);
    // The graphic dialog's Edit runs the operator's editor as the option names it at that moment;
    // its "Mask file ..." opens "Set Mask", whose "&Load" starts in the image masks folder.
    InstallMaskFolderAccess({[] { return ImageMasksFolder(); },
                             [](const QString &folder) { ImageMasksFolder() = folder; }});
    GRAPHIC_DLG_SERVICES graphicDialogs;
    graphicDialogs.fileOpen = std::make_shared<ShellGraphicFileDlg>();
    graphicDialogs.mask = MakeImageMaskDialog();
    graphicDialogs.editor = MakeExternalGraphicEditor([] { return GetOptions().editorProgram; });
    InstallGraphicDlgServices(graphicDialogs);
}
