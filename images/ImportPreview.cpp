#include "images/ImportPreview.h"

#include <cmath>
#include <mutex>

namespace {

std::mutex g_optionMutex;
std::function<bool()> g_draftOnly;

} // namespace

void SetResizeDraftOnlySource(std::function<bool()> source)
{
    std::lock_guard lock(g_optionMutex);
    g_draftOnly = std::move(source);
}

bool ResizeDraftOnly()
{
    std::function<bool()> source;
    {
        std::lock_guard lock(g_optionMutex);
        source = g_draftOnly;
    }
    return source ? source() : false;
}

std::shared_ptr<jvqImage::IBitmap> MakeImportPreview(const std::shared_ptr<jvqImage::IBitmap> &source)
{
    return MakeImportPreview(source, &jvqImage::CreateBitmap, ResizeDraftOnly());
}

std::shared_ptr<jvqImage::IBitmap> MakeImportPreview(const std::shared_ptr<jvqImage::IBitmap> &source,
                                                     const std::function<std::shared_ptr<jvqImage::IBitmap>()> &create,
                                                     bool draftOnly)
{
    std::shared_ptr<jvqImage::IBitmap> preview = create ? create() : nullptr;
    if (!preview)
        return nullptr;
    if (!source)
        jvqImage::ThrowImagingError(E_POINTER, jvqImage::IID_IBitmap, QStringLiteral("no source bitmap"));
    preview->Reset(0);
    preview->LoadFrom(source);
    const int w = source->GetWidth();
    const int h = source->GetHeight();
    // An empty source has nothing to scale (the size formula would divide by zero).
    if (w <= 0 || h <= 0)
        return preview;
    const double s = std::sqrt(65536.0 / (double(std::int64_t(w) * std::int64_t(h)) * 3.0));
    const int newWidth = int(w * s);
    const int newHeight = int(h * s);
    if (newWidth < w && newHeight < h) {
        if (draftOnly)
            preview->Resize(newWidth, newHeight, 24);
        else
            preview->Resample(newWidth, newHeight, 24);
    }
    return preview;
}
