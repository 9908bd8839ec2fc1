// A job written by the program and kept in tests/images/data/fixture_job: a new job, four small
// portraits imported from disk through the Images From Disk dialog (one stored turned, with an
// EXIF Orientation tag), a mask and a background loaded from files as the Images view loads them,
// added to the job and set on two images, and saved. The job must keep opening with the same
// pixels (the digests of its decoded bitmaps, stored beside it in digests.txt), and adding its
// mask and background files again must give the ids it already holds: a change in how images
// are stored (threads, a faster deflate) or how pictures are serialised shows here.
//
// The job is made again with
//   tests_images --gtest_also_run_disabled_tests --gtest_filter=FixtureJob.DISABLED_WriteTheFixtureJob
// which writes it and its digests into tests/images/data/fixture_job of the checkout.

#include "ImportFromDiskFixture.h"

#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "images/PictureLibrary.h"
#include "images/JobStoredBitmaps.h"

#include <exiv2/exiv2.hpp>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <map>
#include <string>
#include <vector>

namespace {

QString FixtureFolder()
{
    return QDir(qEnvironmentVariable("QV_SOURCE_DIR")).filePath(QStringLiteral("tests/images/data/fixture_job"));
}

const QString kJobName = QStringLiteral("Fixture.vqk");
const QString kMaskFile = QStringLiteral("oval_mask.png");
const QString kBackgroundFile = QStringLiteral("backdrop.jpg");

void InstallPictureParts(CTheDocument &doc)
{
    doc.SetPart(JobPart::Masks, MasksJobPart());
    doc.SetPart(JobPart::Backgrounds, BackgroundsJobPart());
}

// A picture file loaded as the Images view's "set mask/background from file" loads it.
std::shared_ptr<jvqImage::IBitmap> LoadPicture(const QString &path)
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->Reset(0);
    return bitmap->LoadFile(path, 0) == S_OK ? bitmap : nullptr;
}

// "WxH sha256" of the bitmap's pixels as 32-bit ARGB, row by row without padding.
QString PixelDigest(const std::shared_ptr<jvqImage::IBitmap> &bitmap)
{
    if (!bitmap)
        return QStringLiteral("none");
    const QImage image = bitmap->GetImage().convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4));
    return QStringLiteral("%1x%2 %3").arg(image.width()).arg(image.height()).arg(QString::fromLatin1(hash.result().toHex()));
}

// One line per decoded bitmap of the job: each image's stored final and draft bitmaps in list
// order, then each image's mask and background, reduced and full.
QStringList Digests(CTheDocument &doc)
{
    QStringList lines;
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CImagesList::IMAGE &image = *list.GetAt(i);
        const QString name = QStringLiteral("%1 %2").arg(image.number).arg(image.fileName);
        lines << name + QStringLiteral(" final ")
                     + PixelDigest(JobStoredBitmaps::Of(doc).ReadStoredBitmap(image.id, true));
        lines << name + QStringLiteral(" draft ")
                     + PixelDigest(JobStoredBitmaps::Of(doc).ReadStoredBitmap(image.id, false));
        if (!JobBackgrounds::Of(doc).GetImageMaskName(image.id).isEmpty()) {
            lines << name + QStringLiteral(" mask ")
                         + PixelDigest(JobBackgrounds::Of(doc).GetImageMaskBitmap(image.id, false));
            lines << name + QStringLiteral(" mask-full ")
                         + PixelDigest(JobBackgrounds::Of(doc).GetImageMaskBitmap(image.id, true));
        }
        if (JobImageAdjustments::Of(doc).IsImageBackgroundOn(image.id)) {
            lines << name + QStringLiteral(" background ")
                         + PixelDigest(JobBackgrounds::Of(doc).GetImageBackgroundBitmap(image.id, false));
            lines << name + QStringLiteral(" background-full ")
                         + PixelDigest(JobBackgrounds::Of(doc).GetImageBackgroundBitmap(image.id, true));
        }
    }
    return lines;
}

