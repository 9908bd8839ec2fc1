// The image step of the details import on a job with stored images: which image each line
// gets, files loaded from beside the import file, the Abort/Retry/Ignore box around the busy
// text, files found beside the job and in its images folder (drive and two-slash texts by their
// last component), and the attributes a line sets (poses, main image, crop, corrections, mask,
// background, chroma key, retouch). Bad chroma-key texts leave the image's key as it was.
#include "exchange/DetailsImportImages.h"
#include "exchange/DetailsImportRun.h"
#include "exchange/DetailsImportSettings.h"

#include "common/ColorCorrect.h"
#include "common/Compress.h"
#include "document/DocumentFoldersEvents.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/PictureTables.h"
#include "images/JobStoredBitmaps.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "tests/images/ImageOperationsFixture.h"
#include "tests/print/CameraPictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

// These are the ids that values are stored under. The import settings name the same fields by
// their titles, "Last", "First" and "ID".
const QString kImgLast = QStringLiteral("F-LAST");
const QString kImgFirst = QStringLiteral("F-FIRST");
const QString kImgId = QStringLiteral("F-ID");

// Creates missing folders and writes PNG data in one plain colour. Pictures of the same size thus
// have the same content, and a test that needs two different ones must pass another size.
bool WriteImgPicture(const QString &path, int w = 10, int h = 8)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(QColor(40, 120, 200));
    return image.save(path, "PNG");
}

// The inverse of what the import decodes: pack, then hex in lower case. The "pmt%" and "prt%" tags
// are left to the caller.
QString HexOfPacked(const QByteArray &bytes)
{
    const std::vector<std::uint8_t> packed = CompressBuffer(bytes.constData(), std::size_t(bytes.size()), -1);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(packed.data()), qsizetype(packed.size())).toHex());
}

// Answers the file box from a queue; records whether the busy text stood while it was shown.
struct ImgBoxes : ui::RecordingDialogs {
    // Points at the fixture's flag and is not owned; while it is null the busy text counts as not
    // shown.
    bool *busyShown = nullptr;
    std::vector<bool> busyAtBox;
    std::function<void()> onBox;
    // The order is part of the tests: the busy state is noted first, then onBox changes the world
    // (writes a file, presses a key), and the answer is given last. A Retry therefore finds the
    // file that onBox has just written.
    int MessageBox(const ui::MessageBoxRequest &request) override
    {
        busyAtBox.push_back(busyShown && *busyShown);
        if (onBox)
            onBox();
        return RecordingDialogs::MessageBox(request);
    }
};

struct ImportImagesJob : ::testing::Test {
    imageops::OpsJob job;
    QTemporaryDir importDir;
    ImgBoxes boxes;
    ui::ScopedDialogs scoped{boxes};
    // Starts as true because the command has shown the text before the image step runs; the step
    // itself only takes it away for a box and puts it back.
    bool busy = true;
    std::vector<bool> busyChanges;
    bool shift = false;
    bool realShift = false; // read Shift from the keyboard state instead of the flag

    void SetUp() override
    {
        ASSERT_TRUE(importDir.isValid());
        DETAILSDEF def = job.doc->GetDetailsDef();
        // The fields the job came with are dropped, so the three below are the whole set and the
        // column map covers each of them.
        def.itemFields.RemoveAll();
        def.itemFields.Add({kImgLast, QStringLiteral("Last"), DetailFieldText, {}, {}, DetailRoleLastName});
        def.itemFields.Add({kImgFirst, QStringLiteral("First"), DetailFieldText, {}, {}, DetailRoleFirstName});
        def.itemFields.Add({kImgId, QStringLiteral("ID"), DetailFieldText, {}, {}, DetailRoleNone});
        job.doc->SetDetailsDef(def);
        boxes.busyShown = &busy;
        // Last, First, ID, image, pose, primary, crop, corrections, mask, background, chroma
        // key, protection, retouch.
        DetailsImportSettings &s = GetDetailsImportSettings();
        s = DetailsImportSettings();
        s.fieldMap.SetColumn(QStringLiteral("Last"), {0, 0, 1});
        s.fieldMap.SetColumn(QStringLiteral("First"), {0, 0, 2});
        s.fieldMap.SetColumn(QStringLiteral("ID"), {0, 0, 3});
        // The ID tells subjects apart: two lines with the same ID go to one subject, which lets a
        // subject get several images.
        s.item = {0, 0, 3};
        s.itemUniqueField = QStringLiteral("ID");
        // The columns are given for each attribute here, but an attribute is applied by the import
        // flags that the tests switch on one by one.
        s.image = {0, 0, 4};
        s.pose = {0, 0, 5};
        s.primary = {0, 0, 6};
        s.cropping = {0, 0, 7};
        s.corrections = {0, 0, 8};
        s.mask = {0, 0, 9};
        s.background = {0, 0, 10};
        s.chromakey = {0, 0, 11};
        s.chromaProtect = {0, 0, 12};
        s.retouch = {0, 0, 13};
        s.itemMatchImage = true;
        // With matchBy 0 the image number is the line's place in the file; with 1 it comes from
        // the image field. matchImage then says how that field is read: 0 as a number, 1 as a file
        // name, 2 as a sequence code, 3 as a file name whose file is loaded when no image has it.
        s.matchBy = 1;
        s.matchImage = 0;
    }
    void TearDown() override { GetDetailsImportSettings() = DetailsImportSettings(); }

