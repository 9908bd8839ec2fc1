// Paths on which a job could be lost or half written: read-only saves, failed News, damaged
// files met by Open, and what runs while a save is running.

#include "JobTestSupport.h"

#include "document/DocumentStrings.h"
#include "document/JobFiles.h"
#include "engine/imaging/Bitmap.h"
#include "platform/storage/CompoundFile.h"
#include "platform/ui/PaintOnly.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace jobtest;

namespace {

class JobSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    QStringList DirEntries() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString MakeJob(const char *name, const QByteArray &contents = "contents")
    {
        CTheDocument doc(&app);
        BlobPart blob;
        blob.Install(doc);
        blob.data = contents;
        EXPECT_TRUE(doc.NewFile());
        app.fileAnswers.push_back(Path(name));
        EXPECT_TRUE(doc.SaveFile());
        EXPECT_TRUE(doc.CloseFile());
        return Path(name);
    }

    QTemporaryDir dir;
    FakeJobApplication app;
};

TEST_F(JobSafety, SavingAReadOnlyJobErrsAndKeepsItModified)
{
    const QString path = MakeJob("ro.vqk");
    const QByteArray before = FileBytes(path);
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.OpenFile(path, true));
    doc.SetModified();
    EventRecorder rec;
    doc.Attach(&rec);
    try {
        doc.SaveFile();
        ADD_FAILURE() << "a read-only job reported a save";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), STG_E_ACCESSDENIED);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot save file.\n")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Save as")));
    }
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(rec.names.isEmpty());
    EXPECT_EQ(FileBytes(path), before);

    doc.Detach(&rec);
}

// Under "FileOnNew" a job is saved on Close without asking; a read-only one cannot be, and
// its changes are not dropped without a word: Close refuses with the read-only error, and the
// exit's question asks as without the option (Yes: the error; No: the changes go).
TEST_F(JobSafety, ReadOnlyJobUnderFileOnNewIsNotClosedWithoutAWord)
{
    const QString path = MakeJob("ro.vqk");
    const QByteArray before = FileBytes(path);
    app.fileOnNew = true;
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.OpenFile(path, true));
    doc.SetModified();

    try {
        doc.CloseFile();
        ADD_FAILURE() << "a modified read-only job was closed";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), STG_E_ACCESSDENIED);
        EXPECT_TRUE(e.message().contains(QStringLiteral("Use Save as")));
    }
    EXPECT_TRUE(doc.IsOpen());
    EXPECT_TRUE(doc.IsModified());

    struct Case {
        JobAnswer answer;
        bool result;
        bool throws;
        bool modifiedAfter;
    };
    const Case cases[] = {
        {JobAnswer::Cancel, false, false, true},
        {JobAnswer::Yes, false, true, true},
        {JobAnswer::No, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        app.boxes.clear();
        app.boxAnswers = {c.answer};
        bool result = false;
        bool threw = false;
        try {
            result = doc.SaveModified();
        } catch (const CMyException &e) {
            threw = true;
            EXPECT_TRUE(e.message().contains(QStringLiteral("Use Save as")));
        }
        EXPECT_EQ(app.boxes, QStringList{DocumentString(DocStr::SavePrompt)});
        EXPECT_EQ(threw, c.throws);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(doc.IsModified(), c.modifiedAfter);
    }
    // After No the Close goes through, and the file is as it was.
    EXPECT_TRUE(doc.CloseFile());
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_EQ(FileBytes(path), before);

    // A writable job under "FileOnNew" is still saved on Close without a question.
    CTheDocument writable(&app);
    ASSERT_TRUE(writable.OpenFile(path, false));
    writable.SetModified();
    app.boxes.clear();
    EXPECT_TRUE(writable.SaveModified());
    EXPECT_TRUE(writable.CloseFile());
    EXPECT_TRUE(app.boxes.isEmpty());
    EXPECT_NE(FileBytes(path), before) << "the open counter went up with the save";
}

