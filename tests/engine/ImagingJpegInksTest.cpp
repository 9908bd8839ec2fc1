// Separated JPEG files (CMYK, and YCCK as Photoshop compresses them) as the engine reads
// them: through the file's own profile when it has one, else by the plain reading of the
// inks, at every scale the program decodes (whole for print and export, halves to eighths
// for previews and thumbnails), and never passed on as the file's bytes.
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "support/CmykProfile.h"
#include "support/JpegInks.h"

#include <QColor>
#include <QFile>
#include <QTemporaryDir>
#include <QString>

#include <gtest/gtest.h>

using namespace jvqImage;

namespace {

const std::vector<jpeginks::Ink> kInksTestPatches{jpeginks::kCyan, jpeginks::kMagenta, jpeginks::kYellow, jpeginks::kBlack,
                                             jpeginks::kPaper};
const QColor kInksTestColours[] = {QColor(0, 255, 255), QColor(255, 0, 255), QColor(255, 255, 0), QColor(0, 0, 0),
                                QColor(255, 255, 255)};

std::string DescribeInkColour(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

} // namespace

TEST(ImagingJpegInks, SeparatedFilesReadAsTheirColoursAtEveryScale)
{
    struct Case {
        const char *name;
        jpeginks::Options options;
        bool cyanMagentaSwapped; // what the embedded profile makes of the first two inks
        int tolerance;
    };
    jpeginks::Options ycck;
    ycck.ycck = true;
    jpeginks::Options plainValues;
    plainValues.adobe = false;
    jpeginks::Options swapped;
    swapped.profile = testsupport::CmykOutputProfile(testsupport::CmykModel::CyanMagentaSwapped);
    jpeginks::Options swappedYcck = swapped;
    swappedYcck.ycck = true;
    const Case cases[] = {
        {"CMYK, Adobe marker, no profile", jpeginks::Options(), false, 12},
        {"YCCK, Adobe marker, no profile", ycck, false, 12},
        {"CMYK without the marker: inks stored as they are", plainValues, false, 12},
        // The profile decides: its cyan ink is the picture's magenta.
        {"CMYK through a profile of its own", swapped, true, 16},
        {"YCCK through a profile of its own", swappedYcck, true, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = jpeginks::Encode(kInksTestPatches, 32, c.options);
        ASSERT_FALSE(file.isEmpty());
        // Whole (print, export) and an eighth (thumbnails), libjpeg's scaled path and not the
        // program's own eighth-size decode, which declines separated files.
        for (const int denominator : {1, 8}) {
            SCOPED_TRACE(denominator);
            DecodedPicture picture;
            QString why;
            ASSERT_TRUE(DecodePicture(file, QStringLiteral("inks.jpg"), -1, denominator, picture, &why))
                << why.toStdString();
            EXPECT_EQ(picture.image.format(), QImage::Format_RGB888);
            EXPECT_EQ(picture.image.size(), QSize(160 / denominator, 32 / denominator));
            // The file's bytes are inks: a save or a stored bitmap must write the pixels.
            EXPECT_TRUE(picture.jpegSource.isEmpty());
            for (int i = 0; i < int(kInksTestPatches.size()); ++i) {
                QColor expected = kInksTestColours[i];
                if (c.cyanMagentaSwapped && i < 2)
                    expected = kInksTestColours[1 - i];
                const QColor got = jpeginks::PatchColour(picture.image, int(kInksTestPatches.size()), i);
                EXPECT_TRUE(jpeginks::Near(got, expected, c.tolerance))
                    << "patch " << i << ": " << DescribeInkColour(got) << " for " << DescribeInkColour(expected);
            }
        }
    }
}

TEST(ImagingJpegInks, ABitmapLoadsASeparatedFileAndSavesItsColours)
{
    // The bitmap of a CMYK file, saved as JPEG (an export's picture) and loaded again, keeps
    // its colours: the save writes the RGB pixels, not the file's inks.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("inks.jpg"));
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(jpeginks::Encode(kInksTestPatches, 32, jpeginks::Options()));
    out.close();

    const std::shared_ptr<IBitmap> bitmap = CreateBitmap();
    ASSERT_EQ(bitmap->LoadFile(source, 24), S_OK);
    const QString saved = dir.filePath(QStringLiteral("saved.jpg"));
    bitmap->SaveFile(saved, FormatJpeg, 24, 90);
    const std::shared_ptr<IBitmap> back = CreateBitmap();
    ASSERT_EQ(back->LoadFile(saved, 24), S_OK);
    for (int i = 0; i < int(kInksTestPatches.size()); ++i) {
        const QColor got = jpeginks::PatchColour(back->GetImage(), int(kInksTestPatches.size()), i);
        EXPECT_TRUE(jpeginks::Near(got, kInksTestColours[i], 16)) << "patch " << i << ": " << DescribeInkColour(got);
    }
}

TEST(ImagingJpegInks, AFileThatCannotBeReadSaysWhyInWords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray whole = jpeginks::Encode(kInksTestPatches, 32, jpeginks::Options());
    struct Case {
        const char *name;
        QByteArray bytes; // empty: no file at all
        QString expected;
    };
    const Case cases[] = {
        {"no such file", QByteArray(), QStringLiteral("The file does not exist.")},
        {"text", QByteArray("not a picture"),
         QStringLiteral("The file is not a picture of a kind this program reads (JPEG, PNG, TIFF, BMP, TGA, PCX or "
                        "PICT).")},
        {"cut short", whole.left(whole.size() / 2), QStringLiteral("The JPEG picture cannot be decoded: ")},
        {"empty", QByteArray("", 0), QStringLiteral("The file is empty.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".jpg"));
        if (c.expected != QStringLiteral("The file does not exist.")) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        const std::shared_ptr<IBitmap> bitmap = CreateBitmap();
        EXPECT_NE(bitmap->LoadFile(path, 24), S_OK);
        const auto failure = QueryInterface<ILoadFailure>(bitmap);
        ASSERT_NE(failure, nullptr);
        const QString why = failure->GetLoadFailure();
        EXPECT_TRUE(why.startsWith(c.expected)) << why.toStdString();
        EXPECT_TRUE(why.endsWith(QLatin1Char('.'))) << why.toStdString();
    }
    // A load that succeeds forgets the last failure.
    const QString good = dir.filePath(QStringLiteral("good.jpg"));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(whole);
    file.close();
    const std::shared_ptr<IBitmap> bitmap = CreateBitmap();
    EXPECT_NE(bitmap->LoadFile(dir.filePath(QStringLiteral("missing.jpg")), 24), S_OK);
    ASSERT_EQ(bitmap->LoadFile(good, 24), S_OK);
    EXPECT_TRUE(QueryInterface<ILoadFailure>(bitmap)->GetLoadFailure().isEmpty());
}
