// The "Export images" dialog driven by clicks: the image choice, the enabling, what closing
// writes, progress, stopping, quitting, and the messages with their Abort, Retry and Ignore.

#include "ImageExportTestJob.h"
#include "common/PumpMessagesAndIdle.h"
#include "export/ExportImagesCommand.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "platform/com/ProcessWide.h"
#include "support/FileSyncSpy.h"

#include <QApplication>
#include <QTimer>

#include <QBuffer>
#include <QFileInfo>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include <cerrno>
#include <cstring>

using imageexport::ExportDialog;
using imageexport::ExportJob;
using Dialog = CImagesExportDlg;

namespace {

// Runs once per image, after the image, while the run lets events through.
struct IdleSpy {
    // Gets the number of images done so far, starting at 1. While it is empty, idle passes are
    // ignored and calls stays at 0.
    std::function<void(int)> onImage;
    int calls = 0;
    // The hook captures this, so the spy must stay at one address while it is installed. Declare
    // it after whatever onImage captures, so that it goes away first.
    ScopedProcessWide<IdleHook> idleGuard{SetIdleHook, [this](int count) {
                                              // Only the pass with count 0 is taken. Passes with a
                                              // higher count are left out, so that one image is
                                              // not counted twice.
                                              if (count == 0 && onImage)
                                                  onImage(++calls);
                                              return false;
                                          }};
};

// Returns the ids in the fixed order of the list below, so a test can compare the whole vector at
// once. A control that is not listed, such as IDC_INCLUDE_OFF, goes unseen.
std::vector<int> EnabledIds(ExportDialog &d)
{
    std::vector<int> ids;
    for (int id : std::initializer_list<int>{Dialog::IDC_FOLDER, Dialog::IDC_BROWSE, Dialog::IDC_ALL,
                                             Dialog::IDC_SELECTED, Dialog::IDC_FILTERED, Dialog::IDC_SETUP,
                                             Dialog::IDC_START, Dialog::IDC_STOP, IDCANCEL})
        if (d.Control<QWidget>(id)->isEnabled())
            ids.push_back(id);
    return ids;
}

} // namespace

// DoFiltered wins over DoSelected, and DoSelected counts only when the view has a selection. So
// {false, true, false} falls back to All instead of checking a disabled button.
TEST(ImageExportDialog, ImageChoiceFollowsTheSettingsAndTheSelection)
{
    struct Case {
        bool doFiltered, doSelected, haveSelection;
        int checked;
    } cases[] = {
        {true, true, true, Dialog::IDC_FILTERED},  {true, false, false, Dialog::IDC_FILTERED},
        {false, true, true, Dialog::IDC_SELECTED}, {false, true, false, Dialog::IDC_ALL},
        {false, false, true, Dialog::IDC_ALL},
    };
    for (const Case &c : cases) {
        ExportJob job;
        const QString id = job.Image(job.Subject("A", "B"));
        if (c.haveSelection)
            job.view.selected = {id};
        // The settings and the selection must be in place before the dialog is built, because the
        // buttons are looked at straight after construction.
        CImageExportSettings::Get().DoFiltered = c.doFiltered;
        CImageExportSettings::Get().DoSelected = c.doSelected;
        ExportDialog d(job);
        EXPECT_TRUE(d.Control<QRadioButton>(c.checked)->isChecked()) << c.checked;
        // The selection alone enables this button, whatever the settings say: in the last row it
        // is enabled although All is checked.
        EXPECT_EQ(d.Control<QRadioButton>(Dialog::IDC_SELECTED)->isEnabled(), c.haveSelection);
        EXPECT_EQ(d.Control<QRadioButton>(Dialog::IDC_SELECTED)->text(), QStringLiteral("S&elected"));
        // isVisibleTo is used because the dialog is not shown here. isVisible would be false for
        // each of its children and would prove nothing.
        EXPECT_FALSE(d.Control<QCheckBox>(Dialog::IDC_INCLUDE_OFF)->isVisibleTo(&d.dlg));
        EXPECT_FALSE(d.Control<QWidget>(Dialog::IDC_STOP)->isEnabled());
    }
}

