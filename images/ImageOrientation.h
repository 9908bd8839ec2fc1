#pragma once
// The EXIF orientation of picture files: cameras and phones store the sensor's rows and say
// in the Orientation tag (0x0112) how to turn them for viewing. A picture that enters the
// job is turned upright in its pixels, so every screen, page and export shows it upright.
// ApplyExifOrientation is the one place that turns a decoded picture by its tag: the import
// from disk, a PSPA CD, a details import, the refresh from disk, the external editor and the
// full-quality bitmap of a linked picture (for print, PDF and export) all go through it, and
// the PDF's drawing of a linked file's own bytes takes its steps from ExifUprightSteps. The
// operator's quarter turns, flips, crop and scale all apply to the upright picture.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageFile.h"

#include <QSize>
#include <QString>

#include <memory>

/// The file's Orientation tag (1 to 8); 1 when the file has none or a value out of range.
int ExifOrientationOf(const std::shared_ptr<jvqImage::IImageFile> &file);
int ExifOrientationOf(const QString &path);

/// The steps that bring a picture stored with the given orientation upright: mirrored left to
/// right first (or not), then turned by quarter turns counter-clockwise. 1 and unknown values
/// need none.
struct ExifUpright
{
    bool mirrored = false;
    int quarterTurns = 0;
};
ExifUpright ExifUprightSteps(int orientation);

/// Turns and mirrors the bitmap's pixels (and transparency) from the stored orientation to
/// upright: 2 mirror left to right, 3 half a turn, 4 mirror top to bottom, 5 the
/// transpose, 6 a quarter turn clockwise, 7 the transverse, 8 a quarter turn
/// counter-clockwise. 1 and unknown values leave it as it is.
void ApplyExifOrientation(const std::shared_ptr<jvqImage::IBitmap> &bitmap, int orientation);

/// The orientation of the file at path applied to the bitmap loaded from it.
void ApplyFileOrientation(const std::shared_ptr<jvqImage::IBitmap> &bitmap, const QString &path);

/// The orientation that a linked picture's file is turned by for the job's outputs, so that
/// they print what its preview (the stored draft) shows: the file's own, or 1 when the preview
/// was made from the file's rows as stored. Jobs saved before linked pictures were turned
/// upright on entry (PSPA CD, details import) hold such previews, and the operator's quarter
/// turns of those pictures were made against them. The shapes tell: stored is the file's
/// picture as stored (any reduced decode of it will do), preview the draft's size (with the
/// quarter turns it was given); when the draft lies the way the stored rows turned by the
/// quarter turns do and not the way the upright picture so turned does, it shows the stored
/// rows. A turn the shape cannot show (orientations 2 to 4, a square picture, no preview
/// size) keeps the file's orientation.
int LinkedPictureOrientation(int orientation, QSize stored, QSize preview, int quarterTurns);
