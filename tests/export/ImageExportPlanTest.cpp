/*
 * Checks the planning half of an images export: BuildImageExportPlan gets a root, a naming and a
 * list of subjects, and the tests compare the directories and file names it returns. No picture is
 * made and no directory is created, so the root need not exist. Subject builds the input and Paths
 * reduces a plan to short strings that pair each file with its image, so that a number given to
 * the wrong image fails a test. The cases go from numbering and case through prefixes and folder
 * modes to cleaning, cutting and hidden names.
 */
#include "export/ImageExportPlan.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Has no trailing slash: Paths cuts this length plus one separator off each full path.
const QString kRoot = QStringLiteral("/export");

// Leaves the subject's own id empty and every image unlinked with no file name; tests that need
// these set them afterwards.
ImageExportSubject Subject(const QString &name, std::vector<std::uint32_t> ids, QStringList folders = {})
{
    ImageExportSubject s;
    s.name = name;
    s.homeFolderPath = folders;
    // Subjects with the same folder path get the same key, and no folders at all gives an empty
    // one.
    s.homeFolderKey = folders.join('|');
    // The one value serves as image id and as image number, so a name such as "[8]" and the suffix
    // "=8" speak of the same image.
    for (std::uint32_t id : ids)
        s.images.push_back({QString::number(id), int(id), false, {}});
    return s;
}

// Keeps the plan's order, so a test that compares the result unsorted also pins the order of the
// entries.
QStringList Paths(const ImageExportPlan &plan)
{
    QStringList out;
    for (const ImageExportEntry &e : plan.entries)
        out << QDir::fromNativeSeparators(e.fullPath).mid(kRoot.size() + 1) + "=" + e.imageId;
    return out;
}

TEST(ImageExportPlan, EqualNamesAreNumberedWithoutRegardToCase)
{
    ImageExportNaming naming;
    naming.filenamePre = "x";
    naming.filenameExt = "jpg";
    // Numbers follow the order of the subjects within a group: images 1, 5 and 6 become (1), (2)
    // and (3) although the last is spelled in lower case. "Nobody" has no image and so yields no
    // entry.
    const auto plan = BuildImageExportPlan(kRoot, naming,
                                           {Subject("Smith, Ann", {1}), Subject("Brown, Bo", {2, 3, 4}),
                                            Subject("Smith, Ann", {5}), Subject("smith, ann", {6}),
                                            Subject("Solo", {7}), Subject("Nobody", {})});
    EXPECT_EQ(Paths(plan), (QStringList{"xBrown, Bo(1).jpg=2", "xBrown, Bo(2).jpg=3", "xBrown, Bo(3).jpg=4",
                                        "xSmith, Ann(1).jpg=1", "xSmith, Ann(2).jpg=5", "xsmith, ann(3).jpg=6",
                                        "xSolo.jpg=7"}));
    EXPECT_TRUE(plan.directories.isEmpty());
}

TEST(ImageExportPlan, CaseFoldingIsUnicode)
{
    ImageExportNaming naming;
    // É and é differ outside ASCII, so a fold of ASCII letters alone would leave two unnumbered
    // names. The unset extension adds no dot.
    const auto plan = BuildImageExportPlan(kRoot, naming, {Subject("ÉMILE", {1}), Subject("émile", {2})});
    EXPECT_EQ(Paths(plan), (QStringList{"ÉMILE(1)=1", "émile(2)=2"}));
}

TEST(ImageExportPlan, NamesThatCleanAlikeAreNumberedAndNumbersSkipTakenNames)
{
    ImageExportNaming naming;
    naming.filenameExt = "png";
    // "a/b" and "a_b" both clean to "a_b" and need numbers, but "a:b(1)" cleans to "a_b(1)" and,
    // being single, keeps it. The pair therefore starts at (2).
    const auto plan = BuildImageExportPlan(
        kRoot, naming, {Subject("a/b", {1}), Subject("a_b", {2}), Subject("a:b(1)", {3}), Subject("c:d", {4})});
    EXPECT_EQ(Paths(plan), (QStringList{"a_b(1).png=3", "a_b(2).png=1", "a_b(3).png=2", "c_d.png=4"}));
}

