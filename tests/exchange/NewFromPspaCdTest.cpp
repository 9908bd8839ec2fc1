// A new job from PSPA CD folders that the tests write: README.TXT by the export's writer,
// INDEX.TXT lines by hand, JPEG portraits in sub-folders; questions answered through the
// dialog seam; the command 32833 from the folder browser to the title.
#include "common/MyException.h"
#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"
#include "document/details/DetailsEvents.h"
#include "exchange/NewFromPspaCd.h"
#include "exchange/pspa/PspaFormat.h"
#include "images/ImageBulkEvents.h"
#include "images/ImageStore.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/support/EventLines.h"
#include "tests/support/CmykProfile.h"
#include "tests/support/JpegInks.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the remembered CD folder in memory instead of in stored settings, so a test can preset it
// and read back what the command saved. The window stays null unless a test sets one, so most runs
// here go through without a main window.
class PspaJobApplication : public FakeJobApplication
{
public:
    QString PspaCdFolder() override { return cdSetting; }
    void SetPspaCdFolder(const QString &folder) override { cdSetting = folder; }
    QWidget *MainWindow() override { return window; }
    QString cdSetting;
    QWidget *window = nullptr;
};

// Message boxes answered from the queue; before answering, a hook may change the disc.
class PspaDialogs : public ui::RecordingDialogs
{
public:
    // Runs the hook with the box's text before the base class picks the answer. Whatever the hook
    // does to the disc is therefore already in place when the importer gets its Retry, OK or
    // Cancel.
    int MessageBox(const ui::MessageBoxRequest &request) override
    {
        if (beforeAnswer)
            beforeAnswer(request.text);
        return RecordingDialogs::MessageBox(request);
    }
    // Just the texts, in the order the boxes were shown, so one list comparison checks how many
    // questions came, their wording and their order.
    QStringList Texts() const
    {
        QStringList texts;
        for (const ui::MessageBoxRequest &r : messageBoxes)
            texts << r.text;
        return texts;
    }
    // Empty by default, which leaves the disc alone. It is called for each box, so a hook meant
    // for one particular question has to count calls itself.
    std::function<void(const QString &)> beforeAnswer;
};

// What the run announced, in order.
struct PspaEventLog : EventLines {
    // Turns each event into a short label, so a test can compare the whole sequence as one list.
    // The labels are what the expectations spell out; renaming one means changing them too.
    PspaEventLog()
    {
        Record<FolderMultipleBeginEvent>(QStringLiteral("FolderBegin"));
        Record<ItemMultipleBeginEvent>(QStringLiteral("ItemBegin"));
        Record<ImageMultipleBeginEvent>(QStringLiteral("ImageBegin"));
        Record<FolderMultipleEndEvent>(QStringLiteral("FolderEnd"));
        Record<ItemMultipleEndEvent>(QStringLiteral("ItemEnd"));
        Record<ImageMultipleEndEvent>(QStringLiteral("ImageEnd"));
        Record<DetailItemsFieldsChangedEvent>(QStringLiteral("ItemFields"));
        Record<DetailFileFieldsChangedEvent>(QStringLiteral("FileFields"));
        // The window stays disabled while subjects are made.
        On<AddItemEvent>([this](AddItemEvent &) {
            if (window && window->isEnabled())
                sawEnabled = true;
        });
    }
    // Null switches the check off. Set it before attaching the log, because the handler looks at
    // it at the moment a subject is added.
    QWidget *window = nullptr;
    bool sawEnabled = false;
};

// Gives each test a temporary folder with two siblings: "jobs" for job files and "cd" as the disc.
// The disc starts empty, so a test writes exactly the INDEX.TXT, README.TXT and pictures it needs,
// then runs the import on the document and inspects the result.
class NewFromPspaCdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.filePath(QStringLiteral("jobs"));
        QDir().mkpath(app.filesPath);
        cd = dir.filePath(QStringLiteral("cd"));
        QDir().mkpath(cd);
    }

    // Creates missing parent folders and replaces an existing file, since opening with WriteOnly
    // alone truncates. That lets a test write INDEX.TXT a second time for another run. The file is
    // closed on return, so the importer sees all the bytes.
    void Write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A real, decodable picture, small to keep the runs quick. Tests that need an unreadable one
    // write plain bytes or a cut-off JPEG through Write instead.
    void Jpeg(const QString &path, QColor colour = Qt::red)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path, "JPEG"));
    }
    // The name can be varied to put the index on the disc in another letter case.
    void Index(const QByteArray &text, const QString &name = QStringLiteral("INDEX.TXT"))
    {
        Write(cd + QLatin1Char('/') + name, text);
    }

    // Asks HasName first, so a name the job lacks gives an empty id and GetByName is called only
    // for a name that exists.
    QString FieldId(const QString &name) const
    {
        return doc.GetItemFields().HasName(name) ? doc.GetItemFields().GetByName(name).id : QString();
    }
    // Tells a missing field from an empty value: the first gives "<no field>", the second an empty
    // string. An expectation of QString() therefore also proves that the field was created.
    QString Value(const QString &item, const QString &field) const
    {
        const QString id = FieldId(field);
        if (id.isEmpty())
            return QStringLiteral("<no field>");
        const Variant v = doc.GetItemValue(item, id);
        return v.IsEmpty() ? QString() : v.Text();
    }
    std::vector<QString> Items() const { return doc.GetItemIds().Items(); }
    QStringList ItemFieldNames() const
    {
        QStringList names;
        for (std::int32_t i = 0; i < doc.GetItemFields().GetCount(); ++i)
            names << doc.GetItemFields().GetAt(i).name;
        return names;
    }
    // The file name of the image matched to the subject; empty when none is.
    QString ImageOf(const QString &item)
    {
        const ID_LIST images = JobImageOperations::Of(doc).GetImageIds();
        for (const QString &image : images.Items()) {
            // A match row can exist without a subject, so the row is checked for one before its
            // subject is compared. The first image that fits wins.
            const QString row = doc.GetMatchIdForImage(image);
            if (!row.isEmpty() && doc.IsMatchedWithSubject(row) && doc.GetMatchedSubjectId(row) == item)
                return JobImageAdjustments::Of(doc).GetImageFileName(image);
        }
        return QString();
    }
    // Finds the first subject with this last name. Subject ids are made during the run and cannot
    // be known beforehand, so the index lines use a different last name for each person and the
    // tests look them up by it.
    QString SubjectByLast(const QString &last) const
    {
        for (const QString &item : Items())
            if (Value(item, QStringLiteral("Lastname")) == last)
                return item;
        return QString();
    }

    // The order of these members matters. They are destroyed from last to first: the dialog scope
    // ends before the recorder it refers to, the document goes before the application it points
    // to, and the folder is deleted last, when the document no longer exists.
    QTemporaryDir dir;
    QString cd;
    PspaJobApplication app;
    CTheDocument doc{&app};
    PspaDialogs dialogs;
    ui::ScopedDialogs scoped{dialogs};
};

