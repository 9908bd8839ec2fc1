// The hot-source dialog with a real job: clipboard images by the poll, capture programs
// over the real sockets (support/CaptureClient.h), the queue and its one worker at a time,
// pausing, closing the job, a worker that cannot start, and the preview.
#include "ImageJobFixture.h"
#include "common/Utilities.h"
#include "document/DocumentEvents.h"
#include "images/ImageCorrection.h"
#include "images/ImagesList.h"
#include "images/ImportPreview.h"
#include "images/ImportState.h"
#include "images/JobImages.h"
#include "images/import/ImageFromHotSettings.h"
#include "images/import/ImagesFromHotDlg.h"
#include "engine/imaging/Dib.h"
#include "images/JobImageOperations.h"
#include "platform/ui/DialogSeam.h"
#include "support/CaptureClient.h"
#include "support/Deadline.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <system_error>

using namespace capture_client;

namespace {

// A picture whose corners tell every turn and mirror apart.
QImage Corners(int w, int h)
{
    // Both sides must be at least 2, or the corners share a pixel and a later write replaces an
    // earlier one. The flat 90 is also sampled by the preview test: an inverted red gives 255 - 90
    // = 165 while green stays 90.
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(QColor(90, 90, 90));
    img.setPixel(0, 0, qRgb(250, 0, 0));
    img.setPixel(w - 1, 0, qRgb(0, 250, 0));
    img.setPixel(0, h - 1, qRgb(0, 0, 250));
    img.setPixel(w - 1, h - 1, qRgb(250, 250, 0));
    return img;
}

// Mean absolute difference of the channels of two pictures of one size.
double Distance(const QImage &a, const QImage &b)
{
    // Walks the size of `a`, so `b` must be at least as large, and an empty picture would divide
    // by zero. The sum covers three channels per pixel, hence the 3.0 below; alpha is ignored.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

bool ClipboardHasImage()
{
    // The mime data can be null, for example when the platform offers nothing, and that counts as
    // no image.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

// Header and pixels in one block, the form both QueueBitmap and the shared objects carry. The
// tests give each picture its own width, so the width later tells which picture an image came
// from.
QByteArray Dib(int w, int h)
{
    return jvqImage::MakePackedDib(Corners(w, h));
}

// The sockets live in a temporary directory of each test, so tests running side by side do not
// meet on one path. `dialogs` must stay declared before `scoped`, which refers to it and is
// destroyed first.
struct HotJob : imagejob::ImageJob {
    QTemporaryDir sockets;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped{dialogs};

    HotJob()
    {
        // Import state, hot settings and the clipboard belong to the whole process, so they are
        // reset here and again in the destructor. Both sources are switched on before a test
        // builds its dialog; a test that wants one off changes the setting before constructing.
        ResetImportState();
        CImagesFromHotSettings::Get() = CImagesFromHotSettings();
        CImagesFromHotSettings::Get().OnVortane = true;
        CImagesFromHotSettings::Get().OnClipboard = true;
        QGuiApplication::clipboard()->clear();
    }
    ~HotJob()
    {
        ResetImportState();
        CImagesFromHotSettings::Get() = CImagesFromHotSettings();
        QGuiApplication::clipboard()->clear();
    }

    // The dialog gets the directory and these helpers join it with the server's own names, so
    // client and server meet at the same path.
    QString NumberPath() const { return sockets.filePath(QLatin1String(capture::CaptureServer::kNumberSocket)); }
    QString BitmapPath() const { return sockets.filePath(QLatin1String(capture::CaptureServer::kBitmapSocket)); }

    /// "number:width" of every image in list order, from the stored drafts.
    QStringList Images()
    {
        QStringList out;
        CImagesList &list = JobImages::Of(*doc).GetImagesList();
        for (int i = 0; i < list.GetCount(); ++i) {
            const auto *image = list.GetAt(i);
            const auto bitmap = JobImages::Of(*doc).GetImageBitmap(image->id, 0);
            // An image without a bitmap is listed with width -1, so a comparison fails with
            // readable text instead of dereferencing null.
            out << QStringLiteral("%1:%2").arg(image->number).arg(bitmap ? bitmap->GetWidth() : -1);
        }
        return out;
    }

    // Both conditions are needed: the last picture is out of the queue while its worker still
    // runs, and between two workers nothing runs though pictures wait. Withheld pictures are not
    // counted. While paused the queue stays filled, so this wait would not succeed.
    static bool Idle(CImagesFromHotDlg &dlg)
    {
        return WaitUntil([&] { return !dlg.IsWorkerRunning() && dlg.QueuedCount() == 0; });
    }
};

struct HotDialog : ::testing::Test, HotJob {
};

/// A dialog whose first `refusals` workers cannot start their threads.
class RefusingDialog : public CImagesFromHotDlg
{
public:
    using CImagesFromHotDlg::CImagesFromHotDlg;
    // Counts down with each worker made; at zero the dialog makes ordinary workers again.
    int refusals = 0;

protected:
    class NoThread : public CThread
    {
    public:
        using CThread::CThread;

    protected:
        void LaunchSystemThread(std::function<void()>, bool) override
        {
            // The same exception std::thread throws when the system has no thread to give, so the
            // dialog meets the real failure without exhausting the machine.
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
    };

    // The refused worker is built from the same picture, number and adjustments, so it differs
    // from a real one in the launch alone and the failure comes at the start, not at construction.
    std::unique_ptr<CThread> MakeWorker(QByteArray dib, std::int32_t number, const IMPORT_ADJUST &adjust) override
    {
        if (refusals > 0) {
            --refusals;
            return std::make_unique<NoThread>(*this, std::move(dib), number, adjust, false);
        }
        return CImagesFromHotDlg::MakeWorker(std::move(dib), number, adjust);
    }
};

void ClickPause(CImagesFromHotDlg &dlg)
{
    // The controls carry their numeric id as object name, which is how the tests find them without
    // access to the dialog's members.
    auto *pause = dlg.findChild<QCheckBox *>(QString::number(CImagesFromHotDlg::IDC_PAUSE));
    ASSERT_NE(pause, nullptr);
    const bool before = pause->isChecked();
    // The click lands near the left edge, on the check itself. A click in the middle of a wide box
    // could fall beyond its label and toggle nothing.
    QTest::mouseClick(pause, Qt::LeftButton, {}, QPoint(4, pause->height() / 2));
    EXPECT_NE(pause->isChecked(), before) << "the check shows the new state";
}

} // namespace

TEST_F(HotDialog, ClipboardImageIsTakenOnlyFromAWritableSequentialJob)
{
    struct Case {
        const char *what;
        int job; // 0 sequential, 1 indexed, 2 none, 3 read-only
        bool added;
        bool clipboardKept;
    };
    // The indexed job leaves the picture on the clipboard, since the poll has no number to give
    // it. Without a job, or with a read-only one, the picture is taken off the clipboard although
    // no image is added.
    const Case cases[] = {
        {"sequential job", 0, true, false},
        {"indexed job", 1, false, true},
        {"no job", 2, false, false},
        {"read-only job", 3, false, false},
    };
    // Saved before the loop closes the fixture's job, so that the last row has a file to open
    // read-only.
    const QString saved = Save();
    for (const Case &c : cases) {
        ASSERT_TRUE(doc->CloseFile());
        if (c.job == 3) {
            ASSERT_TRUE(doc->OpenFile(saved, true));
        } else if (c.job != 2) {
            ASSERT_TRUE(doc->NewFile());
            doc->SetImagesIndexed(c.job == 1);
        }
        // Built anew in each row and destroyed at its end, so no dialog from the row before reacts
        // when the job is closed and replaced.
        CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
        EXPECT_TRUE(dlg.IsClipboardTimerRunning()) << c.what;
        QGuiApplication::clipboard()->setImage(Corners(12, 8));
        // The poll is called directly, so the row does not wait for the real timer.
        dlg.OnTimer();
        EXPECT_TRUE(Idle(dlg)) << c.what;
        const int count = doc->IsOpen() ? JobImageOperations::Of(*doc).GetImageCount() : 0;
        EXPECT_EQ(count, c.added ? 1 : 0) << c.what;
        EXPECT_EQ(ClipboardHasImage(), c.clipboardKept) << c.what;
        if (c.added) {
            EXPECT_EQ(Images(), QStringList{"1:12"}) << c.what;
        }
    }
}

// A job file whose sequential numbers skip one (an indexed job's file with its numbering
// switched stands for such a file): the picture the clipboard brings goes past the gap, so the
// job saved afterwards opens again.
TEST_F(HotDialog, ClipboardImageInAJobWhoseNumbersSkipTakesAFreeNumberAndTheJobReopens)
{
    // An indexed job takes the numbers it is given, which is how 1 and 3 come to stand without a
    // 2. Switching the numbering afterwards leaves them in place.
    doc->SetImagesIndexed(true);
    JobImageOperations::Of(*doc).AddImportedImage(1, imagejob::Picture(10, 6), "IMG_0001.jpg", false, {});
    JobImageOperations::Of(*doc).AddImportedImage(3, imagejob::Picture(11, 6), "IMG_0003.jpg", false, {});
    doc->SetImagesIndexed(false);
    const QString saved = Save();
    ASSERT_TRUE(doc->CloseFile());
    ASSERT_TRUE(doc->OpenFile(saved, false));
    // Guards the premise: if saving and reopening closed the gap, the rest would prove nothing.
    ASSERT_EQ(Images(), (QStringList{"1:10", "3:11"}));

    {
        CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
        QGuiApplication::clipboard()->setImage(Corners(12, 8));
        dlg.OnTimer();
        EXPECT_TRUE(Idle(dlg));
    }
    // Two images are present, so numbering by count would give 2 + 1 = 3, a duplicate. The
    // expected 4 follows the highest number, and the gap at 2 stays open.
    EXPECT_EQ(Images(), (QStringList{"1:10", "3:11", "4:12"}));
    ASSERT_TRUE(doc->SaveFile());
    ASSERT_TRUE(doc->CloseFile());

    // A second document reads the file, so the check rests on what was written and not on what the
    // first document still holds.
    imagejob::Reader reader(saved);
    ASSERT_TRUE(reader.opened) << reader.app.lastError.toStdString();
    EXPECT_EQ(JobImages::Of(*reader.doc).GetImagesList().GetCount(), 3);
}

TEST_F(HotDialog, ClipboardSourceOffLeavesTheClipboardAndStopsThePoll)
{
    CImagesFromHotSettings::Get().OnClipboard = false;
    CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
    EXPECT_FALSE(dlg.IsClipboardTimerRunning());
    QGuiApplication::clipboard()->setImage(Corners(4, 4));
    // Even a poll called by hand must respect the switched-off source, not just the stopped timer.
    dlg.OnTimer();
    EXPECT_TRUE(ClipboardHasImage());
    // A picture taken by mistake could be waiting or already with a worker, so both places are
    // added up.
    EXPECT_EQ(dlg.QueuedCount() + (dlg.IsWorkerRunning() ? 1 : 0), 0u);

    auto *check = dlg.findChild<QCheckBox *>(QString::number(CImagesFromHotDlg::IDC_CLIPBOARD));
    // The click must take effect at once, restarting the timer and writing the setting. The
    // picture set earlier is still on the clipboard and is what the timer then finds.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
    EXPECT_TRUE(dlg.IsClipboardTimerRunning());
    EXPECT_TRUE(CImagesFromHotSettings::Get().OnClipboard);
    // The real timer takes it within its second.
    EXPECT_TRUE(WaitUntil([&] { return JobImageOperations::Of(*doc).GetImageCount() == 1; }, std::chrono::seconds(5)));
    EXPECT_FALSE(ClipboardHasImage());
}

TEST_F(HotDialog, CaptureProgramNumberThenBitmapInAnIndexedJob)
{
    doc->SetImagesIndexed(true);
    CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
    ASSERT_TRUE(dlg.CaptureError().isEmpty()) << dlg.CaptureError().toStdString();
    // Kept alive for the whole test because the requests carry just a name, under which the
    // receiver has to find the pixels. Widths 10 and 14 tell the two apart.
    SharedObject first(Dib(10, 6));
    SharedObject second(Dib(14, 6));

    // Without an announced number an indexed job refuses the bitmap.
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(first.Name())), 0);
    // An answer of 1 means accepted and 0 refused. The announced number is held by the dialog
    // until a bitmap arrives, and here it goes to the same object that was refused a moment ago.
    EXPECT_EQ(Ask(NumberPath(), NumberRequest(7)), 1);
    EXPECT_EQ(dlg.AnnouncedNumber(), 7);
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(first.Name())), 1);
    EXPECT_EQ(dlg.AnnouncedNumber(), -1) << "used up by the transfer";
    // The answer comes when the bitmap is taken over, before the worker has added it, so the list
    // is read after this wait.
    EXPECT_TRUE(Idle(dlg));
    EXPECT_EQ(Images(), QStringList{"7:10"});
    // The number is needed again for the next one.
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(second.Name())), 0);
    EXPECT_EQ(Images(), QStringList{"7:10"});
}

