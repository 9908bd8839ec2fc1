#pragma once
// Camera pictures for the tests of EXIF orientation: an upright portrait of four flat
// quadrants, the rows a camera stores for it under each of the eight orientations, and the
// JPEG file with the Orientation tag in its EXIF block.

#include <exiv2/exiv2.hpp>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>

namespace camerapictures {

// The upright portrait: four flat quadrants, 60 x 80, so each turn and each mirror moves
// every colour to another corner.
inline const QColor kCameraQuadrant[2][2] = {{QColor(220, 30, 30), QColor(30, 190, 40)},
                                      {QColor(30, 60, 220), QColor(230, 210, 30)}}; // [top/bottom][left/right]
inline constexpr int kCameraWidth = 60, kCameraHeight = 80;

inline QImage CameraUpright()
{
    QImage image(kCameraWidth, kCameraHeight, QImage::Format_RGB888);
    for (int y = 0; y < kCameraHeight; ++y)
        for (int x = 0; x < kCameraWidth; ++x)
            image.setPixelColor(x, y, kCameraQuadrant[y >= kCameraHeight / 2][x >= kCameraWidth / 2]);
    return image;
}

enum class CameraSide { Top, Bottom, Left, Right };

// What each EXIF value means: the side of the upright picture that the stored picture's
// first row and first column show.
struct CameraOrientation
{
    int value;
    CameraSide row0, column0;
};
inline const CameraOrientation kCameraOrientations[] = {
    {1, CameraSide::Top, CameraSide::Left},     {2, CameraSide::Top, CameraSide::Right},
    {3, CameraSide::Bottom, CameraSide::Right}, {4, CameraSide::Bottom, CameraSide::Left},
    {5, CameraSide::Left, CameraSide::Top},     {6, CameraSide::Right, CameraSide::Top},
    {7, CameraSide::Right, CameraSide::Bottom}, {8, CameraSide::Left, CameraSide::Bottom},
};

// The picture a camera stores for the upright one under the orientation.
inline QImage CameraStored(const QImage &upright, const CameraOrientation &o)
{
    const int W = upright.width(), H = upright.height();
    const bool rowsAreColumns = o.row0 == CameraSide::Left || o.row0 == CameraSide::Right;
    const int w = rowsAreColumns ? H : W, h = rowsAreColumns ? W : H;
    QImage out(w, h, QImage::Format_RGB888);
    const auto place = [&](CameraSide side, int step, int &x, int &y) {
        switch (side) {
        case CameraSide::Top: y = step; break;
        case CameraSide::Bottom: y = H - 1 - step; break;
        case CameraSide::Left: x = step; break;
        case CameraSide::Right: x = W - 1 - step; break;
        }
    };
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int x = 0, y = 0;
            place(o.row0, r, x, y);
            place(o.column0, c, x, y);
            out.setPixelColor(c, r, upright.pixelColor(x, y));
        }
    return out;
}

// A camera's JPEG: the stored picture with the Orientation tag in its EXIF block.
inline void WriteOrientedJpeg(const QString &path, const CameraOrientation &o)
{
    ASSERT_TRUE(CameraStored(CameraUpright(), o).save(path, "JPEG", 95));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = std::uint16_t(o.value);
    image->setExifData(exif);
    image->writeMetadata();
}

} // namespace camerapictures
