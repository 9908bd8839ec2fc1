// The export progress dialog over a real job with a scripted writer: which subjects and
// images reach the writer, the texts and bars on the way, Abort, the missing-file box, a
// quit request, an exception and the dialog destroyed mid-run; real writers through the run
// (files kept after an abort, the image bar moved by a real save); and the preview's crop
// and placement.
#include "export/wizard/ExportRunDlg.h"

#include "export/wizard/ExportCatalogue.h"
#include "platform/registry/SettingsStore.h"

#include "ImageExportTestJob.h"
#include "support/FileSyncSpy.h"
#include "common/PathUtils.h"
#include "common/PumpMessagesAndIdle.h"
#include "engine/imaging/JpegCodec.h"
#include "images/JobImageAdjustments.h"
#include "platform/com/ProcessWide.h"
#include "common/TextLines.h"
#include "composite/Render.h"
#include "document/MatchTable.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportTypes.h"
#include "export/wizard/ExportWizardCommand.h"
#include "images/ImageCtl.h"
#include "images/JobImageLinks.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>
#include <QProcess>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

namespace exportrun {

using imageexport::ExportJob;

// What the writer saw of one ExportItem call, and what the dialog showed at that moment.
struct RunCall
{
    QString item;
    QSize bitmap; // empty: no bitmap
    QString status;
    // Stays -1 when the writer was given no dialog to look at, so a real bar value of 0 cannot be
    // confused with "not read".
    int runBar = -1;
};

// A writer that puts nothing on disk. It notes each call it gets and what the dialog shows at that
// moment, and answers as the test has set it up, so the tests can check the run's decisions apart
// from any real file output.
struct ScriptedWriter : CExportTo
{
    using CExportTo::CExportTo;

    // Set to false, the run must close with result 2 and call neither ExportItem nor End.
    bool beginResult = true;
    bool withoutImages = false;
    bool poseImages = false;
    bool begun = false;
    // Has no value until End is called. That keeps three outcomes apart: not ended at all, ended
    // as completed, and ended as not completed.
    std::optional<bool> ended;
    std::vector<RunCall> calls;
    // Not owned. RunJob::Run sets it before the run and clears it afterwards. Tests that build
    // their own CExportDlg around another writer leave it null, and then the calls carry no status
    // and a bar of -1.
    CExportDlg *dialog = nullptr;
    // The call number starts at 1, because ExportItem records the call before it asks for the
    // answer.
    std::function<bool(int call)> onItem; // answers ExportItem; true when not set

    bool Begin() override
    {
        begun = true;
        return beginResult;
    }
    void End(bool completed) override { ended = completed; }
    bool ExportsPoseImages() const override { return poseImages; }
    bool IncludesSubjectsWithoutImages() const override { return withoutImages; }
    bool ExportItem(const QString &item, const ExportBitmapPtr &bitmap, const ExportBitmapPtr &, const ExportBitmapPtr &,
                    const CROPSCALE &, bool) override
    {
        // The bitmap may be null, as for a subject sent out without a picture. Its size is noted
        // rather than the pointer, so the record does not keep pictures alive for the rest of the
        // run.
        RunCall call{item, bitmap ? QSize(bitmap->GetWidth(), bitmap->GetHeight()) : QSize(), QString(), -1};
        if (dialog) {
            // The dialog's controls carry their numeric ID as object name, which is how every
            // lookup in these tests reaches them.
            call.status = dialog->findChild<QLabel *>(QString::number(CExportDlg::IDC_STATUS))->text();
            call.runBar = dialog->findChild<QProgressBar *>(QString::number(CExportDlg::IDC_RUN_PROGRESS))->value();
        }
        // Recorded before the scripted answer runs, so a call that throws, aborts or destroys the
        // dialog is still counted.
        calls.push_back(call);
        return onItem ? onItem(int(calls.size())) : true;
    }
    /// The save's progress, as a writer's image save reports it.
    void Progress(int done, int total) { m_bitmapEvents->OnProgress(done, total, 0); }
};

// A job with a run and a scripted writer around it, plus what the dialog showed when it ended. The
// member order matters: run is built from the base's doc and writer from run, and they are
// destroyed in the opposite order.
struct RunJob : ExportJob
{
    CExport run{*doc};
    ScriptedWriter writer{run};

    // The export settings are reached through a static call and outlive the job, so they are put
    // back to defaults both here and in the destructor. Otherwise a path or a WhatImages value
    // from one test would steer the next one.
    RunJob() { CExport::Settings() = EXPORT_SETTINGS(); }
    ~RunJob() { CExport::Settings() = EXPORT_SETTINGS(); }

    /// Runs the dialog modally as the export command does; the dialog's result.
    int Run(const std::function<void(CExportDlg &)> &before = {})
    {
        // The dialog lives only for this call, so everything a test wants to check afterwards is
        // copied into members before it goes.
        CExportDlg dlg(*doc, writer);
        writer.dialog = &dlg;
        if (before)
            before(dlg);
        // 1 means the run went through to its end, 2 that it was stopped or did not start.
        const int result = dlg.exec();
        summary = dlg.Summary();
        subjectText = Text(dlg, CExportDlg::IDC_SUBJECT_TEXT);
        imageBar = dlg.findChild<QProgressBar *>(QString::number(CExportDlg::IDC_IMAGE_PROGRESS))->value();
        runBar = dlg.findChild<QProgressBar *>(QString::number(CExportDlg::IDC_RUN_PROGRESS))->value();
        // The dialog dies on return, and the writer outlives it.
        writer.dialog = nullptr;
        return result;
    }
    static QString Text(CExportDlg &dlg, int id) { return dlg.findChild<QLabel *>(QString::number(id))->text(); }
    QStringList Items() const
    {
        // One entry for each ExportItem call, in order: the subject's last name, then " +" if a
        // bitmap came with it or " -" if not. A subject sent out with two images appears twice.
        QStringList out;
        for (const RunCall &c : writer.calls)
            out << doc->GetItemLastName(c.item) + (c.bitmap.isEmpty() ? QStringLiteral(" -") : QStringLiteral(" +"));
        return out;
    }

