#pragma once
// The image-file object: what a picture file holds without decoding its pixels (size,
// pages, format, the quality it was saved at) and its EXIF tags, read through Exiv2.

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

namespace jvqImage {

inline constexpr CLSID CLSID_ImageFile{0xA572BAC2, 0xE936, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IImageFile{0xA572BAC3, 0xE936, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IExif{0x4AD1E454, 0x15EC, 0x492A, {0xB4, 0xC5, 0xCB, 0x32, 0xC8, 0x8F, 0x6B, 0xDE}};

class IImageFile : public virtual IUnknown {
public:
    // 3: S_OK when the file is a picture we can read; every query below answers for the
    // file last opened successfully.
    virtual HRESULT Open(const QString &path) = 0;
    virtual qint64 GetFileSize() = 0;
    virtual int GetImageCount() = 0;
    // The largest image (the one a whole load gives).
    virtual QSize GetMainImageSize() = 0;
    // Image index from 0; an empty size beyond the count.
    virtual QSize GetImageSize(int index) = 0;
    // A save code (10 JPEG, 75 PNG, 3 TIFF, 4 TGA, 6 BMP; 0 unknown).
    virtual int GetFormat() = 0;
    // The save option that would write it again alike: a JPEG's estimated quality, else 0.
    virtual int GetSaveOption() = 0;
    // Bits per pixel of the main image: a JPEG's components x 8 from its header (8 grey,
    // 24 colour, 32 CMYK); any other file as it decodes (8 grey or palette, 24 colour, 32
    // with transparency). Below 24 is a one-channel picture. S_OK, or a failure code when no
    // file is open or the picture cannot be decoded.
    virtual HRESULT GetBitsPerPixel(int *bits) = 0;
};

class IExif : public virtual IUnknown {
public:
    // The tag (by number, e.g. 0x9286 UserComment) as VT_BSTR with S_OK; VT_EMPTY and
    // S_FALSE when the file has no such tag or no metadata Exiv2 accepts. A UserComment's
    // character-code prefix is decoded, not returned.
    virtual HRESULT GetTag(int tag, Variant *value) = 0;
};

std::shared_ptr<IImageFile> CreateImageFile();

// The EXIF tags of picture bytes; empty when there are none or Exiv2 refuses them.
// Used by the image-file object; exposed for the fuzzer.
QString ReadExifTag(const QByteArray &bytes, int tag, bool *found = nullptr);

// The smallest JPEG DCT scale (denominator 8, 4, 2 or 1) whose decode still covers
// width x height; 1 for anything that is not a readable JPEG.
int ScaleCovering(const QString &path, int width, int height);
int ScaleCovering(QSize picture, int width, int height);

} // namespace jvqImage