// Values for the export's own README writer. Image Size and PSPA Version are not set here,
// although the job ends up with both. The photo job number "<untitled>" is plain text that must
// come back unchanged, angle brackets included.
PSPA_README_VALUES PspaReadmeFixture()
{
    PSPA_README_VALUES v;
    v.schoolName = QStringLiteral("Lakeside High");
    v.extraFieldNames = {QStringLiteral("Nickname")};
    v.labName = QStringLiteral("Lab One");
    v.labLocation = QStringLiteral("Springfield");
    v.labContactName = QStringLiteral("Ann Lee");
    v.labContactEmail = QStringLiteral("ann@example.com");
    v.labContactPhone = QStringLiteral("555-0100");
    v.photoJobNumber = QStringLiteral("<untitled>");
    v.dateCreated = QStringLiteral("3/4/2026");
    v.comments = QStringLiteral("none");
    return v;
}

} // namespace

// The full path through a disc with nothing wrong on it: README values become job fields, grades
// become folders, lines become subjects and files become linked images, without a single question.
// It also checks the order of the events and that the window and the busy text are given back.
TEST_F(NewFromPspaCdTest, WrittenCdBecomesAJobWithFieldsFoldersSubjectsAndLinkedImages)
{
    Write(cd + QStringLiteral("/README.TXT"), PspaReadmeText(PspaReadmeFixture()));
    // The lines as the CD writer writes them for a type with one extra field: the nine
    // standard columns (volume to teacher), then the extra field's value in column 10, every
    // line with all its columns; Di was written without a picture and without a grade.
    Index("YB\t01Grade 5\t0001.jpg\t5\tLee\tAnn\t12\t3\tSmith\tAnnie\r\n"
          "\r\n"
          "YB\t01Grade 5\t0002.jpg\t5\tNg\tBo\t12\t3\tSmith\tBobo\r\n"
          "YB\t02Grade 5A\t0003.jpg\t5A\tOz\tCy\t14\t1\tJones\t\r\n"
          "YB\t00None\t\t\tPi\tDi\t\t\t\t\r\n");
    // The disc's names differ in letter case from the index.
    Jpeg(cd + QStringLiteral("/01Grade 5/0001.JPG"));
    Jpeg(cd + QStringLiteral("/01Grade 5/0002.jpg"));
    // Here the sub-folder differs in case as well as the file in the first portrait's path, so the
    // lookup has to ignore case at each level. The image must then carry the disc's spelling, not
    // the index's.
    Jpeg(cd + QStringLiteral("/02grade 5a/0003.jpg"));

    QWidget window;
    app.window = &window;
    PspaEventLog log;
    log.window = &window;
    // Attached only around the run, so the recorded list holds nothing from the set-up or from the
    // checks that follow.
    doc.Attach(&log);
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    doc.Detach(&log);

    // Di's empty picture name must not count as a missing picture, and the single volume "YB"
    // gives no reason to ask for another disc.
    EXPECT_TRUE(dialogs.messageBoxes.empty()) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(log.sawEnabled);
    // Each wait cursor that was set has been taken back. The busy text likewise starts with the
    // import message and ends with an empty one that clears it.
    EXPECT_EQ(app.waitDepth, 0);
    ASSERT_FALSE(app.busy.isEmpty());
    EXPECT_EQ(app.busy.front(), QStringLiteral("Importing file ... please wait."));
    EXPECT_TRUE(app.busy.back().isEmpty());
    // The job-level fields are set before the bulk brackets open, the subject fields inside them.
    // The brackets close in the order they opened, folder, item, image, rather than nested the
    // other way round.
    EXPECT_EQ(log.lines, (QStringList{"FileFields", "FolderBegin", "ItemBegin", "ImageBegin", "ItemFields", "FolderEnd",
                                      "ItemEnd", "ImageEnd"}));

    // Six standard fields with their roles, then the README's extra column.
    EXPECT_EQ(ItemFieldNames(),
              (QStringList{"Lastname", "Firstname", "HomeRoom", "Period", "TeacherName", "Track", "Nickname"}));
    EXPECT_EQ(doc.GetItemFields().GetAt(0).special, DetailRoleLastName);
    EXPECT_EQ(doc.GetItemFields().GetAt(1).special, DetailRoleFirstName);
    EXPECT_EQ(doc.GetFolderFields().GetCount(), 0);

    // The thirteen job-level fields with the written values.
    const CDetailsFields &jobFields = doc.GetFileFields();
    // Asserted, not merely expected, because the index 12 used below is valid only with thirteen
    // fields.
    ASSERT_EQ(jobFields.GetCount(), 13);
    const CDetailsValues values = doc.GetFileValues();
    auto jobValue = [&](const char *name) {
        return values.GetValue(jobFields.GetByName(QLatin1String(name)).id).Text();
    };
    EXPECT_EQ(jobFields.GetAt(0).name, QStringLiteral("Image Size"));
    EXPECT_EQ(jobValue("School Name"), QStringLiteral("Lakeside High"));
    EXPECT_EQ(jobValue("Lab Contact Email"), QStringLiteral("ann@example.com"));
    EXPECT_EQ(jobValue("Photo Job Number"), QStringLiteral("<untitled>"));
    EXPECT_EQ(jobValue("PSPA Version"), QStringLiteral("2009-2010"));
    EXPECT_EQ(jobFields.GetAt(12).name, QStringLiteral("Comments"));

    // The blank line made nothing; grades 5 and 5A are two folders; no grade, no home.
    ASSERT_EQ(Items().size(), 4u);
    EXPECT_EQ(doc.GetFolderIds().size(), 2u);
    const QString lee = SubjectByLast(QStringLiteral("Lee"));
    const QString ng = SubjectByLast(QStringLiteral("Ng"));
    const QString oz = SubjectByLast(QStringLiteral("Oz"));
    const QString pi = SubjectByLast(QStringLiteral("Pi"));
    // The folder takes its name from the grade in column 4. The disc's sub-folder "01Grade 5"
    // serves only to find the picture and does not appear in the job.
    EXPECT_EQ(doc.GetFolderName(doc.GetItemHomeFolder(lee)), QStringLiteral("5"));
    EXPECT_EQ(doc.GetItemHomeFolder(lee), doc.GetItemHomeFolder(ng));
    EXPECT_EQ(doc.GetFolderName(doc.GetItemHomeFolder(oz)), QStringLiteral("5A"));
    EXPECT_TRUE(doc.GetItemHomeFolder(pi).isEmpty());
    EXPECT_EQ(Value(lee, QStringLiteral("Firstname")), QStringLiteral("Ann"));
    EXPECT_EQ(Value(lee, QStringLiteral("TeacherName")), QStringLiteral("Smith"));
    // The writer puts the first extra field in column 10, which the reader takes as "Track";
    // README's #11 names a column the writer left out, so "Nickname" stays empty.
    EXPECT_EQ(Value(lee, QStringLiteral("Track")), QStringLiteral("Annie"));
    EXPECT_EQ(Value(ng, QStringLiteral("Track")), QStringLiteral("Bobo"));
    EXPECT_EQ(Value(oz, QStringLiteral("Track")), QString());
    EXPECT_EQ(Value(lee, QStringLiteral("Nickname")), QString());

    // Linked images of the files found, matched to their subjects; none for an empty name.
    EXPECT_EQ(JobImageOperations::Of(doc).GetImageCount(), 3);
    EXPECT_EQ(ImageOf(lee), cd + QStringLiteral("/01Grade 5/0001.JPG"));
    EXPECT_EQ(ImageOf(ng), cd + QStringLiteral("/01Grade 5/0002.jpg"));
    EXPECT_EQ(ImageOf(oz), cd + QStringLiteral("/02grade 5a/0003.jpg"));
    EXPECT_TRUE(ImageOf(pi).isEmpty());
    const ID_LIST images = JobImageOperations::Of(doc).GetImageIds();
    for (const QString &image : images.Items())
        EXPECT_TRUE(JobImageAdjustments::Of(doc).IsImageLinked(image));
    EXPECT_TRUE(doc.IsOpen());
    // The application does not ask for a file name in this test, so the new job is open but has no
    // name of its own yet.
    EXPECT_TRUE(doc.IsUntitled());
}

