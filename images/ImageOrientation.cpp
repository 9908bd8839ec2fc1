#include "images/ImageOrientation.h"

namespace {

constexpr int kOrientationTag = 0x0112;

} // namespace

int ExifOrientationOf(const std::shared_ptr<jvqImage::IImageFile> &file)
{
    const auto exif = QueryInterface<jvqImage::IExif>(file);
    if (!exif)
        return 1;
    Variant value;
    if (exif->GetTag(kOrientationTag, &value) != S_OK || value.Type() != VT_BSTR)
        return 1;
    bool ok = false;
    const int orientation = value.Text().trimmed().toInt(&ok);
    return ok && orientation >= 1 && orientation <= 8 ? orientation : 1;
}

int ExifOrientationOf(const QString &path)
{
    const std::shared_ptr<jvqImage::IImageFile> file = jvqImage::CreateImageFile();
    if (!file || file->Open(path) != S_OK)
        return 1;
    return ExifOrientationOf(file);
}

void ApplyExifOrientation(const std::shared_ptr<jvqImage::IBitmap> &bitmap, int orientation)
{
    if (!bitmap || orientation <= 1 || orientation > 8)
        return;
    const auto edit = QueryInterface<jvqImage::IImageEdit>(bitmap);
    if (!edit)
        ThrowComError(E_NOINTERFACE, QString(), QString(), jvqImage::IID_IImageEdit);
    // Quarter turns are counted counter-clockwise.
    switch (orientation) {
    case 2:
        edit->FlipX();
        break;
    case 3:
        edit->QuarterTurn(2);
        break;
    case 4:
        edit->FlipY();
        break;
    case 5:
        edit->FlipX();
        edit->QuarterTurn(1);
        break;
    case 6:
        edit->QuarterTurn(3);
        break;
    case 7:
        edit->FlipX();
        edit->QuarterTurn(3);
        break;
    case 8:
        edit->QuarterTurn(1);
        break;
    default:
        break;
    }
}

void ApplyFileOrientation(const std::shared_ptr<jvqImage::IBitmap> &bitmap, const QString &path)
{
    ApplyExifOrientation(bitmap, ExifOrientationOf(path));
}