TEST_F(HotDialog, CaptureProgramIsRefusedWithoutSourceOrWritableJob)
{
    SharedObject object(Dib(10, 6));
    {
        // Each dialog in this test listens on the same socket paths, so the scopes destroy one
        // before the next is built.
        CImagesFromHotSettings::Get().OnVortane = false;
        CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
        EXPECT_EQ(Ask(NumberPath(), NumberRequest(3)), 0) << "source off";
        EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(object.Name())), 0) << "source off";
        auto *check = dlg.findChild<QCheckBox *>(QString::number(CImagesFromHotDlg::IDC_CAPTURE_PROGRAM));
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
        EXPECT_TRUE(CImagesFromHotSettings::Get().OnVortane);
        // The source was switched on in the open dialog, so the next request must be accepted
        // without building a new one.
        EXPECT_EQ(Ask(NumberPath(), NumberRequest(3)), 1) << "source on";
    }
    const QString saved = Save();
    ASSERT_TRUE(doc->CloseFile());
    {
        CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
        EXPECT_EQ(Ask(NumberPath(), NumberRequest(3)), 0) << "no job";
        EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(object.Name())), 0) << "no job";
    }
    ASSERT_TRUE(doc->OpenFile(saved, true));
    CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
    EXPECT_EQ(Ask(NumberPath(), NumberRequest(3)), 0) << "read-only";
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(object.Name())), 0) << "read-only";
    EXPECT_EQ(JobImageOperations::Of(*doc).GetImageCount(), 0);
}