// Two runs on the same document, first without README.TXT and then with one. Each run replaces the
// job, so the first item is always the subject of the line just written.
TEST_F(NewFromPspaCdTest, WithoutReadmeColumnsPastTenGetNumberedFieldsAndDefinitionsNameOthers)
{
    // No README: six fields and Field7 to Field9 for columns 11 to 13.
    Index("V\tF\t\tG\tL\tF\tH\tP\tT\tK\tx\ty\tz\r\n");
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    EXPECT_EQ(ItemFieldNames(), (QStringList{"Lastname", "Firstname", "HomeRoom", "Period", "TeacherName", "Track",
                                             "Field7", "Field8", "Field9"}));
    EXPECT_EQ(doc.GetFileFields().GetCount(), 0);
    // Columns 5 to 10 fill the six standard fields, so the number in a made-up name is the column
    // less 4: "x" in column 11 goes to Field7 and "z" in column 13 to Field9.
    EXPECT_EQ(Value(Items().front(), QStringLiteral("Field9")), QStringLiteral("z"));
    EXPECT_EQ(Value(Items().front(), QStringLiteral("Track")), QStringLiteral("K"));

    // Definitions: #7 changes nothing, #11 and #12 both "Notes", #13 "field8" takes the
    // name the numbered field would want, so column 14 goes on to Field10; a column far
    // past the line's end names a field and costs nothing.
    Write(cd + QStringLiteral("/README.TXT"), "[Field Definition #7] = Room\r\n"
                                              "[Field Definition #11] = Notes\r\n"
                                              "[Field Definition #12] = notes\r\n"
                                              "[Field Definition #13] = field9\r\n"
                                              "[Field Definition #2000000000] = Far\r\n");
    Index("V\tF\t\tG\tL\tF\tH\tP\tT\tK\ta\tb\tc\td\r\n");
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    // "notes" equals "Notes" when case is ignored, so it becomes "notes2" and keeps its own
    // spelling. "Far" stands before "Field10" because the fields README defines are made before
    // those that only the line's length calls for.
    EXPECT_EQ(ItemFieldNames(), (QStringList{"Lastname", "Firstname", "HomeRoom", "Period", "TeacherName", "Track",
                                             "Notes", "notes2", "field9", "Far", "Field10"}));
    EXPECT_EQ(Value(Items().front(), QStringLiteral("HomeRoom")), QStringLiteral("H"));
    EXPECT_EQ(Value(Items().front(), QStringLiteral("notes2")), QStringLiteral("b"));
    EXPECT_EQ(Value(Items().front(), QStringLiteral("Field10")), QStringLiteral("d"));
}

