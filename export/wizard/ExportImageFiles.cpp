#include "export/wizard/ExportImageFiles.h"

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImagingInterfaces.h"
#include "export/ImageExportRender.h"
#include "export/ImageExportSettings.h"

std::shared_ptr<jvqImage::IBitmap> RenderExportImage(const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                                     const std::shared_ptr<jvqImage::IBitmap> &mask,
                                                     const std::shared_ptr<jvqImage::IBitmap> &background,
                                                     const CROPSCALE &crop, bool keepSize, int width, int height,
                                                     bool resample, const Variant &imageSettings,
                                                     const SharpenValues &sharpen)
{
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
    return RenderForExport(bitmap, mask, background, crop, options);
}

bool SaveExportImage(const QString &path, const std::shared_ptr<jvqImage::IBitmap> &image, int format, int bits,
                     int dpi, const std::shared_ptr<jvqImage::IBitmapEvents> &sink, jvqImage::FileSyncBatch *batch)
{
    if (image && dpi != -1)
        if (auto resolution = QueryInterface<jvqImage::IResolution>(image))
            resolution->SetResolution(dpi, dpi);
    return SaveImageFile(image, path, format, bits, sink, 0, batch);
}