TEST_F(HotDialog, QuickTransfersAreAddedInArrivalOrder)
{
    CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
    SharedObject a(Dib(10, 6)), b(Dib(11, 6)), c(Dib(12, 6));
    // The client's reads block until an answer comes, and the answers come from the dialog in this
    // process, so the client has to run while the dialog is being served.
    const auto answers = RunWhileServing([&] {
        const int fd = Connect(BitmapPath());
        // All three sent at once: the second and third wait for the copy before them.
        SendAll(fd, BitmapRequest(a.Name()) + BitmapRequest(b.Name()) + BitmapRequest(c.Name()));
        // A braced list is evaluated left to right, so the answers are read in the order the
        // requests were sent.
        std::vector<std::optional<std::int32_t>> out{ReadAnswer(fd), ReadAnswer(fd), ReadAnswer(fd)};
        ::close(fd);
        return out;
    });
    // A missing answer is an empty optional, which does not equal 1 and so fails as well.
    for (const auto &answer : answers)
        EXPECT_EQ(answer, 1);
    EXPECT_TRUE(Idle(dlg));
    EXPECT_EQ(Images(), (QStringList{"1:10", "2:11", "3:12"}));
}

TEST_F(HotDialog, BitmapsArrivingWhilePausedAreAddedInOrderOnResume)
{
    CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
    // One already loading when the pause comes, so its hand-over is withheld.
    dlg.QueueBitmap(Dib(10, 6), -1);
    // The box toggles, so this same call pauses here and resumes further down.
    ClickPause(dlg);
    EXPECT_FALSE(ImportingOn);
    SharedObject b(Dib(11, 6)), c(Dib(12, 6));
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(b.Name())), 1) << "taken while paused";
    QGuiApplication::clipboard()->setImage(Corners(13, 6));
    // The clipboard is polled during the pause too, which places width 13 between the two captures
    // of width 11 and 12.
    dlg.OnTimer();
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(c.Name())), 1);
    // Waits for the worker alone, as the queue cannot empty during the pause.
    EXPECT_TRUE(WaitUntil([&] { return !dlg.IsWorkerRunning(); }));
    EXPECT_EQ(JobImageOperations::Of(*doc).GetImageCount(), 0);
    // The picture of width 10 may sit in either place, depending on how far its worker came, so
    // the sum is checked: that one plus the three that arrived later.
    EXPECT_EQ(dlg.WithheldCount() + dlg.QueuedCount(), 4u);

    ClickPause(dlg);
    EXPECT_TRUE(ImportingOn);
    EXPECT_TRUE(Idle(dlg));
    // Numbers follow arrival across both sources, so 13 from the clipboard comes before 12. The
    // withheld picture goes first.
    EXPECT_EQ(Images(), (QStringList{"1:10", "2:11", "3:13", "4:12"}));
}