// The counterpart to the disc made by the writer: here the line does keep an empty column 10, so
// "Annie" stands in column 11. That is the column README's #11 names, and the value lands in
// Nickname while Track stays empty.
TEST_F(NewFromPspaCdTest, EmptyTrackWithNicknameDefinitionFillsNickname)
{
    Write(cd + QStringLiteral("/README.TXT"), "[Field Definition #11] = Nickname\r\n");
    Index("V\tF\t\t\tLee\tAnn\t\t\t\t\tAnnie\r\n");
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_EQ(Value(Items().front(), QStringLiteral("Track")), QString());
    EXPECT_EQ(Value(Items().front(), QStringLiteral("Nickname")), QStringLiteral("Annie"));
}

// A disc without an index must be refused before the open job is given up. The job gets one
// subject first, because its id shows afterwards whether it is still the same job.
TEST_F(NewFromPspaCdTest, MissingIndexIsReportedAndTheOpenJobStays)
{
    ASSERT_TRUE(doc.NewFile());
    const QString kept = doc.AddItem(QString(), QString(), CDetailsValues());
    EXPECT_FALSE(NewFromPspaCd(doc, cd));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, cd + QStringLiteral("/INDEX.TXT file missing or invalid"));
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_TYPEMASK, MB_OK);
    EXPECT_EQ(Items(), std::vector<QString>{kept});

    // A lower-case index.txt is found.
    Index("V\tF\t\tG\tLee\r\n", QStringLiteral("index.txt"));
    EXPECT_TRUE(NewFromPspaCd(doc, cd));
    EXPECT_EQ(Items().size(), 1u);
    // A different id shows that the subject comes from a new job and was not added to the one that
    // was open.
    EXPECT_NE(Items().front(), kept);
}

// Opening a pipe for reading normally blocks until a writer appears, which would freeze the
// program on a disc folder that holds one. The importer has to treat such a file as missing
// without waiting in the open.
TEST_F(NewFromPspaCdTest, PipesNamedIndexOrReadmeAreNotWaitedFor)
{
    // A writer for each pipe that comes only if the reader sits waiting in its opening: it
    // lets that opening go on (so the test ends either way) and says so.
    std::atomic<int> waited{0};
    const auto pipeWithLateWriter = [&](const QString &name, QByteArray text) {
        const QByteArray path = QFile::encodeName(cd + QLatin1Char('/') + name);
        EXPECT_EQ(::mkfifo(path.constData(), 0600), 0);
        // The path and the text are copied because the thread goes on after this lambda returns.
        // The counter is shared by reference, so each thread must be joined before the test ends.
        return std::thread([&waited, path, text] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < deadline) {
                // With O_NONBLOCK, opening a pipe for writing fails at once while nobody has it
                // open for reading. Success therefore means that the importer is sitting on the
                // other end. If it never is, the loop gives up after three seconds.
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ++waited;
                    (void)!::write(fd, text.constData(), size_t(text.size()));
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    };
    ASSERT_TRUE(doc.NewFile());
    const QString kept = doc.AddItem(QString(), QString(), CDetailsValues());
    // The text is a usable index line. An importer that did wait would get a readable index and
    // succeed, so the return value would give it away as well as the counter.
    std::thread index = pipeWithLateWriter(QStringLiteral("INDEX.TXT"), "V\tF\t\tG\tLee\r\n");
    EXPECT_FALSE(NewFromPspaCd(doc, cd));
    // Joined before the counter is read, so the writer has finished and the number is final.
    index.join();
    EXPECT_EQ(waited, 0) << "the reader blocked on INDEX.TXT";
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, cd + QStringLiteral("/INDEX.TXT file missing or invalid"));
    EXPECT_EQ(Items(), std::vector<QString>{kept});

    // A README.TXT pipe is passed over like a missing README.
    ASSERT_TRUE(QFile::remove(cd + QStringLiteral("/INDEX.TXT")));
    Index("V\tF\t\tG\tLee\r\n");
    std::thread readme = pipeWithLateWriter(QStringLiteral("README.TXT"), "[School Name] = Late\r\n");
    EXPECT_TRUE(NewFromPspaCd(doc, cd));
    readme.join();
    EXPECT_EQ(waited, 0) << "the reader blocked on README.TXT";
    EXPECT_EQ(Items().size(), 1u);
    // Had the pipe been read, its "[School Name]" line would have made a job-level field.
    EXPECT_EQ(doc.GetFileFields().GetCount(), 0);
}

