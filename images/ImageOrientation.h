#pragma once
// The EXIF orientation of picture files: cameras and phones store the sensor's rows and say
// in the Orientation tag (0x0112) how to turn them for viewing. A picture that enters the
// job is turned upright in its pixels, so every screen, page and export shows it upright.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageFile.h"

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
