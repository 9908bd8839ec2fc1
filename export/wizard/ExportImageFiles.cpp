/*
 * Renders, encodes and saves the export wizard's pictures on top of the image engine. A picture is
 * either rendered and saved in one go with SaveExportImage, or encoded in memory first and written
 * later with WriteExportImageBytes; both ways set the same resolution and must stay alike, so that
 * the files match.
 */
#include "export/wizard/ExportImageFiles.h"

#include "common/ByteVectorStream.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/ImagingInterfaces.h"
#include "export/ImageExportRender.h"
#include "export/ImageExportSettings.h"
#include "platform/com/ComError.h"

ExportRenderOptions ExportImageOptions(bool keepSize, int width, int height, bool resample,
                                       const Variant &imageSettings, const SharpenValues &sharpen)
{
    // The shared settings are read here and not during the render, so a thread that renders with
    // the result does not touch them.
    const CImageExportSettings &imageExport = CImageExportSettings::Get();
    ExportRenderOptions options;
    options.sameSize = keepSize;
    options.width = width;
    options.height = height;
    options.final = resample;
    options.lutTable = imageSettings;
    options.sharpen = sharpen;
    options.transparencyUse = imageExport.TransparencyUse;
    options.transparencyColor = imageExport.TransparencyColor;
    options.keepMask = false;
    return options;
}

std::shared_ptr<jvqImage::IBitmap> RenderExportImage(const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                                     const std::shared_ptr<jvqImage::IBitmap> &mask,
                                                     const std::shared_ptr<jvqImage::IBitmap> &background,
                                                     const CROPSCALE &crop, bool keepSize, int width, int height,
                                                     bool resample, const Variant &imageSettings,
                                                     const SharpenValues &sharpen)
{
    const ExportRenderOptions options =
        ExportImageOptions(keepSize, width, height, resample, imageSettings, sharpen);
    return RenderForExport(bitmap, mask, background, crop, options);
}

bool SaveExportImage(const QString &path, const std::shared_ptr<jvqImage::IBitmap> &image, int format, int bits,
                     int dpi, const std::shared_ptr<jvqImage::IBitmapEvents> &sink, jvqImage::FileSyncBatch *batch)
{
    // The resolution is set on the caller's own picture, not on a copy. A picture without
    // IResolution is saved with whatever it has.
    if (image && dpi != -1)
        if (auto resolution = QueryInterface<jvqImage::IResolution>(image))
            resolution->SetResolution(dpi, dpi);
    return SaveImageFile(image, path, format, bits, sink, 0, batch);
}

QByteArray EncodeExportImage(const std::shared_ptr<jvqImage::IBitmap> &image, int format, int bits, int dpi)
{
    // What SaveExportImage and SaveBitmapAs do before the save, then the same encoding in
    // memory (JPEG at quality 90, save option 2).
    if (!image || (format != jvqImage::FormatJpeg && format != jvqImage::FormatPng))
        return QByteArray();
    if (dpi != -1)
        if (auto resolution = QueryInterface<jvqImage::IResolution>(image))
            resolution->SetResolution(dpi, dpi);
    CByteVectorStream stream;
    image->SaveToStreamAs(&stream, format, bits, format == jvqImage::FormatJpeg ? 2 : 0);
    // The bytes are copied out because the stream that holds them ends with this function.
    return QByteArray(reinterpret_cast<const char *>(stream.Bytes().data()), qsizetype(stream.Bytes().size()));
}

bool WriteExportImageBytes(const QString &path, const QByteArray &bytes,
                           const std::shared_ptr<jvqImage::IBitmapEvents> &sink, jvqImage::FileSyncBatch *batch)
{
    // Empty is what EncodeExportImage returns when it cannot encode. Stopping here leaves a file
    // already at the path untouched.
    if (bytes.isEmpty())
        return false;
    // The picture was made ahead: half done, as a save is once its bytes are made.
    if (sink)
        sink->OnProgress(1, 2, 0);
    if (!jvqImage::WriteFileAtomically(path, bytes, nullptr, batch))
        return false;
    // Reported only once the write has succeeded; after a failure the sink has heard no more than
    // 1 of 2.
    if (sink)
        sink->OnProgress(2, 2, 0);
    return true;
}

void ConvertExportImageToGrey(const std::shared_ptr<jvqImage::IBitmap> &image)
{
    // The interface is asked for before anything changes, so a picture that cannot be converted is
    // left as it was.
    const auto greyscale = QueryInterface<jvqImage::IGreyscale>(image);
    if (!greyscale)
        ThrowComError(E_NOINTERFACE);
    greyscale->ConvertToGrey();
}