// Five ways out of the CD folder: ".." in the file name, ".." as the folder, an absolute file
// name, an absolute folder, and ".." behind backslashes. In the last, "sub" goes down one level,
// the two ".." go up two, and "outside" is then a sibling of the CD folder.
TEST_F(NewFromPspaCdTest, ImagePathsLeavingTheCdFolderOpenNothing)
{
    // Real images outside the CD folder, where the texts point.
    Jpeg(dir.filePath(QStringLiteral("x.jpg")));
    Jpeg(dir.filePath(QStringLiteral("outside/x.jpg")));
    const QString absolute = dir.filePath(QStringLiteral("x.jpg"));
    const QByteArray lines = "V\t\t../x.jpg\t\tA\r\n"
                             "V\t..\tx.jpg\t\tB\r\n"
                             "V\t\t" + absolute.toUtf8() + "\t\tC\r\n"
                             "V\t" + dir.path().toUtf8() + "\tx.jpg\t\tD\r\n"
                             "V\tsub\\..\\..\\outside\tx.jpg\t\tE\r\n";
    Index(lines);
    // Each of the five lines raises a box, so one default answer replaces a queue of five. All
    // lines name the same volume, which keeps volume questions out of the count.
    dialogs.defaultMessageBoxAnswer = IDIGNORE;
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    // Ignoring a picture drops only the picture; the subject of that line is still made.
    EXPECT_EQ(Items().size(), 5u);
    EXPECT_EQ(JobImageOperations::Of(doc).GetImageCount(), 0);
    const QStringList texts = dialogs.Texts();
    ASSERT_EQ(texts.size(), 5);
    // The box shows the path as put together from the index, with the ".." still in it, so the
    // user can recognise the entry.
    EXPECT_EQ(texts[0], QStringLiteral("Cannot open bitmap image file ") + cd
                            + QStringLiteral("/../x.jpg\n\nIts name leads outside the CD folder."));
    for (const ui::MessageBoxRequest &r : dialogs.messageBoxes) {
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("Cannot open bitmap image file "))) << r.text.toStdString();
        EXPECT_EQ(r.flags & MB_TYPEMASK, MB_ABORTRETRYIGNORE);
        EXPECT_EQ(r.flags & MB_ICONMASK, MB_ICONWARNING);
    }
}

TEST_F(NewFromPspaCdTest, MissingImageAsksUntilIgnoredAndRetryLoadsARestoredFile)
{
    Index("V\tF\t0001.jpg\t\tA\r\n"
          "V\tF\t0002.jpg\t\tB\r\n"
          "V\tF\t0003.jpg\t\tC\r\n");
    Jpeg(cd + QStringLiteral("/F/0003.jpg"));
    // 0001: Retry twice, then Ignore. 0002: Retry after the file was put back loads it.
    dialogs.messageBoxAnswers = {IDRETRY, IDRETRY, IDIGNORE, IDRETRY};
    int asked = 0;
    // Boxes one to three belong to 0001.jpg and the fourth to 0002.jpg. The file is put back
    // during the fourth, before its Retry is handed over, so the next attempt finds it. 0003.jpg
    // is there from the start and raises no box.
    dialogs.beforeAnswer = [&](const QString &) {
        if (++asked == 4)
            Jpeg(cd + QStringLiteral("/F/0002.jpg"));
    };
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    const QString missing = QStringLiteral("Insert CD containing bitmap image file ") + cd;
    EXPECT_EQ(dialogs.Texts(), (QStringList{missing + "/F/0001.jpg", missing + "/F/0001.jpg",
                                            missing + "/F/0001.jpg", missing + "/F/0002.jpg"}));
    EXPECT_TRUE(ImageOf(SubjectByLast(QStringLiteral("A"))).isEmpty());
    EXPECT_EQ(ImageOf(SubjectByLast(QStringLiteral("B"))), cd + QStringLiteral("/F/0002.jpg"));
    EXPECT_EQ(ImageOf(SubjectByLast(QStringLiteral("C"))), cd + QStringLiteral("/F/0003.jpg"));
    // No busy text while a box showed: each question is preceded by clearing it.
    EXPECT_EQ(app.busy.count(QString()), 5);
}

// Abort ends the reading but not the job: the import still reports success. The first subject was
// made before its picture was tried, so it stays, without an image, and the line for good.jpg is
// never reached.
TEST_F(NewFromPspaCdTest, UnreadableImageAbortKeepsWhatWasRead)
{
    Index("V\tF\tbad.jpg\t\tA\r\nV\tF\tgood.jpg\t\tB\r\n");
    Write(cd + QStringLiteral("/F/bad.jpg"), "not a picture");
    Jpeg(cd + QStringLiteral("/F/good.jpg"));
    dialogs.messageBoxAnswers = {IDABORT};
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    EXPECT_EQ(dialogs.Texts(), QStringList{QStringLiteral("Cannot open bitmap image file ") + cd
                                           + "/F/bad.jpg\n\nThe file is not a picture of a kind this program "
                                             "reads (JPEG, PNG, TIFF, BMP, TGA, PCX or PICT)."});
    EXPECT_EQ(Items().size(), 1u);
    EXPECT_EQ(JobImageOperations::Of(doc).GetImageCount(), 0);
}

// The first volume name, "A", raises no question; only the change to "B" on the third line does.
// By then that subject exists, so Cancel leaves three subjects, two images and no fourth line.
TEST_F(NewFromPspaCdTest, VolumeChangeAsksOnceAndCancelStopsAfterThatSubject)
{
    Index("A\tF\t1.jpg\t\tOne\r\nA\tF\t2.jpg\t\tTwo\r\nB\tF\t3.jpg\t\tThree\r\nB\tF\t4.jpg\t\tFour\r\n");
    for (const char *name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
        Jpeg(cd + QStringLiteral("/F/") + QLatin1String(name));
    dialogs.messageBoxAnswers = {IDCANCEL};
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Insert CD with volume name B"));
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_TYPEMASK, MB_OKCANCEL);
    EXPECT_EQ(Items().size(), 3u);
    EXPECT_EQ(JobImageOperations::Of(doc).GetImageCount(), 2);
    EXPECT_TRUE(ImageOf(SubjectByLast(QStringLiteral("Three"))).isEmpty());
}

