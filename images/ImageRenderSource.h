#pragma once
// An image's full-quality bitmap in two steps, so that the costly one can run on a worker:
// TakeImageRenderSource reads what the bitmap is made of from the job (UI thread), and
// RenderImageSource makes the bitmap from that alone (any thread; it touches nothing of the
// job). JobImages::RenderImageBitmap (images/JobImages.h) is the two in a row.

#include "engine/components/ImportAdjust.h"
#include "images/ImagesList.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class CTheDocument;
class IStream;
namespace jvqImage {
class IBitmap;
}

struct ImageRenderSource {
    bool blank = true;        // no picture: the bitmap is null
    CImagesList::IMAGE image; // a copy of the image's record
    /// A picture linked from disk ("preview only"): its file, empty when it cannot be found.
    bool fromFile = false;
    QString path;
    std::shared_ptr<jvqImage::IBitmap> loadInto; // a new bitmap of the job's kind, for the file
    /// The size of the picture's stored draft (its preview), which tells whether the file is
    /// to be turned by its EXIF orientation (LinkedPictureOrientation); empty when unknown.
    QSize previewSize;
    IMPORT_ADJUST correction;
    /// Otherwise the job's stored final bitmap (without its correction): decoded already, or
    /// still to be decoded from storedStream, a copy in memory of its stream.
    std::shared_ptr<jvqImage::IBitmap> stored;
    std::shared_ptr<IStream> storedStream;
};

/// Reads the source of the image's full-quality bitmap from the job (a stored final bitmap
/// is read into memory, or decoded here when it cannot be). UI thread; storage failures raise
/// as ReadStoredBitmap's do.
ImageRenderSource TakeImageRenderSource(CTheDocument &doc, const QString &id);

/// The size of a linked picture's stored draft, read from the job (UI thread); empty when it
/// has none.
QSize LinkedPreviewSize(CTheDocument &doc, const QString &id);

/// The full-quality bitmap: the picture (the disk file, upright as its preview shows it
/// (LinkedPictureOrientation), with the image's correction,
/// or the stored final bitmap with its correction), then its rotation, chroma key and colour
/// correction. reduction, when given, is asked with the pixel size of a JPEG disk file (as
/// stored, before its EXIF turn) for the 1, 2, 4 or 8 to divide each side by as it is
/// decoded; other pictures decode whole. Null for a blank image or when a step fails; a
/// missing or unreadable file raises CMyException E_CANNOT_FIND_IMAGE_FILE or
/// E_CANNOT_OPEN_IMAGE_FILE.
/// A source is rendered once: its stored bitmap becomes the result.
std::shared_ptr<jvqImage::IBitmap> RenderImageSource(ImageRenderSource source,
                                                     const std::function<int(QSize)> &reduction = {});