    QString ImportPath() const { return importDir.filePath(QStringLiteral("subjects.txt")); }

    // Each call overwrites the same file, and the file is closed in between so that its content is
    // on disk before it is read. The path is passed along because relative image names count from
    // its folder.
    void Import(const QByteArray &text)
    {
        QFile file(ImportPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        DetailsImportHooks hooks;
        hooks.importFile = ImportPath();
        hooks.prompts.busyText = [this](bool shown) {
            busy = shown;
            busyChanges.push_back(shown);
        };
        // Without this hook the step asks the keyboard itself, which is what realShift is for.
        if (!realShift)
            hooks.prompts.shiftHeld = [this] { return shift; };
        RunDetailsImport(*job.doc, file, hooks);
    }

    // Gives the first subject with exactly this surname, or an empty id when there is none.
    QString Subject(const QString &last)
    {
        const ID_LIST items = job.doc->GetItemIds();
        for (const QString &item : items.Items())
            if (job.doc->GetItemValue(item, kImgLast).Text() == last)
                return item;
        return QString();
    }

    /// The image numbers of the rows matched with the subject of that surname.
    std::vector<std::int32_t> Numbers(const QString &last)
    {
        std::vector<std::int32_t> out;
        const ID_LIST rows = job.doc->GetMatchIdsFor(Subject(last));
        for (const QString &row : rows.Items())
            out.push_back(job.doc->GetMatchImageNumber(row));
        return out;
    }

    // Counts what lies in the images storage itself, so a bitmap stored for an image that was
    // never added shows up too.
    int StoredBitmaps()
    {
        std::vector<STATSTG> elements;
        JobStoredBitmaps::Of(*job.doc).OpenImagesStorage()->EnumElements(elements);
        return int(elements.size());
    }
};

TEST_F(ImportImagesJob, EachLineGetsItsImageNumberByTheChosenRule)
{
    struct Case {
        const char *name;
        int matchBy;
        int matchImage;
        bool skipFirst;
        const char *file;
        std::map<QString, std::vector<std::int32_t>> expected;
    };
    // In the first case the skipped header and the empty line both count: header 1, Smith 2, empty
    // 3, Jones 4. In the second the number goes up when the code differs from the line before: A
    // gives 1, the repeated A nothing, B gives 2, the next A 3. "12abc" is read as 12, while a
    // text without leading digits or a negative number gives none.
    const std::vector<Case> cases = {
        {"order in the file, first line skipped, an empty line counting", 0, 0, true,
         "Header,x\nSmith,Ann,11\n\nJones,Bob,12\n", {{"Smith", {2}}, {"Jones", {4}}}},
        {"sequence codes A, A, B, A", 1, 2, false, "S1,a,21,A\nS2,b,22,A\nS3,c,23,B\nS4,d,24,A\n",
         {{"S1", {1}}, {"S2", {}}, {"S3", {2}}, {"S4", {3}}}},
        {"number text with trailing letters, letters only, a negative number", 1, 0, false, "N1,a,31,12abc\nN2,b,32,abc\nN3,c,33,-4\n",
         {{"N1", {12}}, {"N2", {}}, {"N3", {}}}},
        {"file name shared by two images, a title, a name no image has", 1, 1, false,
         "T1,a,41,img2.jpg\nT2,b,42,IMG5.JPG\nT3,c,43,none.jpg\n", {{"T1", {}}, {"T2", {5}}, {"T3", {}}}},
    };
    job.Fill(12);
    // A second image under the name img2.jpg makes that name ambiguous, and the line naming it
    // must stay without an image rather than take either one.
    JobImageOperations::Of(*job.doc).InsertImage(-1, job.Store(), QStringLiteral("img2.jpg"), false, {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DetailsImportSettings &s = GetDetailsImportSettings();
        s.matchBy = c.matchBy;
        s.matchImage = c.matchImage;
        s.skipFirstLine = c.skipFirst;
        // Removes the matches of the case before. The subjects stay, which does no harm as every
        // case uses its own surnames and IDs.
        job.doc->UnmatchAll();
        Import(c.file);
        for (const auto &[last, numbers] : c.expected) {
            // Checked first, so that an expected empty list means a subject without an image and
            // not a line that was lost.
            ASSERT_FALSE(Subject(last).isEmpty()) << last.toStdString();
            EXPECT_EQ(Numbers(last), numbers) << last.toStdString();
        }
    }
    // A name that no image has raises no question under these rules; the box belongs to the rule
    // that loads files.
    EXPECT_TRUE(boxes.messageBoxes.empty());
}

TEST_F(ImportImagesJob, MissingFilesAreLoadedFromBesideTheImportFile)
{
    GetDetailsImportSettings().matchImage = 3;
    // Two images are there already, so the files loaded by lines A and B become numbers 3 and 4.
    job.Fill(2);
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("new7.png")), 21, 9)); // found as NEW7.PNG
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("sub/deep.png")), 22, 9));
    // A relative text counts from the import file's folder, never from the working folder.
    QTemporaryDir cwd;
    // The working folder belongs to the whole process. It is set back right after the import,
    // before the temporary folder is removed and before any check can leave the test.
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(WriteImgPicture(cwd.filePath(QStringLiteral("cwdonly.png"))));
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    boxes.defaultMessageBoxAnswer = IDIGNORE;
    Import("A,a,1,NEW7.PNG\nB,b,2,sub\\deep.png\nC,c,3,cwdonly.png\n");
    QDir::setCurrent(oldCwd);

    EXPECT_EQ(Numbers(QStringLiteral("A")), std::vector<std::int32_t>{3});
    EXPECT_EQ(Numbers(QStringLiteral("B")), std::vector<std::int32_t>{4});
    EXPECT_TRUE(Numbers(QStringLiteral("C")).empty());
    ASSERT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 4);
    const QString added = job.doc->GetImageIdByNumber(3);
    // The image keeps the full path with the name as it is on disk, not the upper-case text of the
    // line.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageFileName(added),
              importDir.filePath(QStringLiteral("new7.png")));
    EXPECT_TRUE(JobImages::Of(*job.doc).GetImagesList().Get(added)->IsPreviewOnly());
    // One box, for the third file alone. Ignore leaves its subject without an image, and the text
    // in the box is the line's own.
    ASSERT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_EQ(boxes.messageBoxes[0].text, QStringLiteral("Cannot find bitmap image file cwdonly.png"));
    EXPECT_EQ(boxes.messageBoxes[0].flags & MB_TYPEMASK, MB_ABORTRETRYIGNORE);
    EXPECT_EQ(boxes.messageBoxes[0].flags & MB_ICONMASK, MB_ICONWARNING);
}