TEST_F(HotDialog, ClosingTheJobDropsEverythingQueued)
{
    CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
    // Paused before anything is queued, so no worker starts and both pictures are still countable
    // in the queue.
    ImportingOn = false;
    dlg.QueueBitmap(Dib(10, 6), -1);
    SharedObject b(Dib(11, 6));
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(b.Name())), 1);
    EXPECT_EQ(dlg.QueuedCount(), 2u);

    ASSERT_TRUE(doc->CloseFile());
    EXPECT_EQ(dlg.QueuedCount(), 0u);
    EXPECT_EQ(dlg.WithheldCount(), 0u);
    // Pictures meant for the closed job must not turn up in the next one. Importing is resumed and
    // a start is asked for, to show that nothing is left to run.
    ASSERT_TRUE(doc->NewFile());
    ImportingOn = true;
    dlg.StartNextWorker();
    // Gives a late timer or hand-over the chance to do harm before the checks that nothing
    // happened.
    ASSERT_TRUE(LetTimersDueWithinFire(50));
    EXPECT_FALSE(dlg.IsWorkerRunning());
    EXPECT_EQ(JobImageOperations::Of(*doc).GetImageCount(), 0);

    // A stop while a worker waits for its hand-over returns and nothing comes of the worker.
    dlg.QueueBitmap(Dib(12, 6), -1);
    // With importing on, QueueBitmap starts the worker before it returns; no event loop has to run
    // first.
    EXPECT_TRUE(dlg.IsWorkerRunning());
    dlg.StopImporting();
    EXPECT_FALSE(dlg.IsWorkerRunning());
    ASSERT_TRUE(LetTimersDueWithinFire(50));
    EXPECT_EQ(JobImageOperations::Of(*doc).GetImageCount(), 0);
}