TEST_F(JobSafety, AFailingNewLeavesNoFileBehind)
{
    // New: a part's set-up fails after the compound file was made.
    {
        CTheDocument doc(&app);
        JobPartOps ops;
        ops.newJob = [](CTheDocument &, const QString &) { throw std::runtime_error("set-up failed"); };
        doc.SetPart(JobPart::Packages, ops);
        EXPECT_THROW(doc.NewFile(), std::runtime_error);
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_TRUE(DirEntries().isEmpty()) << DirEntries().join(QLatin1Char(' ')).toStdString();
    }
    // New from file: the copy does not read as a job.
    const QString source = MakeJob("source.vqk");
    const QStringList before = DirEntries();
    {
        CTheDocument doc(&app);
        JobPartOps ops;
        int reads = 0;
        ops.read = [&reads](CTheDocument &) {
            // The quiet read of the source passes; the copy's read fails.
            if (++reads == 2)
                throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile);
        };
        doc.SetPart(JobPart::Orders, ops);
        EXPECT_THROW(doc.NewFromFile(source), CMyException);
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_EQ(DirEntries(), before);
    }
    // New from file: the source is missing.
    {
        CTheDocument doc(&app);
        EXPECT_THROW(doc.NewFromFile(Path("missing.vqk")), CMyException);
        EXPECT_EQ(DirEntries(), before);
    }
}

// New from file under "FileOnNew" names the copy's file: the source itself and a job another
// document holds are refused before anything changes, and a copy that fails leaves the chosen
// file as it was.
// Writes past a few kilobytes fail for as long as it lives, as they would on a full disk.
class DiskFull
{
public:
    explicit DiskFull(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_saved;
        small.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~DiskFull()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    bool IsSet() const { return m_set; }

private:
    struct rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
    bool m_set = false;
};

TEST_F(JobSafety, ANewJobWhoseFirstSaveFailedLeavesNoWorkingFileOnceClosed)
{
    // The ways a job leaves: Close answered "No", and the program ending with the job open
    // (its document destroyed).
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "closed");
        app.errors.clear();
        auto doc = std::make_unique<CTheDocument>(&app);
        BlobPart blob;
        blob.Install(*doc);
        blob.data = QByteArray(1 << 20, 'x');
        ASSERT_TRUE(doc->NewFile());
        const QStringList working = DirEntries();
        ASSERT_EQ(working.size(), 1);
        ASSERT_TRUE(working.front().startsWith(QStringLiteral("~qz")));
        doc->SetModified();
        {
            DiskFull full(64 * 1024);
            ASSERT_TRUE(full.IsSet());
            app.fileAnswers.push_back(Path("job.vqk"));
            doc->OnFileSave();
        }
        ASSERT_EQ(app.errors.size(), 1);
        EXPECT_TRUE(doc->IsOpen());
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(DirEntries(), working) << "the job stays in its working file";

        if (dropped) {
            doc.reset();
        } else {
            app.boxAnswers = {JobAnswer::No};
            doc->OnFileClose();
            EXPECT_FALSE(doc->IsOpen());
        }
        EXPECT_TRUE(DirEntries().isEmpty()) << DirEntries().join(QLatin1Char(' ')).toStdString();
    }

    // A job the user named keeps its file whatever its save did.
    app.errors.clear();
    const QString named = MakeJob("named.vqk", "saved");
    {
        CTheDocument doc(&app);
        BlobPart blob;
        blob.Install(doc);
        ASSERT_TRUE(doc.OpenFile(named, false));
        blob.data = QByteArray(1 << 20, 'y');
        doc.SetModified();
        {
            DiskFull full(64 * 1024);
            doc.OnFileSave();
        }
        EXPECT_EQ(app.errors.size(), 1);
        app.boxAnswers = {JobAnswer::No};
        doc.OnFileClose();
    }
    EXPECT_EQ(DirEntries(), QStringList{QStringLiteral("named.vqk")});
    CTheDocument check(&app);
    BlobPart blob;
    blob.Install(check);
    ASSERT_TRUE(check.OpenFile(named, true));
    EXPECT_EQ(blob.readBack, QByteArray("saved"));
}

