// The image check, offscreen: failed images listed with their names, matches and reasons, the
// walk's status and progress, Stop and quit heard between images, and the thumbnail's drawing.

#include "ImageOperationsFixture.h"
#include "common/PumpMessagesAndIdle.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "images/ImageCheck.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "platform/com/ProcessWide.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using imageops::OpsJob;
using imageops::RowOf;

namespace {

// Appends a preview-only image whose disk file is the path; its stored draft is a picture.
void AddPreviewOnly(OpsJob &job, const QString &path)
{
    // The draft is a real picture, so a failure the check reports must come from the disk file and
    // not from the stored copy.
    const QString id = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(imagejob::Picture(12, 9), true, {}).id;
    JobImageOperations::Of(*job.doc).InsertImage(-1, id, path, true, {});
}

// Gathers the name, match and reason of one row so that a test can compare the whole row at once;
// row 0 is the heading.
QStringList TableRow(CGridCtrl *table, int row)
{
    return {table->GetItemText(row, 0), table->GetItemText(row, 1), table->GetItemText(row, 2)};
}

// Finds the label by its control id, which the dialog uses as the object name. The label must
// exist, because the pointer is used unchecked.
QString Status(CCheckImagesDlg &dlg)
{
    return dlg.findChild<QLabel *>(QString::number(CCheckImagesDlg::IDC_STATUS))->text();
}

// Puts in a hook for the tests through SetIdleHook. The hooks capture locals by reference, so the
// scope is declared after those locals and is destroyed before them.
struct IdleHookScope : ScopedProcessWide<IdleHook> {
    explicit IdleHookScope(IdleHook hook) : ScopedProcessWide(SetIdleHook, std::move(hook)) {}
};

} // namespace

// One good image, one whose file does not exist and one whose file is no picture, each matched in
// a different way. The two bad ones are listed in image order with the match as its text; the good
// one is walked over but gets no row.
TEST(ImageCheck, ListsMissingAndInvalidFilesWithTheirMatches)
{
    OpsJob job;
    job.Fill(1);
    // The tab in the name must not reach the table; the row below is expected to show a space in
    // its place.
    const QString missing = job.Path(QStringLiteral("gone\tfile.jpg"));
    AddPreviewOnly(job, missing);
    const QString invalid = job.Path(QStringLiteral("broken.jpg"));
    {
        // The inner block closes the file before the check begins, so its contents are on disk
        // when the image is tested.
        QFile file(invalid);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a picture");
    }
    AddPreviewOnly(job, invalid);
    const QString folder = job.doc->AddFolder(QString(), QStringLiteral("Class 3B"), {});
    const QString subject = job.doc->AddItem(folder, QString(), {});
    job.doc->MatchWithMisc(RowOf(job, 1), QStringLiteral("retake"));
    job.doc->MatchWithFolder(RowOf(job, 2), folder);
    job.doc->MatchWithSubject(RowOf(job, 3), subject);

    CCheckImagesDlg dlg(*job.doc);
    dlg.show();
    dlg.CheckAll();

    CGridCtrl *table = dlg.Table();
    // The heading and the two failed images; a fourth row would mean that the good image was
    // listed.
    ASSERT_EQ(table->GetRowCount(), 3);
    EXPECT_EQ(table->GetFixedRowCount(), 1);
    EXPECT_EQ(TableRow(table, 0), (QStringList{"Image", "Matched to", "Error"}));
    EXPECT_EQ(TableRow(table, 1), (QStringList{"gone file.jpg", job.doc->GetFolderTagText(folder), "Missing"}));
    EXPECT_EQ(TableRow(table, 2), (QStringList{"broken.jpg", job.doc->GetItemTagText(subject), "Invalid"}));
    EXPECT_EQ(table->GetItemText(1, 1), QStringLiteral("Class 3B"));
    EXPECT_EQ(Status(dlg), QStringLiteral("Image 3 of 3"));
    EXPECT_EQ(dlg.findChild<QProgressBar *>(QString::number(CCheckImagesDlg::IDC_PROGRESS))->value(), 100);
    // The last image walked was a damaged one, so no picture remains in the thumbnail.
    EXPECT_EQ(dlg.Thumbnail()->GetImage(), nullptr);
    // The buttons swap roles when the walk ends: Exit becomes available and Stop no longer is.
    EXPECT_TRUE(dlg.findChild<QPushButton *>(QString::number(IDCANCEL))->isEnabled());
    EXPECT_FALSE(dlg.findChild<QPushButton *>(QString::number(CCheckImagesDlg::IDC_STOP))->isEnabled());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Check images"));
}

