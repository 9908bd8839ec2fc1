#pragma once
// The pictures and files of the export wizard's writers: the images export's own render and
// save (export/ImageExportRender.h) with the wizard's choices. UI thread only.

#include "common/Sharpen.h"
#include "images/ImagesList.h"
#include "platform/com/Variant.h"

#include <QString>

#include <memory>

namespace jvqImage {
class IBitmap;
class IBitmapEvents;
class FileSyncBatch;
} // namespace jvqImage

/// The bytes an exported file's name may take: 248, seven less than the 255 a disk takes for
/// one name. The saver once needed that room for its temporary name; the cut stays so that a
/// name exported before comes out the same, and exporting again replaces the same file.
inline constexpr int kExportFileNameBytes = 255 - 7;

/// The picture of one exported image: cropped, over its background, flattened on the
/// "Image Export" transparency colour when that transparency is on (a masked picture without
/// background or transparency goes out unmasked), then, unless keepSize, cut to
/// width:height and with resample scaled to exactly width x height. Null when it cannot be
/// made; engine failures raise ComError.
std::shared_ptr<jvqImage::IBitmap> RenderExportImage(const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                                     const std::shared_ptr<jvqImage::IBitmap> &mask,
                                                     const std::shared_ptr<jvqImage::IBitmap> &background,
                                                     const CROPSCALE &crop, bool keepSize, int width, int height,
                                                     bool resample, const Variant &imageSettings,
                                                     const SharpenValues &sharpen);

/// Writes the picture with the format code and depth, at dpi unless dpi is -1. The sink,
/// when given, hears the save's progress; the batch, when given, takes the file to force to
/// the disk with the run's others. False when the file cannot be written.
bool SaveExportImage(const QString &path, const std::shared_ptr<jvqImage::IBitmap> &image, int format, int bits,
                     int dpi, const std::shared_ptr<jvqImage::IBitmapEvents> &sink = nullptr,
                     jvqImage::FileSyncBatch *batch = nullptr);
