#pragma once
// The small copy of an imported bitmap that the import dialogs show while importing.

#include "engine/imaging/Bitmap.h"

#include <functional>
#include <memory>

// Whether previews are resized with the fast (draft) resampling. The shell supplies the
// user's option; until it does, or when it supplies none, the answer is no.
void SetResizeDraftOnlySource(std::function<bool()> source);
bool ResizeDraftOnly();

// A new bitmap with the source's picture whose 24-bit pixels fit in 65,536 bytes: a plain
// copy when it already fits (or is empty), else resampled with both sides scaled by
// sqrt(65536 / (w * h * 3)), truncated. Failures of the engine are raised as ComError.
std::shared_ptr<jvqImage::IBitmap> MakeImportPreview(const std::shared_ptr<jvqImage::IBitmap> &source);

// The same with the bitmap factory and the option given, so callers and tests can choose.
std::shared_ptr<jvqImage::IBitmap> MakeImportPreview(const std::shared_ptr<jvqImage::IBitmap> &source,
                                                     const std::function<std::shared_ptr<jvqImage::IBitmap>()> &create,
                                                     bool draftOnly);
