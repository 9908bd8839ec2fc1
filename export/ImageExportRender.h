#pragma once
// The pictures and files of an images export: one routine makes the picture to write (crop,
// background, mask, transparency colour, cut to an aspect and resampled, LUT and sharpening)
// and one writes it. Both take everything through parameters, so every export of images as
// files (the images export, the export wizard) shares them. UI thread only.

#include "common/Sharpen.h"
#include "images/ImagesList.h"
#include "platform/com/Variant.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace jvqImage {
class IBitmap;
class IBitmapEvents;
class FileSyncBatch;
} // namespace jvqImage

struct ExportRenderOptions
{
    bool sameSize = true;  // keep the picture's own size; else cut to width:height
    int width = 100;
    int height = 100;
    int dpi = 75;
    /// The written picture is resampled to width x height; a preview is only cut (its
    /// callers pass no table and sharpening off).
    bool final = true;
    Variant lutTable; // empty: no look-up table
    SharpenValues sharpen{0, 3, 100};
    bool transparencyUse = false;
    std::uint32_t transparencyColor = 0; // 0x00BBGGRR, for the masked-out areas
    /// Without a background or transparency, a masked picture keeps its mask as the
    /// written file's transparency; the export wizard's files go out unmasked instead.
    bool keepMask = true;
};

/// The picture to write, or null when it cannot be made (a failed crop, copy or blank
/// bitmap). Engine failures (sharpen, resolution, resample) are raised as ComError.
std::shared_ptr<jvqImage::IBitmap> RenderForExport(const std::shared_ptr<jvqImage::IBitmap> &picture,
                                                   const std::shared_ptr<jvqImage::IBitmap> &mask,
                                                   const std::shared_ptr<jvqImage::IBitmap> &background,
                                                   const CROPSCALE &crop, const ExportRenderOptions &options);

/// Writes the picture as a file of the save code (JPEG at quality 90) and depth, with the
/// picture's resolution. The sink, when given, is advised on the picture for the save and
/// hears its progress with the cookie. With a batch, the file is not forced to the disk on
/// its own but joins the batch (see jvqImage::FileSyncBatch). False when the file cannot be
/// written; a null picture raises CMyException E_POINTER, as a save of no picture must not
/// pass unseen.
bool SaveImageFile(const std::shared_ptr<jvqImage::IBitmap> &picture, const QString &path, int type, int bits,
                   const std::shared_ptr<jvqImage::IBitmapEvents> &sink = nullptr, std::intptr_t cookie = 0,
                   jvqImage::FileSyncBatch *batch = nullptr);

/// Forces the files of a run's batch to the disk at its end (FileSyncBatch::Finish up to
/// root). The run's error when that failed ("Error: the exported files could not be forced to
/// the disk, ..." with the path and the system's text); empty when it did not.
QString FinishRunFileSync(jvqImage::FileSyncBatch &batch, const QString &root);

/// The first words of an export run's closing count: "Finished, <exported> exported", or
/// "Stopped, ..." for a run that did not reach its end.
QString ExportCountText(bool stopped, int exported);

/// The full-quality picture of an image, asked of render again while its source file is
/// missing or unreadable (CMyException E_CANNOT_FIND_IMAGE_FILE or E_CANNOT_OPEN_IMAGE_FILE):
/// "Cannot find bitmap image file ..." or "Cannot open bitmap image file ..." with the file
/// name, warning icon, Abort, Retry and Ignore. Retry renders again; Ignore gives nothing;
/// Abort gives nothing and sets abort. Every other exception passes on; what render returns
/// (null included) is the answer otherwise.
std::optional<std::shared_ptr<jvqImage::IBitmap>> RenderAskingRetry(const std::function<std::shared_ptr<jvqImage::IBitmap>()> &render,
                                                     const QString &fileName, QWidget *parent, bool &abort);
