/*
 * Reads the orientation tag of a picture file and turns the decoded bitmap upright by it. The tag
 * becomes a value from 1 to 8, ExifUprightSteps makes a mirror and quarter turns of that, and
 * ApplyExifOrientation carries them out on the pixels. For linked pictures, a comparison of shapes
 * decides whether the tag still applies.
 */
#include "images/ImageOrientation.h"

#include <algorithm>

namespace {

constexpr int kOrientationTag = 0x0112;

} // namespace

int ExifOrientationOf(const std::shared_ptr<jvqImage::IImageFile> &file)
{
    const auto exif = QueryInterface<jvqImage::IExif>(file);
    if (!exif)
        return 1;
    Variant value;
    // The tag is taken as text, so "6" is parsed to 6; a value of another type counts as no tag.
    if (exif->GetTag(kOrientationTag, &value) != S_OK || value.Type() != VT_BSTR)
        return 1;
    bool ok = false;
    const int orientation = value.Text().trimmed().toInt(&ok);
    return ok && orientation >= 1 && orientation <= 8 ? orientation : 1;
}

int ExifOrientationOf(const QString &path)
{
    const std::shared_ptr<jvqImage::IImageFile> file = jvqImage::CreateImageFile();
    if (!file || file->Open(path) != S_OK)
        return 1;
    return ExifOrientationOf(file);
}

ExifUpright ExifUprightSteps(int orientation)
{
    switch (orientation) {
    case 2: return {true, 0};
    case 3: return {false, 2};
    case 4: return {true, 2};
    case 5: return {true, 1};
    case 6: return {false, 3};
    case 7: return {true, 3};
    case 8: return {false, 1};
    default: return {};
    }
}

void ApplyExifOrientation(const std::shared_ptr<jvqImage::IBitmap> &bitmap, int orientation)
{
    if (!bitmap || orientation <= 1 || orientation > 8)
        return;
    const auto edit = QueryInterface<jvqImage::IImageEdit>(bitmap);
    // Reached only when there is something to turn; an upright bitmap needs no edit interface.
    if (!edit)
        ThrowComError(E_NOINTERFACE, QString(), QString(), jvqImage::IID_IImageEdit);
    const ExifUpright steps = ExifUprightSteps(orientation);
    // A mirror left to right and half a turn is the mirror top to bottom: one step.
    if (steps.mirrored && steps.quarterTurns == 2) {
        edit->FlipY();
        return;
    }
    // The mirror must come first: turning before mirroring would swap the results of 5 and 7.
    if (steps.mirrored)
        edit->FlipX();
    if (steps.quarterTurns)
        edit->QuarterTurn(steps.quarterTurns);
}

namespace {

// 1 lying (wider than tall), -1 standing, 0 when too near square to tell after the draft's
// rounding and reduction.
int LieOf(QSize size)
{
    const int w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return 0;
    // For 100 x 98 the margin is 3 and the difference 2, so the shape counts as square; 160 x 120
    // has margin 5 and is lying.
    const int margin = std::max(2, std::max(w, h) / 32);
    return w - h > margin ? 1 : h - w > margin ? -1 : 0;
}

} // namespace

int LinkedPictureOrientation(int orientation, QSize stored, QSize preview, int quarterTurns)
{
    if (orientation < 5 || orientation > 8)
        return orientation;
    int storedLie = LieOf(stored);
    const int previewLie = LieOf(preview);
    if (storedLie == 0 || previewLie == 0)
        return orientation;
    // An odd number of quarter turns swaps width and height.
    if (quarterTurns % 2 != 0)
        storedLie = -storedLie;
    // The upright picture, turned by the same quarter turns, lies across the stored rows.
    return previewLie == storedLie ? 1 : orientation;
}

void ApplyFileOrientation(const std::shared_ptr<jvqImage::IBitmap> &bitmap, const QString &path)
{
    ApplyExifOrientation(bitmap, ExifOrientationOf(path));
}