TEST_F(ImportImagesJob, FilesNamedWithAFolderPartAreLoadedOnceAcrossLinesAndImports)
{
    // Texts with a folder part (relative with backslashes, absolute) are not found by name;
    // a second line or a second import of the same file must reuse the loaded image.
    GetDetailsImportSettings().matchImage = 3;
    // With one image in the job, deep.png becomes number 2 and abs.png number 3; lines C and D
    // must come back to these.
    job.Fill(1);
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("sub/deep.png"))));
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("abs.png"))));
    const QByteArray absolute = importDir.filePath(QStringLiteral("abs.png")).toUtf8();
    // Each file is named twice in one import, so the reuse is tested within a run here and across
    // runs by the second Import.
    const QByteArray text = "A,a,1,sub\\deep.png\nB,b,2," + absolute + "\nC,c,3,sub\\deep.png\nD,d,4," + absolute + "\n";
    Import(text);
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 3);
    EXPECT_EQ(Numbers(QStringLiteral("C")), std::vector<std::int32_t>{2});
    EXPECT_EQ(Numbers(QStringLiteral("D")), std::vector<std::int32_t>{3});
    Import(text);
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 3) << "a second import must not load the files again";
    EXPECT_EQ(Numbers(QStringLiteral("C")), std::vector<std::int32_t>{2});
    EXPECT_EQ(Numbers(QStringLiteral("D")), std::vector<std::int32_t>{3});

    // Two images loaded from the same file: as with a shared name, the line gets no number
    // and nothing is loaded.
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("twice.png"))));
    const QString twice = importDir.filePath(QStringLiteral("twice.png"));
    // The same file is linked twice on purpose, as images 4 and 5, which leaves the path without a
    // single owner.
    JobImageOperations::Of(*job.doc).InsertImage(-1, job.Store(), twice, true, {});
    JobImageOperations::Of(*job.doc).InsertImage(-1, job.Store(), twice, true, {});
    Import("E,e,5," + twice.toUtf8() + "\n");
    // Still five: an ambiguous path must not lead to a third copy being loaded.
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 5);
    EXPECT_TRUE(Numbers(QStringLiteral("E")).empty());

    // A stored (not linked) image of that file is the line's too.
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("sub/kept.png"))));
    JobImageOperations::Of(*job.doc).InsertImage(-1, job.Store(), importDir.filePath(QStringLiteral("sub/kept.png")),
                                                 false, {});
    Import("F,f,6,sub\\kept.png\n");
    // The sixth image is the one inserted above; the import found it by its path and added none.
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 6);
    EXPECT_EQ(Numbers(QStringLiteral("F")), std::vector<std::int32_t>{6});
    EXPECT_TRUE(boxes.messageBoxes.empty());
}