TEST_F(HotDialog, AWorkerThatCannotStartIsDroppedAndTheNextStarts)
{
    RefusingDialog dlg(*doc, nullptr, nullptr, sockets.path());
    dlg.refusals = 1;
    // The pause lets both pictures queue before the first start is tried. On resuming, width 10
    // meets the refusal and is dropped, and width 11 starts without another call.
    ImportingOn = false;
    dlg.QueueBitmap(Dib(10, 6), -1);
    dlg.QueueBitmap(Dib(11, 6), -1);
    ImportingOn = true;
    dlg.StartNextWorker();
    EXPECT_TRUE(Idle(dlg));
    // The dropped picture used up no number, so the second one becomes image 1.
    EXPECT_EQ(Images(), QStringList{"1:11"});

    // Every start refused: the queue still empties.
    dlg.refusals = 2;
    // Importing is on now, so each call tries a start at once and spends one refusal. That is why
    // the checks follow without any waiting.
    dlg.QueueBitmap(Dib(12, 6), -1);
    dlg.QueueBitmap(Dib(13, 6), -1);
    EXPECT_EQ(dlg.QueuedCount(), 0u);
    EXPECT_FALSE(dlg.IsWorkerRunning());
    EXPECT_EQ(JobImageOperations::Of(*doc).GetImageCount(), 1);
}

