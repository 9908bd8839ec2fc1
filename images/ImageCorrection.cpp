/*
 * Applies turns, flips, a look-up table and sharpening to a bitmap in place, and colour correction
 * through a separate function. The path depends on the interfaces the bitmap offers: with image
 * edit it flips directly, otherwise flips are composed from mirrors and turns. Geometry goes
 * through CorrectionStep, which turns a ComError into false; the later pixel steps let their
 * errors out.
 */
#include "images/ImageCorrection.h"

#include "images/BmpProcFlip.h"

namespace {

// Values other than 1, 2 and 3, such as 4 or -1, mean no turn.
float TurnsFor(int quarterTurns)
{
    switch (quarterTurns) {
    case 1: return 0.25f;
    case 2: return 0.5f;
    case 3: return 0.75f;
    default: return 0.0f;
    }
}

bool Turn(jvqImage::IBitmap &bitmap, int quarterTurns)
{
    const float turns = TurnsFor(quarterTurns);
    // An exact comparison works because TurnsFor returns literals. No turn counts as success and
    // leaves the bitmap untouched.
    if (turns == 0.0f)
        return true;
    return CorrectionStep([&] { bitmap.Rotate(turns); });
}

} // namespace

bool ApplyImageCorrection(const std::shared_ptr<jvqImage::IBitmap> &bitmap, const IMPORT_ADJUST &adjust)
{
    return ApplyImageCorrectionToBitmap(bitmap, adjust.quarterTurns, adjust.flipVertical != 0,
                                        adjust.flipHorizontal != 0, adjust.lut, adjust.sharpen);
}

bool ApplyImageCorrectionToBitmap(const std::shared_ptr<jvqImage::IBitmap> &bitmap, int quarterTurns,
                                  bool flipVertical, bool flipHorizontal, const LUT &lut,
                                  const SharpenValues &sharpen)
{
    if (!bitmap)
        return false;
    const auto edit = QueryInterface<jvqImage::IImageEdit>(bitmap);
    if (edit) {
        if (flipVertical && !CorrectionStep([&] { edit->FlipY(); }))
            return false;
        if (flipHorizontal && !CorrectionStep([&] { edit->FlipX(); }))
            return false;
        if (!Turn(*bitmap, quarterTurns))
            return false;
    } else {
        bool verticalPending = flipVertical;
        // Mirroring before an odd quarter turn gives the vertical flip of the turned picture.
        if (verticalPending && (quarterTurns == 1 || quarterTurns == 3)) {
            if (!MirrorBitmap(bitmap))
                return false;
            verticalPending = false;
        }
        if (!Turn(*bitmap, quarterTurns))
            return false;
        if (flipHorizontal && !MirrorBitmap(bitmap))
            return false;
        // Left pending only for even turns. The quarter and three quarters add up to a full turn,
        // so the picture keeps its orientation and size, and the mirror between them acts top to
        // bottom.
        if (verticalPending) {
            if (!CorrectionStep([&] { bitmap->Rotate(0.25f); }) || !MirrorBitmap(bitmap)
                || !CorrectionStep([&] { bitmap->Rotate(0.75f); }))
                return false;
        }
    }
    // Runs outside CorrectionStep, so a ComError raised here would reach the caller instead of
    // becoming false.
    if (!lut.IsIdentity())
        lut.ApplyTo(bitmap);
    // Without image edit, requested sharpening is skipped and the result is still true.
    if (sharpen.on && edit) {
        try {
            edit->Sharpen(sharpen.kernel, sharpen.strength);
        } catch (const ComError &e) {
            // An error already marked with the image-edit interface passes unchanged; others are
            // raised again with the same code, source and description under that interface's id.
            if (e.Guid() == jvqImage::IID_IImageEdit)
                throw;
            ThrowComError(e.Error(), e.Source(), e.Description(), jvqImage::IID_IImageEdit);
        }
    }
    return true;
}

bool MirrorBitmap(const std::shared_ptr<jvqImage::IBitmap> &bitmap)
{
    if (!bitmap)
        return false;
    const auto processor = std::make_shared<CBmpProcFlip>();
    const auto process = QueryInterface<jvqImage::IBitmapProcess>(processor);
    return CorrectionStep([&] { bitmap->Process(process, 1); });
}

bool HasColorCorrection(const COLORCORRECT &cc)
{
    return cc.redCyan != 0 || cc.greenMagenta != 0 || cc.blueYellow != 0 || cc.intensity != 0 || cc.contrast != 0
        || cc.saturation != 0;
}

// The curves are sent even when every slider is 0, whereas saturation is touched only when its
// slider is not. A bitmap lacking one of the interfaces skips that part silently.
void ApplyColorCorrection(const std::shared_ptr<jvqImage::IBitmap> &bitmap, const COLORCORRECT &cc)
{
    Variant curves;
    cc.MakeCurves(curves);
    if (auto settings = QueryInterface<jvqImage::ISettings>(bitmap))
        settings->ApplySettings(curves);
    if (cc.saturation != 0)
        if (auto saturation = QueryInterface<jvqImage::ISaturation>(bitmap))
            saturation->SetSaturation(cc.GetSaturationFactor());
}