TEST_F(ImportImagesJob, FileTextsAreFoundBesideTheImportFileTheJobAndInTheJobsImagesFolder)
{
    // A saved job: its folder and its "<title>#images" folder are searched after the import
    // file's folder. A drive or two-slash text from another computer is sought in each by its
    // last component.
    GetDetailsImportSettings().matchImage = 3;
    // Saving gives the job a folder and a title; from the title "Class" come the names of the two
    // folders beside it.
    job.Save(QStringLiteral("Class.vqk"));
    const QString own = job.Path(QStringLiteral("Class#images"));
    const QString graphics = job.Path(QStringLiteral("Class#graphics"));
    const QString beside = importDir.path();
    const QString jobDir = job.dir.path();
    // Each decoy has the same file name in a place that must lose, so a wrong search order loads
    // the wrong path and fails the comparison below. For "sub\..." texts the decoy lies in the job
    // folder without "sub", which shows that a relative text keeps its folder part and is not cut
    // down to its last component.
    const struct {
        const char *text;
        QString folder; // where the picture is written and where it must be loaded from
        QString decoy;  // the same name where a later step, or the graphic lookup by name, finds it
    } cases[] = {
        {"C:\\pics\\drive.png", beside, jobDir},
        {"//server/share/unc.png", beside, own},
        {"\\\\server\\share\\backslashunc.png", beside, QString()},
        {"jobside.png", jobDir, own},
        {"sub\\jobsub.png", jobDir + QStringLiteral("/sub"), jobDir},
        {"C:\\old\\jobdrive.png", jobDir, own},
        {"owned.png", own, graphics},
        {"//server/share/ownedunc.png", own, graphics},
        {"sub\\ownedsub.png", own + QStringLiteral("/sub"), jobDir},
    };
    // Should a search fail, the box is answered and the loop ends in a failed check instead of an
    // unanswered question.
    boxes.defaultMessageBoxAnswer = IDIGNORE;
    int line = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        // The last component after either kind of slash. Without a slash both searches give -1,
        // and -1 + 1 starts at the first character.
        const QString name = text.mid(std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\')) + 1);
        ASSERT_TRUE(WriteImgPicture(c.folder + QLatin1Char('/') + name));
        if (!c.decoy.isEmpty()) {
            ASSERT_TRUE(WriteImgPicture(c.decoy + QLatin1Char('/') + name));
        }
        // Every round needs a new surname and a new ID, or the image would go to the subject of an
        // earlier round.
        const QString last = QStringLiteral("L%1").arg(++line);
        Import(last.toLatin1() + ",x," + QByteArray::number(line) + "," + c.text + "\n");
        const std::vector<std::int32_t> numbers = Numbers(last);
        ASSERT_EQ(numbers.size(), 1u);
        EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageFileName(job.doc->GetImageIdByNumber(numbers[0])),
                  c.folder + QLatin1Char('/') + name);
    }
    EXPECT_TRUE(boxes.messageBoxes.empty());
    // An untitled job has no folder of its own: the same text beside a job folder is not found.
    imageops::OpsJob untitled;
    ASSERT_TRUE(WriteImgPicture(jobDir + QStringLiteral("/onlyjob.png")));
    EXPECT_TRUE(FindImportImageFile(*untitled.doc, ImportPath(), QStringLiteral("onlyjob.png")).isEmpty());
    EXPECT_EQ(FindImportImageFile(*job.doc, ImportPath(), QStringLiteral("onlyjob.png")),
              jobDir + QStringLiteral("/onlyjob.png"));
}

TEST_F(ImportImagesJob, MaskAndBackgroundFilesJoinTheJobOnceAndLinkTheirImages)
{
    job.Fill(2);
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("pic.png"))));
    // Pictures are kept by their content: the second file must differ from the first.
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("other.png")), 12, 7));
    // Masks and backgrounds follow the same rules through different calls, so each row carries the
    // flag, the column and the four queries, and one loop tests both.
    struct Kind {
        const char *name;
        bool DetailsImportSettings::*flag;
        // Counted from 0 for the array below, so 8 is the ninth field, which the settings give as
        // 9.
        int field; // 0-based field of the line
        std::function<std::size_t()> count;
        std::function<QString(const QString &)> linkOf;
        std::function<bool(const QString &)> isOn;
        std::function<QString(const QString &)> nameOf;
    };
    CTheDocument &doc = *job.doc;
    const Kind kinds[] = {
        {"mask", &DetailsImportSettings::importMask, 8, [&] { return JobBackgrounds::Of(doc).GetMasks().Count(); },
         [&](const QString &id) { return JobBackgrounds::Of(doc).GetImageMaskName(id); },
         [&](const QString &id) { return JobImageAdjustments::Of(doc).IsImageMaskOn(id); },
         [&](const QString &id) { return JobBackgrounds::Of(doc).GetMaskName(id); }},
        {"background", &DetailsImportSettings::importBackground, 9,
         [&] { return JobBackgrounds::Of(doc).GetBackgrounds().Count(); },
         [&](const QString &id) { return JobBackgrounds::Of(doc).GetImageBackgroundName(id); },
         [&](const QString &id) { return JobImageAdjustments::Of(doc).IsImageBackgroundOn(id); },
         [&](const QString &id) { return JobBackgrounds::Of(doc).GetBackgroundName(id); }},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        DetailsImportSettings &s = GetDetailsImportSettings();
        // One kind at a time is switched on, so nothing that the other kind's code does can
        // satisfy the checks.
        s.importMask = s.importBackground = false;
        s.*kind.flag = true;
        // Fills the head up to 13 fields and puts the file into the column of the kind: "A,a,1,1"
        // with a mask gives "A,a,1,1,,,,,pic.png,,,,".
        const auto lineOf = [&kind](const char *head, const char *file) {
            QList<QByteArray> fields = QByteArray(head).split(',');
            while (fields.size() < 13)
                fields << QByteArray();
            fields[kind.field] = file;
            return fields.join(',') + '\n';
        };
        const std::size_t before = kind.count();
        // Two lines share one file; a line whose number no image holds still adds its file; a
        // missing file adds nothing, asks nothing and leaves the image as it was.
        Import(lineOf("A,a,1,1", "pic.png") + lineOf("B,b,2,2", "pic.png") + lineOf("C,c,3,9", "other.png")
               + lineOf("D,d,4,2", "missing.png"));
        // The two are pic.png, shared by lines A and B, and other.png from line C, although no
        // image 9 exists.
        EXPECT_EQ(kind.count(), before + 2);
        const QString one = doc.GetImageIdByNumber(1);
        const QString two = doc.GetImageIdByNumber(2);
        const QString picture = kind.linkOf(one);
        ASSERT_FALSE(picture.isEmpty());
        // Line D named image 2 again with a missing file, so this also shows that its link from
        // line B was kept.
        EXPECT_EQ(kind.linkOf(two), picture);
        EXPECT_TRUE(kind.isOn(one));
        EXPECT_TRUE(kind.isOn(two));
        EXPECT_EQ(kind.nameOf(picture), QStringLiteral("pic.png"));
    }
    // Each kind went only to its own library.
    EXPECT_EQ(JobBackgrounds::Of(doc).GetMasks().Count(), 2u);
    EXPECT_EQ(JobBackgrounds::Of(doc).GetBackgrounds().Count(), 2u);
    EXPECT_TRUE(boxes.messageBoxes.empty());
}

