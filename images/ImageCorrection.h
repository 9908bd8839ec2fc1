#pragma once
// The corrections an image carries on its pixels (quarter turns, flips, a look-up table,
// sharpening), applied to a bitmap of the imaging engine. Free functions with no shared
// state: the import workers call them on their own threads.

#include "common/ColorCorrect.h"
#include "engine/components/ImportAdjust.h"
#include "engine/imaging/Bitmap.h"
#include "platform/com/ComError.h"

#include <memory>

// Runs one call of the imaging engine as a step of a correction: a failing call, reported
// by the bitmap as ComError, is the step's failure (false); other errors pass.
template <class Fn>
bool CorrectionStep(Fn fn)
{
    try {
        fn();
        return true;
    } catch (const ComError &) {
        return false;
    }
}

// True when the colour correction changes pixels (any slider away from 0).
bool HasColorCorrection(const COLORCORRECT &cc);

// The colour correction on the bitmap in place: the curves through the settings interface
// (its answer does not matter), then the saturation, whose failure is raised.
void ApplyColorCorrection(const std::shared_ptr<jvqImage::IBitmap> &bitmap, const COLORCORRECT &cc);

// Applies the record's corrections in place; true when every step succeeded. A failed step
// leaves the bitmap as the earlier steps made it (callers correct copies).
bool ApplyImageCorrection(const std::shared_ptr<jvqImage::IBitmap> &bitmap, const IMPORT_ADJUST &adjust);

// The steps, in a fixed order. With the bitmap's image-edit interface: flip vertical, flip
// horizontal, then the turn. Without it, the flip processor mirrors: for odd quarter turns
// a vertical flip is a mirror before the turn; a horizontal flip is a mirror after it; a
// vertical flip with even turns is a quarter turn, a mirror and three quarters. Then the
// LUT (when the entry has an object) and sharpening (only through image edit; a failure
// is raised as ComError of that interface). A failing flip, mirror or turn returns false.
bool ApplyImageCorrectionToBitmap(const std::shared_ptr<jvqImage::IBitmap> &bitmap, int quarterTurns,
                                  bool flipVertical, bool flipHorizontal, const LUT &lut,
                                  const SharpenValues &sharpen);

// Mirrors the bitmap left to right through the flip processor; false when the bitmap's
// process call fails.
bool MirrorBitmap(const std::shared_ptr<jvqImage::IBitmap> &bitmap);