// When the CD folder is gone after the volume question, the folder browser comes up and its answer
// replaces the folder for the rest of the run. The third line is on the same volume, so it is read
// from there without another question.
TEST_F(NewFromPspaCdTest, DiscMountedElsewhereIsAskedForOnceAndReadingGoesOnThere)
{
    Index("A\tF\t1.jpg\t\tOne\r\nB\tF\t2.jpg\t\tTwo\r\nB\tF\t3.jpg\t\tThree\r\n");
    Jpeg(cd + QStringLiteral("/F/1.jpg"));
    const QString second = dir.filePath(QStringLiteral("disc2"));
    Jpeg(second + QStringLiteral("/F/2.jpg"));
    Jpeg(second + QStringLiteral("/F/3.jpg"));
    // The first disc goes away while the question shows; the second mounts elsewhere.
    dialogs.beforeAnswer = [&](const QString &) { QDir(cd).removeRecursively(); };
    dialogs.folderAnswers = {second};
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    EXPECT_EQ(dialogs.Texts(), QStringList{QStringLiteral("Insert CD with volume name B")});
    ASSERT_EQ(dialogs.folderDialogs.size(), 1u);
    EXPECT_EQ(dialogs.folderDialogs[0].caption, QStringLiteral("New file from PSPA CD"));
    EXPECT_EQ(ImageOf(SubjectByLast(QStringLiteral("Two"))), second + QStringLiteral("/F/2.jpg"));
    EXPECT_EQ(ImageOf(SubjectByLast(QStringLiteral("Three"))), second + QStringLiteral("/F/3.jpg"));
    // The first image still counts although its file has been deleted: an image already in the job
    // is not dropped when its disc goes away.
    EXPECT_EQ(JobImageOperations::Of(doc).GetImageCount(), 3);
}

// No folder answer is queued, so the browser is cancelled. The lines have no picture names, which
// shows that a volume change is asked about even when nothing would be loaded from the disc. Two
// is already made when the question comes; Three is not.
TEST_F(NewFromPspaCdTest, CancelInTheBrowserForAMovedDiscStopsAsAtTheQuestion)
{
    Index("A\tF\t\t\tOne\r\nB\tF\t\t\tTwo\r\nB\tF\t\t\tThree\r\n");
    dialogs.beforeAnswer = [&](const QString &) { QDir(cd).removeRecursively(); };
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    EXPECT_EQ(dialogs.folderDialogs.size(), 1u);
    EXPECT_EQ(Items().size(), 2u);
}

// An exception in the middle of the run must reach the caller, and on the way out everything the
// run took has to be given back: the bulk brackets, the disabled window, the wait cursor, the busy
// text and the document's guards.
TEST_F(NewFromPspaCdTest, FailureMidRunEndsTheEventsOnceAndGivesTheWindowBack)
{
    Index("V\tF\t1.jpg\t\tOne\r\nV\tF\t2.jpg\t\tTwo\r\nV\tF\t3.jpg\t\tThree\r\n");
    for (const char *name : {"1.jpg", "2.jpg", "3.jpg"})
        Jpeg(cd + QStringLiteral("/F/") + QLatin1String(name));
    QWidget window;
    app.window = &window;
    ASSERT_TRUE(doc.NewFile());
    // The engine fails once the third subject is made, as its image is loaded.
    struct ThirdSubject : EventSink {
        int subjects = 0;
        std::int32_t OnEvent(EventSource *, Event *e) override
        {
            if (IsEventOf<AddItemEvent>(e))
                ++subjects;
            return 0;
        }
    } counter;
    doc.Attach(&counter);
    const CImageStore::Factory engine = JobImages::Of(doc).Store().BitmapFactory();
    ASSERT_TRUE(engine);
    // Wraps the real factory: the first two pictures load normally and only the third fails. The
    // exception thus comes when there is already something in the job to keep.
    JobImages::Of(doc).Store().SetBitmapFactory([&]() -> CImageStore::Bitmap {
        if (counter.subjects == 3)
            throw CMyException(E_OUTOFMEMORY, "E_OUTOFMEMORY", "test", 1);
        return engine();
    });
    PspaEventLog log;
    doc.Attach(&log);
    EXPECT_THROW(NewFromPspaCd(doc, cd), CMyException);
    doc.Detach(&log);
    doc.Detach(&counter);
    // One end for each bracket: neither missing, which would leave listeners in bulk mode, nor
    // sent a second time by the clean-up. ImageEnd is still the last event.
    EXPECT_EQ(log.lines.count(QStringLiteral("FolderEnd")), 1);
    EXPECT_EQ(log.lines.count(QStringLiteral("ItemEnd")), 1);
    EXPECT_EQ(log.lines.count(QStringLiteral("ImageEnd")), 1);
    EXPECT_EQ(log.lines.back(), QStringLiteral("ImageEnd"));
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(app.waitDepth, 0);
    EXPECT_TRUE(app.busy.back().isEmpty());
    EXPECT_EQ(doc.GuardDepth(), 0);
    // What was read before the failure stays in the job: the third subject without its image, the
    // first two with theirs.
    EXPECT_EQ(Items().size(), 3u);
    EXPECT_EQ(JobImageOperations::Of(doc).GetImageCount(), 2);
    EXPECT_EQ(ItemFieldNames().size(), 6);
}

