// Finding an image's disk file, and the draft bitmap's size rule.

#include "images/DraftBitmap.h"
#include "images/ImagePaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes an empty file at the path. The folders come first, because QFile creates the file but not
// a folder missing above it. An ASSERT that fails in here leaves only this helper, so the test
// that called it goes on.
void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The files are added from the last place searched to the first, and none is removed, so each new
// file has to win over all those already there. A change to the order of places in
// ResolveImagePath shows up as the wrong folder.
TEST(ImagePaths, SearchOrderForAStoredName)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const QString job = root + "/jobs/Smith.vqk";
    Touch(job);
    // "@+" ends up as the job file's name without its extension: for Smith.vqk this entry is the
    // folder shoots/Smith.
    const QStringList search{root + "/shoots/@+"};

    EXPECT_EQ(ResolveImagePath("IMG_5.JPG", job, search), QString());

    Touch(root + "/jobs/Smith#images/IMG_5.JPG");
    EXPECT_EQ(ResolveImagePath("IMG_5.JPG", job, search), root + "/jobs/Smith#images/IMG_5.JPG");

    Touch(root + "/jobs/IMG_5.JPG");
    EXPECT_EQ(ResolveImagePath("IMG_5.JPG", job, search), root + "/jobs/IMG_5.JPG");

    Touch(root + "/shoots/Smith/IMG_5.JPG");
    EXPECT_EQ(ResolveImagePath("IMG_5.JPG", job, search), root + "/shoots/Smith/IMG_5.JPG");

    // Absolute paths: an existing one as it is; a missing one (from any system) by its
    // last component.
    Touch(root + "/elsewhere/IMG_5.JPG");
    EXPECT_EQ(ResolveImagePath(root + "/elsewhere/IMG_5.JPG", job, search), root + "/elsewhere/IMG_5.JPG");
    // The folder "gone" does not exist, so only IMG_5.JPG is looked for, and the search list's hit
    // comes before the job's own folder.
    EXPECT_EQ(ResolveImagePath(root + "/gone/IMG_5.JPG", job, search), root + "/shoots/Smith/IMG_5.JPG");
    EXPECT_EQ(ResolveImagePath("C:\\Shoot\\IMG_5.JPG", job, search), root + "/shoots/Smith/IMG_5.JPG");
    // With no search list the job's folder comes next, ahead of Smith#images, which holds the file
    // too.
    EXPECT_EQ(ResolveImagePath("\\\\server\\share\\IMG_5.JPG", job, {}), root + "/jobs/IMG_5.JPG");
    EXPECT_EQ(ResolveImagePath("", job, search), QString());
}

// A relative entry counts from the folder of the job file, here root/jobs, not from the working
// directory. The rows with no expected path are entries that are passed over.
TEST(ImagePaths, SearchEntryForms)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const QString job = root + "/jobs/Smith.vqk";
    Touch(job);
    Touch(root + "/jobs/sub/a.jpg");
    Touch(root + "/jobs/Smith/b.jpg");
    Touch(root + "/abs/c.jpg");

    const struct {
        const char *entry;
        const char *name;
        QString expected;
    } cases[] = {
        {"sub", "a.jpg", root + "/jobs/sub/a.jpg"},
        {".\\sub", "a.jpg", root + "/jobs/sub/a.jpg"},
        {"./sub", "a.jpg", root + "/jobs/sub/a.jpg"},
        {".\\\\sub\\", "a.jpg", root + "/jobs/sub/a.jpg"},
        {"@+", "b.jpg", root + "/jobs/Smith/b.jpg"},
        {"C:sub", "a.jpg", QString()}, // drive without a folder: skipped
        {"\\\\server", "a.jpg", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        // Neither a.jpg nor b.jpg lies directly in the job's folder or in Smith#images, so a hit
        // can come only from the entry, and an empty result means that the entry was skipped.
        EXPECT_EQ(ResolveImagePath(c.name, job, {QString::fromLatin1(c.entry)}), c.expected);
    }
    // Backslashes in an absolute entry are separators too.
    QString absBack = root + "\\abs";
    EXPECT_EQ(ResolveImagePath("c.jpg", job, {absBack}), root + "/abs/c.jpg");
    // A skipped entry does not stop the search.
    EXPECT_EQ(ResolveImagePath("c.jpg", job, {"\\\\", "C:abs", root + "/abs"}), root + "/abs/c.jpg");
}

// The three answers are independent of each other: \\server is absolute and yet a bad UNC path,
// since it names no share, while two bare backslashes are bad and not absolute.
TEST(ImagePaths, Predicates)
{
    const struct {
        const char *text;
        bool absolute, driveRelative, badUnc;
    } cases[] = {
        {"/a", true, false, false},
        {"\\\\server\\share\\folder", true, false, false},
        {"//server/share", true, false, false},
        {"\\\\server", true, false, true},
        {"\\\\", false, false, true},
        {"\\\\\\x", true, false, true},
        {"\\\\server\\\\share", true, false, true},
        {"C:\\Shoot", true, false, false},
        {"C:/Shoot", true, false, false},
        {"C:Shoot", false, true, false},
        {"C:", false, true, false},
        {"Shoot", false, false, false},
        {"\\a", false, false, false},
        {"", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsAbsolutePath(c.text), c.absolute);
        EXPECT_EQ(IsDriveRelativePath(c.text), c.driveRelative);
        EXPECT_EQ(IsBadUncPath(c.text), c.badUnc);
    }

    // The dot goes only when it is the whole text or a separator follows it, and then the whole
    // run of separators goes with it. Two dots, or a dot that begins a name, stay.
    const struct {
        const char *in, *out;
    } strips[] = {{".", ""}, {"./a", "a"}, {".\\\\/a", "a"}, {"..\\a", "..\\a"}, {".a", ".a"}, {"a/.", "a/."}};
    for (const auto &s : strips) {
        QString t = s.in;
        StripLeadingDotSlash(t);
        EXPECT_EQ(t, QString(s.out)) << s.in;
    }
}

