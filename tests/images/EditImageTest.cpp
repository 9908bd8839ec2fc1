// External editing with a shell script as the editor: it logs the arguments it gets, the
// modes of the files and its working folder, and rewrites the files (names starting "keep"
// it leaves alone, names starting "bad" it fills with bytes that are no picture).

#include "ImageOperationsFixture.h"
#include "images/EditImage.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/EventLines.h"
#include "support/Deadline.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>

using imageops::OpsJob;

namespace {

// The size of the picture the script copies over a file. It differs from the 12 by 9 and 7 by 7
// pictures the tests write, so a width of 30 proves the editor's version was read back.
constexpr int kNewWidth = 30;
constexpr int kNewHeight = 20;

// A file that cannot be opened reads as an empty string, so a log the script never wrote gives an
// empty argument list and fails the comparison, not the helper.
QString ReadText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The temporary folder of the process points into the job's folder while a test runs, so
// what a pass leaves behind is seen and nothing else is.
struct PrivateTempFolder {
    // The old value is taken in the initialiser list, before the body overwrites the variable; the
    // destructor needs it to put things back.
    explicit PrivateTempFolder(const QString &path) : path(path), previous(qgetenv("TMPDIR"))
    {
        QDir().mkpath(path);
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~PrivateTempFolder()
    {
        // An unset variable also reads as empty, so it is removed again and not left behind as a
        // variable with an empty value.
        if (previous.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previous);
    }
    QStringList Entries() const
    {
        // Hidden and system entries count too, so a dot file or a dangling link left by a pass
        // also makes the list non-empty.
        return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    QString path;
    QByteArray previous;
};

// The base job is built first, so its folder exists when the members and the script are made.
// Members go in reverse order: the dialog scope ends before the recorder it refers to, and TMPDIR
// is restored after both.
struct EditJob : OpsJob {
    EditJob() : temp(Path(QStringLiteral("tmp")))
    {
        QImage picture(kNewWidth, kNewHeight, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 40));
        EXPECT_TRUE(picture.save(Path(QStringLiteral("new.png"))));
        const QString d = dir.path();
        // The arguments are collected in args.part, which is renamed to args as the last step.
        // Tests wait for args, so once it exists every file has been handled and the other logs
        // are complete. printf with %s writes a path as it is, where echo could interpret
        // backslashes. Only %1 is filled in by arg(); %s and %a have no digit and stay for the
        // shell.
        const QString script = QStringLiteral(
                                   "#!/bin/sh\n"
                                   ": > '%1/args.part'\n"
                                   "pwd > '%1/cwd'\n"
                                   "for f in \"$@\"; do\n"
                                   "  printf '%s\\n' \"$f\" >> '%1/args.part'\n"
                                   "  echo \"$(stat -c %a \"$f\") $(stat -c %a \"$(dirname \"$f\")\")\" >> '%1/modes'\n"
                                   "  case \"$(basename \"$f\")\" in\n"
                                   "    keep*) ;;\n"
                                   "    bad*) printf 'no picture' > \"$f\" ;;\n"
                                   "    *) cp '%1/new.png' \"$f\" ;;\n"
                                   "  esac\n"
                                   "done\n"
                                   "mv '%1/args.part' '%1/args'\n")
                                   .arg(d);
        const QString path = Path(QStringLiteral("editor.sh"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        // Closing writes out the buffered text, and Linux refuses to execute a file that is still
        // open for writing.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        app.editImageProgram = path;
    }

    // The script ends each path with a newline, so the empty part after the last one is dropped. A
    // path that itself held a newline would count as two.
    QStringList Arguments() { return ReadText(Path(QStringLiteral("args"))).split(u'\n', Qt::SkipEmptyParts); }

    PrivateTempFolder temp;
    // No box may wait for an answer that never comes.
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs dialogsScope{dialogs};
};

// Finds the dialog by its object name, the resource number as text. The cast is unchecked, so no
// other top-level widget may carry that name. Hidden widgets are passed over, and null means no
// dialog is showing.
CEditImage::CWaitDlg *WaitDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QString::number(CEditImage::CWaitDlg::IDD) && w->isVisible())
            return static_cast<CEditImage::CWaitDlg *>(w);
    return nullptr;
}

// Presses Continue (or Esc) in the wait dialog once the condition holds.
class Operator
{
public:
    // Must exist before the call that opens the dialog: that call blocks the test, and the timer
    // then fires from the event loop running inside it. The lambda holds this, but the connection
    // ends with the timer, a member.
    Operator(std::function<bool()> ready, bool escape = false)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, ready, escape] {
            CEditImage::CWaitDlg *dlg = WaitDialog();
            // The dialog is tested first, so the condition is asked only while the dialog is
            // showing. Otherwise the timer runs on and tries again 20 ms later.
            if (!dlg || !ready())
                return;
            // Polling stops and the label is read before the press, since the press ends the
            // dialog and must happen once.
            m_poll.stop();
            seenText = dlg->findChild<QLabel *>()->text();
            if (escape)
                QTest::keyClick(dlg, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg->findChild<QPushButton *>(QString::number(IDOK)), Qt::LeftButton);
            pressed = true;
        });
        m_poll.start(20);
        // Should the editor never finish, Continue anyway so the test ends.
        QTimer::singleShot(15000, &m_poll, [] {
            // The timer's context is m_poll, so it dies with this object and cannot close a later
            // test's dialog.
            if (CEditImage::CWaitDlg *dlg = WaitDialog())
                dlg->accept();
        });
    }
    // Set only by the polled press. The 15 second fallback leaves it false, so a test that checks
    // it fails if the editor never finished.
    bool pressed = false;
    QString seenText;

