// The file-list rules of the import from disk: image numbers in names, the order files are
// added in, the folder scan (links that loop back included), the name mask, and the JPEG
// reduction the worker may decode at without changing what the job stores.

#include "images/DraftBitmap.h"
#include "images/import/ImportFileList.h"
#include "images/import/ImportFromDiskThread.h"
#include "engine/imaging/Bitmap.h"
#include "support/ImagingFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QStringList Sorted(std::vector<IMPORT_FILE_NAME> files, int order)
{
    ShellSortImportFiles(files, [order](const IMPORT_FILE_NAME &a, const IMPORT_FILE_NAME &b) {
        return CompareImportFiles(a, b, order);
    });
    QStringList out;
    for (const auto &f : files)
        out << f.folder + f.name;
    return out;
}

void TouchFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(ImportFileList, FileNumberIsTheFirstRunOfDigits)
{
    const struct {
        const char *name;
        int number;
    } cases[] = {
        {"IMG_0012.jpg", 12}, {"abc.jpg", 0}, {"a1b22.jpg", 1}, {"photo.2jpg", 2},
        {"x99999999999999.jpg", 999999999}, {"007_42.tif", 7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileNumberOfName(QString::fromLatin1(c.name)), c.number) << c.name;
}

TEST(ImportFileList, NumericOrderPutsNineBeforeTenAlphabeticAfter)
{
    const std::vector<IMPORT_FILE_NAME> files{{"IMG_10.jpg", "/p/"}, {"IMG_9.jpg", "/p/"}, {"img_1.jpg", "/p/"}};
    EXPECT_EQ(Sorted(files, 0), QStringList({"/p/img_1.jpg", "/p/IMG_9.jpg", "/p/IMG_10.jpg"}));
    EXPECT_EQ(Sorted(files, 1), QStringList({"/p/img_1.jpg", "/p/IMG_10.jpg", "/p/IMG_9.jpg"}));
}

TEST(ImportFileList, FilesOfAFolderStayTogetherFoldersOrderedIgnoringCase)
{
    const std::vector<IMPORT_FILE_NAME> files{
        {"IMG_1.jpg", "/p/Beta/"}, {"IMG_2.jpg", "/p/alpha/"}, {"IMG_3.jpg", "/p/"}, {"IMG_0.jpg", "/p/Beta/"},
        {"IMG_5.jpg", "/p/alpha/"},
    };
    EXPECT_EQ(Sorted(files, 0), QStringList({"/p/IMG_3.jpg", "/p/alpha/IMG_2.jpg", "/p/alpha/IMG_5.jpg",
                                             "/p/Beta/IMG_0.jpg", "/p/Beta/IMG_1.jpg"}));
}

TEST(ImportFileList, ScanListsEveryFileOnceAndEndsALinkLoop)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    TouchFile(root + "a.jpg");
    TouchFile(root + ".hidden.jpg");
    TouchFile(root + "notes.txt");
    TouchFile(root + "sub/b.jpg");
    // sub/loop leads back to the top folder, and top/again to sub: both would recurse forever.
    ASSERT_EQ(::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + "sub/loop").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(root + "sub").constData(), QFile::encodeName(root + "again").constData()), 0);

    QStringList found;
    for (const IMPORT_FILE_NAME &f : ScanImportFolder(dir.path())) {
        ASSERT_TRUE(f.folder.endsWith(u'/'));
        found << (f.folder + f.name).mid(root.size());
    }
    found.sort();
    // Each file once, reached by whichever path came first; none is dropped.
    ASSERT_EQ(found.size(), 4) << found.join(u',').toStdString();
    EXPECT_TRUE(found.contains(".hidden.jpg"));
    EXPECT_TRUE(found.contains("a.jpg"));
    EXPECT_TRUE(found.contains("notes.txt"));
    EXPECT_EQ(found.filter("b.jpg").size(), 1);
}