// No run is started, so what the settings hold at the end was put there by editing and closing
// alone.
TEST(ImageExportDialog, ClosingWritesTheFolderAndTheChoice)
{
    ExportJob job;
    const QString id = job.Image(job.Subject("A", "B"));
    job.view.selected = {id};
    // This test does not touch the include-off control, so the value has to come through closing
    // unchanged.
    CImageExportSettings::Get().DoOff = true;
    ExportDialog d(job);
    // Shown first, so that the isVisible check at the end tells a closed dialog from one that was
    // never open.
    d.dlg.show();
    auto *folder = d.Control<QLineEdit>(Dialog::IDC_FOLDER);
    // Typed keys are added to the text already in the field, so it is emptied first.
    folder->clear();
    QTest::keyClicks(folder, "/tmp/elsewhere");
    d.Click(Dialog::IDC_SELECTED);
    d.Click(IDCANCEL);

    const CImageExportSettings &s = CImageExportSettings::Get();
    EXPECT_EQ(s.Path, QStringLiteral("/tmp/elsewhere"));
    EXPECT_TRUE(s.DoSelected);
    EXPECT_FALSE(s.DoFiltered);
    EXPECT_TRUE(s.DoOff);
    EXPECT_FALSE(d.dlg.isVisible());
}

// The answer is queued before the click because the click itself asks for the folder. The edit
// field then has to show it with the platform's own separators.
TEST(ImageExportDialog, BrowseAsksForTheFolder)
{
    ExportJob job;
    job.dialogs.folderAnswers.push_back(job.out.filePath("picked"));
    ExportDialog d(job);
    d.Click(Dialog::IDC_BROWSE);
    ASSERT_EQ(job.dialogs.folderDialogs.size(), 1u);
    EXPECT_EQ(job.dialogs.folderDialogs[0].caption, QStringLiteral("Path to export images to"));
    EXPECT_EQ(d.Control<QLineEdit>(Dialog::IDC_FOLDER)->text(), QDir::toNativeSeparators(job.out.filePath("picked")));
}

// Ann ends up with four matches: a1, a2 switched off, a3 and a blank. The first run writes a1 and
// a3, the second a2 and a3, and both times the files are numbered 1 and 2 without gaps for what
// was left out.
TEST(ImageExportDialog, ChosenImagesLeaveOutBlanksAndOffImages)
{
    ExportJob job;
    const QString ann = job.Subject("Ann", "A");
    const QString a1 = job.Image(ann);
    const QString a2 = job.Image(ann);
    const QString a3 = job.Image(ann);
    JobImageAdjustments::Of(*job.doc).SetImageOff(a2, true);
    // Given in reverse on purpose, so that the view's order and the match order can be told apart
    // in the second run.
    job.view.shown = {a3, a2};
    // A blank placeholder matched to the subject too.
    JobImageOperations::Of(*job.doc).InsertImage(-1, QString(), QString(), false, {});
    // The placeholder was added last, so its image number equals the image count, and that number
    // finds its row in the match table.
    CMatchTable &table = job.doc->GetMatchTable();
    job.doc->MatchWithSubject(table.GetAt(table.FindImage(JobImageOperations::Of(*job.doc).GetImageCount())).id, ann);
    // Checks the setup: without the blank among Ann's matches, the runs below would prove nothing
    // about leaving blanks out.
    ASSERT_EQ(job.doc->GetItemImageIds(ann).Items().size(), 4u);

    {
        // The block ends this dialog's life before the settings are changed for the second run.
        ExportDialog d(job);
        d.Start();
    }
    EXPECT_EQ(job.Written(), (QStringList{"Ann, A(1).jpg", "Ann, A(2).jpg"}));

    // Both runs make the same two names, so files left from the first could hide a failure of the
    // second. This removes the folder itself too, so the run has to make it again.
    QDir(job.out.path()).removeRecursively();
    CImageExportSettings::Get().DoOff = true;
    CImageExportSettings::Get().DoFiltered = true;
    {
        ExportDialog d(job);
        d.Start();
        EXPECT_EQ(d.Label(Dialog::IDC_LAST_RESULT), QStringLiteral("Finished, 2 exported"));
    }
    // The shown images in match order: a2 then a3.
    EXPECT_EQ(job.Written(), (QStringList{"Ann, A(1).jpg", "Ann, A(2).jpg"}));
    // The names are the same whichever image comes first, so the width of file 1 is compared with
    // that of a2.
    EXPECT_EQ(QImage(job.out.filePath("Ann, A(1).jpg")).width(),
              imagejob::Pixels(JobImages::Of(*job.doc).RenderImageBitmap(a2)).width());
    (void)a1;
}

