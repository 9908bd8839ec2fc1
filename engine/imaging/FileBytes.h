#pragma once
// A picture file read once: its bytes, read in one go, serve every step that needs the file
// (what it is and how large, its EXIF tags, its decode) instead of each step opening it.

#include "engine/imaging/ImageFile.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace jvqImage {

/// The whole file at path into bytes: S_OK; STG_E_FILENOTFOUND when there is no such file,
/// STG_E_ACCESSDENIED when it cannot be opened or read whole, E_OUTOFMEMORY beyond 2 GB.
HRESULT ReadPictureFile(const QString &path, QByteArray &bytes);

/// Why ReadPictureFile failed with hr, in a sentence for the operator.
QString PictureFileReadFailureText(HRESULT hr);

/// Why the bytes of a file are no picture that can be read, in a sentence for the operator
/// (their decode's own reason, named with the format); empty when they decode.
QString PictureBytesFailureText(const QByteArray &bytes, const QString &path);

/// The image-file object of a file's bytes (path names the file, for formats told by their
/// name's ending); null when they are no picture it can read.
std::shared_ptr<IImageFile> OpenImageFileBytes(const QByteArray &bytes, const QString &path);

/// A bitmap that decodes a file's bytes read already, as LoadFile or LoadFileScaled would
/// decode the file itself.
class IFileBytesLoad : public virtual IUnknown
{
public:
    /// denominator 2, 4 or 8 decodes a JPEG at that fraction of each side (as
    /// LoadFileScaled); 1 decodes whole (as LoadFile with flags 0).
    virtual HRESULT LoadFileBytes(const QByteArray &bytes, const QString &path, int denominator) = 0;
};

} // namespace jvqImage