TEST_F(JobSafety, NewOntoAJobHeldByAnotherDocumentIsRefusedBeforeTheOpenJobCloses)
{
    const QString held = MakeJob("held.vqk", "held");
    const QString other = MakeJob("other.vqk", "other");
    app.fileOnNew = true;
    const QByteArray heldBytes = FileBytes(held);

    CTheDocument holder(&app);
    BlobPart holderBlob;
    holderBlob.Install(holder);
    ASSERT_TRUE(holder.OpenFile(held, false));

    CTheDocument doc(&app);
    BlobPart blob;
    blob.Install(doc);
    ASSERT_TRUE(doc.OpenFile(other, false));
    for (bool staged : {false, true}) {
        app.fileAnswers.push_back(held);
        try {
            doc.NewFile(staged);
            ADD_FAILURE() << "the new job went ahead, staged " << staged;
        } catch (const CMyException &e) {
            EXPECT_EQ(e.message(), DocumentString(DocStr::FileInUse));
        }
        EXPECT_TRUE(doc.IsOpen());
        EXPECT_EQ(doc.GetPathName(), other);
        EXPECT_EQ(FileBytes(held), heldBytes);
    }
}

TEST_F(JobSafety, NewFromFileNeverDestroysTheSourceOrAHeldJob)
{
    const QString source = MakeJob("source.vqk", "source");
    const QString held = MakeJob("held.vqk", "held");
    const QString other = MakeJob("other.vqk", "other");
    app.fileOnNew = true;
    const QByteArray sourceBytes = FileBytes(source);
    const QByteArray heldBytes = FileBytes(held);
    const QByteArray otherBytes = FileBytes(other);

    CTheDocument holder(&app);
    BlobPart holderBlob;
    holderBlob.Install(holder);
    ASSERT_TRUE(holder.OpenFile(held, false));

    CTheDocument doc(&app);
    BlobPart blob;
    blob.Install(doc);
    ASSERT_TRUE(doc.OpenFile(other, false));
    for (const QString &target : {source, held}) {
        SCOPED_TRACE(target.toStdString());
        app.fileAnswers.push_back(target);
        try {
            doc.NewFromFile(source);
            ADD_FAILURE() << "the copy went ahead";
        } catch (const CMyException &e) {
            EXPECT_EQ(e.message(), DocumentString(DocStr::FileInUse));
        }
        // The open job was not closed and nothing on disk changed.
        EXPECT_TRUE(doc.IsOpen());
        EXPECT_EQ(doc.GetPathName(), other);
        EXPECT_EQ(FileBytes(source), sourceBytes);
        EXPECT_EQ(FileBytes(held), heldBytes);
    }
    // The holder's job is still its file: a save lands where the next open finds it.
    holderBlob.data = "held, saved again";
    holder.SetModified();
    ASSERT_TRUE(holder.SaveFile());
    holder.CloseFile();
    {
        CTheDocument check(&app);
        BlobPart checkBlob;
        checkBlob.Install(check);
        ASSERT_TRUE(check.OpenFile(held, true));
        EXPECT_EQ(checkBlob.readBack, QByteArray("held, saved again"));
    }

    // A copy that cannot be made (the source went missing) leaves the chosen file whole.
    const QString gone = Path("gone.vqk");
    QFile::copy(source, gone);
    app.fileAnswers.push_back(other);
    doc.CloseFile();
    CTheDocument third(&app);
    const QString missing = gone;
    JobPartOps ops;
    ops.read = [missing](CTheDocument &) { QFile::remove(missing); };
    third.SetPart(JobPart::Orders, ops);
    EXPECT_THROW(third.NewFromFile(gone), CMyException);
    EXPECT_EQ(FileBytes(other), otherBytes);
    const QStringList staged =
        QDir(dir.path()).entryList({QStringLiteral("~qz*"), QStringLiteral("*.~saving-*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(staged.isEmpty()) << staged.join(QLatin1Char(' ')).toStdString();
}

TEST_F(JobSafety, ADamagedFileLeavesTheOpenJobAlone)
{
    const QString damaged = MakeJob("damaged.vqk", QByteArray("\xEF damaged", 9));
    const QByteArray damagedBytes = FileBytes(damaged);
    const QString good = MakeJob("good.vqk", "good");

    struct Command {
        const char *name;
        std::function<void(CTheDocument &)> run;
    } commands[] = {
        {"Open",
         [&](CTheDocument &doc) {
             app.fileAnswers.push_back(damaged);
             doc.OnFileOpen();
         }},
        {"NewFromFile",
         [&](CTheDocument &doc) {
             app.fileAnswers.push_back(damaged);
             doc.OnFileNewFromFile();
         }},
        {"OpenByName", [&](CTheDocument &doc) { EXPECT_FALSE(doc.OpenDocumentFile(damaged)); }},
    };
    for (auto &c : commands) {
        SCOPED_TRACE(c.name);
        CTheDocument doc(&app);
        BlobPart blob;
        blob.Install(doc);
        ASSERT_TRUE(doc.OpenFile(good, false));
        doc.SetModified();
        app.boxAnswers = {JobAnswer::No};
        app.errors.clear();
        EventRecorder rec;
        doc.Attach(&rec);
        c.run(doc);
        EXPECT_EQ(app.errors, QStringList{QStringLiteral("Cannot open file as it is invalid.")});
        EXPECT_FALSE(rec.names.contains(QStringLiteral("FileClosingEvent")));
        EXPECT_TRUE(doc.IsOpen());
        EXPECT_EQ(doc.GetPathName(), good);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(blob.readBack, QByteArray("good"));
        EXPECT_EQ(FileBytes(damaged), damagedBytes);
        doc.Detach(&rec);
        doc.SetModified(false);
        doc.CloseFile();
    }
}

TEST_F(JobSafety, AJobChosenThroughALinkIsReplacedWhereTheLinkPointsAndTheLinkStays)
{
    // Every way a job file is replaced whole (written beside it and renamed over it) must
    // replace the file a symbolic link points to: renaming over the link itself would turn it
    // into a file of its own and leave the job it named as it was.
    const QString source = MakeJob("source.vqk", "from source");
    QDir().mkpath(Path("real"));
    const QString titled = MakeJob("titled.vqk", "titled");
    enum Way { SaveAsTitled, SaveAsUntitled, NewFromFile, StagedNew };
    const struct {
        const char *name;
        Way way;
        QByteArray expected;
    } cases[] = {{"save as, titled", SaveAsTitled, "written"},
                 {"save as, untitled", SaveAsUntitled, "written"},
                 {"new from file", NewFromFile, "from source"},
                 {"staged new", StagedNew, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString real = MakeJob("real/job.vqk", "old");
        const QString link = Path("link.vqk");
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(QStringLiteral("real/job.vqk"), link));
        app.fileOnNew = c.way == StagedNew || c.way == NewFromFile;
        {
            CTheDocument doc(&app);
            BlobPart blob;
            blob.Install(doc);
            app.fileAnswers.push_back(link);
            switch (c.way) {
            case SaveAsTitled:
            case SaveAsUntitled:
                if (c.way == SaveAsTitled) {
                    ASSERT_TRUE(doc.OpenFile(titled, false));
                } else {
                    ASSERT_TRUE(doc.NewFile());
                }
                blob.data = "written";
                doc.SetModified();
                ASSERT_TRUE(doc.SaveFileAs());
                break;
            case NewFromFile:
                ASSERT_TRUE(doc.NewFromFile(source));
                break;
            case StagedNew:
                ASSERT_TRUE(doc.NewFile(true));
                doc.CommitStagedNew();
                break;
            }
            ASSERT_TRUE(doc.CloseFile());
        }
        app.fileOnNew = false;
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        CTheDocument check(&app);
        BlobPart checkBlob;
        checkBlob.Install(check);
        ASSERT_TRUE(check.OpenFile(real, true));
        EXPECT_EQ(checkBlob.readBack, c.expected);
        check.CloseFile();
        EXPECT_EQ(QDir(Path("real")).entryList(QDir::Files), QStringList{QStringLiteral("job.vqk")})
            << "no staged file is left beside the job";
    }
}

TEST_F(JobSafety, SaveAsOntoAJobHeldByAnotherDocumentFailsAndKeepsBoth)
{
    const QString held = MakeJob("held.vqk", "held contents");
    const QString titled = MakeJob("titled.vqk", "titled contents");
    CTheDocument holder(&app);
    ASSERT_TRUE(holder.OpenFile(held, false));
    const QByteArray heldBytes = FileBytes(held);

    struct Case {
        const char *name;
        bool untitled;
    } cases[] = {{"untitled", true}, {"titled", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTheDocument doc(&app);
        if (c.untitled) {
            ASSERT_TRUE(doc.NewFile());
        } else {
            ASSERT_TRUE(doc.OpenFile(titled, false));
        }
        const QString before = doc.GetPathName();
        doc.SetModified();
        app.fileAnswers.push_back(held);
        try {
            doc.SaveFileAs();
            ADD_FAILURE() << "replaced a job held by another document";
        } catch (const CMyException &e) {
            EXPECT_EQ(std::uint32_t(e.hr()), 0x80080202u);
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot save file. Error: ")));
        }
        EXPECT_EQ(FileBytes(held), heldBytes);
        EXPECT_EQ(doc.GetPathName(), before);
        EXPECT_TRUE(doc.IsModified());
        ASSERT_TRUE(doc.SaveFile() || c.untitled);
        doc.SetModified(false);
        doc.CloseFile();
    }
    EXPECT_TRUE(QFile::exists(held));
}

TEST_F(JobSafety, ProgressDuringASaveRunsOnlyTheProgressPaintersAndNoEventLoop)
{
    struct Widget : QWidget {
        int paints = 0;
        QStringList keys;
        void paintEvent(QPaintEvent *) override { ++paints; }
        void keyPressEvent(QKeyEvent *e) override { keys << e->text(); }
    } widget;
    widget.resize(40, 30);
    widget.show();
    QCoreApplication::processEvents();

    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    app.fileAnswers.push_back(Path("pump.vqk"));
    ASSERT_TRUE(doc.SaveFile());

    int paintsInside = -1;
    QStringList keysInside;
    bool timerFired = false;
    bool timerInside = true;
    JobPartOps ops;
    ops.write = [&](CTheDocument &d) {
        const int paintsBefore = widget.paints;
        EXPECT_EQ(d.BitmapEventsSink()->OnProgress(1, 4, 0), 1);
        paintsInside = widget.paints - paintsBefore;
        keysInside = widget.keys;
        timerInside = timerFired;
    };
    doc.SetPart(JobPart::Images, ops);

    // What a progress painter starts is inside the save: no other file operation may start.
    int painterCalls = 0;
    QStringList startedInside;
    const int painter = ui::AddProgressPainter([&] {
        ++painterCalls;
        if (doc.SaveFile())
            startedInside << QStringLiteral("Save");
        if (doc.NewFile())
            startedInside << QStringLiteral("New");
        if (doc.OpenFile(Path("pump.vqk"), false))
            startedInside << QStringLiteral("Open");
        if (doc.SaveFileAs())
            startedInside << QStringLiteral("Save as");
        if (doc.SaveModified())
            startedInside << QStringLiteral("prompt");
        if (doc.CloseFile())
            startedInside << QStringLiteral("Close");
        if (doc.MergeFile(Path("pump.vqk")))
            startedInside << QStringLiteral("Merge");
    });
    QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    QTimer::singleShot(0, &widget, [&] { timerFired = true; });
    widget.update();
    doc.SetModified();
    const bool saved = doc.SaveFile();
    ui::RemoveProgressPainter(painter);
    ASSERT_TRUE(saved);

    EXPECT_GE(painterCalls, 1) << "the progress point runs the progress painters";
    EXPECT_EQ(paintsInside, 0) << "another window's paint waits for the event loop";
    EXPECT_TRUE(keysInside.isEmpty()) << "input waits for the save";
    EXPECT_FALSE(timerInside) << "a timer waits for the save";
    EXPECT_TRUE(startedInside.isEmpty()) << startedInside.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(doc.IsOpen());
    EXPECT_FALSE(doc.IsModified());
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.keys, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(timerFired);
    doc.CloseFile();
}

TEST_F(JobSafety, ProgressOffTheUiThreadOrAfterTheDocumentOnlyContinues)
{
    std::shared_ptr<jvqImage::IBitmapEvents> sink;
    {
        CTheDocument doc(&app);
        sink = doc.BitmapEventsSink();
        int result = 0;
        std::thread worker([&] { result = sink->OnProgress(1, 2, 0); });
        worker.join();
        EXPECT_EQ(result, 1);
        EXPECT_EQ(sink->OnStart(0), 1);
        EXPECT_EQ(sink->OnEnd(0), 1);
        EXPECT_FALSE(CTheDocument::InsideProgressPump());
    }
    EXPECT_EQ(sink->OnProgress(1, 2, 0), 1);
}

// Save as and Close & Compact copy the whole job file; for a large job that takes seconds, and
// the busy message is painted only at progress points, so the copy makes one after every
// stream (before, the copy ran without any). The copy holds every stream as it was.
TEST_F(JobSafety, SaveAsAndCompactCopyTheJobWithAProgressPointAfterEveryStream)
{
    constexpr int kStreams = 40;
    const auto bytesOf = [](int i) { return QByteArray(1000 + 37 * i, char('a' + i % 26)); };
    const QString job = MakeJob("many.vqk");
    {
        CTheDocument doc(&app);
        BlobPart blob;
        blob.Install(doc);
        ASSERT_TRUE(doc.OpenFile(job, false));
        IStoragePtr pictures;
        ASSERT_EQ(doc.RootStorage()->CreateStorage(QStringLiteral("Pictures"),
                                                  STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, pictures),
                  S_OK);
        for (int i = 0; i < kStreams; ++i) {
            IStreamPtr stream = doc.OpenStream(pictures, QStringLiteral("P%1").arg(i), true);
            const QByteArray bytes = bytesOf(i);
            std::uint32_t written = 0;
            ASSERT_EQ(stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written), S_OK);
        }
        pictures.reset();
        doc.SetModified();
        ASSERT_TRUE(doc.SaveFile());
        doc.CloseFile();
    }
    const auto expectPictures = [&](const QString &path) {
        IStoragePtr root;
        ASSERT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, root), S_OK) << path.toStdString();
        IStoragePtr pictures;
        ASSERT_EQ(root->OpenStorage(QStringLiteral("Pictures"), STGM_READ | STGM_SHARE_EXCLUSIVE, pictures), S_OK);
        std::vector<STATSTG> kids;
        ASSERT_EQ(pictures->EnumElements(kids), S_OK);
        EXPECT_EQ(kids.size(), std::size_t(kStreams));
        for (int i = 0; i < kStreams; ++i) {
            IStreamPtr stream;
            ASSERT_EQ(pictures->OpenStream(QStringLiteral("P%1").arg(i), STGM_READ | STGM_SHARE_EXCLUSIVE, stream),
                      S_OK);
            QByteArray got(bytesOf(i).size() + 10, '\0');
            std::uint32_t read = 0;
            stream->Read(got.data(), std::uint32_t(got.size()), &read);
            got.truncate(int(read));
            EXPECT_EQ(got, bytesOf(i)) << i;
        }
    };

    const struct {
        const char *operation;
        bool saveAs;
    } cases[] = {{"Save as", true}, {"Close & Compact", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        CTheDocument doc(&app);
        BlobPart blob;
        blob.Install(doc);
        ASSERT_TRUE(doc.OpenFile(job, false));
        const QString copy = Path("copy.vqk");
        QFile::remove(copy);
        // Points reached while the copy runs: before Save as puts the copy in place, and all
        // of those of Close & Compact, which writes nothing after its copy.
        int pointsDuringCopy = 0;
        const int painter = ui::AddProgressPainter([&] {
            if (!c.saveAs || !QFile::exists(copy))
                ++pointsDuringCopy;
        });
        bool done = false;
        if (c.saveAs) {
            app.fileAnswers.push_back(copy);
            done = doc.SaveFileAs();
        } else {
            done = doc.CloseAndCompact();
        }
        ui::RemoveProgressPainter(painter);
        ASSERT_TRUE(done);
        EXPECT_GE(pointsDuringCopy, kStreams);
        doc.CloseFile();
        expectPictures(c.saveAs ? copy : job);
    }
}

// File modes deny nothing to root, so the read-only fallback is checked in a child that
// runs as an unprivileged user.
TEST_F(JobSafety, AFileWithReadAccessOnlyOpensReadOnly)
{
    const QString path = MakeJob("readonly.vqk");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        int code = 0;
        try {
            FakeJobApplication childApp;
            CTheDocument doc(&childApp);
            if (!doc.OpenDocumentFile(path))
                code = 11;
            else if (!doc.IsReadOnly())
                code = 12;
            else if (childApp.boxes.isEmpty() || childApp.boxes.back() != DocumentString(DocStr::ReadOnlyNotice))
                code = 14;
            doc.CloseFile();
        } catch (...) {
            code = 13;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

// A staging copy that a save of a run which died left beside a job (the job's size, for ever)
// goes with the next save into that folder. Left alone: a temporary job file (after a crash an
// untitled job's only copy), a staging copy another save holds open, one changed within the last
// minute, and a user's file that only looks like one.
TEST_F(JobSafety, ASaveRemovesOnlyTheStagingCopiesThatNobodyWrites)
{
    const QString job = MakeJob("job.vqk");
    const auto aged = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    };
    const auto made = [&](const QString &suffix = QString()) {
        int err = 0;
        const QString path = JobFiles::MakeStagingFile(job, err, suffix);
        EXPECT_FALSE(path.isEmpty()) << err;
        return path;
    };
    int err = 0;
    const QString untitled = JobFiles::MakeTempJobFile(dir.path(), err);
    ASSERT_FALSE(untitled.isEmpty());
    aged(untitled);
    const QString stale = made();
    {
        QFile bytes(stale);
        ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
        bytes.write(FileBytes(job));
    }
    aged(stale);
    const QString staleCompact = made(QStringLiteral(".cmp"));
    aged(staleCompact);
    const QString fresh = made();
    const QString held = made();
    IStoragePtr holder;
    ASSERT_EQ(StgCreateDocfile(held, STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, holder),
              S_OK);
    aged(held);
    const QString lookalike = job + QStringLiteral(".~saving-draft");
    {
        QFile user(lookalike);
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write("the user's own");
    }
    aged(lookalike);

    // The two forms cannot be taken for each other.
    const QString untitledName = QFileInfo(untitled).fileName();
    EXPECT_TRUE(untitledName.startsWith(QStringLiteral("~qz")) && untitledName.endsWith(QStringLiteral(".tmp")));
    EXPECT_FALSE(JobFiles::IsStagingFileName(untitledName));
    for (const QString &path : {stale, staleCompact, fresh, held}) {
        const QString name = QFileInfo(path).fileName();
        EXPECT_TRUE(JobFiles::IsStagingFileName(name)) << name.toStdString();
        EXPECT_FALSE(name.startsWith(QStringLiteral("~qz")) || name.endsWith(QStringLiteral(".tmp")))
            << name.toStdString();
    }
    EXPECT_FALSE(JobFiles::IsStagingFileName(QFileInfo(lookalike).fileName()));

    CTheDocument doc(&app);
    BlobPart blob;
    blob.Install(doc);
    ASSERT_TRUE(doc.OpenFile(job, false));
    ASSERT_TRUE(doc.SaveFile());
    for (const QString &gone : {stale, staleCompact})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    for (const QString &kept : {untitled, fresh, held, lookalike})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();

    // Once its writer lets it go (and it has aged), the held copy goes with the next save too.
    holder.reset();
    aged(held);
    ASSERT_TRUE(doc.SaveFile());
    EXPECT_FALSE(QFileInfo::exists(held));
    EXPECT_TRUE(QFileInfo::exists(untitled));
}

// A job file and the compound file inside it fail alike: one errno gives one code, whichever
// layer met it, and the codes carry words.
TEST(JobFileErrors, JobFilesAndCompoundFilesTurnAnErrnoIntoOneCode)
{
    for (int err = 0; err < 160; ++err) {
        SCOPED_TRACE(err);
        EXPECT_EQ(JobFiles::HResultFromErrno(err), qv::cfb::ErrnoToHResult(err));
    }
    const struct {
        int err;
        HRESULT hr;
    } table[] = {
        {0, S_OK},
        {ENOENT, STG_E_FILENOTFOUND},
        {ENOTDIR, STG_E_PATHNOTFOUND},
        {EACCES, STG_E_ACCESSDENIED},
        {EISDIR, STG_E_ACCESSDENIED},
        {ENOSPC, STG_E_MEDIUMFULL},
        {EFBIG, STG_E_MEDIUMFULL},
        {EEXIST, STG_E_FILEALREADYEXISTS},
        {EAGAIN, STG_E_LOCKVIOLATION},
        {EINVAL, STG_E_INVALIDNAME},
        {ENAMETOOLONG, STG_E_INVALIDNAME},
        {EIO, HRESULT_FROM_WIN32(1117)},
        {EROFS, E_DISK_READ_ONLY},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.err);
        EXPECT_EQ(HResultFromErrno(row.err), row.hr);
        EXPECT_FALSE(SystemMessageText(row.hr).isEmpty()) << "every code has words";
    }
}
