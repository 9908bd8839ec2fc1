#include "images/ImageOptions.h"

namespace {

std::shared_ptr<IImageOptions> &Installed()
{
    static std::shared_ptr<IImageOptions> options;
    return options;
}

} // namespace

void InstallImageOptions(std::shared_ptr<IImageOptions> options)
{
    Installed() = std::move(options);
}

std::shared_ptr<IImageOptions> InstalledImageOptions()
{
    return Installed();
}
