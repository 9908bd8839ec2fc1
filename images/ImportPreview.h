#pragma once
// The small copy of an imported bitmap that the import dialogs show while importing.

#include "engine/imaging/Bitmap.h"

#include <functional>
#include <memory>

// A new bitmap with the source's picture whose 24-bit pixels fit in 65,536 bytes: a plain
// copy when it already fits (or is empty), else resampled with both sides scaled by
// sqrt(65536 / (w * h * 3)), truncated: with draftOnly (the option "Resize (faster)") by the
// engine's quick resize, else by its smooth resample. Failures of the engine are raised as ComError.
std::shared_ptr<jvqImage::IBitmap> MakeImportPreview(const std::shared_ptr<jvqImage::IBitmap> &source, bool draftOnly);

// The same with the bitmap factory given, so tests can choose.
std::shared_ptr<jvqImage::IBitmap> MakeImportPreview(const std::shared_ptr<jvqImage::IBitmap> &source,
                                                     const std::function<std::shared_ptr<jvqImage::IBitmap>()> &create,
                                                     bool draftOnly);
