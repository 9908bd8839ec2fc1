#pragma once
// The one save call of the export writers: a bitmap written as a file of a save code at a
// colour depth, with the resolution in the format's own field.

#include "engine/imaging/Bitmap.h"

#include <QString>

#include <memory>

namespace jvqImage {

/// Writes `bitmap` to `path` as save code `format` (10 JPEG, 75 PNG, 3 TIFF, 85 CMYK TIFF,
/// 4 TARGA, 6 BMP, 1 PCX, 56 PICT) at `bits` 24 or 8 (8: a 256-colour palette, grey for JPEG,
/// a grey picture stays grey; code 85 at 8 bits is the plain TIFF of the grey picture). A `dpi` above 0 becomes the bitmap's resolution first and goes
/// into the file's resolution field (JFIF density, PNG pHYs, TIFF X/YResolution,
/// BMP pixels per metre, PCX HDpi/VDpi, PICT hRes/vRes; TARGA has none); 0 keeps the
/// bitmap's own. JPEG is written at quality 90 (save option 2).
///
/// Goes through the bitmap's SaveFile, so sinks advised on the bitmap see its progress.
/// The file is replaced only after a complete write. Raises ComError on failure: an empty
/// bitmap or an unwritable path (E_CANNOT_CREATE_FILE), an unknown code (E_INVALIDARG).
void SaveBitmapAs(const std::shared_ptr<IBitmap> &bitmap, int format, int bits, int dpi, const QString &path);

} // namespace jvqImage