// Blanks have nothing to check, so they are passed over without a row or even a status text,
// although the job does count them as images.
TEST(ImageCheck, OnlyBlankImagesLeaveTheHeadingAlone)
{
    OpsJob job;
    JobImageOperations::Of(*job.doc).InsertImage(-1, QString(), QString(), false, {});
    JobImageOperations::Of(*job.doc).InsertImage(-1, QString(), QString(), false, {});
    ASSERT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 2);

    CCheckImagesDlg dlg(*job.doc);
    dlg.show();
    dlg.CheckAll();

    EXPECT_EQ(dlg.Table()->GetRowCount(), 1);
    EXPECT_EQ(Status(dlg), QString());
    EXPECT_TRUE(dlg.findChild<QPushButton *>(QString::number(IDCANCEL))->isEnabled());
}

// Stop is only heard when messages are pumped between images, so a click made during the third
// image lets that one finish and keeps the fourth from starting.
TEST(ImageCheck, StopDuringTheThirdImageEndsAfterItAndKeepsItsThumbnail)
{
    OpsJob job;
    job.Fill(5);
    CCheckImagesDlg dlg(*job.doc);
    dlg.show();
    auto *stop = dlg.findChild<QPushButton *>(QString::number(CCheckImagesDlg::IDC_STOP));
    int checked = 0;
    IdleHookScope idle([&](int count) {
        // The hook can be called several times in one pause; counting only the calls with 0 gives
        // one for each image.
        if (count == 0) {
            ++checked;
            if (Status(dlg) == QStringLiteral("Image 3 of 5"))
                QTest::mouseClick(stop, Qt::LeftButton);
        }
        return false;
    });

    dlg.CheckAll();

    EXPECT_EQ(checked, 3);
    EXPECT_EQ(Status(dlg), QStringLiteral("Image 3 of 5"));
    const QString third = JobImages::Of(*job.doc).GetImagesList().GetByNumber(3)->id;
    // Compares the bitmap object itself, so the thumbnail must share the job's display bitmap of
    // kind 4 and not hold a copy.
    EXPECT_EQ(dlg.Thumbnail()->GetImage(), JobImages::Of(*job.doc).GetImageBitmap(third, 4));
    EXPECT_NE(dlg.Thumbnail()->GetImage(), nullptr);
    // Three of five images are 60 per cent, and stopping must not push the bar to its end.
    EXPECT_EQ(dlg.findChild<QProgressBar *>(QString::number(CCheckImagesDlg::IDC_PROGRESS))->value(), 60);
    EXPECT_TRUE(dlg.findChild<QPushButton *>(QString::number(IDCANCEL))->isEnabled());
}

// The quit event is queued before the dialog opens and delivered the first time the check pumps
// messages, after the first image. The check must then end and the dialog leave its modal loop
// without waiting for Exit.
TEST(ImageCheck, QuitRequestEndsTheCheckAtOnce)
{
    OpsJob job;
    job.Fill(3);
    CCheckImagesDlg dlg(*job.doc);
    bool quitAsked = false;
    QTimer::singleShot(0, [&] {
        quitAsked = true;
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });

    EXPECT_EQ(dlg.DoModal(), IDCANCEL);

    EXPECT_TRUE(quitAsked);
    // The result is the same as for an ordinary exit, so this is how a caller can tell that a quit
    // ended the dialog.
    EXPECT_TRUE(dlg.EndedByQuit());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Status(dlg), QStringLiteral("Image 1 of 3"));
}

TEST(ImageCheck, CommandChecksThenWaitsForExit)
{
    OpsJob job;
    job.Fill(2);
    bool exited = false;
    QTimer poll;
    // The command does not return until its dialog is closed, so the click has to come from a
    // timer running inside that modal loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Checks the dialog's id, so that another modal window is not mistaken for the image
        // check.
        if (!dlg || dlg->objectName() != QString::number(CCheckImagesDlg::IDD))
            return;
        auto *exit = dlg->findChild<QPushButton *>(QString::number(IDCANCEL));
        // Waits for both the enabled button and the last status, so Exit is clicked only after the
        // whole walk and not before it starts.
        if (exit->isEnabled()
            && dlg->findChild<QLabel *>(QString::number(CCheckImagesDlg::IDC_STATUS))->text() == "Image 2 of 2") {
            exited = true;
            QTest::mouseClick(exit, Qt::LeftButton);
        }
    });
    poll.start(20);
    // The safety timer belongs to the test: a stray one would close another test's dialog.
    QTimer::singleShot(10000, &poll, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    OnCheckImages(*job.doc);
    EXPECT_TRUE(exited);
}