TEST_F(ImportImagesJob, IndexedJobPutsFilesAtTheirTitlesNumberAndStoresNothingWithoutDigits)
{
    GetDetailsImportSettings().matchImage = 3;
    // In an indexed job a new image takes its number from the digits in its file title and not the
    // next free one, so pic42.png becomes 42 in an empty job.
    job.doc->SetImagesIndexed(true);
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("pic42.png"))));
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("nodigits.png"))));
    // Taken before the import, because a bitmap stored for the refused file would not show in the
    // image count.
    const int storedBefore = StoredBitmaps();
    Import("A,a,1,pic42.png\nB,b,2,nodigits.png\n");
    EXPECT_EQ(Numbers(QStringLiteral("A")), std::vector<std::int32_t>{42});
    EXPECT_TRUE(Numbers(QStringLiteral("B")).empty());
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 1);
    EXPECT_EQ(StoredBitmaps(), storedBefore + 1) << "the file without digits must store no bitmap";
    EXPECT_TRUE(boxes.messageBoxes.empty());
}

TEST_F(ImportImagesJob, RetryAfterTheFileIsRestoredLoadsItWithoutBusyTextOverTheBox)
{
    GetDetailsImportSettings().matchImage = 3;
    const QString path = importDir.filePath(QStringLiteral("late.png"));
    // A single answer is queued: one Retry must be enough, since onBox writes the file while the
    // box is up.
    boxes.messageBoxAnswers = {IDRETRY};
    boxes.onBox = [&] { WriteImgPicture(path); };
    Import("A,a,1,late.png\n");
    ASSERT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_EQ(boxes.busyAtBox, std::vector<bool>{false});
    // Taken away before the box and shown again after it, so the busy text never covers the
    // question.
    EXPECT_EQ(busyChanges, (std::vector<bool>{false, true}));
    EXPECT_EQ(Numbers(QStringLiteral("A")), std::vector<std::int32_t>{1});
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 1);
}

TEST_F(ImportImagesJob, IgnoreWithShiftSkipsLaterMissingFilesSilently)
{
    GetDetailsImportSettings().matchImage = 3;
    boxes.defaultMessageBoxAnswer = IDIGNORE;
    // Ignore without Shift holds for one file, and the next missing file asks again.
    Import("A,a,1,gone1.png\nB,b,2,gone2.png\n");
    EXPECT_EQ(boxes.messageBoxes.size(), 2u) << "without Shift every missing file asks";

    boxes.messageBoxes.clear();
    shift = true;
    Import("C,c,3,gone3.png\nD,d,4,gone4.png\nE,e,5,gone5.png\n");
    // Shift was held at the first box, so gone4.png and gone5.png are passed over without a
    // question.
    EXPECT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_TRUE(Subject(QStringLiteral("E")).size() > 0) << "the subjects are still imported";
    EXPECT_TRUE(busy);
}

