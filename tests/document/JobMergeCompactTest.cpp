// Merging job files into the open job and closing with compaction.

#include "JobTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace jobtest;

namespace {

// The file a document's root storage lives in (known while its parts are read, before the
// job path is set).
QString RootFile(CTheDocument &doc)
{
    // With no root storage, or when Stat fails, the name comes back empty, so the hooks below that
    // look for a ".cmp" ending do not fire.
    STATSTG st;
    if (!doc.RootStorage() || FAILED(doc.RootStorage()->Stat(st)))
        return {};
    return st.name;
}

// Staged copies ("….~saving-…") and temporary job files ("~qz…") left in a folder.
QStringList StagedFiles(const QString &folder)
{
    // Gives bare names from this one folder, not from its subfolders. Names that begin with a dot
    // count as hidden on Unix and would be missed without the Hidden flag.
    return QDir(folder).entryList({QStringLiteral("~qz*"), QStringLiteral("*.~saving-*")}, QDir::Files | QDir::Hidden);
}

// Gives each test its own temporary folder and fake application, so queued answers and logged
// messages do not carry over. Documents are locals of the tests and are destroyed before the
// application they point to.
class JobMergeCompact : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
    }
    QString Path(const QString &name) const { return dir.filePath(name); }

    // Builds a job by running a document through new, save and close, with the contents carried by
    // the blob part. The checks are EXPECT because ASSERT needs a function returning void; the
    // path is therefore returned even if a step failed.
    QString MakeJob(const QString &name, const QByteArray &contents)
    {
        CTheDocument doc(&app);
        BlobPart blob;
        blob.Install(doc);
        blob.data = contents;
        EXPECT_TRUE(doc.NewFile());
        // The answer must be queued before SaveFile, which asks for a path because the new job has
        // none yet.
        app.fileAnswers.push_back(Path(name));
        EXPECT_TRUE(doc.SaveFile());
        EXPECT_TRUE(doc.CloseFile());
        return Path(name);
    }

    QTemporaryDir dir;
    FakeJobApplication app;
};

// Runs the merge command three times on one open document: to the end, cancelled, and with a
// missing file.
TEST_F(JobMergeCompact, MergesChosenFilesInByteOrderSkippingTheOpenJob)
{
    const QString a = MakeJob(QStringLiteral("a.vqk"), "A");
    const QString upper = MakeJob(QStringLiteral("B.vqk"), "B");
    const QString c = MakeJob(QStringLiteral("c.vqk"), "C");
    const QString own = MakeJob(QStringLiteral("own.vqk"), "own");

    CTheDocument doc(&app);
    BlobPart blob;
    blob.Install(doc);
    QStringList merged;
    // Stands in for the real merge and records the order of the files. It also checks the state
    // during the call: the other job is open read-only and the target holds exactly one guard.
    doc.Parts().merge = [&merged](CTheDocument &target, CTheDocument &other) {
        EXPECT_TRUE(other.IsReadOnly());
        EXPECT_EQ(target.GuardDepth(), 1);
        merged << other.GetPathName();
    };
    ASSERT_TRUE(doc.OpenFile(own, false));

    // The answer is deliberately out of order and includes the open job. 'B' is 0x42, 'a' 0x61 and
    // 'c' 0x63, so the expected order is B, a, c, with own left out.
    app.mergeAnswers.push_back(QStringList{c, own, a, upper});
    // Opening the jobs may have logged texts already; clearing them makes front() the first text
    // of this command.
    app.busy.clear();
    doc.OnFileMerge();
    EXPECT_EQ(merged, (QStringList{upper, a, c})) << "'B' sorts before 'a' byte by byte";
    EXPECT_EQ(app.busy.front(), QStringLiteral("Merging file ... please wait."));
    EXPECT_TRUE(app.busy.contains(QStringLiteral("Merging file ... please wait. B")));
    EXPECT_TRUE(app.busy.back().isEmpty());
    EXPECT_EQ(app.title, QStringLiteral("Quorvantelle - ") + own);
    EXPECT_EQ(app.waitDepth, 0);

    // Cancelled through the busy indicator: nothing more is merged.
    merged.clear();
    app.cancelBusy = true;
    app.mergeAnswers.push_back(QStringList{a, c});
    doc.OnFileMerge();
    EXPECT_TRUE(merged.isEmpty());
    // Must be reset, or the next run would be cancelled as well.
    app.cancelBusy = false;

    // An error stops the command and is reported.
    merged.clear();
    // In byte order the missing file falls between a and c: a is merged, the open fails, and c is
    // never reached.
    app.mergeAnswers.push_back(QStringList{a, Path(QStringLiteral("b-missing.vqk")), c});
    doc.OnFileMerge();
    EXPECT_EQ(merged, QStringList{a});
    // The list is not cleared between the runs, so a size of one also shows that the first two
    // reported nothing.
    ASSERT_EQ(app.errors.size(), 1);
    EXPECT_TRUE(app.errors.front().startsWith(QStringLiteral("Cannot open file.")));
}