TEST_F(HotDialog, ABitmapTheEngineCannotLoadStartsTheNext)
{
    CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
    QByteArray broken = Dib(10, 6);
    // Byte 14 is the low byte of the bit count, after the header size, width and height of four
    // bytes each and the two-byte plane count. The thread starts normally here, and the load is
    // what fails.
    broken[14] = 3; // 3 bits a pixel
    dlg.QueueBitmap(broken, -1);
    dlg.QueueBitmap(Dib(11, 6), -1);
    EXPECT_TRUE(Idle(dlg));
    EXPECT_EQ(Images(), QStringList{"1:11"});
}

TEST_F(HotDialog, PreviewIsTurnedFlippedAndLutAppliedButNotSharpened)
{
    CImagesFromHotSettings &settings = CImagesFromHotSettings::Get();
    // One quarter turn makes the 24 by 10 picture 10 by 24, which the size checks below rely on.
    settings.Rotate = 1;
    settings.FlipHorizontal = true;
    LUT invert;
    invert.name = QStringLiteral("Invert");
    invert.SetChannelColour();
    components::LutTable table;
    // Maps each value to its complement, so 90 becomes 165 and 255 becomes 0.
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = std::uint8_t(255 - i);
    ASSERT_EQ(invert.GetObject()->SetChannelTable(1, table), S_OK); // red only
    settings.LUTs.Add(invert);
    // The LUT is chosen by name, so this text must match the name of the entry added to the list.
    settings.LUT = QStringLiteral("Invert");
    settings.Sharpen = {1, 3, 100};

    CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
    // The layout needs a real size before the control is grabbed, since the frame and picture
    // positions are computed from its client area.
    dlg.resize(dlg.sizeHint());
    dlg.show();
    dlg.QueueBitmap(Dib(24, 10), -1);
    ASSERT_TRUE(Idle(dlg));
    ASSERT_EQ(JobImageOperations::Of(*doc).GetImageCount(), 1);

    // What the preview must show: the same picture with the same steps, sharpening off.
    auto expected = jvqImage::CreateBitmap();
    expected->SetImage(Corners(24, 10));
    // The turn and mirror arguments must match the settings above; default sharpen values stand
    // for no sharpening.
    ASSERT_TRUE(ApplyImageCorrectionToBitmap(expected, 1, false, true, invert, SharpenValues{}));
    const auto preview = dlg.GetImageCtl()->GetBitmap();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(imagejob::Pixels(preview), imagejob::Pixels(expected));
    EXPECT_EQ(preview->GetWidth(), 10);

    // The image itself got every adjustment, sharpening included: its stored pixels lie
    // nearer the sharpened picture than the preview's.
    auto sharpened = jvqImage::CreateBitmap();
    sharpened->SetImage(Corners(24, 10));
    ASSERT_TRUE(ApplyImageCorrectionToBitmap(sharpened, 1, false, true, invert, SharpenValues{1, 3, 100}));
    const QString id = JobImages::Of(*doc).GetImagesList().GetAt(0)->id;
    const QImage stored = imagejob::Pixels(JobImages::Of(*doc).GetImageBitmap(id, 0));
    ASSERT_EQ(stored.size(), QSize(10, 24));
    // A relative comparison, so the stored pixels need not equal the sharpened picture exactly.
    // They just have to lie closer to it than to the unsharpened one.
    EXPECT_LT(Distance(stored, imagejob::Pixels(sharpened)), Distance(stored, imagejob::Pixels(expected)));

    // Painted: grey face, raised frame, and the picture inside a sunken one.
    auto *ctl = dlg.GetImageCtl();
    const QImage shot = ctl->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect client = ctl->GetClientRect();
    ASSERT_FALSE(shot.isNull());
    // A raised edge is light at the top left and dark at the bottom right; the sunken frame around
    // the picture has the two swapped. Two pixels in, the frame has ended and the grey face
    // begins.
    EXPECT_EQ(QColor(shot.pixel(client.left(), client.top())), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(client.right(), client.bottom())), QColor(64, 64, 64));
    EXPECT_EQ(QColor(shot.pixel(client.left() + 2, client.top() + 2)), QColor(192, 192, 192));
    // The picture keeps a margin of one fifteenth of the client area on each side and is fitted
    // inside the rest with its proportions kept. The frame is then looked for one pixel outside
    // that rectangle.
    const int dx = client.width() / 15, dy = client.height() / 15;
    const QRect picture =
        FitAspectInside(client.adjusted(dx, dy, -dx, -dy), preview->GetWidth(), preview->GetHeight());
    EXPECT_EQ(QColor(shot.pixel(picture.left() - 1, picture.center().y())), QColor(64, 64, 64));
    EXPECT_EQ(QColor(shot.pixel(picture.right() + 1, picture.center().y())), QColor(Qt::white));
    const QColor middle(shot.pixel(picture.center()));
    // The tolerance leaves room for scaling. Green staying near 90 shows that the table was
    // applied to red alone.
    EXPECT_NEAR(middle.red(), 255 - 90, 6) << "the LUT inverts red";
    EXPECT_NEAR(middle.green(), 90, 6);
}