// Goes through the menu command instead of the import function, which adds the save question, the
// folder browser, the remembered folder, the window title and the display of errors. The import
// function throws for a bad README; the command turns that into a message.
TEST_F(NewFromPspaCdTest, CommandRemembersTheFolderAndRepeatedReadmeKeyIsShownWithTheJobKept)
{
    Index("V\tF\t\tG\tLee\r\n");
    app.cdSetting = dir.filePath(QStringLiteral("last"));
    ASSERT_TRUE(doc.NewFile());
    // Adding a subject leaves the job with unsaved changes, which brings up the save question
    // answered with No on the next line.
    doc.AddItem(QString(), QString(), CDetailsValues());
    app.boxAnswers = {JobAnswer::No};
    dialogs.folderAnswers = {cd};
    OnFileNewFromPspaCd(doc);
    ASSERT_EQ(dialogs.folderDialogs.size(), 1u);
    EXPECT_EQ(dialogs.folderDialogs[0].caption, QStringLiteral("New file from PSPA CD"));
    EXPECT_EQ(dialogs.folderDialogs[0].directory, dir.filePath(QStringLiteral("last")));
    EXPECT_EQ(app.cdSetting, cd);
    EXPECT_EQ(app.boxes.size(), 1) << "the save question";
    EXPECT_TRUE(app.errors.isEmpty());
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_EQ(Value(Items().front(), QStringLiteral("Lastname")), QStringLiteral("Lee"));
    ASSERT_FALSE(app.titles.isEmpty());
    EXPECT_EQ(app.titles.back(), doc.MainWindowTitle());

    // Cancel in the browser changes nothing.
    const std::vector<QString> before = Items();
    // The one queued folder answer was used up by the first call, so this time the browser is
    // cancelled.
    OnFileNewFromPspaCd(doc);
    EXPECT_EQ(Items(), before);
    EXPECT_EQ(app.cdSetting, cd);

    // A README key that repeats: the message names the file, the line and the key.
    Write(cd + QStringLiteral("/README.TXT"), "[School Name] = A\r\n[Lab Name] = B\r\n[school name] = C\r\n");
    // Marked as saved so that no save question comes up in this round.
    doc.SetModified(false);
    dialogs.folderAnswers = {cd};
    OnFileNewFromPspaCd(doc);
    ASSERT_EQ(app.errors.size(), 1);
    EXPECT_EQ(app.errors[0], QStringLiteral("README.TXT, line 3: the key \"school name\" appears more than once."));
    EXPECT_EQ(Items(), before);
}

TEST_F(NewFromPspaCdTest, CancelAtTheNewFileNameKeepsTheOpenJobOpen)
{
    // With a job-file name asked for every new job, Cancel at that question leaves the open
    // job open, as File > New does; the workspace question likewise.
    Index("V\tF\t\tG\tLee\r\n");
    app.fileOnNew = true;
    const QString path = dir.filePath(QStringLiteral("jobs/open.vqk"));
    app.fileAnswers = {path};
    ASSERT_TRUE(doc.NewFile());
    const QString kept = doc.AddItem(QString(), QString(), CDetailsValues());
    // The first round lets the workspace pass and cancels at the file name, as no file answer is
    // left. The second asks for the workspace and cancels there.
    for (bool askWorkspace : {false, true}) {
        app.askWorkspace = askWorkspace;
        app.selectOk = !askWorkspace;
        app.fileAnswers.clear();
        EXPECT_FALSE(NewFromPspaCd(doc, cd));
        EXPECT_TRUE(doc.IsOpen()) << askWorkspace;
        // Path and ids are both compared: a job closed and opened anew as an empty one would fail
        // here even though a job is open.
        EXPECT_EQ(doc.GetDisplayPath(), path);
        EXPECT_EQ(Items(), std::vector<QString>{kept});
    }
}