    QString subjectText;
    QString summary; // the closing count
    int imageBar = -1;
    int runBar = -1;
};

TEST(ExportRun, ThreeSubjectsShowTheirNumbersAndTheBarsRise)
{
    RunJob job;
    for (const char *name : {"A", "B", "C"})
        job.Image(job.Subject(name, "x"), 30, 20);
    EXPECT_EQ(job.Run(), 1);
    ASSERT_EQ(job.writer.calls.size(), 3u);
    EXPECT_EQ(job.writer.calls[0].status, QStringLiteral("Subject 1 of 3"));
    EXPECT_EQ(job.writer.calls[2].status, QStringLiteral("Subject 3 of 3"));
    // During a call the run bar counts the subjects already finished, in whole percent: 0 of 3 is
    // 0, 1 of 3 is 33 and 2 of 3 is 66. It reaches 100 only after the last subject.
    EXPECT_EQ(job.writer.calls[0].runBar, 0);
    EXPECT_EQ(job.writer.calls[1].runBar, 33);
    EXPECT_EQ(job.writer.calls[2].runBar, 66);
    EXPECT_EQ(job.runBar, 100);
    EXPECT_EQ(job.imageBar, 100);
    // A completed run clears the subject text; a run stopped in the middle keeps it, as the abort
    // test below checks.
    EXPECT_EQ(job.subjectText, QString());
    EXPECT_EQ(job.writer.calls[0].bitmap, QSize(30, 20));
    EXPECT_EQ(job.writer.ended, std::optional<bool>(true));
}

TEST(ExportRun, NoSubjectsStillBeginsAndEndsTheWriter)
{
    RunJob job;
    // Having nothing to export counts as completed, not as a failure: the result is 1 and the
    // writer is ended with true.
    EXPECT_EQ(job.Run(), 1);
    EXPECT_TRUE(job.writer.begun);
    EXPECT_TRUE(job.writer.calls.empty());
    EXPECT_EQ(job.writer.ended, std::optional<bool>(true));
}

TEST(ExportRun, NoSubjectsGiveTheStandardTypeAnEmptyTextFile)
{
    RunJob job;
    CExport::Settings().Path = job.out.path();
    const STANDARD type(QStringLiteral("Lab"), 20, 30, 300, 10, 24, 0, QStringLiteral("@,f"), QStringLiteral("img"),
                        QStringLiteral("index.txt"), false);
    const std::unique_ptr<CExportTo> writer = type.CreateExportTo(job.run);
    CExportDlg dlg(*job.doc, *writer);
    EXPECT_EQ(dlg.exec(), 1);
    QFile index(job.out.filePath(QStringLiteral("index.txt")));
    // Existence is checked apart from the size, because QFile also gives size 0 for a file that is
    // not there.
    ASSERT_TRUE(index.exists());
    EXPECT_EQ(index.size(), 0);
}

TEST(ExportRun, BeginFalseClosesAtOnce)
{
    RunJob job;
    job.Image(job.Subject("A", "x"));
    job.writer.beginResult = false;
    EXPECT_EQ(job.Run(), 2);
    EXPECT_TRUE(job.writer.calls.empty());
    // End belongs to a Begin that succeeded. A writer that refused to begin gets no End, not even
    // one with false.
    EXPECT_FALSE(job.writer.ended.has_value());
}

TEST(ExportRun, AWriteFailingWhileTheWriterBeginsIsShownAndNothingRuns)
{
    // The yearbook writer writes README.TXT as it begins; a full disk there must give the
    // error box and a run that never starts, not an exception out of the dialog.
    RunJob job;
    job.Image(job.Subject("A", "x"));
    CExport::Settings().Path = job.out.path();
    const YEARBOOK type(QStringLiteral("Yearbook"), 32, 40, 300, 10, false, 64, 80, 600,
                        QStringLiteral(":^/^@^G^l^f^h^p^t^"), QString(), 10, false, QStringLiteral("CD"));
    const std::unique_ptr<CExportTo> writer = type.CreateExportTo(job.run);
    CExportDlg dlg(*job.doc, *writer);

    // A file-size limit makes the README write fail half way, as a full disk would.
    struct rlimit saved {};
    // The limit holds for the whole process, so the old value is kept to be put back as soon as
    // the run returns.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, whose default action kills the process. With the signal
    // ignored, the write fails with an error that the writer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    limit.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int result = dlg.exec();
    // Put back before the first expectation, so that neither a failed check nor the test's own
    // output runs under the 64-byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, 2);
    ASSERT_EQ(job.dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(job.dialogs.messageBoxes[0].text.startsWith(QStringLiteral("Unable to write file")))
        << job.dialogs.messageBoxes[0].text.toStdString();
    EXPECT_TRUE(job.dialogs.messageBoxes[0].text.contains(QStringLiteral("README.TXT")));
    // The index file is missing, which shows that the writer got no further than its README.
    EXPECT_FALSE(QFile::exists(job.out.filePath(QStringLiteral("CD/INDEX.TXT"))));
}

TEST(ExportRun, AbortInTheFirstSubjectKeepsItsTextAndImageBar)
{
    RunJob job;
    const QString first = job.Subject("A", "x");
    job.Image(first);
    job.Image(job.Subject("B", "x"));
    // Abort is clicked while the first subject is inside the writer, and the writer still answers
    // true. The stop must therefore come from the dialog noticing the click, not from the writer's
    // answer.
    job.writer.onItem = [&](int) {
        // 2 of 5 steps is 40 percent. The bar must still read 40 at the end, because a stopped run
        // does not fill it to 100.
        job.writer.Progress(2, 5);
        QTest::mouseClick(job.writer.dialog->findChild<QPushButton *>(QStringLiteral("2")), Qt::LeftButton);
        return true;
    };
    EXPECT_EQ(job.Run(), 2);
    EXPECT_EQ(job.writer.calls.size(), 1u);
    EXPECT_EQ(job.writer.ended, std::optional<bool>(false));
    // The text of the subject in hand stays on show after the stop, so the user can see where the
    // run ended.
    EXPECT_EQ(job.subjectText, job.doc->GetItemTagText(first));
    EXPECT_FALSE(job.subjectText.isEmpty());
    EXPECT_EQ(job.imageBar, 40);
}

TEST(ExportRun, EscAndEnterDuringTheRun)
{
    RunJob job;
    job.Image(job.Subject("A", "x"));
    job.Image(job.Subject("B", "x"));
    job.writer.onItem = [&](int) {
        // Enter comes first, while nothing has asked the run to stop. If it closed the dialog as a
        // default button would, the visibility check right after it would catch that. Esc then
        // sets the stop, which ends the run after this subject.
        QTest::keyClick(job.writer.dialog, Qt::Key_Return);
        EXPECT_TRUE(job.writer.dialog->isVisible()); // Enter does nothing
        QTest::keyClick(job.writer.dialog, Qt::Key_Escape);
        EXPECT_TRUE(job.writer.dialog->isVisible()); // Esc only asks the run to stop
        return true;
    };
    EXPECT_EQ(job.Run(), 2);
    EXPECT_EQ(job.writer.calls.size(), 1u);
    EXPECT_EQ(job.writer.ended, std::optional<bool>(false));
}

TEST(ExportRun, EscTypedOnTheDialogWindowAsksTheRunToStop)
{
    // Esc as the keyboard gives it: through the dialog's window, not sent to the widget.
    RunJob job;
    job.Image(job.Subject("A", "x"));
    job.Image(job.Subject("B", "x"));
    job.Image(job.Subject("C", "x"));
    job.writer.onItem = [&](int call) {
        // Only the first call types the key. Later calls just answer true, so a run that lost the
        // key would go through all three subjects and return 1.
        if (call == 1) {
            // The dialog active with its own focus, as on screen: the key goes to the
            // focused control first.
            job.writer.dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(job.writer.dialog));
            QTest::keyClick(job.writer.dialog->windowHandle(), Qt::Key_Escape);
        }
        return true;
    };
    EXPECT_EQ(job.Run(), 2);
    // The test does not fix the exact moment the key takes effect: stopping after the first or the
    // second subject is accepted, reaching the third is not.
    EXPECT_LE(job.writer.calls.size(), 2u);
    EXPECT_EQ(job.writer.ended, std::optional<bool>(false));
}

TEST(ExportRun, WhichImagesGoOut)
{
    struct Case
    {
        const char *name;
        bool poseImages;
        int whatImages;
        QStringList expected;
    };
    // A has two images, of which only the second has a pose; B has one without a pose. With a
    // writer that takes pose images, 1 sends just the posed ones, so A goes out once and B without
    // a picture, and 2 sends all, so A goes out twice. With a writer that does not take them, the
    // setting changes nothing and each subject goes out once.
    const Case cases[] = {
        {"primary only", false, 2, {"A +", "B +"}},
        {"poses: a subject without posed images goes out without image", true, 1, {"A +", "B -"}},
        {"all images", true, 2, {"A +", "A +", "B +"}},
        {"writer without pose images", false, 1, {"A +", "B +"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunJob job;
        const QString a = job.Subject("A", "x");
        job.Image(a);
        // The pose is put on A's second image, so the posed image and the subject's first image
        // are different ones.
        JobImageLinks::Of(*job.doc).AddImagePose(job.Image(a), QStringLiteral("Pose 1"));
        job.Image(job.Subject("B", "x"));
        job.writer.poseImages = c.poseImages;
        CExport::Settings().WhatImages = c.whatImages;
        EXPECT_EQ(job.Run(), 1);
        EXPECT_EQ(job.Items(), c.expected);
    }
}

TEST(ExportRun, SubjectsWithoutImagesAndDeadPrimaryReferences)
{
    // Three kinds of subject: A has no image, B refers to an image that is not there, and C is
    // sound. The writer's wish for subjects without images brings in A, but B is left out either
    // way.
    for (const bool withoutImages : {false, true}) {
        SCOPED_TRACE(withoutImages);
        RunJob job;
        job.Subject("A", "none");
        const QString dead = job.Subject("B", "dead");
        job.Image(dead);
        job.Image(job.Subject("C", "live"));
        // B's only match row now names an image number the job does not have.
        CMatchTable &table = job.doc->GetMatchTable();
        // A has no image, so the job's first image, number 1, is B's.
        const auto row = table.FindImage(1);
        CMatchTable::MATCH match = table.GetAt(row);
        match.number = 999;
        table.SetAt(row, match);
        // The row's number was changed in place, so the index of image numbers is rebuilt before
        // the run looks anything up in it.
        table.ReindexImageNumbers();
        job.writer.withoutImages = withoutImages;
        EXPECT_EQ(job.Run(), 1);
        EXPECT_EQ(job.Items(), withoutImages ? (QStringList{"A -", "C +"}) : (QStringList{"C +"}));
    }
}

// A subject whose image keeps its own file, and the file's good bytes.
struct FileJob : RunJob
{
    QString file = Path(QStringLiteral("b.png"));
    // The PNG bytes as first written, so a test can put the file back exactly during the run.
    QByteArray good;

    // The file is there while the image is added and is removed afterwards, so every test starts
    // with a job whose image names a file that has gone missing.
    FileJob()
    {
        QBuffer buffer(&good);
        buffer.open(QIODevice::WriteOnly);
        imagejob::Picture(12, 9)->GetImage().save(&buffer, "PNG");
        Put(good);
        Image(Subject("B", "x"), imagejob::Picture(12, 9), file);
        QFile::remove(file);
    }
    // Opening for writing empties the file first, so the good bytes fully replace broken ones.
    // ASSERT_TRUE returns from the function it stands in, which works here because the function
    // returns nothing; a caller goes on after such a failure.
    void Put(const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST(ExportRun, MissingSourceFileAsksAbortRetryIgnore)
{
    struct Case
    {
        const char *name;
        int answer;
        int result;
        QStringList items;
        std::optional<bool> ended;
        QString summary;
        // Has a default so that the cases with a missing file can leave it out.
        bool unreadable = false;
    };
    const QString one = QStringLiteral("Finished, 1 exported");
    const Case cases[] = {
        {"retry after restoring", IDRETRY, 1, {"B +"}, true, one},
        {"ignore",
         IDIGNORE,
         1,
         {"B -"},
         true,
         one + QStringLiteral("\n1 exported without the picture: the picture file could not be read (B, x)")},
        {"abort", IDABORT, 2, {}, false, QStringLiteral("Stopped, 0 exported")},
        {"unreadable, retry after restoring", IDRETRY, 1, {"B +"}, true, one, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileJob job;
        // Now the file exists but cannot be decoded. The box must then say "Cannot open" instead
        // of "Cannot find", with the same three buttons.
        if (c.unreadable)
            job.Put("not a picture");
        int boxes = 0;
        // Stands in for the user at the box: it checks the request, counts it and returns the
        // button pressed.
        job.dialogs.hook = [&](const ui::MessageBoxRequest &request) {
            ++boxes;
            EXPECT_EQ(request.text, (c.unreadable ? QStringLiteral("Cannot open bitmap image file ")
                                                  : QStringLiteral("Cannot find bitmap image file ")) + job.file);
            // The low four bits of message box flags hold the set of buttons; the icon and other
            // options lie above them.
            EXPECT_EQ(request.flags & 0xF, unsigned(MB_ABORTRETRYIGNORE));
            // The file comes back while the box is still open, so the retry that follows finds it.
            // If the run did not read it again, the box would come a second time and the count of
            // 1 below would fail.
            if (c.answer == IDRETRY)
                job.Put(job.good);
            return c.answer;
        };
        EXPECT_EQ(job.Run(), c.result);
        EXPECT_EQ(boxes, 1);
        // After Abort the list is empty: the writer does not get the subject whose picture failed.
        // After Ignore it gets the subject without a bitmap, and the closing summary names it.
        EXPECT_EQ(job.Items(), c.items);
        EXPECT_EQ(job.writer.ended, c.ended);
        EXPECT_EQ(job.summary, c.summary) << job.summary.toStdString();
    }
}

TEST(ExportRun, DraftsNeverAskForTheSourceFile)
{
    FileJob job;
    CExport::Settings().UseDrafts = true;
    EXPECT_EQ(job.Run(), 1);
    EXPECT_TRUE(job.dialogs.messageBoxes.empty());
    // The source file is missing in this job too, yet a bitmap arrives, so with drafts on the
    // picture cannot have come from that file.
    EXPECT_EQ(job.Items(), QStringList{"B +"});
}

TEST(ExportRun, QuitRequestStopsAfterTheSubjectInHand)
{
    RunJob job;
    for (const char *name : {"A", "B", "C"})
        job.Image(job.Subject(name, "x"));
    job.writer.onItem = [&](int call) {
        // Posted rather than sent, so the event waits in the queue until the run next lets events
        // through, after this call has returned. The queue takes ownership of the event, which is
        // why it is allocated with new.
        if (call == 1)
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        return true;
    };
    EXPECT_EQ(job.Run(), 2);
    EXPECT_EQ(job.writer.calls.size(), 1u);
    EXPECT_EQ(job.writer.ended, std::optional<bool>(false));
}

TEST(ExportRun, AnExceptionIsShownAndEndsTheWriterAsNotCompleted)
{
    RunJob job;
    job.Image(job.Subject("A", "x"));
    job.Image(job.Subject("B", "x"));
    // The return type is written out because a lambda that only throws would be deduced as
    // returning void and would not convert to the writer's callback type.
    job.writer.onItem = [](int) -> bool { throw std::runtime_error("disk on fire"); };
    EXPECT_EQ(job.Run(), 2);
    EXPECT_EQ(job.writer.calls.size(), 1u);
    EXPECT_EQ(job.writer.ended, std::optional<bool>(false));
    // All texts are joined before the search, so the check does not depend on which box carried
    // the message.
    EXPECT_TRUE(job.dialogs.Texts().join(u'|').contains(QStringLiteral("disk on fire")));
}

TEST(ExportRun, WriterAbortAnswerStopsTheRun)
{
    // A writer that met Abort in its own box (an image it could not write).
    struct AbortingWriter : ScriptedWriter
    {
        using ScriptedWriter::ScriptedWriter;
        bool ExportItem(const QString &item, const ExportBitmapPtr &b, const ExportBitmapPtr &m,
                        const ExportBitmapPtr &g, const CROPSCALE &c, bool f) override
        {
            // Called for its record of the call; its answer is dropped, since this writer answers
            // false whatever the script says.
            ScriptedWriter::ExportItem(item, b, m, g, c, f);
            m_abortRequested = true;
            return false;
        }
    };
    RunJob job;
    job.Image(job.Subject("A", "x"));
    job.Image(job.Subject("B", "x"));
    // This writer takes the place of job.writer, so the dialog is run here directly instead of
    // through RunJob::Run.
    AbortingWriter writer(job.run);
    CExportDlg dlg(*job.doc, writer);
    EXPECT_EQ(dlg.exec(), 2);
    EXPECT_EQ(writer.calls.size(), 1u);
    EXPECT_EQ(writer.ended, std::optional<bool>(false));
}

TEST(ExportRun, ACmykLabTypeFromItsDefinitionFileWritesSeparatedTiffs)
{
    QTemporaryDir common;
    ScopedAppSettings settings;
    // Points the shared folder at a temporary directory before the definitions folder is asked
    // for, so the definition below is written there and not among the definitions of the machine
    // running the test.
    settings.store().SetString(kSharedFolderSection, kCommonFilesValue, common.path());
    const QString folder = GetExportDefinitionsFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile definition(folder + QStringLiteral("print.xml"));
    ASSERT_TRUE(definition.open(QIODevice::WriteOnly));
    definition.write("<HarrowindExport><Export category=\"Labs\" product=\"Print\">"
                     "<Images size=\"32x40\" dpi=\"300\" format=\"cmyk\" folder=\"img\"/>"
                     "<TextFile filename=\"index.txt\"><Add field=\"image-filename\"/><Add field=\"lastname\"/>"
                     "</TextFile></Export></HarrowindExport>");
    // Closed before the catalogue is read, so that the whole definition is on disk and not partly
    // in the file's buffer.
    definition.close();
    // Drops what an earlier test may have loaded, so the catalogue is read from the new folder.
    // The second reset after the run keeps this test's "Print" type out of later tests.
    ResetExportCatalogueForTests();

    RunJob job;
    job.Image(job.Subject("Ames", "x"), 60, 90);
    CExport::Settings().Path = job.out.path();
    job.run.SetNameFields(QStringLiteral("L"), QStringLiteral("F"));
    ASSERT_EQ(GetExportCategoryCount(), 1);
    const auto type = GetExportCategory(0).GetType(0);
    EXPECT_EQ(type->GetName(), QStringLiteral("Print"));
    const std::unique_ptr<CExportTo> writer = type->CreateExportTo(job.run);
    CExportDlg dlg(*job.doc, *writer);
    EXPECT_EQ(dlg.exec(), 1);
    ResetExportCatalogueForTests();

    QFile index(job.out.filePath(QStringLiteral("index.txt")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // The columns follow the order of the Add elements in the definition: image file name, then
    // last name, with a CR LF line end.
    EXPECT_EQ(index.readAll(), QByteArray("0001.tif,Ames\r\n"));
    QProcess info;
    // Relies on the tiffinfo tool being installed. Reading the file with a separate program checks
    // the TIFF's own tags; if the tool cannot be started, the wait below fails the test.
    info.start(QStringLiteral("tiffinfo"), {job.out.filePath(QStringLiteral("img/0001.tif"))});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
    // The size comes from the definition, not from the 60 by 90 source picture. Four samples per
    // pixel below are what separated (CMYK) data needs.
    EXPECT_TRUE(text.contains(QStringLiteral("Image Width: 32 Image Length: 40"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Photometric Interpretation: separated"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Samples/Pixel: 4"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Resolution: 300, 300 pixels/inch"))) << text.toStdString();
}

// ---- real writers through the run --------------------------------------------------------

// A lab type writing "image,last name" lines and 0001.jpg ... into "img".
STANDARD RunLabType()
{
    // 40 by 50 is the pixel size of the written pictures whatever the source: a 60 by 80 picture
    // comes out as 40 by 50.
    return STANDARD(QStringLiteral("Lab"), 40, 50, 300, 10, 24, 0, QStringLiteral("@,l"), QStringLiteral("img"),
                    QStringLiteral("index.txt"), false);
}

TEST(ExportRun, OutputWrittenBeforeAnAbortStays)
{
    // A, then B whose own file is gone (Abort in its box), then C.
    RunJob job;
    job.Image(job.Subject("A", "x"), 60, 80);
    const QString missing = job.Path(QStringLiteral("b.png"));
    ASSERT_TRUE(imagejob::Picture(60, 80)->GetImage().save(missing, "PNG"));
    // The image is linked to a real file which is removed straight after, so the run meets it
    // missing at the second subject, when A has already been written.
    job.Image(job.Subject("B", "x"), imagejob::Picture(60, 80), missing);
    ASSERT_TRUE(QFile::remove(missing));
    job.Image(job.Subject("C", "x"), 60, 80);
    CExport::Settings().Path = job.out.path();
    job.run.SetNameFields(QStringLiteral("L"), QStringLiteral("F"));
    int boxes = 0;
    job.dialogs.hook = [&](const ui::MessageBoxRequest &request) {
        ++boxes;
        EXPECT_EQ(request.text, QStringLiteral("Cannot find bitmap image file ") + missing);
        return IDABORT;
    };
    const STANDARD type = RunLabType();
    const std::unique_ptr<CExportTo> writer = type.CreateExportTo(job.run);
    CExportDlg dlg(*job.doc, *writer);
    EXPECT_EQ(dlg.exec(), 2);
    EXPECT_EQ(boxes, 1);
    // A's picture and line stay, closed and whole; nothing of B or C.
    EXPECT_EQ(job.Written(), QStringList({"img/0001.jpg", "index.txt"}));
    QFile index(job.out.filePath(QStringLiteral("index.txt")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // Compared in full, so a half-written line for B or a missing line end after A would fail
    // here.
    EXPECT_EQ(index.readAll(), QByteArray("0001.jpg,A\r\n"));
    const QImage first(job.out.filePath(QStringLiteral("img/0001.jpg")));
    EXPECT_EQ(first.size(), QSize(40, 50));
}

// The export command's run ends with a count: subjects written, and those skipped with why
// (a group folder that cannot be made, no picture), and the files written in UTF-8. The run
// goes on past the group that failed, as it always has.
TEST(ExportRun, EveryRunEndsWithTheCountOfWhatWasWrittenAndWhatWasSkipped)
{
    struct Case {
        const char *name;
        bool blocked;     // a file where the first group's folder would go
        QString lastName; // of the subject in the second group
        QString expected; // with %1 for the blocked folder
        unsigned icon;
    };
    const QString cyrillic = QString::fromUtf8("\u0418\u0432\u0430\u043d\u043e\u0432");
    // Four subjects go in: two in Grade 5, and one with and one without a picture in Grade 6. With
    // the folder blocked, Adams and Baker are lost and Dunn has no picture, which makes 1 exported
    // and 3 skipped. Unblocked, only Dunn is skipped, which makes 3 and 1.
    const Case cases[] = {
        {"blocked folder", true, QStringLiteral("Cole"),
         QStringLiteral("Finished, 1 exported, 3 skipped\n1 skipped: no picture (Dunn, Di)\n"
                        "2 skipped: the folder %1 could not be made (Adams, Ann; Baker, Bea)"),
         MB_ICONWARNING},
        {"every subject written", false, QStringLiteral("Cole"),
         QStringLiteral("Finished, 3 exported, 1 skipped\n1 skipped: no picture (Dunn, Di)"), MB_ICONWARNING},
        {"a name in Cyrillic", false, cyrillic,
         QStringLiteral("Finished, 3 exported, 1 skipped\n1 skipped: no picture (Dunn, Di)\n"
                        "CD/02Grade 6/02Grade 6.TXT was written in UTF-8 with a byte-order mark: \"%1\" holds "
                        "characters that Windows-1252 lacks\n"
                        "CD/INDEX.TXT was written in UTF-8 with a byte-order mark: \"%1\" holds characters that "
                        "Windows-1252 lacks")
             .arg(cyrillic),
         MB_ICONWARNING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunJob job;
        CExport::Settings().Path = job.out.path();
        // With this off, the folders keep long names such as "01Grade 5", which the blocker's path
        // and the expected texts rely on.
        CExport::Settings().DOSFilenames = false;
        job.run.SetNameFields(QStringLiteral("L"), QStringLiteral("F"));
        const QString five = job.Folder(QStringLiteral("Grade 5"));
        const QString six = job.Folder(QStringLiteral("Grade 6"));
        job.Image(job.Subject("Adams", "Ann", five), 40, 50);
        job.Image(job.Subject("Baker", "Bea", five), 40, 50);
        job.Image(job.Subject(c.lastName, "Cy", six), 40, 50);
        job.Subject("Dunn", "Di", six); // no picture
        if (c.blocked) {
            ASSERT_TRUE(QDir(job.out.path()).mkpath(QStringLiteral("CD")));
            // An ordinary file under the name the group's folder needs. A directory cannot be
            // created over it, so making the folder fails whatever rights the test runs with.
            QFile blocker(job.out.filePath(QStringLiteral("CD/01Grade 5")));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        const YEARBOOK type(QStringLiteral("Yearbook"), 32, 40, 300, 10, false, 32, 40, 300,
                            QStringLiteral(":^/^@^G^l^f^h^p^t^"), QString(), 10, false, QStringLiteral("CD"));
        const std::unique_ptr<CExportTo> writer = type.CreateExportTo(job.run);
        // The command's entry point rather than the bare dialog, because the closing count box
        // comes from here. Skipped subjects do not make the run a failure: the result is still 1.
        EXPECT_EQ(RunExportDialog(*job.doc, *writer, nullptr), 1);
        ASSERT_FALSE(job.dialogs.messageBoxes.empty());
        // The count is the last box shown. In the blocked case another box comes before it, hence
        // the two boxes expected below.
        const ui::MessageBoxRequest &count = job.dialogs.messageBoxes.back();
        // Only the blocked case still has a %1 to fill. The Cyrillic text got its name when the
        // table was built, and the other text has no place for one.
        const QString expected = c.blocked ? c.expected.arg(job.OutPath(QStringLiteral("CD/01Grade 5"))) : c.expected;
        EXPECT_EQ(count.text, expected) << count.text.toStdString() << "\n--\n" << expected.toStdString();
        // The second hex digit of the flags holds the icon. A skipped subject or a file written in
        // UTF-8 is enough to make it a warning.
        EXPECT_EQ(count.flags & 0xF0, c.icon);
        EXPECT_EQ(job.dialogs.messageBoxes.size(), c.blocked ? 2u : 1u);
        // The run went on past the blocked group.
        EXPECT_TRUE(QFileInfo(job.out.filePath(QStringLiteral("CD/02Grade 6/0003.jpg"))).isFile()
                    || QFileInfo(job.out.filePath(QStringLiteral("CD/02Grade 6/0001.jpg"))).isFile());
    }
}

// A lab file or a CD's index whose first value begins "\u00ef\u00bb\u00bf" fits Windows-1252, but its
// bytes would then begin as UTF-8's mark and every reader, the program's own included, would
// take the file for UTF-8 and garble its accented letters: such a file is written in UTF-8
// behind the mark, reads back whole, and the closing count names it with every other UTF-8 file.
TEST(ExportRun, ATextFileThatWouldBeginLikeTheUtf8MarkIsWrittenInUtf8AndNamed)
{
    // The first three characters are U+00EF, U+00BB and U+00BF. In Windows-1252 each is one byte,
    // giving EF BB BF, which is exactly the UTF-8 byte-order mark.
    const QString first = QString::fromUtf8("\u00ef\u00bb\u00bfZo\u00eb");
    const QString last = QString::fromUtf8("M\u00fcller");
    const QString why = QStringLiteral(" was written in UTF-8 with a byte-order mark: \"%1\" begins with the "
                                       "characters whose Windows-1252 bytes are that mark");
    struct Case {
        const char *name;
        // A factory instead of an object, since the two cases build different classes derived from
        // CExportType and each run should get a fresh one.
        std::function<std::unique_ptr<CExportType>()> type;
        QStringList files;  // the text files, each holding the subject's one line
        QString line;       // that line as written
        // The two types differ here: the lab file names its whole first line in the closing count,
        // the CD index only the first value of the line.
        QString firstValue; // the value the closing count names
    };
    const Case cases[] = {
        {"lab file",
         [] {
             return std::make_unique<STANDARD>(QStringLiteral("Lab"), 40, 50, 300, 10, 24, 0, QStringLiteral("f,l,@"),
                                               QStringLiteral("img"), QStringLiteral("index.txt"), false);
         },
         {QStringLiteral("index.txt")}, first + u',' + last + QStringLiteral(",0001.jpg"),
         first + u',' + last + QStringLiteral(",0001.jpg")},
        {"CD index",
         [] {
             return std::make_unique<YEARBOOK>(QStringLiteral("Yearbook"), 32, 40, 300, 10, false, 32, 40, 300,
                                               QStringLiteral("f^l^:^/^@^G^"), QString(), 10, false,
                                               QStringLiteral("CD"));
         },
         {QStringLiteral("CD/INDEX.TXT"), QStringLiteral("CD/01Grade 5/01Grade 5.TXT")},
         first + u'\t' + last + QStringLiteral("\tCD\t01Grade 5\t0001.jpg\tGrade 5\t"), first},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunJob job;
        CExport::Settings().Path = job.out.path();
        CExport::Settings().DOSFilenames = false;
        job.run.SetNameFields(QStringLiteral("L"), QStringLiteral("F"));
        job.Image(job.Subject(last, first, job.Folder(QStringLiteral("Grade 5"))), 40, 50);
        const std::unique_ptr<CExportType> type = c.type();
        const std::unique_ptr<CExportTo> writer = type->CreateExportTo(job.run);
        EXPECT_EQ(RunExportDialog(*job.doc, *writer, nullptr), 1);
        for (const QString &name : c.files) {
            SCOPED_TRACE(name.toStdString());
            QFile file(job.out.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Peeking leaves the read position at the start, so SkipTextFileMark below still meets
            // the mark.
            const QByteArray bytes = file.peek(64);
            // The mark must be followed by the name's own three characters, which in UTF-8 take
            // two bytes each: C3 AF, C2 BB, C2 BF. If the mark had merely been formed by the
            // name's Windows-1252 bytes, the text would go on with "Zo" at once.
            EXPECT_TRUE(bytes.startsWith(QByteArray("\xEF\xBB\xBF") + first.toUtf8())) << bytes.toHex(' ').constData();
            // Read back as the program reads its text files.
            const TextBytes kind = SkipTextFileMark(file);
            EXPECT_EQ(kind, TextBytes::Utf8);
            QString line;
            ASSERT_TRUE(ReadTextLine(file, line, -1, kind));
            EXPECT_EQ(line, c.line);
            // The file holds one line and then ends: the mark did not turn into a line of its own.
            EXPECT_FALSE(ReadTextLine(file, line, -1, kind));
        }
        ASSERT_FALSE(job.dialogs.messageBoxes.empty());
        const QString count = job.dialogs.messageBoxes.back().text;
        for (const QString &name : c.files)
            EXPECT_TRUE(count.contains(name + why.arg(c.firstValue))) << count.toStdString();
        // Exactly one mention for each file, so no file is named twice and no other file is named.
        EXPECT_EQ(count.count(QStringLiteral("was written in UTF-8")), c.files.size()) << count.toStdString();
    }
}

TEST(ExportRun, ARealSaveMovesTheImageBar)
{
    RunJob job;
    job.Image(job.Subject("A", "x"), 300, 400);
    job.Image(job.Subject("B", "x"), 300, 400);
    CExport::Settings().Path = job.out.path();
    const STANDARD type = RunLabType();
    const std::unique_ptr<CExportTo> writer = type.CreateExportTo(job.run);
    CExportDlg dlg(*job.doc, *writer);
    std::vector<int> values;
    // Connected before the run, because the final value of 100 says nothing about whether the bar
    // moved on the way.
    QObject::connect(dlg.findChild<QProgressBar *>(QString::number(CExportDlg::IDC_IMAGE_PROGRESS)),
                     &QProgressBar::valueChanged, &dlg, [&](int value) { values.push_back(value); });
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_EQ(job.Written(), QStringList({"img/0001.jpg", "img/0002.jpg", "index.txt"}));
    // Steps short of 100 come from the saves alone (the finished run sets 100), and the
    // second save starts the bar again.
    const auto part = std::count_if(values.begin(), values.end(), [](int v) { return v > 0 && v < 100; });
    EXPECT_GE(part, 2) << values.size();
    // Looks for a value followed by a smaller one. A bar that only rose through both saves would
    // give no such pair.
    EXPECT_TRUE(std::adjacent_find(values.begin(), values.end(), std::greater<int>()) != values.end());
}

// The run's files are not forced to the disk one by one as they are written, but together
// once it is over, with the folders that hold them; a failure of that is the run's error.
TEST(ExportRun, TheFilesAreForcedToTheDiskOnceAtTheEndAndAFailureIsTheRunsError)
{
    // 0 lets every sync succeed; EIO makes them fail, with everything else the same.
    for (const int err : {0, EIO}) {
        SCOPED_TRACE(err);
        RunJob job;
        job.Image(job.Subject("A", "x"), 60, 80);
        job.Image(job.Subject("B", "x"), 60, 80);
        CExport::Settings().Path = job.out.path();
        job.run.SetNameFields(QStringLiteral("L"), QStringLiteral("F"));
        const STANDARD type = RunLabType();
        const std::unique_ptr<CExportTo> writer = type.CreateExportTo(job.run);
        // Set up just before the run, so that its list holds the syncs of this run alone.
        testsupport::FileSyncSpy spy;
        spy.Fail(err);
        EXPECT_EQ(RunExportDialog(*job.doc, *writer, nullptr), 1);
        // The temporary directory may be reached through a symbolic link, and the paths compared
        // below are the resolved ones.
        const QString r = QFileInfo(job.out.path()).canonicalFilePath();
        // Files come first, then the folders that hold them, with the inner folder before its
        // parent. The same list is expected when syncing fails, so the first error must not keep
        // the remaining files and folders from being tried.
        EXPECT_EQ(spy.Take(), QStringList({"F " + r + "/img/0001.jpg", "F " + r + "/img/0002.jpg",
                                           "F " + r + "/index.txt", "D " + r + "/img", "D " + r}));
        EXPECT_EQ(job.Written(), QStringList({"img/0001.jpg", "img/0002.jpg", "index.txt"}));
        ASSERT_EQ(job.dialogs.messageBoxes.size(), 1u);
        const ui::MessageBoxRequest &count = job.dialogs.messageBoxes.back();
        if (err == 0) {
            EXPECT_EQ(count.text, QStringLiteral("Finished, 2 exported"));
            EXPECT_EQ(count.flags & 0xF0, unsigned(MB_ICONINFORMATION));
        } else {
            // The files are complete and still counted as exported; the error is added below that
            // count. It names just the first file that failed, although every sync failed.
            EXPECT_EQ(count.text, QStringLiteral("Finished, 2 exported\nError: the exported files could not be "
                                                 "forced to the disk, so some may be lost if the computer stops "
                                                 "now: %1: %2")
                                      .arg(job.OutPath(QStringLiteral("img/0001.jpg")),
                                           QString::fromLocal8Bit(std::strerror(EIO))));
            EXPECT_EQ(count.flags & 0xF0, unsigned(MB_ICONERROR));
        }
    }
}

TEST(ExportRun, TheDialogDestroyedDuringTheRunEndsTheWriterAsNotCompleted)
{
    // Destroyed from a queued call that the run's event pump delivers, and from inside the
    // writer (as a box shown by the writer would let a queued call in).
    for (const bool fromWriter : {false, true}) {
        SCOPED_TRACE(fromWriter ? "inside the writer" : "queued");
        RunJob job;
        for (const char *name : {"A", "B", "C"})
            job.Image(job.Subject(name, "x"));
        // Allocated on the heap because it is deleted while its own exec is still running. The
        // QPointer turns null at that moment, which is how the test sees that the deletion took
        // place.
        auto *dlg = new CExportDlg(*job.doc, job.writer);
        const QPointer<CExportDlg> watch(dlg);
        job.writer.dialog = dlg;
        // Clears the writer's pointer before deleting, so that a further ExportItem call would not
        // look for controls in a dialog that is gone.
        auto destroy = [&] {
            job.writer.dialog = nullptr;
            delete watch.data();
        };
        job.writer.onItem = [&](int call) {
            // In the first variant the deletion waits until the run lets events through; in the
            // second it happens here, and ExportItem then returns into a run whose dialog no
            // longer exists. Both must stop after this one call and still end the writer with
            // false.
            if (call == 1) {
                if (fromWriter)
                    destroy();
                else
                    QTimer::singleShot(0, qApp, destroy);
            }
            return true;
        };
        const int result = dlg->exec();
        EXPECT_TRUE(watch.isNull());
        EXPECT_NE(result, 1);
        EXPECT_EQ(job.writer.calls.size(), 1u);
        EXPECT_EQ(job.writer.ended, std::optional<bool>(false));
        // Does nothing when the dialog is already gone; it only tidies up if the deletion above
        // failed to happen.
        delete watch.data();
    }
}

// ---- pictures' files made on the workers ---------------------------------------------------

// A writer whose picture files are made ahead: the maker notes the thread it ran on, and
// ExportItem notes the bytes it was offered.
struct MakingWriter : ScriptedWriter
{
    using ScriptedWriter::ScriptedWriter;
    ExportPictureFileMaker PictureFileMaker() const override
    {
        // The maker keeps a pointer to this writer and is called from worker threads, so the
        // writer has to stay alive until the run is over.
        return [this](const ExportBitmapPtr &bitmap, const CROPSCALE &crop) {
            if (QThread::currentThread() == qApp->thread())
                madeOnUiThread = true;
            // Not a picture but a label of what the maker was given: a 30 by 20 bitmap at scale 1
            // gives "30x20@1". The test can then tell whose file arrived with which picture.
            return QByteArray::number(bitmap->GetWidth()) + 'x' + QByteArray::number(bitmap->GetHeight()) + '@'
                   + QByteArray::number(crop.scale);
        };
    }
    bool ExportItem(const QString &item, const ExportBitmapPtr &b, const ExportBitmapPtr &m, const ExportBitmapPtr &g,
                    const CROPSCALE &c, bool f) override
    {
        // Taken before the base class records the call. An empty entry means that no file made
        // ahead fits this picture.
        offered.push_back(QString::fromLatin1(TakePictureFile(b, m, g, c)));
        return ScriptedWriter::ExportItem(item, b, m, g, c, f);
    }
    // Atomic because several workers may run the maker at once, and mutable because the maker
    // comes from a const method.
    mutable std::atomic<bool> madeOnUiThread{false};
    QStringList offered;
};

TEST(ExportRunFiles, EachPlainPictureReachesTheWriterWithItsFileMadeOnAWorker)
{
    RunJob job;
    job.Image(job.Subject("A", "x"), 30, 20);
    const QString masked = job.Image(job.Subject("B", "x"), 40, 20);
    JobImageAdjustments::Of(*job.doc).SetImageMaskOn(masked, true);
    const QString cropped = job.Image(job.Subject("C", "x"), 50, 20);
    CROPSCALE zoom;
    zoom.scale = 2.0;
    // The crop is handed to the maker together with the whole picture, not applied beforehand.
    // That is why C is expected as "50x20@2" and its bitmap still measures 50 by 20 at the writer.
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(cropped, zoom);
    MakingWriter writer(job.run);
    CExportDlg dlg(*job.doc, writer);
    EXPECT_EQ(dlg.exec(), 1);
    // B's mask goes over it at its turn: no file is made ahead of it.
    EXPECT_EQ(writer.offered, QStringList({"30x20@1", "", "50x20@2"}));
    EXPECT_FALSE(writer.madeOnUiThread);
    ASSERT_EQ(writer.calls.size(), 3u);
    EXPECT_EQ(writer.calls[2].bitmap, QSize(50, 20));
}

TEST(ExportRunFiles, AnOfferIsTakenOnlyForItsOwnPictureAndCropWithoutMaskOrBackground)
{
    RunJob job;
    struct Taker : ScriptedWriter
    {
        using ScriptedWriter::ScriptedWriter;
        using CExportTo::TakePictureFile;
    } taker(job.run);
    // Two bitmaps made with the same arguments but separate objects. An offer for one must not be
    // given out for the other, so the match goes by the object and not by its look.
    const ExportBitmapPtr picture = imagejob::Picture(8, 6), other = imagejob::Picture(8, 6);
    CROPSCALE zoom;
    zoom.scale = 2.0;
    struct Case {
        const char *what;
        ExportBitmapPtr bitmap, mask, background;
        CROPSCALE crop;
        QByteArray taken;
    };
    const Case cases[] = {
        {"its own", picture, nullptr, nullptr, CROPSCALE(), "made"},
        {"another picture", other, nullptr, nullptr, CROPSCALE(), ""},
        {"another crop", picture, nullptr, nullptr, zoom, ""},
        {"with a mask", picture, other, nullptr, CROPSCALE(), ""},
        {"with a background", picture, nullptr, other, CROPSCALE(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Offered anew for each case, since the Take below uses up the offer even when it returns
        // nothing.
        taker.OfferPictureFile(picture, CROPSCALE(), "made");
        EXPECT_EQ(taker.TakePictureFile(c.bitmap, c.mask, c.background, c.crop), c.taken);
        // Taken or not, an offer serves one call.
        EXPECT_EQ(taker.TakePictureFile(picture, nullptr, nullptr, CROPSCALE()), QByteArray());
    }
    taker.OfferPictureFile(picture, CROPSCALE(), "made");
    // Offering a null picture withdraws the offer before it, so a file meant for an earlier
    // picture cannot be taken later.
    taker.OfferPictureFile(nullptr, CROPSCALE(), QByteArray());
    EXPECT_EQ(taker.TakePictureFile(picture, nullptr, nullptr, CROPSCALE()), QByteArray());
}

// The files the run writes from pictures made on the workers are, byte for byte, those the
// writer writes when it renders and saves the same pictures itself: lab and yearbook types,
// colour and grey, a camera JPEG linked from disk, a stored picture and a cropped one.
TEST(ExportRunFiles, FilesMadeAheadHaveTheBytesOfTheWritersOwnSave)
{
    const QTemporaryDir files;
    // A pattern that changes from pixel to pixel, so a different scaling, crop or compression
    // would show in the bytes, where an even colour could hide it.
    QImage camera(400, 300, QImage::Format_RGB888);
    for (int y = 0; y < camera.height(); ++y)
        for (int x = 0; x < camera.width(); ++x)
            camera.setPixelColor(x, y, QColor((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256));
    const QString cameraFile = files.filePath(QStringLiteral("DSC0001.jpg"));
    {
        QFile out(cameraFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(jvqImage::EncodeJpeg(camera, 92, 300, 300));
    }
    struct Writer {
        const char *name;
        std::function<std::unique_ptr<CExportTo>(CExport &)> make;
        bool greyscale;
    };
    const STANDARD lab = RunLabType();
    const YEARBOOK yearbook(QStringLiteral("Yearbook"), 32, 40, 300, 10, false, 64, 80, 600,
                            QStringLiteral(":^/^@^G^l^f^h^p^t^"), QString(), 10, false, QStringLiteral("CD"));
    const STANDARD labPng(QStringLiteral("Lab PNG"), 40, 50, 300, 75, 24, 0, QStringLiteral("@,l"),
                          QStringLiteral("img"), QStringLiteral("index.txt"), false);
    const Writer writers[] = {
        {"lab JPEG", [&](CExport &run) { return lab.CreateExportTo(run); }, false},
        {"lab PNG", [&](CExport &run) { return labPng.CreateExportTo(run); }, false},
        {"yearbook", [&](CExport &run) { return yearbook.CreateExportTo(run); }, false},
        {"yearbook in grey", [&](CExport &run) { return yearbook.CreateExportTo(run); }, true},
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        RunJob job;
        const QString subjects[] = {job.Subject("A", "x"), job.Subject("B", "x"), job.Subject("C", "x")};
        // One source of each kind: A linked to the JPEG on disk, B stored in the job, and C stored
        // and cropped off centre at scale 1.5.
        const QString images[] = {job.Image(subjects[0], imagejob::Picture(400, 300), cameraFile),
                                  job.Image(subjects[1], 90, 120), job.Image(subjects[2], 120, 90)};
        CROPSCALE crop;
        crop.scale = 1.5;
        crop.x = 0.1;
        JobImageAdjustments::Of(*job.doc).SetImageCropScale(images[2], crop);

        // Through the run: the pictures and their files made on the workers.
        const QTemporaryDir ahead, own;
        // The settings are shared by both passes. Only the path changes between them, so any
        // difference in the bytes comes from how the files were made.
        CExport::Settings().Path = ahead.path();
        CExport::Settings().Greyscale = w.greyscale;
        {
            const std::unique_ptr<CExportTo> writer = w.make(job.run);
            CExportDlg dlg(*job.doc, *writer);
            ASSERT_EQ(dlg.exec(), 1);
        }
        // The writer on its own, given the same pictures.
        CExport::Settings().Path = own.path();
        {
            const std::unique_ptr<CExportTo> writer = w.make(job.run);
            // Does by hand what the dialog does for a run: Begin, one ExportItem for each subject
            // in order, then End with true. No file is offered ahead, so the writer has to save
            // each picture itself.
            ASSERT_TRUE(writer->Begin());
            for (int i = 0; i < 3; ++i) {
                const CROPSCALE c = JobImageAdjustments::Of(*job.doc).GetImageCropScale(images[i]);
                // ExportRenderJob gives back a callable. Here it is called at once on this thread,
                // with the size the writer asks for, so the writer gets the same rendering as in
                // the run.
                const ExportBitmapPtr bitmap = ExportRenderJob(*job.doc, images[i], c, writer->PictureSize())();
                ASSERT_TRUE(writer->ExportItem(subjects[i], bitmap, nullptr, nullptr, c, false));
            }
            writer->End(true);
        }
        QStringList names;
        QDirIterator it(own.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(own.path()).relativeFilePath(it.next());
        names.sort();
        // Three pictures and at least one text file. Without this check, an empty folder would
        // pass with nothing compared.
        ASSERT_GE(names.size(), 4);
        for (const QString &name : names) {
            if (name.endsWith(QStringLiteral("README.TXT")))
                continue; // dated
            SCOPED_TRACE(name.toStdString());
            QFile a(ahead.filePath(name)), b(own.filePath(name));
            ASSERT_TRUE(a.open(QIODevice::ReadOnly));
            ASSERT_TRUE(b.open(QIODevice::ReadOnly));
            // Compared inside EXPECT_TRUE, so a difference does not print two whole binary files.
            EXPECT_TRUE(a.readAll() == b.readAll());
        }
    }
}

// The run paints its window and lets events through after the first subject, then a few
// times a second, not after every subject: on a busy machine each pass waits for a processor.
TEST(ExportRun, EventsAreLetThroughAFewTimesASecondNotAfterEverySubject)
{
    RunJob job;
    constexpr int kSubjects = 24;
    for (int i = 0; i < kSubjects; ++i)
        job.Image(job.Subject(QString::number(i), "x"), 8, 6);
    int passes = 0;
    // Counts passes of the event pump: each pass starts its idle calls at 0, and returning false
    // asks for no further call in that pass. The scoped object puts the previous hook back at the
    // end of the test.
    const ScopedProcessWide<IdleHook> idle{SetIdleHook, [&](int count) {
                                               passes += count == 0 ? 1 : 0;
                                               return false;
                                           }};
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(job.Run(), 1);
    // The upper bound grows with the time taken, so a slow machine does not fail the test. A run
    // of 600 ms allows 2 + 2 = 4 passes, far below one for each of the 24 subjects.
    const qint64 ms = clock.elapsed();
    EXPECT_GE(passes, 1);
    // One pass after the first subject and at most one every quarter second after it.
    EXPECT_LE(passes, 2 + ms / 250) << ms << " ms";
    // Every subject still shows its number as the writer gets it, and the bars end full.
    ASSERT_EQ(job.writer.calls.size(), size_t(kSubjects));
    EXPECT_EQ(job.writer.calls.back().status, QStringLiteral("Subject 24 of 24"));
    // 23 subjects are finished when the last one reaches the writer: 2300 / 24 gives 95 in whole
    // numbers.
    EXPECT_EQ(job.writer.calls.back().runBar, 23 * 100 / kSubjects);
    EXPECT_EQ(job.runBar, 100);
    EXPECT_EQ(job.imageBar, 100);
}

// ---- preview ------------------------------------------------------------------------------

std::shared_ptr<jvqImage::IBitmap> Quadrants(int w, int h)
{
    // Red at the top left, green at the bottom left, blue at the top right and black at the bottom
    // right, so a single pixel tells which corner of the source it came from.
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, x < w / 2 ? (y < h / 2 ? Qt::red : Qt::green) : (y < h / 2 ? Qt::blue : Qt::black));
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

TEST(ExportRunPreview, CropOfThePreview)
{
    const auto source = Quadrants(40, 20);
    EXPECT_EQ(CropPreviewBitmap(source, CROPSCALE()), source); // identity: the same bitmap
    CROPSCALE zoom;
    zoom.scale = 2.0;
    // Scale 2 keeps the middle half each way: of 40 by 20, columns 10 to 29 and rows 5 to 14. The
    // corner (0, 0) then comes from (10, 5), which is red, and (19, 9) from (29, 14), which is
    // black.
    const auto half = CropPreviewBitmap(source, zoom);
    ASSERT_TRUE(half);
    EXPECT_EQ(QSize(half->GetWidth(), half->GetHeight()), QSize(20, 10));
    const QImage centre = half->GetImage();
    EXPECT_EQ(centre.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(centre.pixelColor(19, 9), QColor(Qt::black));
    // The preview's crop must match the one ApplyCropScale makes, or the user would see another
    // section than the one cropped there.
    EXPECT_EQ(CropPreviewBitmap(source, zoom)->GetImage(), ApplyCropScale(source, zoom)->GetImage());
}

TEST(ExportRunPreview, ShownInsetAFifteenthWithItsAspect)
{
    RunJob job;
    const QString subject = job.Subject("A", "x");
    const QString image = job.Image(subject, Quadrants(40, 20));
    CExportDlg dlg(*job.doc, job.writer);
    // Called without running the dialog, so only the loading and placing of the picture is tested.
    dlg.ShowPreview(image);
    CImageCtl *preview = dlg.Preview();
    ASSERT_TRUE(preview->GetBitmap());
    EXPECT_EQ(QSize(preview->GetBitmap()->GetWidth(), preview->GetBitmap()->GetHeight()), QSize(40, 20));
    preview->resize(150, 150);
    const QRect client(0, 0, 150, 150);
    const QRect picture = preview->PictureRect(client);
    // A fifteenth of 150 is 10, taken off on both sides, which leaves 130. The source is twice as
    // wide as high, so the height is 65.
    EXPECT_EQ(picture.width(), 150 - 2 * 10);
    EXPECT_EQ(picture.height(), picture.width() / 2);
    // A height of 65 cannot sit exactly in the middle of 150, so one pixel of rounding is allowed.
    EXPECT_NEAR(picture.center().y(), client.center().y(), 1);
    const QImage shot = preview->grab().toImage();
    // A quarter of the way in from the top left corner is the middle of the red quadrant, far from
    // the edges where scaling mixes colours. The limits on red and green below leave room for
    // small changes from drawing.
    const QColor topLeft = shot.pixelColor(picture.left() + picture.width() / 4, picture.top() + picture.height() / 4);
    EXPECT_GT(topLeft.red(), 200);
    EXPECT_LT(topLeft.green(), 60);
    // Four pixels above the picture lies in the inset, which must not be painted with the picture.
    const QColor outside = shot.pixelColor(picture.center().x(), picture.top() - 4);
    EXPECT_NE(outside.rgb(), topLeft.rgb());
    // An empty image name clears the preview instead of keeping the last picture.
    dlg.ShowPreview(QString());
    EXPECT_FALSE(preview->GetBitmap());
}

} // namespace exportrun