TEST_F(ImportImagesJob, ShiftHeldOnTheKeyboardAtIgnoreIsSeen)
{
    GetDetailsImportSettings().matchImage = 3;
    boxes.defaultMessageBoxAnswer = IDIGNORE;
    realShift = true;
    QWidget focus;
    focus.show();
    // The key is pressed while the box is shown, so it counts as held when the step looks at the
    // keyboard after the answer. The press needs a visible window to go to.
    boxes.onBox = [&focus] { QTest::keyPress(&focus, Qt::Key_Shift, Qt::ShiftModifier); };
    Import("A,a,1,gone1.png\nB,b,2,gone2.png\n");
    // Without the release, Shift would stay pressed in Qt's keyboard state for the tests that
    // follow.
    QTest::keyRelease(&focus, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(boxes.messageBoxes.size(), 1u);
}

TEST_F(ImportImagesJob, AbortStopsReadingYetAppliesTheMainImagesAndEndEvents)
{
    job.Fill(3);
    imageops::EventLog log(*job.doc);
    // Counts the closing events of the folder and the item bracket together; one event adds at
    // most 1.
    struct Ends : EventSink {
        int ends = 0;
        std::int32_t OnEvent(EventSource *, Event *e) override
        {
            ends += IsEventOf<FolderMultipleEndEvent>(e) || IsEventOf<ItemMultipleEndEvent>(e);
            return 0;
        }
    } ends;
    job.doc->Attach(&ends);
    GetDetailsImportSettings().importPrimary = true;
    GetDetailsImportSettings().matchImage = 3;
    boxes.messageBoxAnswers = {IDABORT};
    // Line A names an image the job already has and marks it as the main one. Main images are set
    // when reading has ended, so Abort on line B must not lose the mark.
    Import("A,a,1,img2.jpg,,yes\nB,b,2,gone.png\nC,c,3,img3.jpg\n");
    // The counter is a local object and has to be detached before it goes out of scope.
    job.doc->Detach(&ends);
    EXPECT_EQ(ends.ends, 2);
    EXPECT_TRUE(Subject(QStringLiteral("C")).isEmpty()) << "reading stops at Abort";
    // The subject of a line is added before its image is looked for, so the line that was aborted
    // still leaves its subject.
    EXPECT_FALSE(Subject(QStringLiteral("B")).isEmpty());
    const QString row = job.doc->GetMatchIdForImage(job.doc->GetImageIdByNumber(2));
    EXPECT_TRUE(job.doc->IsMatchPrimary(row));
    EXPECT_FALSE(busy) << "after Abort the command, not the step, ends the busy text";
}

TEST_F(ImportImagesJob, SubjectLinesSetPosesMainImageCropCorrectionsMaskAndRetouch)
{
    job.Fill(4);
    ASSERT_TRUE(WriteImgPicture(importDir.filePath(QStringLiteral("mask.png"))));
    DetailsImportSettings &s = GetDetailsImportSettings();
    s.importPose = s.importPrimary = s.importCropping = s.importCorrections = s.importMask = true;
    s.importChromakey = s.importChromaProtect = s.importRetouch = true;
    const QString pmt = QStringLiteral("pmt%") + HexOfPacked("gain 2");
    // The two lists are packed separately and joined by "%", the form the export writes.
    const QString prt = QStringLiteral("prt%") + HexOfPacked(" 0 1 2 3 4 1 5 6 7 8") + QStringLiteral("%")
                        + HexOfPacked(" 1 9 9 9 9");
    const QByteArray file = QByteArray("A,a,1,1,Front; Side ;; Back,x,\"10,-20,150\",5 -3 1 2 3 50,mask.png,,")
                            + pmt.toLatin1() + "," + prt.toLatin1() + ",YES\n"
                            + "A,a,1,2,,x,X+12/Y-5/S100,I+5/C0/R-3/G0/B0/S+10,mask.png,,,,\n"
                            + "B,b,2,3,,,0 0 500,,mask.png,,,,no\n"
                            + "C,c,3,4,,,200 0 100,,mask.png,,,,maybe\n";
    Import(file);

    const QString one = job.doc->GetImageIdByNumber(1);
    const QString two = job.doc->GetImageIdByNumber(2);
    const CTheDocument::POSE_SET poses = JobImageLinks::Of(*job.doc).GetImagePoses(one);
    // The poses were cut at ";", stripped of spaces, and the empty one was dropped. They come back
    // in sorted order, not in the order of the line.
    EXPECT_EQ(std::vector<QString>(poses.begin(), poses.end()),
              (std::vector<QString>{QStringLiteral("Back"), QStringLiteral("Front"), QStringLiteral("Side")}));
    // The later line's image is the main one.
    EXPECT_FALSE(job.doc->IsMatchPrimary(job.doc->GetMatchIdForImage(one)));
    EXPECT_TRUE(job.doc->IsMatchPrimary(job.doc->GetMatchIdForImage(two)));

    const CROPSCALE crop = JobImageAdjustments::Of(*job.doc).GetImageCropScale(one);
    // The text 10,-20,150 is in hundredths with the vertical sign reversed, so x is 0.10, y +0.20
    // and the scale 1.5. This mirrors the export.
    EXPECT_DOUBLE_EQ(crop.x, 0.10);
    EXPECT_DOUBLE_EQ(crop.y, 0.20);
    EXPECT_DOUBLE_EQ(crop.scale, 1.5);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(two).x, 0.12);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(two).y, 0.05);
    // The scale 500 is held at 300 percent, and below the x of 200 at 100 percent.
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(job.doc->GetImageIdByNumber(3)).scale, 3.0);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(job.doc->GetImageIdByNumber(4)).x, 1.0);

    const COLORCORRECT cc = JobImageAdjustments::Of(*job.doc).GetImageColorCorrect(one);
    EXPECT_EQ(cc.intensity, 5);
    EXPECT_EQ(cc.contrast, -3);
    EXPECT_EQ(cc.redCyan, 1);
    EXPECT_EQ(cc.greenMagenta, 2);
    EXPECT_EQ(cc.blueYellow, 3);
    // The line asks for 50 and gets the upper limit of 40; the five values before it are within
    // their ranges and stay.
    EXPECT_EQ(cc.saturation, 40);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageColorCorrect(two).redCyan, -3);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageColorCorrect(two).saturation, 10);

    // One mask for the four lines, each image linked to it with its mask on.
    EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetMasks().Count(), 1u);
    const QString mask = JobBackgrounds::Of(*job.doc).GetImageMaskName(one);
    ASSERT_FALSE(mask.isEmpty());
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetImageMaskName(job.doc->GetImageIdByNumber(n)), mask) << n;
        EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).IsImageMaskOn(job.doc->GetImageIdByNumber(n))) << n;
    }
    EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetMaskName(mask), QStringLiteral("mask.png"));

    const CHROMAKEY key = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(one);
    // The "pmt%" text does more than fill in the parameters: it sets the mode that uses them and
    // switches the key on.
    EXPECT_EQ(key.mode, ChromaKeyParameters);
    EXPECT_EQ(key.enabled, 1);
    EXPECT_EQ(key.parameters, QStringLiteral("gain 2"));
    // Ten numbers in the first part are two areas of five, and the second part fills the second
    // list.
    EXPECT_EQ(key.areas1, (KEY_AREA_LIST{{0, 1, 2, 3, 4}, {1, 5, 6, 7, 8}}));
    EXPECT_EQ(key.areas2, (KEY_AREA_LIST{{1, 9, 9, 9, 9}}));

    EXPECT_TRUE(job.doc->GetItemRetouch(Subject(QStringLiteral("A"))));
    EXPECT_FALSE(job.doc->GetItemRetouch(Subject(QStringLiteral("B"))));
}