private:
    QTimer m_poll;
};

// The number of every image replaced.
struct ReplacedLog : EventLines {
    explicit ReplacedLog(CTheDocument &doc) : EventLines(doc)
    {
        // Events become lines in the order they arrive, so tests check both which images were
        // replaced and in what sequence.
        Record<ImageReplacedEvent>([](ImageReplacedEvent &e) { return QString::number(e.number); });
    }
};

} // namespace

TEST(EditImage, ThreeStoredImagesGoOutAsPrivateTiffsAndComeBackRewritten)
{
    EditJob job;
    job.Fill(3);
    ReplacedLog log(*job.doc);
    ID_LIST ids;
    for (int n = 1; n <= 3; ++n)
        ids.Add(JobImages::Of(*job.doc).GetImagesList().GetByNumber(n)->id);
    Operator op([&] { return QFile::exists(job.Path(QStringLiteral("args"))); });

    EditImages(*job.doc, ids);

    EXPECT_TRUE(op.pressed);
    EXPECT_EQ(op.seenText, QStringLiteral("Editing image(s) ... when finished click on Continue"));
    const QStringList args = job.Arguments();
    ASSERT_EQ(args.size(), 3);
    for (const QString &arg : args) {
        EXPECT_TRUE(arg.endsWith(QStringLiteral(".tif"))) << arg.toStdString();
        // A name with this prefix matches neither keep nor bad in the script, so all three files
        // are overwritten.
        EXPECT_TRUE(QFileInfo(arg).fileName().startsWith(QStringLiteral("~qz"))) << arg.toStdString();
        EXPECT_EQ(QFileInfo(arg).absolutePath(), QFileInfo(args[0]).absolutePath());
        EXPECT_TRUE(arg.startsWith(job.temp.path + u'/')) << arg.toStdString();
    }
    EXPECT_EQ(QSet<QString>(args.begin(), args.end()).size(), 3);
    // Each file and its folder readable by the user alone.
    EXPECT_EQ(ReadText(job.Path(QStringLiteral("modes"))), QStringLiteral("600 700\n600 700\n600 700\n"));
    // The shell may report its folder with links resolved, so the expected path is made canonical
    // as well.
    EXPECT_EQ(ReadText(job.Path(QStringLiteral("cwd"))).trimmed(), QFileInfo(job.dir.path()).canonicalFilePath());
    EXPECT_EQ(log.lines, (QStringList{"1", "2", "3"}));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(job.DraftWidth(JobImages::Of(*job.doc).GetImagesList().GetByNumber(n)->id), kNewWidth);
    EXPECT_TRUE(job.temp.Entries().isEmpty()) << job.temp.Entries().join(u' ').toStdString();
}