TEST_F(JobMergeCompact, AfterAMergeTheCataloguesHoldTheOpenJobsFolders)
{
    const QString other = MakeJob(QStringLiteral("other.vqk"), "x");
    ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("other#templates"))));
    const QString own = MakeJob(QStringLiteral("own.vqk"), "y");
    ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("own#templates"))));

    CTheDocument doc(&app);
    doc.Parts().merge = [](CTheDocument &, CTheDocument &) {};
    ASSERT_TRUE(doc.OpenFile(own, false));
    const QString ownChoice = app.catalogues.back();
    EXPECT_EQ(ownChoice, QStringLiteral("default|") + Path(QStringLiteral("own#templates")));

    ASSERT_TRUE(doc.MergeFile(other));
    // The other job's folder must have been chosen at some point, and the open job's folder chosen
    // again last.
    EXPECT_TRUE(app.catalogues.contains(QStringLiteral("default|") + Path(QStringLiteral("other#templates"))));
    EXPECT_EQ(app.catalogues.back(), ownChoice);

    // Also when the merge itself fails.
    doc.Parts().merge = [](CTheDocument &, CTheDocument &) { throw std::runtime_error("merge failed"); };
    // Called directly, MergeFile lets the exception through to its caller, so the catalogues and
    // the guard have to be restored while it unwinds.
    EXPECT_THROW(doc.MergeFile(other), std::runtime_error);
    EXPECT_EQ(app.catalogues.back(), ownChoice);
    EXPECT_EQ(doc.GuardDepth(), 0);
}

TEST_F(JobMergeCompact, CompactionGivesASmallerFileThatReadsTheSame)
{
    const QString path = MakeJob(QStringLiteral("big.vqk"), QByteArray(3 << 20, 'x'));
    {
        CTheDocument doc(&app);
        BlobPart blob;
        blob.Install(doc);
        ASSERT_TRUE(doc.OpenFile(path, false));
        blob.data = "small now";
        ASSERT_TRUE(doc.SaveFile());
        ASSERT_TRUE(doc.CloseFile());
    }
    // Measured after the contents shrank from 3 MiB to 9 bytes and were saved, so the drop checked
    // below comes from compaction and not from the shorter contents.
    const qint64 before = QFileInfo(path).size();
    // A file of the user's that happens to bear the name of a copy is not the copy.
    {
        QFile user(path + QStringLiteral(".cmp"));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write("the user's own");
    }

    CTheDocument doc(&app);
    BlobPart blob;
    blob.Install(doc);
    ASSERT_TRUE(doc.OpenFile(path, false));
    const GUID id = doc.Identity();
    doc.OnFileCloseAndCompact();
    EXPECT_TRUE(app.errors.isEmpty()) << app.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_EQ(FileBytes(path + QStringLiteral(".cmp")), QByteArray("the user's own"));
    EXPECT_TRUE(StagedFiles(dir.path()).isEmpty()) << StagedFiles(dir.path()).join(QLatin1Char(' ')).toStdString();
    EXPECT_LT(QFileInfo(path).size(), before / 2);
    EXPECT_EQ(app.title, QStringLiteral("Quorvantelle"));

    ASSERT_TRUE(doc.OpenFile(path, false));
    EXPECT_EQ(blob.readBack, QByteArray("small now"));
    EXPECT_EQ(doc.Identity(), id);
    doc.CloseFile();
}

TEST_F(JobMergeCompact, CompactingAnUntitledJobClosesItThenCannotOpen)
{
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    // Taken now because the command closes the job, and the test must still check that its
    // temporary file is gone.
    const QString temp = doc.GetTempPath();
    doc.SetModified();
    // Answers the question about saving the modified job. Nothing is saved, so there is no file to
    // compact and one error is expected.
    app.boxAnswers = {JobAnswer::No};
    doc.OnFileCloseAndCompact();
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_FALSE(QFile::exists(temp));
    ASSERT_EQ(app.errors.size(), 1);
    EXPECT_TRUE(app.errors.front().startsWith(QStringLiteral("The file cannot be opened.")))
        << app.errors.front().toStdString();
}

