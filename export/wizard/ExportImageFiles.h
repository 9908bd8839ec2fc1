#pragma once
// The pictures and files of the export wizard's writers: the images export's own render and
// save (export/ImageExportRender.h) with the wizard's choices. UI thread only, but for
// ExportImageOptions' result and EncodeExportImage, which any thread may use on a picture of
// its own.

#include "common/Sharpen.h"
#include "images/ImagesList.h"
#include "platform/com/Variant.h"

#include <QByteArray>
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

struct ExportRenderOptions;

/// The options RenderExportImage renders with (the "Image Export" transparency read now), for
/// RenderForExport on another thread.
ExportRenderOptions ExportImageOptions(bool keepSize, int width, int height, bool resample,
                                       const Variant &imageSettings, const SharpenValues &sharpen);

/// Turns the picture grey in place; raises ComError E_NOINTERFACE when it cannot be.
void ConvertExportImageToGrey(const std::shared_ptr<jvqImage::IBitmap> &image);

/// The bytes SaveExportImage writes for the picture, made in memory: the picture gets dpi
/// as its resolution (unless dpi is -1). Empty for a format other than JPEG or PNG; engine
/// failures raise ComError.
QByteArray EncodeExportImage(const std::shared_ptr<jvqImage::IBitmap> &image, int format, int bits, int dpi);

/// Writes bytes made by EncodeExportImage as SaveExportImage writes its file: whole or not at
/// all, the sink hearing it half done and then done, the batch (when given) taking the file. False when the file
/// cannot be written.
bool WriteExportImageBytes(const QString &path, const QByteArray &bytes,
                           const std::shared_ptr<jvqImage::IBitmapEvents> &sink = nullptr,
                           jvqImage::FileSyncBatch *batch = nullptr);

/// Writes the picture with the format code and depth, at dpi unless dpi is -1. The sink,
/// when given, hears the save's progress; the batch, when given, takes the file to force to
/// the disk with the run's others. False when the file cannot be written.
bool SaveExportImage(const QString &path, const std::shared_ptr<jvqImage::IBitmap> &image, int format, int bits,
                     int dpi, const std::shared_ptr<jvqImage::IBitmapEvents> &sink = nullptr,
                     jvqImage::FileSyncBatch *batch = nullptr);