std::shared_ptr<jvqImage::IBitmap> Blank(int w, int h)
{
    auto b = jvqImage::CreateBitmap();
    b->Create(w, h, 24, 0);
    return b;
}

// Counting three bytes a pixel, 40 x 40 takes 4800 bytes; a budget of 1200 is a quarter of that,
// so each side is halved to 20. Whole pixels make the budget approximate: 707 x 471 takes 998,991
// of 1,000,000 bytes, but 19 x 18 takes 1026 of 1000.
TEST(DraftBitmap, SizesWithinTheBudget)
{
    const struct {
        int w, h;
        std::uint64_t budget;
        int ew, eh;
    } cases[] = {
        {3000, 2000, 1000000, 707, 471},
        {51, 50, 1000, 19, 18},
        {50, 51, 1000, 18, 19},
        {40, 40, 1200, 20, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto source = Blank(c.w, c.h);
        const auto draft = CreateDraftBitmap(source, c.budget, false);
        ASSERT_TRUE(draft);
        EXPECT_NE(draft, source);
        EXPECT_EQ(draft->GetWidth(), c.ew);
        EXPECT_EQ(draft->GetHeight(), c.eh);
        EXPECT_EQ(source->GetWidth(), c.w); // the source is left alone
    }
}

TEST(DraftBitmap, FittingSourcesAndTheCopyFlag)
{
    const auto fits = Blank(500, 400);
    // 500 x 400 at three bytes is 600,000 bytes, within the budget, so the source itself comes
    // back and the caller shares it.
    EXPECT_EQ(CreateDraftBitmap(fits, 1000000, false), fits);
    const auto square = Blank(100, 100);
    // 100 x 100 x 3 is exactly the budget, which still counts as fitting. The copy flag alone
    // makes this a separate bitmap.
    const auto copy = CreateDraftBitmap(square, 30000, true);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, square);
    EXPECT_EQ(copy->GetWidth(), 100);
    EXPECT_EQ(copy->GetHeight(), 100);

    const auto big = Blank(300, 200);
    // A budget of 0 means no limit, not a draft without pixels.
    EXPECT_EQ(CreateDraftBitmap(big, 0, false), big);
    const auto full = CreateDraftBitmap(big, 0, true);
    ASSERT_TRUE(full);
    EXPECT_NE(full, big);
    EXPECT_EQ(full->GetWidth(), 300);
    EXPECT_EQ(full->GetHeight(), 200);

    const auto empty = jvqImage::CreateBitmap();
    EXPECT_EQ(CreateDraftBitmap(empty, 1000, false), empty);
    EXPECT_EQ(CreateDraftBitmap(nullptr, 1000, true), nullptr);
    // A bitmap that cannot be made gives null, never an exception.
    EXPECT_EQ(CreateDraftBitmap(big, 0, true, false, [] { return std::shared_ptr<jvqImage::IBitmap>(); }), nullptr);
    // At 180,000 bytes the source is over the budget, so this call fails on the shrinking path,
    // where the one before failed on the copying path.
    EXPECT_EQ(CreateDraftBitmap(big, 1000, false, false, [] { return std::shared_ptr<jvqImage::IBitmap>(); }), nullptr);
}

TEST(DraftBitmap, ResizeOrResampleByTheOption)
{
    // The two engine calls differ: resize takes nearest pixels, resample averages. A
    // two-colour stripe pattern shows which one ran.
    const auto source = jvqImage::CreateBitmap();
    QImage img(400, 400, QImage::Format_RGB888);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            img.setPixel(x, y, (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    source->SetImage(img);
    const auto resampled = CreateDraftBitmap(source, 100 * 100 * 3, false, false);
    const auto resized = CreateDraftBitmap(source, 100 * 100 * 3, false, true);
    ASSERT_TRUE(resampled && resized);
    // The budget is a sixteenth of the 480,000 source bytes, so both drafts are 100 x 100 and one
    // pixel stands for four columns, two black and two white. Averaging gives about 127; taking
    // the nearest pixel gives 0 or 255.
    const QRgb mid = resampled->GetImage().pixel(50, 50);
    EXPECT_GT(qRed(mid), 60);
    EXPECT_LT(qRed(mid), 200);
    const QRgb hard = resized->GetImage().pixel(50, 50);
    EXPECT_TRUE(qRed(hard) < 20 || qRed(hard) > 235) << qRed(hard);
}

} // namespace