// The run's files are not forced to the disk one by one as they are written, but together
// once it is over, with their folder; a failure of that is the run's error.
TEST(ImageExportDialog, TheFilesAreForcedToTheDiskOnceAtTheEndAndAFailureIsTheRunsError)
{
    // One round in which forcing to the disk succeeds and one in which it fails with EIO. The
    // files written and the calls made must be the same in both.
    for (const int err : {0, EIO}) {
        SCOPED_TRACE(err);
        ExportJob job;
        job.Image(job.Subject("Ann", "A"));
        job.Image(job.Subject("Bo", "B"));
        testsupport::FileSyncSpy spy;
        spy.Fail(err);
        QString result;
        {
            ExportDialog d(job);
            d.Start();
            result = d.Label(Dialog::IDC_LAST_RESULT);
        }
        // The spy's paths are compared in canonical form, so symbolic links are resolved here.
        // canonicalFilePath returns an empty string for a path that does not exist, so it is
        // called after the run, when the folder is there.
        const QString r = QFileInfo(job.out.path()).canonicalFilePath();
        // F entries are files and D is the folder, which comes last, after the files it names.
        // With EIO the list is just as long: a failure on the first file does not keep the others
        // from being tried.
        EXPECT_EQ(spy.Take(), QStringList({"F " + r + "/Ann, A.jpg", "F " + r + "/Bo, B.jpg", "D " + r}));
        EXPECT_EQ(job.Written(), (QStringList{"Ann, A.jpg", "Bo, B.jpg"}));
        // A failure does not lower the count, since the files were written. It adds a second line,
        // which names the first file and the system's reason, and no message box interrupts the
        // user.
        EXPECT_EQ(result, err == 0 ? QStringLiteral("Finished, 2 exported")
                                   : QStringLiteral("Finished, 2 exported\nError: the exported files could not be "
                                                    "forced to the disk, so some may be lost if the computer stops "
                                                    "now: %1: %2")
                                         .arg(job.OutPath(QStringLiteral("Ann, A.jpg")),
                                              QString::fromLocal8Bit(std::strerror(EIO))));
        EXPECT_TRUE(job.dialogs.messageBoxes.empty());
    }
}

TEST(ImageExportDialog, ProgressPerImageAndOnlyStopWhileRunning)
{
    ExportJob job;
    const QString s = job.Subject("P", "Q");
    for (int i = 0; i < 3; ++i)
        job.Image(s, 20 + i, 10);
    ExportDialog d(job);
    QStringList seen;
    IdleSpy spy;
    spy.onImage = [&](int n) {
        // The bar shows whole percent of the images done, rounded down: 1 of 3 gives 33, 2 of 3
        // gives 66 and 3 of 3 gives 100.
        seen << QStringLiteral("%1|%2|%3")
                    .arg(d.Label(Dialog::IDC_STATUS))
                    .arg(d.Control<QProgressBar>(Dialog::IDC_RUN_PROGRESS)->value())
                    .arg(d.Label(Dialog::IDC_FILE_TEXT));
        // Even Cancel is disabled during the run, so Stop is the one listed control that can be
        // used.
        if (n == 1) {
            EXPECT_EQ(EnabledIds(d), std::vector<int>{Dialog::IDC_STOP});
        }
    };
    d.Start();
    EXPECT_EQ(seen, (QStringList{"Image 1 of 3|33|P, Q(1).jpg", "Image 2 of 3|66|P, Q(2).jpg",
                                 "Image 3 of 3|100|P, Q(3).jpg"}));
    EXPECT_EQ(d.Label(Dialog::IDC_LAST_RESULT), QStringLiteral("Finished, 3 exported"));
    // After the run the file name is cleared, while the file's progress bar stays at its full 100.
    EXPECT_EQ(d.Label(Dialog::IDC_FILE_TEXT), QString());
    EXPECT_EQ(d.Control<QProgressBar>(Dialog::IDC_FILE_PROGRESS)->value(), 100);
    // Stop is disabled again, and Selected is absent because this view has no selection.
    EXPECT_EQ(EnabledIds(d), (std::vector<int>{Dialog::IDC_FOLDER, Dialog::IDC_BROWSE, Dialog::IDC_ALL,
                                               Dialog::IDC_FILTERED, Dialog::IDC_SETUP, Dialog::IDC_START, IDCANCEL}));
}

