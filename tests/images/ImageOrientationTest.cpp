// Pictures that a camera stored turned, with an EXIF Orientation tag saying so, enter the job
// upright: each of the eight orientations checked by pixel, through the import's load (with
// the EXIF option off and on), the whole import from disk, and the full-quality bitmap of a
// linked image read from its file again.

#include "ImportFromDiskFixture.h"

#include "images/ImageOrientation.h"
#include "images/JobImages.h"
#include "images/import/ImportFromDiskThread.h"

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

namespace {

// Upright: four flat quadrants, 48 x 32, so turns and mirrors each move every colour.
const QColor kQuadrant[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::yellow}}; // [top/bottom][left/right]

QImage Upright()
{
    QImage image(48, 32, QImage::Format_RGB888);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            image.setPixelColor(x, y, kQuadrant[y >= 16][x >= 24]);
    return image;
}

enum Side { Top, Bottom, Left, Right };

// The EXIF meaning of each value: which side of the upright picture the stored picture's
// first row and first column are.
struct Orientation {
    int value;
    Side row0;
    Side column0;
};
const Orientation kOrientations[] = {
    {1, Top, Left},   {2, Top, Right},   {3, Bottom, Right}, {4, Bottom, Left},
    {5, Left, Top},   {6, Right, Top},   {7, Right, Bottom}, {8, Left, Bottom},
};

// The stored picture a camera writes for the upright one under the orientation.
QImage Stored(const QImage &upright, const Orientation &o)
{
    const int W = upright.width(), H = upright.height();
    const bool rowsAreColumns = o.row0 == Left || o.row0 == Right;
    const int w = rowsAreColumns ? H : W, h = rowsAreColumns ? W : H;
    QImage out(w, h, QImage::Format_RGB888);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int x = 0, y = 0;
            // Stored row r runs along the row0 side, r steps away from it; column c likewise.
            switch (o.row0) {
            case Top: y = r; break;
            case Bottom: y = H - 1 - r; break;
            case Left: x = r; break;
            case Right: x = W - 1 - r; break;
            }
            switch (o.column0) {
            case Top: y = c; break;
            case Bottom: y = H - 1 - c; break;
            case Left: x = c; break;
            case Right: x = W - 1 - c; break;
            }
            out.setPixelColor(c, r, upright.pixelColor(x, y));
        }
    return out;
}

QString WriteCameraJpeg(const QString &path, const Orientation &o)
{
    EXPECT_TRUE(Stored(Upright(), o).save(path, "JPEG", 95));
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = std::uint16_t(o.value);
    image->setExifData(exif);
    image->writeMetadata();
    return path;
}

// The picture shows the four quadrants where the upright one has them.
void ExpectUpright(const QImage &picture)
{
    ASSERT_EQ(picture.size(), QSize(48, 32));
    for (int top = 0; top < 2; ++top)
        for (int left = 0; left < 2; ++left) {
            const QColor want = kQuadrant[top][left];
            const QColor got = picture.pixelColor(12 + 24 * left, 8 + 16 * top);
            EXPECT_NEAR(got.red(), want.red(), 24) << top << left;
            EXPECT_NEAR(got.green(), want.green(), 24) << top << left;
            EXPECT_NEAR(got.blue(), want.blue(), 24) << top << left;
        }
}

TEST(ImageOrientation, EachOrientationLoadsUprightWhateverTheExifOption)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Orientation &o : kOrientations) {
        SCOPED_TRACE(o.value);
        const QString path = WriteCameraJpeg(dir.filePath(QStringLiteral("o%1.jpg").arg(o.value)), o);
        EXPECT_EQ(ExifOrientationOf(path), o.value);
        for (const bool useExif : {false, true}) {
            SCOPED_TRACE(useExif);
            IMPORT_SNAPSHOT snapshot;
            snapshot.useExif = useExif;
            const IMPORT_LOAD load = LoadImageForImport(path, snapshot, nullptr);
            ASSERT_TRUE(load.bitmap);
            ExpectUpright(load.bitmap->GetImage());
        }
    }
    // A file without the tag, and one with a value out of range, stay as stored.
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(Upright().save(plain, "JPEG", 95));
    EXPECT_EQ(ExifOrientationOf(plain), 1);
    const QString odd = WriteCameraJpeg(dir.filePath(QStringLiteral("odd.jpg")), {9, Top, Left});
    EXPECT_EQ(ExifOrientationOf(odd), 1);
    ExpectUpright(LoadImageForImport(odd, IMPORT_SNAPSHOT(), nullptr).bitmap->GetImage());
}

// A phone's picture (orientation 6) through the Images From Disk dialog, the EXIF option
// off: the stored draft is upright, and so is the full-quality bitmap of a linked image,
// which is read from the file again.
TEST(ImageOrientation, APhonePictureImportsUpright)
{
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        diskimport::DiskImport t;
        CImageFromDiskSettings::Get().Reference = linked;
        ImportUseExif = false;
        WriteCameraJpeg(t.files.filePath(QStringLiteral("IMG_1.jpg")), kOrientations[5]);
        t.AddFolder(t.files.path());
        ASSERT_TRUE(t.RunImport());
        ASSERT_EQ(t.Images().size(), 1);
        const QString id = JobImages::Of(*t.doc).GetImagesList().GetAt(0)->id;
        const auto draft = JobImages::Of(*t.doc).GetImageBitmap(id, 0);
        ASSERT_TRUE(draft);
        ExpectUpright(draft->GetImage().scaled(48, 32));
        const auto full = JobImages::Of(*t.doc).RenderImageBitmap(id);
        ASSERT_TRUE(full);
        ExpectUpright(full->GetImage());
        ImportUseExif = true;
    }
}

// Whether a linked picture's file is turned for the outputs: only where the preview's shape
// shows the stored rows (the preview of a job saved before linked pictures were turned upright
// on entry) is the turn left out.
TEST(ImageOrientation, ALinkedPictureIsTurnedUnlessItsPreviewShowsTheStoredRows)
{
    const struct {
        const char *name;
        int orientation;
        QSize stored, preview;
        int quarterTurns;
        int applied;
    } cases[] = {
        {"an upright preview", 6, {400, 300}, {75, 100}, 0, 6},
        {"a preview of the stored rows", 6, {400, 300}, {100, 75}, 0, 1},
        {"the stored rows turned once", 8, {400, 300}, {75, 100}, 1, 1},
        {"the upright picture turned once", 8, {400, 300}, {100, 75}, 3, 8},
        {"a mirrored turn, stored rows", 5, {300, 400}, {100, 133}, 2, 1},
        {"a half turn: the shape cannot tell", 3, {400, 300}, {100, 75}, 0, 3},
        {"a mirror: the shape cannot tell", 2, {400, 300}, {100, 75}, 0, 2},
        {"a square picture", 6, {300, 300}, {100, 100}, 0, 6},
        {"near square after the preview's rounding", 6, {301, 300}, {100, 99}, 0, 6},
        {"no preview", 6, {400, 300}, {}, 0, 6},
        {"no tag", 1, {400, 300}, {75, 100}, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LinkedPictureOrientation(c.orientation, c.stored, c.preview, c.quarterTurns), c.applied);
    }
}

} // namespace