TEST(EditImage, PreviewOnlyFilesAreEditedInPlace)
{
    EditJob job;
    const QString folder = job.Path(QStringLiteral("odd \"dir\" 'x'"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // One name for each branch of the script: the first file stays as it is, the second becomes
    // the 30 by 20 picture, the third is filled with text.
    const QStringList names{QStringLiteral("keep me.png"), QStringLiteral("it's \"new\".png"),
                            QStringLiteral("bad one.png")};
    QStringList paths;
    for (const QString &name : names) {
        const QString path = folder + u'/' + name;
        ASSERT_TRUE(imaging_fixtures::Gradient(12, 9).save(path, "PNG"));
        const QString id = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(imagejob::Picture(12, 9), true, {}).id;
        JobImageOperations::Of(*job.doc).InsertImage(-1, id, path, true, {});
        paths << path;
    }
    ReplacedLog log(*job.doc);
    Operator op([&] { return QFile::exists(job.Path(QStringLiteral("args"))); });

    EditImages(*job.doc, JobImageOperations::Of(*job.doc).GetImageIds());

    EXPECT_TRUE(job.dialogs.messageBoxes.empty());
    // The arguments are the operator's own paths, not copies, in list order.
    EXPECT_EQ(job.Arguments(), paths);
    // Unchanged: nothing; changed: replaced; changed but no picture: skipped.
    EXPECT_EQ(log.lines, QStringList{"2"});
    EXPECT_EQ(job.DraftWidth(JobImages::Of(*job.doc).GetImagesList().GetByNumber(2)->id), kNewWidth);
    EXPECT_EQ(job.DraftWidth(JobImages::Of(*job.doc).GetImagesList().GetByNumber(1)->id), 12);
    EXPECT_EQ(job.DraftWidth(JobImages::Of(*job.doc).GetImagesList().GetByNumber(3)->id), 12);
    // No temporary file was made for them, and the operator's files are still there.
    EXPECT_TRUE(job.temp.Entries().isEmpty());
    for (const QString &path : paths)
        EXPECT_TRUE(QFile::exists(path));
}

TEST(EditImage, PathsWithBlanksQuotesAndBackslashesArriveUnchanged)
{
    EditJob job;
    const QString folder = job.Path(QStringLiteral("a \"b\" c\\d"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList paths;
    for (const QString &name : {QStringLiteral("keep 1.png"), QStringLiteral("x\\y 'z'.png"), QStringLiteral("bad.png")}) {
        paths << folder + u'/' + name;
        ASSERT_TRUE(imaging_fixtures::Gradient(7, 7).save(paths.last(), "PNG"));
    }
    CEditImage edit(job.app.editImageProgram);
    for (const QString &path : paths)
        edit.AddFile(path);
    Operator op([&] { return QFile::exists(job.Path(QStringLiteral("args"))); });

    ASSERT_TRUE(edit.Run(nullptr));

    EXPECT_EQ(job.Arguments(), paths);
    // Results go by the order of AddFile: 0 was left alone, 1 was rewritten, 2 no longer holds a
    // picture, and 3 is past the last file and also gives null.
    EXPECT_EQ(edit.GetChangedBitmap(0), nullptr);
    const auto changed = edit.GetChangedBitmap(1);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->GetImage().size(), QSize(kNewWidth, kNewHeight));
    EXPECT_EQ(edit.GetChangedBitmap(2), nullptr); // changed, but no picture
    EXPECT_EQ(edit.GetChangedBitmap(3), nullptr);
}

TEST(EditImage, MissingPreviewFileOrProgramStartsNothingAndLeavesNothing)
{
    EditJob job;
    job.Fill(1);
    const QString gone = job.Path(QStringLiteral("gone.jpg"));
    const QString id = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(imagejob::Picture(12, 9), true, {}).id;
    JobImageOperations::Of(*job.doc).InsertImage(-1, id, gone, true, {});
    ReplacedLog log(*job.doc);
    ui::RecordingDialogs &dialogs = job.dialogs;

    // The stored image 1 is written out before image 2's file is found missing.
    EditImages(*job.doc, JobImageOperations::Of(*job.doc).GetImageIds());
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Cannot find bitmap image file %1").arg(gone));
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_TRUE(job.temp.Entries().isEmpty());

    const QString program = job.Path(QStringLiteral("no such editor"));
    job.app.editImageProgram = program;
    // Image 1 is stored, so no preview file can be missing here and the program is the only thing
    // that fails.
    EditImage(*job.doc, JobImages::Of(*job.doc).GetImagesList().GetByNumber(1)->id);
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
    const QString text = dialogs.messageBoxes[1].text;
    const QString head = QStringLiteral("Application: %1\nError: ").arg(program);
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    // The error's wording comes from the system, so only its presence after the fixed head is
    // checked.
    EXPECT_GT(text.size(), head.size());
    EXPECT_EQ(dialogs.messageBoxes[1].flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_TRUE(job.temp.Entries().isEmpty());

    // A script started by mistake would need a moment to write its log; checking at once could
    // pass too early.
    ASSERT_TRUE(LetTimersDueWithinFire(200));
    EXPECT_FALSE(QFile::exists(job.Path(QStringLiteral("args"))));
    EXPECT_TRUE(log.lines.empty());
}

TEST(EditImage, EscapeEndsTheWaitAndAnUnsavedFileIsUnchanged)
{
    EditJob job;
    job.app.editImageProgram = QStringLiteral("/bin/true");
    const QString path = job.Path(QStringLiteral("keep.png"));
    ASSERT_TRUE(imaging_fixtures::Gradient(5, 5).save(path, "PNG"));
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    bool parentWasDisabled = false;
    // Ready at once, since this editor writes no log to wait for. The parent's state is sampled
    // here because the dialog is certainly up when the condition is asked.
    Operator op([&] {
        parentWasDisabled = !parent.isEnabled();
        return true;
    }, true);

    CEditImage edit(job.app.editImageProgram);
    edit.AddFile(path);
    EXPECT_TRUE(edit.Run(&parent));

    EXPECT_TRUE(op.pressed);
    EXPECT_TRUE(parentWasDisabled);
    EXPECT_TRUE(parent.isEnabled());
    EXPECT_EQ(WaitDialog(), nullptr);
    EXPECT_EQ(edit.GetChangedBitmap(0), nullptr);
    // Only AddFile was used, and a file edited in place needs no temporary folder.
    EXPECT_TRUE(edit.TemporaryFolder().isEmpty());
}

TEST(EditImage, TemporaryFileThatCannotBeMadeRaisesAndLeavesNothing)
{
    EditJob job;
    {
        // The system's temporary folder is a file: no folder, no file.
        PrivateTempFolder restore(job.Path(QStringLiteral("tmp")));
        const QString notAFolder = job.Path(QStringLiteral("plain file"));
        ASSERT_TRUE(imaging_fixtures::WriteFile(notAFolder, "x"));
        // Set after restore has saved the current value, so leaving the block brings the job's own
        // folder back for the second half.
        qputenv("TMPDIR", QFile::encodeName(notAFolder));
        ASSERT_EQ(QDir::tempPath(), notAFolder);
        CEditImage edit(QStringLiteral("/bin/true"));
        try {
            edit.AddBitmap(imagejob::Picture(4, 4));
            ADD_FAILURE() << "no exception";
        } catch (const CMyException &e) {
            EXPECT_EQ(e.hr(), E_CANNOT_CREATE_FILE);
        }
        // The failed bitmap must not stay listed as an item without a file.
        EXPECT_TRUE(edit.Items().empty());
    }
    {
        // A save that fails removes its file; the pass's folder goes with the pass.
        QString folder;
        {
            CEditImage edit(QStringLiteral("/bin/true"));
            edit.AddBitmap(imagejob::Picture(4, 4));
            folder = edit.TemporaryFolder();
            // A new bitmap with no picture set cannot be saved. The first bitmap's item and file
            // must survive this, which the next checks confirm.
            EXPECT_ANY_THROW(edit.AddBitmap(jvqImage::CreateBitmap()));
            ASSERT_EQ(edit.Items().size(), 1u);
            EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
            EXPECT_TRUE(QFile::exists(edit.Items()[0].path));
        }
        // Checked after the inner block, because the folder lives as long as the edit object; its
        // path was noted beforehand.
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(job.temp.Entries().isEmpty());
    }
}
