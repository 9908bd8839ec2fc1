#pragma once
// Masks as the program's masks are drawn everywhere (black shows the picture, white hides
// it: mask holders, pages, cells, exports, PDF) turned into the transparency a bitmap keeps
// (IBitmap::SetMask takes 255 as shown), so one mask file gives one picture on every path.

#include "engine/imaging/Bitmap.h"

#include <memory>

/// The mask's visibility as a grey bitmap of the mask's size and resolution (255 where the
/// mask is black); null for a null or empty mask.
std::shared_ptr<jvqImage::IBitmap> MaskAsTransparency(const std::shared_ptr<jvqImage::IBitmap> &mask);
