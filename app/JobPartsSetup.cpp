#include "app/JobPartsSetup.h"

#include "app/Options.h"
#include "app/SearchPaths.h"
#include "design/JobGraphics.h"
#include "images/ImageOptions.h"
#include "platform/registry/Profile.h"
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

void RegisterShellJobParts()
{
    JOB_FILE_PART_OPTIONS parts;
    parts.images = std::make_shared<ShellImageOptions>();
    // Each job's graphics read the search paths of the options when they look for a file.
    parts.graphics = std::make_shared<ShellGraphicsOptions>();
    RegisterJobFileParts(parts);
}
