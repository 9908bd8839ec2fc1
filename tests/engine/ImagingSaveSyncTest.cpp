// When a saved picture is forced to the disk: each save on its own by default; inside a batch
// not as it is written, but once for the whole run, with the folders holding the files, and a
// failure of that told in words.
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "support/FileSyncSpy.h"
#include "support/ImagingFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace jvqImage;

namespace savesync {

using testsupport::FileSyncSpy;

std::shared_ptr<IBitmap> Picture()
{
    auto bitmap = CreateBitmap();
    bitmap->SetImage(imaging_fixtures::Gradient(8, 6));
    return bitmap;
}

QString Real(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

TEST(ImagingSaveSync, ASaveIsForcedToTheDiskOnItsOwnUnlessItJoinsABatch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("run/a/b")));
    const QString root = dir.filePath(QStringLiteral("run"));
    FileSyncSpy spy;

    // Every other save: one sync of the file's data, before it takes its name.
    Picture()->SaveFile(dir.filePath(QStringLiteral("job.png")), FormatPng, 24, 0);
    const QStringList alone = spy.Take();
    ASSERT_EQ(alone.size(), 1) << alone.join(u' ').toStdString();
    EXPECT_TRUE(alone[0].startsWith(QStringLiteral("F "))) << alone[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("job.png"))));

    // In a batch: nothing while the files are written, even a file written twice.
    FileSyncBatch batch;
    {
        ScopedSaveBatch scope(batch);
        Picture()->SaveFile(root + QStringLiteral("/a/b/1.jpg"), FormatJpeg, 24, 0);
        Picture()->SaveFile(root + QStringLiteral("/a/b/2.jpg"), FormatJpeg, 24, 0);
        Picture()->SaveFile(root + QStringLiteral("/a/3.png"), FormatPng, 24, 0);
        Picture()->SaveFile(root + QStringLiteral("/a/3.png"), FormatPng, 24, 0);
        // A save that fails still fails cleanly, and nothing of it joins the batch.
        EXPECT_THROW(Picture()->SaveFile(root + QStringLiteral("/a"), FormatPng, 24, 0), ComError);
    }
    EXPECT_EQ(spy.Take(), QStringList());
    EXPECT_FALSE(batch.IsEmpty());
    // Out of the scope, a save is on its own again.
    Picture()->SaveFile(dir.filePath(QStringLiteral("job.png")), FormatPng, 24, 0);
    EXPECT_EQ(spy.Take().size(), 1);

    // The end of the run: each file once, then its folders up to the run's folder, each once.
    QString error;
    EXPECT_TRUE(batch.Finish(root, &error)) << error.toStdString();
    const QString r = Real(root);
    EXPECT_EQ(spy.Take(), QStringList({"F " + r + "/a/b/1.jpg", "F " + r + "/a/b/2.jpg", "F " + r + "/a/3.png",
                                       "D " + r + "/a/b", "D " + r + "/a", "D " + r}));
    EXPECT_TRUE(batch.IsEmpty());
    EXPECT_EQ(QImage(root + QStringLiteral("/a/3.png")).size(), QSize(8, 6));

    // Without a root only the holding folders; a file added by its writer (a text file) too.
    QFile text(root + QStringLiteral("/a/index.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("x\r\n");
    text.close();
    batch.Add(text.fileName());
    EXPECT_TRUE(batch.Finish());
    EXPECT_EQ(spy.Take(), QStringList({"F " + r + "/a/index.txt", "D " + r + "/a"}));
}

TEST(ImagingSaveSync, AFailureToForceTheFilesToTheDiskIsToldAndEveryFileIsTried)
{
    QTemporaryDir dir;
    FileSyncSpy spy;
    FileSyncBatch batch;
    {
        ScopedSaveBatch scope(batch);
        Picture()->SaveFile(dir.filePath(QStringLiteral("1.png")), FormatPng, 24, 0);
        Picture()->SaveFile(dir.filePath(QStringLiteral("2.png")), FormatPng, 24, 0);
    }
    // A file gone meanwhile cannot be opened: that is a failure too.
    batch.Add(dir.filePath(QStringLiteral("gone.png")));
    spy.Fail(EIO);
    QString error;
    EXPECT_FALSE(batch.Finish(dir.path(), &error));
    EXPECT_EQ(error, QDir::toNativeSeparators(QDir::cleanPath(dir.filePath(QStringLiteral("1.png"))))
                         + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(spy.Take().size(), 3); // both files and the folder
    EXPECT_TRUE(batch.IsEmpty());

    // A save on its own whose sync fails fails, and leaves no file.
    EXPECT_THROW(Picture()->SaveFile(dir.filePath(QStringLiteral("3.png")), FormatPng, 24, 0), ComError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("3.png"))));
}

} // namespace savesync