// Four images leave two unwritten, so a run that stopped can be told from one that reached its
// end.
TEST(ImageExportDialog, StopEndsTheRunAfterTheImageInHand)
{
    ExportJob job;
    const QString s = job.Subject("P", "Q");
    for (int i = 0; i < 4; ++i)
        job.Image(s);
    ExportDialog d(job);
    IdleSpy spy;
    // Clicks once, after the first image; a second click would fall on a run that is already
    // ending.
    spy.onImage = [&](int n) {
        if (n == 1)
            d.Click(Dialog::IDC_STOP);
    };
    d.Start();
    // The click is seen after the second image is written.
    EXPECT_EQ(job.Written(), (QStringList{"P, Q(1).jpg", "P, Q(2).jpg"}));
    // The count covers what was really written, including the image that was finished after the
    // click.
    EXPECT_EQ(d.Label(Dialog::IDC_LAST_RESULT), QStringLiteral("Stopped, 2 exported"));
    EXPECT_TRUE(d.Control<QWidget>(Dialog::IDC_START)->isEnabled());
}

TEST(ImageExportDialog, QuitDuringARunStopsAfterTheImageInHandAndQuitsAfterwards)
{
    ExportJob job;
    const QString s = job.Subject("P", "Q");
    for (int i = 0; i < 4; ++i)
        job.Image(s);
    ExportDialog d(job);
    d.dlg.show();
    IdleSpy spy;
    spy.onImage = [&](int n) {
        // Posted, not sent, so that the run meets the request when it next lets events through.
        // The event is on the heap because the queue takes ownership of it.
        if (n == 1)
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    };
    d.Start();
    EXPECT_EQ(job.Written(), (QStringList{"P, Q(1).jpg", "P, Q(2).jpg"}));
    // Unlike a run ended by Stop, this one closes the dialog and leaves no result text.
    EXPECT_FALSE(d.dlg.isVisible());
    EXPECT_EQ(d.Label(Dialog::IDC_LAST_RESULT), QString());

    // The quit request is made again once the run is over.
    struct QuitSeen : QObject {
        bool seen = false;
        // Returning true swallows the quit event, so the application running the tests does not
        // act on it. Other events pass through.
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (o == QCoreApplication::instance() && e->type() == QEvent::Quit) {
                seen = true;
                return true;
            }
            return false;
        }
    } quit;
    // Installed only after the run, so it sees the repeated request and not the one posted above.
    // processEvents then delivers what is queued.
    QCoreApplication::instance()->installEventFilter(&quit);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&quit);
    EXPECT_TRUE(quit.seen);
}