TEST(ImageExportPlan, NameParts)
{
    struct Case
    {
        const char *what;
        ImageExportNaming naming;
        QStringList expected;
    };
    auto naming = [](int folder, bool original, QString pre, QString post, QString ext) {
        ImageExportNaming n;
        n.folder = folder;
        n.originalFilename = original;
        n.filenamePre = pre;
        n.filenamePost = post;
        n.filenameExt = ext;
        return n;
    };
    ImageExportSubject linked = Subject("Lee, Kim", {7, 8}, {"School", "Class 1"});
    linked.images[0].linked = true;
    // Only image 7 is linked. With original names it gives "IMG_0001", without directory or
    // ".JPG", while the unlinked 8 and 9 fall back to their bracketed numbers.
    linked.images[0].fileName = "/pics/IMG_0001.JPG";
    const std::vector<ImageExportSubject> subjects{linked, Subject("Roe, Al", {9})};
    // "Roe, Al" has no home folder, so "_" stands in for the folder's name in modes 1, 2 and 3.
    // Modes 2 and 3 use just the innermost folder, "Class 1", where mode 1 keeps the whole path.
    const Case cases[] = {
        {"empty extension", naming(0, false, "", "", ""), {"Lee, Kim(1)=7", "Lee, Kim(2)=8", "Roe, Al=9"}},
        {"original names", naming(0, true, "p", "q", "tif"), {"p[8]q.tif=8", "pIMG_0001q.tif=7", "p[9]q.tif=9"}},
        {"folder before", naming(2, false, "", "", "jpg"),
         {"_, Roe, Al.jpg=9", "Class 1, Lee, Kim(1).jpg=7", "Class 1, Lee, Kim(2).jpg=8"}},
        {"folder after", naming(3, false, "", "", "jpg"),
         {"Lee, Kim, Class 1(1).jpg=7", "Lee, Kim, Class 1(2).jpg=8", "Roe, Al, _.jpg=9"}},
        {"nested subfolders", naming(1, false, "", "", "jpg"),
         {"School/Class 1/Lee, Kim(1).jpg=7", "School/Class 1/Lee, Kim(2).jpg=8", "_/Roe, Al.jpg=9"}},
    };
    for (const Case &c : cases) {
        // Both lists are sorted, so the rows above may be written in an order other than the
        // plan's.
        QStringList got = Paths(BuildImageExportPlan(kRoot, c.naming, subjects));
        QStringList want = c.expected;
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST(ImageExportPlan, FolderNamesFromJobDataStayInsideTheChosenFolder)
{
    ImageExportNaming naming;
    naming.folder = 1;
    naming.filenameExt = "jpg";
    // Each string is one folder level, so the slash in "a/b" is part of a name and not a
    // separator. Numbering goes by the cleaned directory: the two subjects "B" come from different
    // folders but meet in "a_b", while "H" is alone there by name and stays unnumbered. "con" gets
    // an underscore because Windows reserves it as a device name.
    const auto plan = BuildImageExportPlan(kRoot, naming,
                                           {Subject("A", {1}, {".."}), Subject("B", {2}, {"a/b"}),
                                            Subject("B", {3}, {"a_b"}), Subject("D", {4}, {""}),
                                            Subject("E", {5}, {"con"}), Subject("F", {6}, {"x\ny"}),
                                            Subject("G", {7}, {"P", "Class 1"}), Subject("G", {8}, {"P", "Class 1"}),
                                            Subject("H", {9}, {"a_b"})});
    EXPECT_EQ(Paths(plan), (QStringList{"_/A.jpg=1", "_/D.jpg=4", "_con/E.jpg=5", "a_b/B(1).jpg=2", "a_b/B(2).jpg=3",
                                        "a_b/H.jpg=9", "P/Class 1/G(1).jpg=7", "P/Class 1/G(2).jpg=8",
                                        "x_y/F.jpg=6"}));
    for (const ImageExportEntry &e : plan.entries)
        EXPECT_TRUE(e.fullPath.startsWith(QDir::toNativeSeparators(kRoot + "/"))) << e.fullPath.toStdString();
    QStringList dirs;
    for (const QString &d : plan.directories)
        dirs << QDir::fromNativeSeparators(d);
    // A directory shared by several subjects is listed once, with a trailing separator. A nested
    // path appears at its deepest level only: "P" has no entry of its own.
    EXPECT_EQ(dirs, (QStringList{"/export/_/", "/export/_con/", "/export/a_b/", "/export/P/Class 1/", "/export/x_y/"}));
}

TEST(ImageExportPlan, LongNamesAreCutToWhatADiskTakesAtACharacterBoundary)
{
    // 200 Cyrillic letters are 400 bytes, 100 CJK ideographs 300: over the 255 a disk takes
    // for one name. Folder levels are cut to 255 bytes, file names to 248 (as exports
    // before this one cut them), before grouping and numbering, so two
    // long names equal in their first bytes are numbered, and the number and the extension
    // survive the cut.
    const QString cyrillic = QString(200, QChar(0x0416));
    const QString cjk = QString(100, QChar(0x674E));
    ImageExportNaming naming;
    naming.folder = 1;
    naming.filenameExt = "jpg";
    // The first two names differ only in their 201st character, which the cut removes, so they
    // must end up numbered.
    const auto plan = BuildImageExportPlan(
        kRoot, naming,
        {Subject(cyrillic + "a", {1}, {cjk}), Subject(cyrillic + "b", {2}, {cjk}), Subject(cjk, {3}, {"Class"})});
    ASSERT_EQ(plan.entries.size(), 3u);
    for (const ImageExportEntry &e : plan.entries) {
        SCOPED_TRACE(e.imageId.toStdString());
        for (const QString &part : QDir::fromNativeSeparators(e.fullPath).split('/')) {
            EXPECT_LE(part.toUtf8().size(), 255);
            EXPECT_EQ(QString::fromUtf8(part.toUtf8()), part) << "a character was split";
        }
        EXPECT_LE(e.fileName.toUtf8().size(), 248);
        EXPECT_TRUE(e.fileName.endsWith(".jpg"));
    }
    const auto entry = [&plan](const char *id) {
        // Looks up by image id because the plan's order is not the input's. An unknown id returns
        // an empty entry, which fails the comparisons below.
        for (const ImageExportEntry &e : plan.entries)
            if (e.imageId == QLatin1String(id))
                return e;
        return ImageExportEntry{};
    };
    const QString cutFolder = QString(85, QChar(0x674E)); // 255 bytes
    EXPECT_EQ(entry("1").relativeDir, cutFolder);
    // The number takes part in the limit: 248 - 7 leaves 241 bytes, which holds 120 letters of two
    // bytes. A 121st would make 249.
    EXPECT_EQ(entry("1").fileName, QString(120, QChar(0x0416)) + "(1).jpg"); // 240 + 7 bytes
    EXPECT_EQ(entry("2").fileName, QString(120, QChar(0x0416)) + "(2).jpg");
    // Alone in its directory, so no number is reserved: 248 - 4 leaves 244 bytes, or 81 ideographs
    // of three bytes.
    EXPECT_EQ(entry("3").fileName, cjk.left(81) + ".jpg"); // 243 + 4 bytes
    // Three subjects but two directories, as the first two share the cut folder.
    EXPECT_EQ(QStringList(plan.directories.begin(), plan.directories.end()).size(), 2);
}

// With the home folder's name before or after the subject's, a folder name longer than a
// file name may be is cut on its own: the subjects' names stay, and two subjects of that
// folder are two names, not one name numbered.
TEST(ImageExportPlan, ALongFolderNameInAFileNameLeavesTheSubjectsNameWhole)
{
    // ASCII, so characters and bytes count the same in the sums below.
    const QString folder = QString(300, u'B');
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        ImageExportNaming naming;
        naming.folder = mode;
        naming.filenameExt = "jpg";
        const auto plan = BuildImageExportPlan(
            kRoot, naming, {Subject("Smith, Ann", {1}, {folder}), Subject("Jones, Bob", {2}, {folder})});
        ASSERT_EQ(plan.entries.size(), 2u);
        // 248 bytes in all: ".jpg" and ", " fixed, "Jones, Bob" whole, the folder's name the rest.
        const QString cut = folder.left(248 - 4 - 2 - 10);
        // The cut is 232 letters. "Smith, Ann" is also 10 bytes long, so one cut fits both names.
        const QString jones = mode == 2 ? cut + ", Jones, Bob.jpg" : "Jones, Bob, " + cut + ".jpg";
        const QString smith = mode == 2 ? cut + ", Smith, Ann.jpg" : "Smith, Ann, " + cut + ".jpg";
        // Jones comes first although given second: entries are ordered by file name.
        EXPECT_EQ(plan.entries[0].fileName, jones);
        EXPECT_EQ(plan.entries[1].fileName, smith);
    }
    // A subject's own name that is long too keeps at least half the room.
    ImageExportNaming naming;
    naming.folder = 2;
    const auto plan = BuildImageExportPlan(kRoot, naming, {Subject(QString(300, u'S'), {1}, {folder})});
    ASSERT_EQ(plan.entries.size(), 1u);
    // With no extension, 248 less 2 for ", " leaves 246 bytes, shared as 123 for the folder and
    // 123 for the subject.
    EXPECT_EQ(plan.entries[0].fileName, folder.left(123) + ", " + QString(123, u'S'));
}

TEST(ImageExportPlan, NamesAreNeverHiddenAndAnEmptyNameIsTheSubjectsId)
{
    ImageExportNaming naming;
    naming.filenameExt = "jpg";
    naming.folder = 1;
    ImageExportSubject unnamed = Subject("", {1});
    unnamed.id = "S-0042";
    const auto plan = BuildImageExportPlan(
        kRoot, naming, {unnamed, Subject(".profile", {2}), Subject("Ann", {3}, {".hidden"})});
    QStringList paths = Paths(plan);
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"_/S-0042.jpg=1", "_/_profile.jpg=2", "_hidden/Ann.jpg=3"}));
}

} // namespace