QStringList StoredDigests()
{
    QFile file(FixtureFolder() + QStringLiteral("/digests.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Lines as printable strings, so that a failure shows which bitmap changed.
std::vector<std::string> Printable(const QStringList &lines)
{
    std::vector<std::string> out;
    for (const QString &line : lines)
        out.push_back(line.toStdString());
    return out;
}

// The kept job opened from a copy in a temporary folder, with the parts the program installs
// for images and pictures.
struct FixtureReader {
    QTemporaryDir dir;
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;
    bool opened = false;

    explicit FixtureReader(bool readOnly)
    {
        const QString copy = dir.filePath(kJobName);
        if (!QFile::copy(FixtureFolder() + u'/' + kJobName, copy))
            return;
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        app.filesPath = dir.path();
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        InstallPictureParts(*doc);
        opened = doc->OpenFile(copy, readOnly);
    }
};

TEST(FixtureJob, OpensWithThePixelsItWasWrittenWith)
{
    const QStringList stored = StoredDigests();
    ASSERT_FALSE(stored.isEmpty()) << "no digests beside the fixture job in " << qPrintable(FixtureFolder());
    FixtureReader reader(true);
    ASSERT_TRUE(reader.opened);
    // Four images; the turned one among them; two pictures set.
    ASSERT_EQ(JobImages::Of(*reader.doc).GetImagesList().GetCount(), 4);
    EXPECT_EQ(Printable(Digests(*reader.doc)), Printable(stored));
}

// Every stream below storage, by its path: its bytes.
void CollectStreams(IStorage &storage, const QString &path, std::map<QString, QByteArray> &out)
{
    std::vector<STATSTG> elements;
    ASSERT_EQ(storage.EnumElements(elements), S_OK);
    for (const STATSTG &e : elements) {
        const QString name = path + u'/' + e.name;
        if (e.type == STGTY_STORAGE) {
            std::shared_ptr<IStorage> child;
            ASSERT_EQ(storage.OpenStorage(e.name, STGM_READ | STGM_SHARE_EXCLUSIVE, child), S_OK);
            CollectStreams(*child, name, out);
        } else {
            std::shared_ptr<IStream> stream;
            ASSERT_EQ(storage.OpenStream(e.name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream), S_OK);
            QByteArray bytes;
            char buffer[65536];
            for (std::uint32_t got = 0; SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0;)
                bytes.append(buffer, qsizetype(got));
            out[name] = bytes;
        }
    }
}

std::map<QString, QByteArray> JobStreams(const QString &path)
{
    std::map<QString, QByteArray> streams;
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, root), S_OK);
    if (root)
        CollectStreams(*root, QString(), streams);
    return streams;
}

// Saved again, the job's records are written as the program wrote them: every stream keeps its bytes
// but for the ones that hold when and how often the job was saved.
TEST(FixtureJob, SavedAgainItsStreamsKeepTheirBytes)
{
    const std::map<QString, QByteArray> before = JobStreams(FixtureFolder() + u'/' + kJobName);
    ASSERT_GT(before.size(), 10u);
    {
        FixtureReader reader(false);
        ASSERT_TRUE(reader.opened);
        reader.doc->SetModified();
        ASSERT_TRUE(reader.doc->SaveFile());
        const QString saved = reader.doc->GetPathName();
        reader.doc->CloseFile();
        const std::map<QString, QByteArray> after = JobStreams(saved);
        std::vector<std::string> changed;
        for (const auto &[name, bytes] : before) {
            const auto it = after.find(name);
            if (it == after.end() || it->second != bytes)
                changed.push_back(name.toStdString());
        }
        for (const auto &[name, bytes] : after)
            if (!before.count(name))
                changed.push_back(name.toStdString() + " (new)");
        // The save's time and the count of saves.
        EXPECT_EQ(changed, (std::vector<std::string>{"/@Header", "/@Usage"}));
    }
}

TEST(FixtureJob, AddingItsMaskAndBackgroundAgainGivesTheIdsItHolds)
{
    FixtureReader reader(false);
    ASSERT_TRUE(reader.opened);
    CTheDocument &doc = *reader.doc;
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    QString maskId, backgroundId;
    for (int i = 0; i < list.GetCount(); ++i) {
        const QString id = list.GetAt(i)->id;
        if (maskId.isEmpty())
            maskId = JobBackgrounds::Of(doc).GetImageMaskName(id);
        if (backgroundId.isEmpty())
            backgroundId = JobBackgrounds::Of(doc).GetImageBackgroundName(id);
    }
    ASSERT_FALSE(maskId.isEmpty());
    ASSERT_FALSE(backgroundId.isEmpty());
    ASSERT_EQ(JobBackgrounds::Of(doc).GetMasks().Count(), 1u);
    ASSERT_EQ(JobBackgrounds::Of(doc).GetBackgrounds().Count(), 1u);

    const auto mask = LoadPicture(FixtureFolder() + u'/' + kMaskFile);
    const auto background = LoadPicture(FixtureFolder() + u'/' + kBackgroundFile);
    ASSERT_TRUE(mask && background);
    EXPECT_EQ(JobBackgrounds::Of(doc).AddMask(mask, kMaskFile), maskId);
    EXPECT_EQ(JobBackgrounds::Of(doc).AddBackground(background, kBackgroundFile), backgroundId);
    // The same pictures: nothing new was stored.
    EXPECT_EQ(JobBackgrounds::Of(doc).GetMasks().Count(), 1u);
    EXPECT_EQ(JobBackgrounds::Of(doc).GetBackgrounds().Count(), 1u);
}

// Makes the fixture job again through the program's own paths and writes it, its digests and the
// picture files it was made from into the checkout. Run on purpose only (see the head of the file).
TEST(FixtureJob, DISABLED_WriteTheFixtureJob)
{
    const QString out = FixtureFolder();
    ASSERT_TRUE(QDir().mkpath(out));
    diskimport::DiskImport t;
    InstallPictureParts(*t.doc);
    ImportUseExif = true;

    // Portraits as a camera card holds them, each of its own size so that no two decode alike;
    // the third stored on its side, tagged to turn upright.
    t.Jpeg(QStringLiteral("IMG_0001.JPG"), 48, 64);
    t.Jpeg(QStringLiteral("IMG_0002.JPG"), 44, 60);
    const QString turned = t.files.filePath(QStringLiteral("IMG_0003.JPG"));
    ASSERT_TRUE(imaging_fixtures::Gradient(64, 48).save(turned, "JPEG", 90));
    {
        auto image = Exiv2::ImageFactory::open(turned.toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Orientation"] = std::uint16_t(6);
        image->setExifData(exif);
        image->writeMetadata();
    }
    t.Jpeg(QStringLiteral("IMG_0004.JPG"), 52, 68);
    t.AddFolder(t.files.path());
    ASSERT_TRUE(t.RunImport());
    ASSERT_EQ(JobImages::Of(*t.doc).GetImagesList().GetCount(), 4);

    // The pictures' files, kept beside the job for the ids check.
    QImage oval(48, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < oval.height(); ++y)
        for (int x = 0; x < oval.width(); ++x) {
            const double dx = (x + 0.5) / oval.width() - 0.5, dy = (y + 0.5) / oval.height() - 0.5;
            oval.scanLine(y)[x] = dx * dx + dy * dy < 0.2 ? 0 : 255;
        }
    QFile::remove(out + u'/' + kMaskFile);
    QFile::remove(out + u'/' + kBackgroundFile);
    ASSERT_TRUE(oval.save(out + u'/' + kMaskFile, "PNG"));
    ASSERT_TRUE(imaging_fixtures::Smooth(64, 80).save(out + u'/' + kBackgroundFile, "JPEG", 90));

    const auto mask = LoadPicture(out + u'/' + kMaskFile);
    const auto background = LoadPicture(out + u'/' + kBackgroundFile);
    ASSERT_TRUE(mask && background);
    CTheDocument &doc = *t.doc;
    const QString maskId = JobBackgrounds::Of(doc).AddMask(mask, kMaskFile);
    const QString backgroundId = JobBackgrounds::Of(doc).AddBackground(background, kBackgroundFile);
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (const int i : {0, 2}) {
        JobBackgrounds::Of(doc).SetImageMaskName(list.GetAt(i)->id, maskId);
        JobImageAdjustments::Of(doc).SetImageMaskOn(list.GetAt(i)->id, true);
    }
    for (const int i : {1, 2}) {
        JobBackgrounds::Of(doc).SetImageBackgroundName(list.GetAt(i)->id, backgroundId);
        JobImageAdjustments::Of(doc).SetImageBackgroundOn(list.GetAt(i)->id, true);
    }
    const QString saved = t.Save(kJobName);
    ASSERT_TRUE(doc.CloseFile());
    QFile::remove(out + u'/' + kJobName);
    ASSERT_TRUE(QFile::copy(saved, out + u'/' + kJobName));

    FixtureReader reader(true);
    ASSERT_TRUE(reader.opened);
    QFile digests(out + QStringLiteral("/digests.txt"));
    ASSERT_TRUE(digests.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    QTextStream(&digests) << Digests(*reader.doc).join(u'\n') << '\n';
}

} // namespace