TEST(ImageExportDialog, FolderThatCannotBeMade)
{
    ExportJob job;
    job.Image(job.Subject("P", "Q"), imagejob::Picture(8, 8));
    // A plain file in the way: a folder cannot be made beneath it, so "file/sub" fails, and later
    // so does a subfolder called "file".
    QFile blocker(job.out.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    {
        CImageExportSettings::Get().Path = job.out.filePath("file/sub");
        ExportDialog d(job);
        d.Start();
        EXPECT_EQ(job.dialogs.Texts(), QStringList{"Unable to create directory " + job.out.filePath("file/sub")});
        // The mask drops the icon bits and leaves the button set: only OK, since there is nothing
        // to retry or skip when the main folder cannot be made.
        EXPECT_EQ(job.dialogs.messageBoxes[0].flags & MB_TYPEMASK, MB_OK);
        EXPECT_EQ(d.Label(Dialog::IDC_LAST_RESULT), QString());
    }
    EXPECT_EQ(job.Written(), QStringList{"file"});

    // A subfolder: its full path; its subject fails, the others are written, and the run
    // ends with its count. A path longer than the system takes fails the same way.
    job.dialogs.messageBoxes.clear();
    CImageExportSettings::Get().Path = job.out.path();
    // With this value each image goes into a subfolder named after its subject's folder. A subject
    // without one goes into "_", as the files checked at the end show.
    CImageExportSettings::Get().Folder = 1;
    const QString home = job.Folder("file");
    job.Image(job.Subject("R", "S", home), imagejob::Picture(8, 8));
    QString deep = job.Folder(QString(250, u'd'));
    for (int level = 0; level < 17; ++level) // 17 x 251 bytes: past the 4096 of a path
        deep = job.Folder(QString(250, u'd'), deep);
    job.Image(job.Subject("T", "U", deep), imagejob::Picture(8, 8));
    ExportDialog d(job);
    d.Start();
    QStringList deepPath;
    // The folder made before the loop and the 17 made in it give 18 levels, so the expected path
    // has 18 parts.
    for (int level = 0; level < 18; ++level)
        deepPath << QString(250, u'd');
    // One message for each folder that failed. The deep one comes first although its subject was
    // added last.
    EXPECT_EQ(job.dialogs.Texts(), QStringList({"Unable to create directory " + job.OutPath(deepPath.join(u'/')),
                                                "Unable to create directory " + job.OutPath("file")}));
    // Only "P, Q" is counted; the two subjects whose folders failed add nothing, and they do not
    // turn the result into a stopped run.
    EXPECT_EQ(d.Label(Dialog::IDC_LAST_RESULT), QStringLiteral("Finished, 1 exported"));
    EXPECT_EQ(job.Written(), QStringList({"_/P, Q.jpg", "file"}));
    EXPECT_TRUE(d.Control<QWidget>(Dialog::IDC_START)->isEnabled());
}

// The trouble is always with B, the middle of three images, so the files show the answer's effect:
// Ignore goes on to C, Abort keeps only A, and Retry gets all three.
TEST(ImageExportDialog, MissingUnreadableAndUnwritableFilesAskAbortRetryIgnore)
{
    struct Case {
        const char *what;
        int answer;
        QStringList files;
        const char *result;
    } cases[] = {
        {"ignore", IDIGNORE, {"A, A.jpg", "C, C.jpg"}, "Finished, 2 exported"},
        {"abort", IDABORT, {"A, A.jpg"}, "Stopped, 1 exported"},
        {"retry", IDRETRY, {"A, A.jpg", "B, B.jpg", "C, C.jpg"}, "Finished, 3 exported"},
    };
    for (const char *kind : {"missing", "unreadable", "unwritable"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kind) + " " + c.what);
            ExportJob job;
            const QString file = job.Path("b.png");
            // The good picture is kept in memory so that the file can be written at first and put
            // back again before a retry.
            const QByteArray good = [&] {
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                imagejob::Picture(12, 9)->GetImage().save(&buffer, "PNG");
                return bytes;
            }();
            // Opening with WriteOnly empties the file first, so no old bytes remain behind shorter
            // ones. The file is closed when the lambda returns, before the run reads it.
            auto put = [&](const QByteArray &bytes) {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            };
            job.Image(job.Subject("A", "A"));
            put(good);
            job.Image(job.Subject("B", "B"), imagejob::Picture(12, 9), file);
            job.Image(job.Subject("C", "C"));
            const QString target = job.out.filePath("B, B.jpg");
            QString expected;
            if (QString(kind) == "missing") {
                QFile::remove(file);
                expected = "Cannot find bitmap image file " + file;
            } else if (QString(kind) == "unreadable") {
                put("not a picture");
                expected = "Cannot open bitmap image file " + file;
            } else {
                // A file cannot be opened for writing where a folder has the same name.
                ASSERT_TRUE(QDir().mkpath(target)); // a folder where the file goes
                expected = "Unable to write file " + QDir::toNativeSeparators(target);
            }
            // Runs while the question is being asked, so the cause is removed before Retry is
            // returned. Both repairs are done for each kind; the one that is not needed does no
            // harm, as rmdir merely fails when there is no such folder.
            job.dialogs.hook = [&](const ui::MessageBoxRequest &request) {
                if (c.answer == IDRETRY && job.dialogs.messageBoxes.size() == 1) {
                    put(good);
                    QDir().rmdir(target);
                }
                return c.answer;
            };
            ExportDialog d(job);
            d.Start();
            // Exactly one question: the retry succeeds at once, and an ignored image is not asked
            // about again.
            ASSERT_EQ(job.dialogs.messageBoxes.size(), 1u);
            EXPECT_EQ(job.dialogs.messageBoxes[0].text, expected);
            EXPECT_EQ(job.dialogs.messageBoxes[0].flags, MB_ABORTRETRYIGNORE | MB_ICONWARNING);
            QStringList written = job.Written();
            // After Ignore or Abort in the unwritable case the folder "B, B.jpg" is still there,
            // but it is not listed, since Written names files and not folders.
            EXPECT_EQ(written, c.files);
            EXPECT_EQ(d.Label(Dialog::IDC_LAST_RESULT), QString::fromLatin1(c.result));
        }
    }
}

