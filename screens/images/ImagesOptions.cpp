#include "screens/images/ImagesOptions.h"

namespace {

IImagesOptionsStore *g_imagesOptionsStore = nullptr;

QString &ImageFilterFolder()
{
    static QString folder;
    return folder;
}

} // namespace

IImagesOptionsStore *InstallImagesOptionsStore(IImagesOptionsStore *store)
{
    IImagesOptionsStore *previous = g_imagesOptionsStore;
    g_imagesOptionsStore = store;
    return previous;
}

IMAGES_OPTIONS &LocalImagesOptions()
{
    static IMAGES_OPTIONS options;
    return options;
}

IMAGES_OPTIONS GetImagesOptions()
{
    return g_imagesOptionsStore ? g_imagesOptionsStore->Read() : LocalImagesOptions();
}

void SetImagesDisplayOptions(const IMAGES_OPTIONS &options)
{
    if (g_imagesOptionsStore) {
        g_imagesOptionsStore->WriteDisplay(options);
    } else {
        LocalImagesOptions().showFileNames = options.showFileNames;
        LocalImagesOptions().showTagged = options.showTagged;
        LocalImagesOptions().solidAspectLines = options.solidAspectLines;
    }
}

IMAGE_FILTER GetImageFilter()
{
    IMAGE_FILTER filter = GetImagesOptions().filter;
    filter.folder = ImageFilterFolder();
    return filter;
}

void SetImageFilter(const IMAGE_FILTER &filter)
{
    ImageFilterFolder() = filter.folder;
    IMAGE_FILTER stored = filter;
    stored.folder.clear();
    if (g_imagesOptionsStore)
        g_imagesOptionsStore->WriteFilter(stored);
    else
        LocalImagesOptions().filter = stored;
}

HEADGUIDE_DISPLAY &HeadGuideDisplay()
{
    static HEADGUIDE_DISPLAY display;
    return display;
}
