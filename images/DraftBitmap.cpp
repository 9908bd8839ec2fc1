/*
 * Shrinks a bitmap to a byte budget by working out one scale for both sides; a source that needs
 * no shrinking is handed back or copied, and any exception becomes null.
 */
#include "images/DraftBitmap.h"

#include <cmath>

using jvqImage::IBitmap;

namespace {

std::shared_ptr<IBitmap> NewCopy(const std::shared_ptr<IBitmap> &source, const BitmapFactory &factory)
{
    std::shared_ptr<IBitmap> bitmap = factory ? factory() : jvqImage::CreateBitmap();
    if (!bitmap)
        return nullptr;
    bitmap->Reset(0);
    bitmap->LoadFrom(source);
    return bitmap;
}

} // namespace

std::shared_ptr<IBitmap> CreateDraftBitmap(const std::shared_ptr<IBitmap> &source, std::uint64_t budget, bool copy,
                                           bool resizeOnly, const BitmapFactory &factory)
{
    if (!source)
        return nullptr;
    try {
        if (budget == 0)
            return copy ? NewCopy(source, factory) : source;

        const int w = source->GetWidth();
        const int h = source->GetHeight();
        if (w > 0 && h > 0) {
            // Area shrinks with the square of the scale, hence the root. A 4000 x 3000 source
            // needs 36,000,000 bytes; a budget of 9,000,000 gives 0.5, so 2000 x 1500.
            const double x = std::sqrt(double(budget) / (double(w) * double(h) * 3.0));
            int w2 = int(std::trunc(x * w));
            int h2 = int(std::trunc(x * h));
            if (w2 == h2 && w != h) {
                if (w > h)
                    ++w2;
                else
                    ++h2;
            }
            // Both sides must get smaller; otherwise the source counts as fitting and is never
            // enlarged.
            if (w2 < w && h2 < h) {
                std::shared_ptr<IBitmap> draft = NewCopy(source, factory);
                if (!draft)
                    return nullptr;
                if (resizeOnly)
                    draft->Resize(w2, h2, 24);
                else
                    draft->Resample(w2, h2, 24);
                return draft;
            }
        }
        return copy ? NewCopy(source, factory) : source;
    } catch (...) {
        return nullptr;
    }
}