TEST(ImageExportDialog, ZeroSizeShowsTheEnginesErrorAndWritesNothing)
{
    ExportJob job;
    job.Image(job.Subject("P", "Q"));
    // SameSize has to be off for SizeX and SizeY to be used.
    CImageExportSettings::Get().SameSize = false;
    CImageExportSettings::Get().SizeX = 0;
    CImageExportSettings::Get().SizeY = 0;
    ExportDialog d(job);
    d.Start();
    EXPECT_EQ(job.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(job.Written(), QStringList());
    // The failed image is left out of the count, yet the run ends as finished and not as stopped.
    EXPECT_EQ(d.Label(Dialog::IDC_LAST_RESULT), QStringLiteral("Finished, 0 exported"));
}

TEST(ImageExportDialog, PreviewShowsTheCutPictureInsetByAFifteenth)
{
    ExportJob job;
    auto red = jvqImage::CreateBitmap();
    QImage pixels(300, 300, QImage::Format_RGB888);
    pixels.fill(Qt::red);
    red->SetImage(pixels);
    job.Image(job.Subject("P", "Q"), red);
    CImageExportSettings::Get().SameSize = false;
    // 60 by 30 gives the 2:1 shape the square picture is cut to; the preview must take the shape
    // but not the size.
    CImageExportSettings::Get().SizeX = 60;
    CImageExportSettings::Get().SizeY = 30;
    ExportDialog d(job);
    d.Start();

    // The run is over by now, so the dialog must still hold the last picture it previewed.
    const auto preview = d.dlg.PreviewPicture();
    ASSERT_NE(preview, nullptr);
    // Cut to 2:1 but not resampled to 60 x 30.
    const auto display =
        JobImages::Of(*job.doc).GetImageBitmap(JobImageOperations::Of(*job.doc).GetImageIds().Items()[0], 4);
    // The full display width is kept and the height is halved, with one pixel allowed for
    // rounding.
    EXPECT_EQ(preview->GetWidth(), display->GetWidth());
    EXPECT_NEAR(preview->GetHeight(), display->GetWidth() / 2, 1);

    QWidget *control = d.Control<QWidget>(Dialog::IDC_PREVIEW);
    // At 150 pixels the inset is 150 / 15 = 10 on each side, which leaves 130 across for the
    // picture, from x = 10 to 140.
    control->resize(150, 150);
    const QImage shot = control->grab().toImage();
    const int inset = 150 / 15;
    // Limits instead of an exact colour, so that small shifts from scaling the picture do not
    // matter.
    auto isRed = [&](int x, int y) { return shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).green() < 60; };
    // Along the middle row, x = 8 lies outside the picture, 12 and 137 inside, and 141 outside
    // again.
    EXPECT_FALSE(isRed(inset - 2, 75));
    EXPECT_TRUE(isRed(inset + 2, 75));
    EXPECT_TRUE(isRed(150 - inset - 3, 75));
    EXPECT_FALSE(isRed(150 - inset + 1, 75));
    // Aspect 2:1: 130 wide, 65 high, centred.
    EXPECT_TRUE(isRed(75, 75 - 30));
    // The 65 rows lie about y = 75, from roughly 42 to 108, so y = 45 is red while 39 and 111 are
    // not.
    EXPECT_FALSE(isRed(75, 75 - 36));
    EXPECT_FALSE(isRed(75, 75 + 36));
}