TEST_F(ImportImagesJob, RetouchTextsSetClearOrLeaveTheMark)
{
    job.Fill(1);
    GetDetailsImportSettings().importRetouch = true;
    // Each row starts from the state that the text would have to change, or from the one it must
    // leave. "maybe" keeps a set mark, and " yes" with a leading space is not taken as a yes.
    const struct {
        const char *text;
        bool before;
        bool after;
    } cases[] = {{"YES", false, true}, {"1", false, true}, {"no", true, false},
                 {"0", true, false},   {"maybe", true, true}, {" yes", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Makes sure the subject exists before its mark is set by hand; the second import then
        // finds it by the same ID.
        Import("R,r,1,1\n");
        const QString item = Subject(QStringLiteral("R"));
        job.doc->SetItemRetouch(item, c.before);
        // The run of commas puts the text into the thirteenth field, where the settings look for
        // the retouch mark.
        Import(QByteArray("R,r,1,1,,,,,,,,,") + c.text + "\n");
        EXPECT_EQ(job.doc->GetItemRetouch(item), c.after);
    }
}

TEST_F(ImportImagesJob, BadChromaKeyTextsLeaveTheImagesKeyAsItWas)
{
    job.Fill(1);
    const QString image = job.doc->GetImageIdByNumber(1);
    // The key differs from a fresh one in three members, so a key that was reset or partly
    // overwritten cannot pass as unchanged.
    CHROMAKEY before;
    before.enabled = 1;
    before.baseColor = 1;
    before.hueOffset = 7;
    DetailsImportSettings &s = GetDetailsImportSettings();
    s.importChromakey = s.importChromaProtect = true;
    // Correct hex of even length, so this text gets past the hex check and fails at unpacking.
    const QString notZlib = QString::fromLatin1(QByteArray("plain bytes, not zlib").toHex());
    const QString valid = HexOfPacked("gain 2");
    // The faults are spread over the stages of decoding: the tag, the hex digits, their number,
    // and the unpacking. Taking four hex digits off the end removes two bytes and leaves the
    // packed data incomplete. The tag is matched by case, although the hex digits may be in
    // either.
    const struct {
        const char *name;
        QString key;
        QString protect;
    } cases[] = {
        {"non-hex characters", QStringLiteral("pmt%zz"), QString()},
        {"odd length", QStringLiteral("pmt%abc"), QString()},
        {"hex of bytes that are not zlib", QStringLiteral("pmt%") + notZlib, QString()},
        {"cut zlib data", QStringLiteral("pmt%") + valid.left(valid.size() - 4), QString()},
        {"upper-case tag", QStringLiteral("PMT%") + valid, QString()},
        {"no data", QStringLiteral("pmt%"), QString()},
        {"protection with bad hex", QString(), QStringLiteral("prt%zz")},
        {"protection of non-zlib data", QString(), QStringLiteral("prt%") + notZlib},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each round, so one failing case does not spoil the ones after it.
        JobImageAdjustments::Of(*job.doc).SetImageChromaKey(image, before);
        // The seven commas lead to the eleventh field, the key; the protection text follows as the
        // twelfth.
        Import(QByteArray("K,k,1,1,,,,,,,") + c.key.toLatin1() + "," + c.protect.toLatin1() + "\n");
        EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(image), before);
    }
}