// Yes at the save question gives the untitled job a file name before the browser opens. With no
// folder queued the import never starts, yet the title must already show the name just given.
TEST_F(NewFromPspaCdTest, CommandShowsTheNameTheSaveQuestionGaveEvenWhenTheBrowserIsCancelled)
{
    ASSERT_TRUE(doc.NewFile());
    doc.AddItem(QString(), QString(), CDetailsValues());
    const QString path = dir.filePath(QStringLiteral("jobs/saved.vqk"));
    app.boxAnswers = {JobAnswer::Yes};
    app.fileAnswers = {path};
    OnFileNewFromPspaCd(doc);
    ASSERT_EQ(dialogs.folderDialogs.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(doc.GetDisplayPath(), path);
    ASSERT_FALSE(app.titles.isEmpty());
    EXPECT_EQ(app.titles.back(), doc.MainWindowTitle());
    EXPECT_TRUE(app.titles.back().contains(QStringLiteral("saved.vqk")));
}

TEST_F(NewFromPspaCdTest, AnExistingJobChosenForTheNewJobStaysWholeUntilTheRunIsOver)
{
    // The chosen file is replaced only when the CD has been read: a crash during the run
    // would otherwise leave neither the old job nor the new one.
    app.fileOnNew = true;
    const QString target = dir.filePath(QStringLiteral("jobs/target.vqk"));
    app.fileAnswers = {target};
    ASSERT_TRUE(doc.NewFile());
    doc.AddItem(QString(), QString(), CDetailsValues());
    ASSERT_TRUE(doc.SaveFile());
    ASSERT_TRUE(doc.CloseFile());
    // Reads the job file as it is on disc at that moment. A file that cannot be opened gives empty
    // bytes, which fails the check for content below and would also differ from the old content
    // during the run.
    auto bytes = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray old = bytes();
    ASSERT_FALSE(old.isEmpty());

    // 0001.jpg is left out on purpose. The box it raises is the test's chance to look at the
    // target file while the import is half done.
    Index("V\tF\t0001.jpg\t\tA\r\n"
          "V\tF\t0002.jpg\t\tB\r\n");
    Jpeg(cd + QStringLiteral("/F/0002.jpg"));
    QByteArray during;
    dialogs.beforeAnswer = [&](const QString &) { during = bytes(); };
    dialogs.messageBoxAnswers = {IDIGNORE};
    // The same file again, now chosen as the name of the new job.
    app.fileAnswers = {target};
    ASSERT_TRUE(NewFromPspaCd(doc, cd));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(during, old) << "the old job was touched while the CD was read";
    // The new job was built in a staged file and has been moved into place by the time the call
    // returns. The document shows the chosen path, not the one it was staged under.
    EXPECT_FALSE(doc.HasStagedNew());
    EXPECT_EQ(doc.GetDisplayPath(), target);
    EXPECT_EQ(Items().size(), 2u);
    EXPECT_EQ(QDir(app.filesPath).entryList(QDir::Files), QStringList{QStringLiteral("target.vqk")})
        << "no staged file is left beside the job";

    // The file holds the new job: opened again, it lists the CD's subjects.
    ASSERT_TRUE(doc.CloseFile());
    ASSERT_TRUE(doc.OpenFile(target, false));
    EXPECT_EQ(Items().size(), 2u);
    EXPECT_FALSE(SubjectByLast(QStringLiteral("B")).isEmpty());
}

// The chosen file is open in a second document that stays alive through the test. The refusal
// comes as an exception, not as a false return, and it has to come before the first document gives
// up its own job.
TEST_F(NewFromPspaCdTest, AJobHeldByAnotherDocumentIsNotChosenAndTheOpenJobStays)
{
    app.fileOnNew = true;
    const QString held = dir.filePath(QStringLiteral("jobs/held.vqk"));
    const QString open = dir.filePath(QStringLiteral("jobs/open.vqk"));
    FakeJobApplication otherApp;
    otherApp.fileOnNew = true;
    otherApp.fileAnswers = {held};
    CTheDocument other(&otherApp);
    ASSERT_TRUE(other.NewFile());
    app.fileAnswers = {open};
    ASSERT_TRUE(doc.NewFile());
    const QString kept = doc.AddItem(QString(), QString(), CDetailsValues());

    Index("V\tF\t\t\tA\r\n");
    app.fileAnswers = {held};
    EXPECT_THROW(NewFromPspaCd(doc, cd), CMyException);
    EXPECT_TRUE(doc.IsOpen());
    EXPECT_EQ(doc.GetDisplayPath(), open);
    EXPECT_EQ(Items(), std::vector<QString>{kept});
    EXPECT_TRUE(other.IsOpen());
    // QDir lists by name, so the order is fixed. Exactly these two entries also means that no
    // staged file was left behind by the failed attempt.
    EXPECT_EQ(QDir(app.filesPath).entryList(QDir::Files),
              (QStringList{QStringLiteral("held.vqk"), QStringLiteral("open.vqk")}));
}

// Portraits separated for print (CMYK, YCCK with its profile) are read in their colours, for
// the screens (the stored draft) and for print and export (the CD file, as linked images are
// printed); one that cannot be read is asked about with why.
TEST_F(NewFromPspaCdTest, SeparatedPortraitsReadInTheirColoursAndAnUnreadableOneSaysWhy)
{
    // The ink order must match the colours in the next array, since patch i is compared with entry
    // i.
    const std::vector<jpeginks::Ink> patches{jpeginks::kCyan, jpeginks::kMagenta, jpeginks::kYellow,
                                             jpeginks::kBlack};
    const QColor plain[] = {QColor(0, 255, 255), QColor(255, 0, 255), QColor(255, 255, 0), QColor(0, 0, 0)};
    jpeginks::Options ycck;
    ycck.ycck = true;
    // Read through its own profile, this file's cyan ink is magenta, and its magenta cyan.
    ycck.profile = testsupport::CmykOutputProfile(testsupport::CmykModel::CyanMagentaSwapped);
    const QByteArray cmyk = jpeginks::Encode(patches, 24, jpeginks::Options());
    Write(cd + QStringLiteral("/F/0001.jpg"), cmyk);
    Write(cd + QStringLiteral("/F/0002.jpg"), jpeginks::Encode(patches, 24, ycck));
    // Cut to two thirds, the file still starts as a JPEG. It is therefore recognised and fails in
    // decoding, which gives a different reason from the one for a file that is no picture at all.
    Write(cd + QStringLiteral("/F/0003.jpg"), cmyk.left(cmyk.size() * 2 / 3));
    Index("V\tF\t0001.jpg\t\tA\r\nV\tF\t0002.jpg\t\tB\r\nV\tF\t0003.jpg\t\tC\r\n");
    dialogs.messageBoxAnswers = {IDIGNORE};
    ASSERT_TRUE(NewFromPspaCd(doc, cd));

    const QStringList texts = dialogs.Texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Cannot open bitmap image file ") + cd
                                    + QStringLiteral("/F/0003.jpg\n\nThe JPEG picture cannot be decoded: ")))
        << texts[0].toStdString();
    EXPECT_TRUE(ImageOf(SubjectByLast(QStringLiteral("C"))).isEmpty());

    for (const char *last : {"A", "B"}) {
        const QString file = ImageOf(SubjectByLast(QString::fromLatin1(last)));
        ASSERT_FALSE(file.isEmpty()) << last;
        // ImageOf gives a file name, but the bitmaps are fetched by image id, so the id is looked
        // up again through the name.
        QString id;
        const ID_LIST images = JobImageOperations::Of(doc).GetImageIds();
        for (const QString &image : images.Items())
            if (JobImageAdjustments::Of(doc).GetImageFileName(image) == file)
                id = image;
        const bool swapped = QLatin1String(last) == QLatin1String("B");
        // Both routes are checked because they read different sources: the draft kept in the job,
        // and the linked file on the CD.
        for (const bool final : {false, true}) {
            SCOPED_TRACE(std::string(last) + (final ? ", from the CD file" : ", the stored draft"));
            const auto bitmap = final ? JobImages::Of(doc).RenderImageBitmap(id) : JobImages::Of(doc).GetImageBitmap(id, 0);
            ASSERT_NE(bitmap, nullptr);
            for (int i = 0; i < 4; ++i) {
                // For B, patch 0 expects entry 1 (magenta) and patch 1 entry 0 (cyan); yellow and
                // black are the same in both files.
                const QColor expected = swapped && i < 2 ? plain[1 - i] : plain[i];
                const QColor got = jpeginks::PatchColour(bitmap->GetImage(), 4, i);
                // JPEG is lossy and the inks are converted to screen colours, so the result is
                // compared within a tolerance instead of exactly.
                EXPECT_TRUE(jpeginks::Near(got, expected, 20))
                    << "patch " << i << ": " << qPrintable(got.name()) << " for " << qPrintable(expected.name());
            }
        }
    }
}
