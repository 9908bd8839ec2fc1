#pragma once
// The reduced copy of a bitmap that fits a byte budget at 3 bytes a pixel: what the job
// file keeps as an image's draft and final bitmaps.

#include "engine/imaging/Bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>

using BitmapFactory = std::function<std::shared_ptr<jvqImage::IBitmap>()>;

// Budget 0, or a source that already fits: the source itself, or a copy of it when copy
// is set. Otherwise a new bitmap resampled to the budget's size (resized instead, faster
// and rougher, when resizeOnly is set). Both sides keep the source's proportion; when they
// come out equal for a source that is not square, the longer side gets one pixel more.
// Never throws: any failure gives null. factory makes the new bitmap (the engine's by
// default).
std::shared_ptr<jvqImage::IBitmap> CreateDraftBitmap(const std::shared_ptr<jvqImage::IBitmap> &source,
                                                     std::uint64_t budget, bool copy, bool resizeOnly = false,
                                                     const BitmapFactory &factory = {});