TEST_F(HotDialog, ThePreviewIsReducedAsTheResizeOptionSays)
{
    // Fine detail, so the quick resize and the smooth resample give different pictures.
    const QByteArray dib = jvqImage::MakePackedDib(imaging_fixtures::Detailed(400, 300, 5));
    auto source = jvqImage::CreateBitmap();
    ASSERT_EQ(source->LoadPackedDib(reinterpret_cast<const std::uint8_t *>(dib.constData()), std::size_t(dib.size())),
              S_OK);
    const QImage quick = imagejob::Pixels(MakeImportPreview(source, true));
    const QImage smooth = imagejob::Pixels(MakeImportPreview(source, false));
    // The width sets the scale: 170 / 400 = 0.425, and 300 * 0.425 = 127.5, rounded to 128.
    ASSERT_EQ(quick.size(), QSize(170, 128));
    // If both methods gave the same pixels, the loop below could not tell which one the dialog
    // used.
    ASSERT_NE(quick, smooth);

    for (const bool resizeOnly : {false, true}) {
        // Set before the dialog is built and the bitmap queued, so each pass makes its preview
        // under its own option.
        options->resizeDraftOnly = resizeOnly;
        CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
        dlg.QueueBitmap(dib, -1);
        ASSERT_TRUE(Idle(dlg));
        EXPECT_TRUE(imagejob::Pixels(dlg.GetImageCtl()->GetBitmap()) == (resizeOnly ? quick : smooth))
            << "resize only: " << resizeOnly;
    }
}

TEST_F(HotDialog, PauseFromElsewhereIsShownAndTheIndexedNoteFollowsTheJob)
{
    CImagesFromHotDlg dlg(*doc, nullptr, nullptr, sockets.path());
    // A child of a hidden window reports itself invisible whatever its own state, so the note can
    // be judged only once the dialog is shown.
    dlg.show();
    auto *pause = dlg.findChild<QCheckBox *>(QString::number(CImagesFromHotDlg::IDC_PAUSE));
    auto *note = dlg.findChild<QWidget *>(QString::number(CImagesFromHotDlg::IDC_INDEXED_NOTE));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());

    ImportingOn = false;
    ImageImportGoEvent go(false);
    // The flag alone is a plain value; the event is what tells the open dialog. It is handled
    // before FireEvent returns, so the box can be read on the next line.
    doc->FireEvent(go);
    EXPECT_TRUE(pause->isChecked());

    doc->SetImagesIndexed(true);
    // Sent by hand to stand for opening an indexed job, which makes the dialog look at the
    // numbering again. Closing the job below needs no such help.
    FileOpenEvent opened;
    doc->FireEvent(opened);
    EXPECT_TRUE(note->isVisible());
    ASSERT_TRUE(doc->CloseFile());
    EXPECT_FALSE(note->isVisible());
}