// Camera pictures named by a details import are linked upright: the preview the screens
// show lies as the full-quality bitmap of every output does, and shows the same corners.
TEST_F(ImportImagesJob, CameraPicturesAreLinkedUprightAsEveryOutputPrintsThem)
{
    using namespace camerapictures;
    GetDetailsImportSettings().matchImage = 3;
    // In EXIF, 6 and 8 are quarter turns in opposite directions and 3 is upside down, so a turn in
    // the wrong direction shows up in one of them.
    for (const int orientation : {6, 8, 3}) {
        const QString name = QStringLiteral("cam%1.jpg").arg(orientation);
        // EXIF orientations count from 1 and the table from 0.
        WriteOrientedJpeg(importDir.filePath(name), kCameraOrientations[orientation - 1]);
    }
    Import("A,a,1,cam6.jpg\nB,b,2,cam8.jpg\nC,c,3,cam3.jpg\n");
    EXPECT_TRUE(boxes.messageBoxes.empty());
    const QImage upright = CameraUpright();
    for (const char *last : {"A", "B", "C"}) {
        SCOPED_TRACE(last);
        ASSERT_EQ(Numbers(QString::fromLatin1(last)).size(), 1u);
        const QString id = job.doc->GetImageIdByNumber(Numbers(QString::fromLatin1(last))[0]);
        ASSERT_TRUE(JobImageAdjustments::Of(*job.doc).IsImageLinked(id));
        // The draft is the preview shown on the screens, and full is rendered anew as for an
        // output; each must come out upright by its own path.
        const QImage draft = JobImages::Of(*job.doc).GetImageBitmap(id, 0)->GetImage();
        const QImage full = JobImages::Of(*job.doc).RenderImageBitmap(id)->GetImage();
        EXPECT_EQ(full.size(), upright.size());
        // The draft can be smaller than the picture, so its shape is compared and not its size.
        EXPECT_LT(draft.width(), draft.height());
        // Samples the middle of each quarter, well away from the borders where the colours meet.
        for (const double fy : {0.25, 0.75})
            for (const double fx : {0.25, 0.75}) {
                const QColor want = upright.pixelColor(int(fx * upright.width()), int(fy * upright.height()));
                for (const QImage *picture : {&draft, &full}) {
                    // The point is scaled to the size of each picture, so the same spot is
                    // compared in the preview and in the full bitmap.
                    const QColor got = picture->pixelColor(int(fx * picture->width()), int(fy * picture->height()));
                    // The margin allows for JPEG loss and scaling, which change the colours a
                    // little.
                    EXPECT_NEAR(got.red(), want.red(), 48) << fx << "," << fy;
                    EXPECT_NEAR(got.green(), want.green(), 48) << fx << "," << fy;
                    EXPECT_NEAR(got.blue(), want.blue(), 48) << fx << "," << fy;
                }
            }
    }
}

TEST(DetailsImportImageTexts, CropCorrectionYesNoAndTitleNumbers)
{
    // "X-29/Y+101/S10" shows the limits: y 101 is held at 100 and reversed to -1.0, and the scale
    // 10 is raised to 25 percent. "0 0" lacks a scale and gets 1.0, and an empty text gives the
    // neutral crop.
    const struct {
        const char *text;
        double x, y, scale;
    } crops[] = {{"10,-20,150", 0.10, 0.20, 1.5}, {"0 0", 0, 0, 1.0},          {"0 0 500", 0, 0, 3.0},
                 {"200 0 100", 1.0, 0, 1.0},       {"X+12Y-5S100", 0.12, 0.05, 1.0}, {"X-29/Y+101/S10", -0.29, -1.0, 0.25},
                 {"", 0, 0, 1.0}};
    for (const auto &c : crops) {
        SCOPED_TRACE(c.text);
        const CROPSCALE crop = ImportCropScale(QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(crop.x, c.x);
        EXPECT_DOUBLE_EQ(crop.y, c.y);
        EXPECT_DOUBLE_EQ(crop.scale, c.scale);
        EXPECT_EQ(crop.trimToAspect, 0);
    }
    // The ranges differ by value: contrast -30 stops at -20 and saturation -21 at -20, while red
    // -41 goes down to -40 and intensity 50 and green 41 stop at 40.
    const COLORCORRECT cc = ImportColorCorrect(QStringLiteral("I+50C-30R-41G41B0S-21"));
    EXPECT_EQ(cc.intensity, 40);
    EXPECT_EQ(cc.contrast, -20);
    EXPECT_EQ(cc.redCyan, -40);
    EXPECT_EQ(cc.greenMagenta, 40);
    EXPECT_EQ(cc.blueYellow, 0);
    EXPECT_EQ(cc.saturation, -20);

    // There are three answers: 1 for yes, 0 for no, and -1 for a text that is neither, which
    // leaves the setting alone. Case does not matter, but a trailing space does.
    EXPECT_EQ(ParseYesNo(QStringLiteral("Yes")), 1);
    EXPECT_EQ(ParseYesNo(QStringLiteral("NO")), 0);
    EXPECT_EQ(ParseYesNo(QStringLiteral("yes ")), -1);
    // The digits of the file title are strung together: "IMG_0042-3" gives 00423, which is 423.
    // Those in the folder "b2" do not count.
    EXPECT_EQ(NumberFromFileTitle(QStringLiteral("/a/b2/IMG_0042-3.jpg")), 423);
    // A backslash also ends a folder name here, so the 9 is not part of the title; 0 stands for no
    // digits.
    EXPECT_EQ(NumberFromFileTitle(QStringLiteral("C:\\9\\photo.jpg")), 0);

    QString text = QStringLiteral("kept");
    // The text must come out empty: an empty result with success differs from a failure.
    EXPECT_TRUE(DecodeImportHexText(HexOfPacked(""), text)) << "an empty text packed is still whole data";
    EXPECT_TRUE(text.isEmpty());
    text = QStringLiteral("kept");
    // Upper-case hex is accepted, and the bytes are read as Latin-1, so the single byte e9 becomes
    // the letter é.
    EXPECT_TRUE(DecodeImportHexText(HexOfPacked("caf\xe9").toUpper(), text));
    EXPECT_EQ(text, QStringLiteral("caf\u00e9"));
}

} // namespace