namespace {

// Answers the export's questions as the images view does.
class ViewSink : public EventSink
{
public:
    std::vector<QString> selected;
    std::vector<QString> shown;
    // The answers are written into the event itself, which the asker reads afterwards; the return
    // value carries nothing.
    std::int32_t OnEvent(EventSource *, Event *event) override
    {
        if (auto *selection = EventAs<ImageSelectionRequestEvent>(event)) {
            selection->answered = true;
            // Kind 0 means nothing is selected, 1 a single image given in id, and 2 several given
            // in ids. An empty selection still counts as answered, with an empty list.
            selection->kind = selected.empty() ? 0 : selected.size() == 1 ? 1 : 2;
            if (selected.size() == 1)
                selection->id = selected[0];
            else
                selection->ids = ID_LIST(selected);
        } else if (auto *set = EventAs<ImageSetRequestEvent>(event)) {
            // Only a request of type 0 is filled with the shown images; other types keep the ids
            // they came with.
            if (set->type == 0)
                set->ids = ID_LIST(shown);
        }
        return 0;
    }
};

} // namespace

TEST(ImageExportDialog, ExportCommandRunsTheDialogOnTheJobAndTheViewsChoice)
{
    ExportJob job;
    const QString ann = job.Subject("Ann", "A");
    const QString a1 = job.Image(ann);
    const QString a2 = job.Image(ann);
    job.Image(job.Subject("Bo", "B"));
    ViewSink view;
    // The view is declared after the job and so is destroyed before it, which is why it must be
    // detached at the end of the test.
    job.doc->Attach(&view);
    CImageExportSettings::Get().DoSelected = true;

    // One image and then two, so that both forms of the view's answer are used, the single id and
    // the list.
    for (const auto &selection : {std::vector<QString>{a2}, std::vector<QString>{a1, a2}}) {
        QDir(job.out.path()).removeRecursively();
        view.selected = selection;
        bool selectedOffered = false;
        // OnExportImages does not return until its dialog closes, so the clicks are queued
        // beforehand and run in the dialog's own event loop. The locals captured by reference
        // outlive that call.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Export images"));
            // Each control's object name is its id written as a number, which is how it can be
            // found without the dialog's own type.
            auto *selected = dlg->findChild<QRadioButton *>(QString::number(Dialog::IDC_SELECTED));
            selectedOffered = selected->isEnabled() && selected->isChecked();
            ClickControl(dlg->findChild<QWidget *>(QString::number(Dialog::IDC_START)));
            // Without this the dialog would stay open and the test would hang. It can follow Start
            // directly because the run is over when that click returns.
            ClickControl(dlg->findChild<QWidget *>(QString::number(IDCANCEL)));
        });
        OnExportImages(*job.doc, nullptr);
        EXPECT_TRUE(selectedOffered);
        // A subject's only exported image gets no number, even if the subject has others that were
        // not chosen.
        const QStringList expected = selection.size() == 1 ? QStringList{"Ann, A.jpg"}
                                                           : QStringList{"Ann, A(1).jpg", "Ann, A(2).jpg"};
        EXPECT_EQ(job.Written(), expected);
    }

    // The images the view shows, in match order.
    QDir(job.out.path()).removeRecursively();
    // The view still has a1 and a2 selected from the last round, so getting a2 alone shows that
    // the filtered choice took precedence.
    view.shown = {a2};
    CImageExportSettings::Get().DoFiltered = true;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        ClickControl(dlg->findChild<QWidget *>(QString::number(Dialog::IDC_START)));
        dlg->reject();
    });
    OnExportImages(*job.doc, nullptr);
    EXPECT_EQ(job.Written(), QStringList{"Ann, A.jpg"});
    // Closing wrote the choice back, and it must still be the filtered one.
    EXPECT_TRUE(CImageExportSettings::Get().DoFiltered);
    job.doc->Detach(&view);
}