TEST_F(JobMergeCompact, FailedCompactionKeepsTheOriginalAndLeavesNoCopy)
{
    const QString path = MakeJob(QStringLiteral("keep.vqk"), QByteArray(200000, 'k'));
    const QByteArray original = FileBytes(path);

    struct Case {
        const char *name;
        std::function<void(CTheDocument &)> sabotage;
    } cases[] = {
        // The copy does not read back: the part reader refuses it.
        {"check",
         [&](CTheDocument &doc) {
             JobPartOps ops;
             // Throws only while the copy is being read.
             ops.read = [path](CTheDocument &d) {
                 if (RootFile(d).endsWith(QStringLiteral(".cmp")))
                     throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile);
             };
             doc.SetPart(JobPart::Payments, ops);
         }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.OpenFile(path, false));
        // Armed after OpenFile, so the hook first runs when the command reads the job again.
        c.sabotage(doc);
        app.errors.clear();
        doc.OnFileCloseAndCompact();
        EXPECT_EQ(app.errors.size(), 1);
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_EQ(FileBytes(path), original);
        EXPECT_TRUE(StagedFiles(dir.path()).isEmpty());
    }
}

// The compact copy fails for want of space (a child process may not write past the limit):
// with no room for even the new file's header, and partway through the copy. Either way the
// user is told the compaction failed and why, and the job stays as it was.
TEST_F(JobMergeCompact, FailedCopyKeepsTheOriginalAndSaysWhy)
{
    const QString path = MakeJob(QStringLiteral("copy.vqk"), QByteArray(400000, 'c'));
    const QByteArray original = FileBytes(path);
    // A limit of 0 stops the first write; 64 KiB stops the copy partway, as the contents alone are
    // 400000 bytes.
    for (const rlim_t bytes : {rlim_t(0), rlim_t(64 * 1024)}) {
        SCOPED_TRACE(bytes);
        // The limit applies to a whole process, and a lowered hard limit cannot normally be raised
        // again, so only a child may take it on.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Failed assertions here would not reach the parent's test result, so each failure has its
        // own exit code. Leaving through _exit skips destructors; otherwise the child's copy of
        // the fixture would delete the folder the parent still uses.
        if (child == 0) {
            FakeJobApplication childApp;
            CTheDocument doc(&childApp);
            if (!doc.OpenFile(path, false))
                ::_exit(10);
            // By default this signal kills the process. Ignored, it lets the write fail with an
            // error that the document can report.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            doc.OnFileCloseAndCompact();
            if (childApp.errors.size() != 1)
                ::_exit(11);
            if (doc.IsOpen())
                ::_exit(12);
            const QString &text = childApp.errors.front();
            if (!text.startsWith(QStringLiteral("Cannot compact file: "))
                || !text.contains(SystemMessageText(STG_E_MEDIUMFULL).trimmed())) {
                std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
                ::_exit(13);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit code means something only if the child ended by itself and not through a
        // signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(FileBytes(path), original);
        EXPECT_TRUE(StagedFiles(dir.path()).isEmpty());
    }
}

TEST_F(JobMergeCompact, FailedRenameKeepsTheOriginal)
{
    const QString sub = Path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString path = sub + QStringLiteral("/job.vqk");
    {
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.NewFile());
        app.fileAnswers.push_back(path);
        ASSERT_TRUE(doc.SaveFile());
        doc.CloseFile();
    }
    const QByteArray original = FileBytes(path);
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.OpenFile(path, false));
    // The check runs after the copy is written and before the rename: replacing the job with
    // a folder there makes rename(2) fail.
    JobPartOps ops;
    ops.read = [path](CTheDocument &d) {
        if (RootFile(d).endsWith(QStringLiteral(".cmp"))) {
            QFile::rename(path, path + QStringLiteral(".held"));
            QDir().mkdir(path);
            // A file inside keeps the folder from being removed or replaced as an empty one.
            QFile::copy(path + QStringLiteral(".held"), path + QStringLiteral("/inside"));
        }
    };
    doc.SetPart(JobPart::Payments, ops);
    doc.OnFileCloseAndCompact();
    EXPECT_EQ(app.errors.size(), 1);
    // Looks in the subfolder, since the listing of the outer folder would not reach it.
    EXPECT_TRUE(StagedFiles(sub).isEmpty());
    // The job's path is a folder by now, so the original bytes are compared under the name they
    // were moved to.
    EXPECT_EQ(FileBytes(path + QStringLiteral(".held")), original);
}

} // namespace
