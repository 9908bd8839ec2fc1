#include "app/JobPartsSetup.h"

#include "app/Options.h"
#include "app/SearchPaths.h"
#include "color/DocumentIcm.h"
#include "document/DocumentDetails.h"
#include "images/DocumentBackgrounds.h"
#include "images/ImageOptions.h"
#include "images/ImageStore.h"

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

} // namespace

void RegisterShellJobParts()
{
    RegisterImagesJobPart();
    RegisterDetailsPart();
    RegisterPictureJobParts();
    RegisterColourProfilePart();
    InstallImageOptions(std::make_shared<ShellImageOptions>());
}