TEST(ImportFileList, MaskExampleIsPlainText)
{
    const struct {
        IMPORT_MASK mask;
        const char *example;
    } cases[] = {
        {{"IMG_", 4, "", "jpg"}, "IMG_0003.jpg"},
        {{"IMG_", 1, "_a", "tif"}, "IMG_3_a.tif"},
        {{"%s", 0, "%d", "%n"}, "%s<xxx>%d.%n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.mask.Example(), QString::fromLatin1(c.example));
}

TEST(ImportFileList, MaskFindsNamesWithTheirNumbersWithinTheLimits)
{
    QTemporaryDir dir;
    for (const char *name : {"IMG_0003.jpg", "IMG_A12.jpg", "IMG_0010.JPG", "IMG_0007.png", "other.jpg", "IMG_0020.jpg"})
        TouchFile(dir.filePath(QString::fromLatin1(name)));
    auto names = [&](IMPORT_MASK mask, int order) {
        QStringList out;
        for (const auto &[name, number] : FindMaskedImportFiles(dir.path(), mask, order))
            out << QStringLiteral("%1=%2").arg(name).arg(number);
        return out;
    };
    IMPORT_MASK mask{"IMG_", 4, "", "jpg"};
    EXPECT_EQ(names(mask, 0), QStringList({"IMG_A12.jpg=0", "IMG_0003.jpg=3", "IMG_0010.JPG=10", "IMG_0020.jpg=20"}));
    EXPECT_EQ(names(mask, 1), QStringList({"IMG_0003.jpg=3", "IMG_0010.JPG=10", "IMG_0020.jpg=20", "IMG_A12.jpg=0"}));
    mask.fromNumber = 5;
    mask.toNumber = 15;
    EXPECT_EQ(names(mask, 0), QStringList({"IMG_0010.JPG=10"}));
    // Without a number width every name reads 0, which a from limit refuses.
    IMPORT_MASK blank{"IMG_", 0, "", "jpg"};
    blank.fromNumber = 1;
    EXPECT_TRUE(names(blank, 0).isEmpty());
}

TEST(ImportDecode, ReductionKeepsEveryStoredBitmapAtLeastAsLarge)
{
    const struct {
        QSize picture;
        IMPORT_BUDGETS budgets;
        int denominator;
    } cases[] = {
        {{4000, 3000}, {3000000, true, 200000}, 2},  // the final bitmap needs more than a quarter
        {{4000, 3000}, {3000000, false, 100000}, 8}, // preview only: the draft decides
        {{4000, 3000}, {0, true, 100000}, 1},        // a full-size final needs every pixel
        {{4000, 3000}, {3000000, false, 0}, 1},      // so does a full-size draft
        {{4001, 3000}, {300000, true, 100000}, 1},   // no reduction divides both sides
        {{4004, 3002}, {100000, true, 100000}, 2},   // 4 and 8 do not divide 3002
        {{160, 120}, {100000, true, 20000}, 1},      // the import preview needs more than half
    };
    for (const auto &c : cases) {
        const int d = ImportDecodeDenominator(c.picture, c.budgets);
        EXPECT_EQ(d, c.denominator) << c.picture.width() << "x" << c.picture.height();
        // Stored sizes from the reduced picture equal those from the whole one.
        const QSize reduced = c.picture / d;
        for (const auto &[budget, kept] : {std::pair{c.budgets.finalBytes, c.budgets.keepsFinal},
                                           std::pair{c.budgets.draftBytes, true}}) {
            if (kept && budget != 0) {
                EXPECT_EQ(ImportTargetSize(reduced, budget, true), ImportTargetSize(c.picture, budget, true));
            }
        }
    }
}

TEST(ImportDecode, TargetSizeIsTheStoredBitmapsSize)
{
    const struct {
        QSize picture;
        std::uint64_t budget;
    } cases[] = {{{300, 200}, 30000}, {{201, 200}, 20000}, {{200, 201}, 20000}, {{64, 48}, 1000000}};
    for (const auto &c : cases) {
        auto bitmap = jvqImage::CreateBitmap();
        bitmap->SetImage(imaging_fixtures::Smooth(c.picture.width(), c.picture.height()));
        const auto stored = CreateDraftBitmap(bitmap, c.budget, true);
        ASSERT_TRUE(stored);
        EXPECT_EQ(ImportTargetSize(c.picture, c.budget, true), QSize(stored->GetWidth(), stored->GetHeight()));
    }
}