// Samples single pixels of the drawn control, first empty and then with a 2:1 red picture, to
// check the scaling, the centring and the frame without comparing a whole image.
TEST(ImageCheck, ThumbnailFitsTheBitmapInsideItsFrames)
{
    QWidget host;
    host.resize(200, 200);
    CCheckImagesDlg::CImageCtl ctl(&host);
    ctl.setGeometry(0, 0, 150, 150);
    host.show();

    const QColor face = ColorFromRef(GetSysColor(COLOR_BTNFACE));
    QImage empty = ctl.grab().toImage();
    EXPECT_EQ(QColor(empty.pixel(75, 75)), face);

    auto bitmap = jvqImage::CreateBitmap();
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 30));
    bitmap->SetImage(red);
    ctl.SetImage(bitmap);
    const QImage shown = ctl.grab().toImage();

    // Inside the margin of a fifteenth: 10 px each side; the 2:1 picture spans the width
    // (130 px) and 65 px of height around the middle.
    const QColor centre(shown.pixel(75, 75));
    // Loose limits leave room for scaling and colour handling while still telling the red from the
    // button face.
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 90);
    // 65 px of height around the middle reach from about 42 to 107, so row 20 lies well above the
    // picture.
    EXPECT_EQ(QColor(shown.pixel(75, 20)), face);  // above the picture
    EXPECT_EQ(QColor(shown.pixel(5, 75)), face);   // in the margin
    EXPECT_NE(QColor(shown.pixel(0, 0)), face);    // the raised frame
    // Column 20 is inside the picture only if it was enlarged to 130 px; at its own 40 px it would
    // start near column 55.
    EXPECT_GT(QColor(shown.pixel(20, 75)).red(), 150);
}

// Esc or the window's close during the check is a stop: the check ends after the image in
// hand and the dialog closes, rather than hiding while the check goes on behind a main window
// that takes input again, then showing once more.
TEST(ImageCheck, EscOrCloseDuringTheCheckStopsItAndClosesTheDialog)
{
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "Esc");
        OpsJob job;
        job.Fill(4);
        CCheckImagesDlg dlg(*job.doc);
        int checked = 0;
        bool hiddenDuringCheck = false;
        IdleHookScope idle([&](int count) {
            if (count == 0) {
                ++checked;
                // The dialog may be hidden once it has been stopped, so being hidden only counts
                // when a third image is still being checked.
                if (checked > 2 && !dlg.isVisible())
                    hiddenDuringCheck = true;
                if (Status(dlg) == QStringLiteral("Image 2 of 4")) {
                    if (byClose)
                        dlg.close();
                    else
                        QTest::keyClick(&dlg, Qt::Key_Escape);
                }
            }
            return false;
        });
        bool leftWaiting = false;
        QTimer safety;
        // If the dialog goes on waiting after the stop, this closes it and records that it had to,
        // so the test fails instead of hanging.
        QObject::connect(&safety, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                leftWaiting = true;
                modal->close();
            }
        });
        safety.start(500);

        EXPECT_EQ(dlg.DoModal(), IDCANCEL);

        // The image in hand when the request came is finished and no other is begun.
        EXPECT_EQ(checked, 2);
        EXPECT_FALSE(hiddenDuringCheck);
        EXPECT_FALSE(leftWaiting);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(Status(dlg), QStringLiteral("Image 2 of 4"));
    }
}

// The table's three columns share the control's width (35, 50 and 15 per cent) as the dialog
// opens, so the headings and the reasons are shown whole.
TEST(ImageCheck, ColumnsShareTheTablesWidthSoHeadingsAreWhole)
{
    OpsJob job;
    CCheckImagesDlg dlg(*job.doc);
    dlg.show();
    CGridCtrl *table = dlg.Table();
    const int client = table->contentsRect().width();
    // Makes sure the control has been laid out to a useful width before the shares are worked out
    // from it.
    ASSERT_GT(client, 300);
    EXPECT_EQ(table->GetColumnWidth(0), client * 35 / 100);
    EXPECT_EQ(table->GetColumnWidth(2), client * 15 / 100);
    // The outer shares are rounded down and the middle column takes what is left. For a width of
    // 333 they are 116 and 49, leaving 168 where a plain half would be 166, so no gap remains.
    EXPECT_EQ(table->GetColumnWidth(0) + table->GetColumnWidth(1) + table->GetColumnWidth(2), client);
    const QFontMetrics metrics(table->font());
    const QStringList texts{"Image", "Matched to", "Error"};
    // Measured in the table's own font, and strictly less than the column, so a heading that just
    // fills its column does not pass.
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(metrics.horizontalAdvance(texts[c]), table->GetColumnWidth(c)) << c;
    EXPECT_LT(metrics.horizontalAdvance(QStringLiteral("Missing")), table->GetColumnWidth(2));
    EXPECT_LT(metrics.horizontalAdvance(QStringLiteral("Invalid")), table->GetColumnWidth(2));
}
