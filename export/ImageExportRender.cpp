/*
 * Turns a source picture into the picture an export writes, and saves it. RenderForExport composes
 * the source over a background, or crops it and lays it over a fill where a mask or transparency
 * colour asks for that. The look-up table and sharpening follow while the picture still has its
 * own size, and the cut and resampling come last. SaveImageFile encodes the result, and
 * FinishRunFileSync ends the batch that such saves may have joined. Nothing is kept between calls;
 * all state comes in through parameters.
 */
#include "export/ImageExportRender.h"

#include "engine/imaging/ImagingInterfaces.h"
#include "common/MyException.h"
#include "common/Utilities.h"
#include "composite/Render.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/MaskHolder.h"
#include "engine/imaging/SaveBitmapAs.h"
#include "platform/ui/MessageBox.h"

#include <QPainter>

#include <cstring>

using jvqImage::IBitmap;
using BitmapPtr = std::shared_ptr<IBitmap>;

namespace {

// Red sits in the lowest byte, so 0x00FF8000 gives red 0, green 128 and blue 255.
QColor ToQColor(std::uint32_t colorref)
{
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

// An image's mask (black shows the picture, white hides it) as the transparency a bitmap
// keeps (255 shows): the same mask gives the same picture here as on a page or a screen.
BitmapPtr AsTransparency(const BitmapPtr &mask)
{
    const QImage visibility = jvqImage::MaskVisibility(mask);
    // Null is passed on and counts as no mask: OverFill then draws the picture whole and attaches
    // nothing.
    if (visibility.isNull())
        return nullptr;
    QImage grey(visibility.size(), QImage::Format_Grayscale8);
    // Copied line by line because QImage pads each line to a multiple of four bytes: a width of
    // 101 takes 104 bytes, of which only 101 are pixels.
    for (int y = 0; y < visibility.height(); ++y)
        std::memcpy(grey.scanLine(y), visibility.constScanLine(y), size_t(visibility.width()));
    BitmapPtr out = jvqImage::CreateBitmap();
    out->SetImage(grey);
    return out;
}

// The picture over a fill: the transparency colour under the masked-out areas, or white
// under a picture whose mask is kept as its transparency.
BitmapPtr OverFill(const BitmapPtr &picture, const BitmapPtr &mask, const ExportRenderOptions &options)
{
    const int w = picture->GetWidth();
    const int h = picture->GetHeight();
    if (w <= 0 || h <= 0)
        return nullptr;
    BitmapPtr filled = jvqImage::CreateBitmap();
    filled->Create(w, h, 24, 0);
    QPainter *painter = filled->GetDC();
    if (!painter)
        return nullptr;
    painter->fillRect(QRect(0, 0, w, h), options.transparencyUse ? ToQColor(options.transparencyColor) : Qt::white);
    const BitmapPtr shown = AsTransparency(mask);
    try {
        // With a transparency colour the mask acts only during the draw, letting the fill through
        // where it hides the picture, and is then taken off again. Otherwise the picture is drawn
        // whole and the mask goes onto the result below.
        if (options.transparencyUse && shown)
            picture->SetMask(shown);
        picture->Draw(*painter, QRectF(0, 0, w, h), QRectF(0, 0, w, h));
        if (options.transparencyUse && shown)
            picture->RemoveTransparency();
    } catch (...) {
        // The painter must be given back on this way out too, before the exception travels on.
        filled->ReleaseDC(painter);
        throw;
    }
    filled->ReleaseDC(painter);
    if (!options.transparencyUse && shown)
        filled->SetMask(shown);
    return filled;
}

BitmapPtr OverBackground(const BitmapPtr &picture, const BitmapPtr &mask, const BitmapPtr &background,
                         const CROPSCALE &crop)
{
    // Cropping starts from a copy, so the caller's picture is not the one handed on to the frame.
    BitmapPtr copy = jvqImage::CreateBitmap();
    copy->LoadFrom(picture);
    BitmapPtr cropped = ApplyCropScale(copy, crop);
    if (!cropped)
        return nullptr;
    // The copy is cropped already: the frame places it whole over the background.
    CROPSCALE whole;
    auto frame = CreateImageFrame(cropped, mask, background, whole);
    // The page gets the cropped picture's pixel size, so composing does not scale the picture.
    BitmapPtr composed = RenderPageToImage(frame, cropped->GetWidth(), cropped->GetHeight());
    if (composed && mask)
        composed->SetMask(AsTransparency(mask));
    return composed;
}

void SetResolution(const BitmapPtr &picture, int dpi)
{
    // A picture without the resolution interface is left unchanged, with no error.
    if (auto resolution = QueryInterface<jvqImage::IResolution>(picture))
        resolution->SetResolution(dpi, dpi);
}

} // namespace

BitmapPtr RenderForExport(const BitmapPtr &source, const BitmapPtr &mask, const BitmapPtr &background,
                          const CROPSCALE &crop, const ExportRenderOptions &options)
{
    if (!source)
        return nullptr;
    BitmapPtr picture;
    if (background) {
        picture = OverBackground(source, mask, background, crop);
    } else {
        picture = ApplyCropScale(source, crop);
        // An uncropped picture is the caller's own: everything below works on a copy.
        if (picture == source) {
            picture = jvqImage::CreateBitmap();
            picture->LoadFrom(source);
        }
        // A mask with keepMask off and no transparency colour skips this step, so the picture goes
        // out unmasked.
        if (picture && ((mask && options.keepMask) || options.transparencyUse))
            picture = OverFill(picture, mask, options);
    }
    if (!picture)
        return nullptr;

    ApplyVariantSettings(options.lutTable, picture);
    if (options.sharpen.on)
        if (auto edit = QueryInterface<jvqImage::IImageEdit>(picture))
            edit->Sharpen(options.sharpen.kernel, options.sharpen.strength);

    // With the size kept, the width and height options are not read at all.
    if (options.sameSize) {
        SetResolution(picture, options.dpi);
        return picture;
    }

    // Here width and height only give a ratio: 100 by 100 asks for a square cut. The pixel size
    // itself is reached in Resample, which a preview skips.
    const QRect cut = FitAspectInside(QRect(0, 0, picture->GetWidth(), picture->GetHeight()), options.width,
                                      options.height);
    BitmapPtr result = jvqImage::CreateBitmap();
    result->Reset(0);
    result->LoadRect(picture, cut);
    if (options.final)
        result->Resample(options.width, options.height, 24);
    SetResolution(result, options.dpi);
    return result;
}

// A ComError from the save becomes false, so that the caller can offer another try; other
// exceptions pass on once the sink is off the picture.
bool SaveImageFile(const BitmapPtr &picture, const QString &path, int type, int bits,
                   const std::shared_ptr<jvqImage::IBitmapEvents> &sink, std::intptr_t cookie,
                   jvqImage::FileSyncBatch *batch)
{
    if (!picture)
        THROW_MY_EXCEPTION(E_POINTER);
    if (sink) {
        picture->SetProgress(10, cookie);
        picture->Advise(sink);
    }
    bool saved = true;
    try {
        // The scope ends with the try block, so only this one save joins the batch.
        std::optional<jvqImage::ScopedSaveBatch> batched;
        if (batch)
            batched.emplace(*batch);
        jvqImage::SaveBitmapAs(picture, type, bits, 0, path);
    } catch (const ComError &) {
        saved = false;
    } catch (...) {
        if (sink)
            picture->Unadvise(sink);
        throw;
    }
    if (sink)
        picture->Unadvise(sink);
    return saved;
}

QString FinishRunFileSync(jvqImage::FileSyncBatch &batch, const QString &root)
{
    QString why;
    // An empty string means success, so callers test the text and need no separate flag.
    if (batch.Finish(root, &why))
        return QString();
    return QStringLiteral("Error: the exported files could not be forced to the disk, so some may be lost if the "
                          "computer stops now: %1")
        .arg(why);
}

QString ExportCountText(bool stopped, int exported)
{
    return (stopped ? QStringLiteral("Stopped, %1 exported") : QStringLiteral("Finished, %1 exported")).arg(exported);
}

// There are three outcomes: a picture, a null picture that render itself returned, and no value
// after Ignore or Abort. Callers must test the optional and the pointer separately.
std::optional<BitmapPtr> RenderAskingRetry(const std::function<BitmapPtr()> &render, const QString &fileName,
                                           QWidget *parent, bool &abort)
{
    for (;;) {
        try {
            return render();
        } catch (const CMyException &e) {
            if (e.hr() != E_CANNOT_FIND_IMAGE_FILE && e.hr() != E_CANNOT_OPEN_IMAGE_FILE)
                throw;
            QString text = e.hr() == E_CANNOT_FIND_IMAGE_FILE ? QStringLiteral("Cannot find bitmap image file %1!s!")
                                                              : QStringLiteral("Cannot open bitmap image file %1!s!");
            // Replaced as text because QString::arg would fill in only the %1 and leave "!s!"
            // standing.
            text.replace(QStringLiteral("%1!s!"), fileName);
            const int answer = ShowMessageBox(text, QString(), MB_ABORTRETRYIGNORE | MB_ICONWARNING, parent);
            if (answer == IDRETRY)
                continue;
            // The flag is only ever raised here, so the caller must start it as false.
            if (answer == IDABORT)
                abort = true;
            return std::nullopt;
        }
    }
}
