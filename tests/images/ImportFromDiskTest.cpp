// The import from disk end to end: real files in a folder, the dialog driven with clicks,
// the worker on its thread. Files arrive in list order with the dialog's texts and
// progress; missing files, unreadable files and files without a number are asked about or
// skipped as the operator answers; pausing holds one file back; a failing insertion, a
// closed job and a worker that cannot start all end the import cleanly.

#include "ImportFromDiskFixture.h"
#include "images/ImportPreview.h"
#include "support/CmykProfile.h"
#include "support/JpegInks.h"

#include <system_error>

using namespace diskimport;

// Each test builds a DiskImport, writes files into its folder and calls AddFolder to turn them
// into checked rows; deletions and message box answers must be in place before the import starts.
// RunImport then takes the import to its end in one call, while tests that need a point in between
// click Start themselves and wait with WaitUntil and WaitEnd. The fixture records what happens on
// the way: event lines, message boxes and progress values. In the event lines "stop 1" marks an
// import that ran to its end and "stop 0" one that was stopped, and the job's images are compared
// separately.
TEST(ImportFromDisk, ImportsTheCheckedFilesInListOrderWithTextsProgressAndEvents)
{
    DiskImport t;
    t.Jpeg("IMG_10.jpg");
    t.Jpeg("IMG_9.jpg");
    t.Jpeg("IMG_1.jpg");
    t.Bytes("IMG_5.txt", "a text, not a picture");
    t.AddFolder(t.files.path());
    // Rows sort by the number in the name, not by plain text, which would put IMG_10 before IMG_5
    // and IMG_9. The files are written in another order so that creation order cannot pass for
    // sorting.
    ASSERT_EQ(t.Rows(), QStringList({"IMG_1.jpg", "IMG_5.txt", "IMG_9.jpg", "IMG_10.jpg"}));

    ASSERT_TRUE(t.RunImport());
    // Numbers count the images inserted, not the rows: IMG_9 is the third row but gets number 2,
    // because the text file before it used none.
    EXPECT_EQ(t.lines(), QStringList({"start", "added 1 IMG_1", "added 2 IMG_9", "added 3 IMG_10", "stop 1"}));
    EXPECT_EQ(t.Images(), QStringList({"1:IMG_1", "2:IMG_9", "3:IMG_10"}));
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Finished, 3 imported");
    // The status counts files worked through, the skipped one included, so it says 4 where the
    // result text above says 3.
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_STATUS), "File 4 of 4");
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_FILE_TEXT), "");
    // The text file is skipped without a question, still advances the overall bar, and the
    // end of the import says why it was not imported.
    ASSERT_EQ(t.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(t.dialogs.messageBoxes[0].text,
              "1 file could not be read and was not imported:\n" + t.files.filePath("IMG_5.txt")
                  + ": The file is not a picture of a kind this program reads (JPEG, PNG, TIFF, BMP, TGA, PCX or "
                    "PICT).");
    EXPECT_EQ(t.dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(t.overallProgress, QList<int>({25, 50, 75, 100}));
    // Small files show 0 then 100 only; the unreadable one never reaches 100.
    EXPECT_EQ(t.fileProgress, QList<int>({100, 0, 100, 0, 100, 0}));
    // Imported rows leave the list. The failed one stays, unchecked and marked, so the operator
    // can see what is left and the next import does not take it up by itself.
    EXPECT_EQ(t.Rows(), QStringList({"IMG_5.txt"}));
    EXPECT_FALSE(t.dlg->IsRowChecked(0));
    EXPECT_EQ(t.RowText(0), CImagesFromDiskDlg::kFailedText);
    EXPECT_FALSE(t.dlg->isVisible());
    EXPECT_NE(t.dlg->LastImage(), nullptr);
}

TEST(ImportFromDisk, LargeFilesReportTheirLoadInSteps)
{
    DiskImport t;
    // Noise does not compress: well over 32,768 bytes.
    QImage noise(300, 300, QImage::Format_RGB888);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * 31 + y * y) % 253, (x * x + y * 17) % 241));
    const QString path = t.files.filePath("big.jpg");
    ASSERT_TRUE(noise.save(path, "JPEG", 100));
    // The size is checked before the import because a file under these 98,304 bytes might load in
    // too few steps to show anything. Uncompressed, the picture is 300 * 300 * 3 = 270,000 bytes.
    ASSERT_GE(QFileInfo(path).size(), 3 * 32768);
    t.AddFolder(t.files.path());
    ASSERT_TRUE(t.RunImport());
    ASSERT_GE(t.fileProgress.size(), 2);
    // The last value is left out of the order check because the bar drops back once the file is
    // done, as the closing 0 in the first test's list shows. The 100 is therefore the last value
    // but one.
    EXPECT_TRUE(std::is_sorted(t.fileProgress.begin(), t.fileProgress.end() - 1));
    EXPECT_GT(t.fileProgress.front(), 0);
    EXPECT_EQ(t.fileProgress.at(t.fileProgress.size() - 2), 100);
}

TEST(ImportFromDisk, MissingFileAsksAndRetryAfterRestoringImportsIt)
{
    DiskImport t;
    const QString a = t.Jpeg("IMG_1.jpg");
    t.Jpeg("IMG_2.jpg");
    t.AddFolder(t.files.path());
    const QByteArray bytes = imaging_fixtures::ReadFile(a);
    // Removed only after AddFolder: the row must exist and be checked while its file is gone. The
    // bytes were read first so that the answer below can put the same picture back.
    QFile::remove(a);
    t.dialogs.answer = [&](const ui::MessageBoxRequest &) {
        // The file is written back before the answer is returned, so it exists again by the time
        // the retry looks for it.
        imaging_fixtures::WriteFile(a, bytes);
        return IDRETRY;
    };
    ASSERT_TRUE(t.RunImport());
    // A single box shows that the second attempt succeeded; a retry that failed again would have
    // asked again.
    ASSERT_EQ(t.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(t.dialogs.messageBoxes[0].text, "Unable to read file " + a);
    EXPECT_EQ(t.dialogs.messageBoxes[0].flags & (MB_TYPEMASK | MB_ICONMASK), MB_ABORTRETRYIGNORE | MB_ICONWARNING);
    EXPECT_EQ(t.Images(), QStringList({"1:IMG_1", "2:IMG_2"}));
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Finished, 2 imported");
}

TEST(ImportFromDisk, AbortOnAMissingFileStopsAndIgnoreSkipsIt)
{
    // The missing file is the second of three. Abort keeps what was already inserted and never
    // reaches IMG_3; Ignore goes on, and IMG_3 becomes number 2 since the missing file takes no
    // number.
    const struct {
        int answer;
        const char *previous;
        QStringList images;
    } cases[] = {
        {IDABORT, "Stopped, 1 imported", {"1:IMG_1"}},
        {IDIGNORE, "Finished, 2 imported", {"1:IMG_1", "2:IMG_3"}},
    };
    for (const auto &c : cases) {
        DiskImport t;
        t.Jpeg("IMG_1.jpg");
        const QString gone = t.Jpeg("IMG_2.jpg");
        t.Jpeg("IMG_3.jpg");
        t.AddFolder(t.files.path());
        QFile::remove(gone);
        t.dialogs.messageBoxAnswers = {c.answer};
        ASSERT_TRUE(t.RunImport());
        EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), c.previous);
        EXPECT_EQ(t.Images(), c.images);
        // Whichever button was pressed, the row is still there, unchecked and marked as failed.
        const int row = t.dlg->FindFileRow(gone);
        ASSERT_GE(row, 0);
        EXPECT_FALSE(t.dlg->IsRowChecked(row));
        EXPECT_EQ(t.RowText(row), CImagesFromDiskDlg::kFailedText);
    }
}

TEST(ImportFromDisk, IndexedFileWithoutDigitsIsAskedAboutOkSkipsCancelStops)
{
    const struct {
        int answer;
        const char *previous;
        QStringList images;
        // A file skipped at this question brings no step of its own: with two files the bar goes
        // straight to 100 after the second, without a 50. In the first test the skipped text file
        // did get its step.
        QList<int> overall;
    } cases[] = {
        {IDOK, "Finished, 1 imported", {"5:IMG_5"}, {100}},
        {IDCANCEL, "Stopped, 0 imported", {}, {}},
    };
    for (const auto &c : cases) {
        DiskImport t;
        // In an indexed job the image number comes from the digits in the file name, so IMG_5
        // becomes 5 although it is the first image in the job.
        t.doc->SetImagesIndexed(true);
        const QString plain = t.Jpeg("portrait.jpg");
        t.Jpeg("IMG_5.jpg");
        t.AddFolder(t.files.path());
        // The file without digits must come first: that is why Cancel ends with 0 imported and OK
        // still has a file to go on with.
        ASSERT_EQ(t.Rows(), QStringList({"portrait.jpg", "IMG_5.jpg"}));
        t.dialogs.messageBoxAnswers = {c.answer};
        ASSERT_TRUE(t.RunImport());
        ASSERT_EQ(t.dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(t.dialogs.messageBoxes[0].text, "Invalid image number for " + plain);
        EXPECT_EQ(t.dialogs.messageBoxes[0].flags & (MB_TYPEMASK | MB_ICONMASK), MB_OKCANCEL | MB_ICONWARNING);
        EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), c.previous);
        EXPECT_EQ(t.Images(), c.images);
        EXPECT_EQ(t.overallProgress, c.overall);
    }
}

TEST(ImportFromDisk, PauseHoldsOneLoadedFileBackAndReleaseInsertsItFirst)
{
    DiskImport t;
    t.Jpeg("IMG_1.jpg");
    t.Jpeg("IMG_2.jpg");
    t.Jpeg("IMG_3.jpg");
    t.AddFolder(t.files.path());
    // Paused before Start, so that the first file is certain to be held back. Pausing a running
    // import would race with the worker.
    t.Click(CImagesFromDiskDlg::IDC_PAUSE);
    ASSERT_FALSE(ImportingOn);
    EXPECT_TRUE(t.Control<QCheckBox>(CImagesFromDiskDlg::IDC_PAUSE)->isChecked());
    t.Click(CImagesFromDiskDlg::IDC_START);
    ASSERT_TRUE(WaitUntil([&] { return t.dlg->WithheldFile() != nullptr; }));
    // Give the worker time to run ahead if it wrongly would.
    WaitUntil([] { return false; }, std::chrono::milliseconds(150));
    // The held file has already left the list and its preview is shown, but it is not in the job
    // yet. Two rows remaining means the worker has not handed over a second file.
    EXPECT_EQ(t.Rows(), QStringList({"IMG_2.jpg", "IMG_3.jpg"}));
    EXPECT_NE(t.dlg->LastImage(), nullptr);
    EXPECT_TRUE(t.Images().isEmpty());
    EXPECT_TRUE(t.dlg->IsImporting());

    // The second click resumes. The held file goes in before the worker's next one, which keeps
    // the numbers in list order.
    t.Click(CImagesFromDiskDlg::IDC_PAUSE);
    EXPECT_TRUE(ImportingOn);
    EXPECT_FALSE(t.Control<QCheckBox>(CImagesFromDiskDlg::IDC_PAUSE)->isChecked());
    ASSERT_TRUE(t.WaitEnd());
    EXPECT_EQ(t.Images(), QStringList({"1:IMG_1", "2:IMG_2", "3:IMG_3"}));
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Finished, 3 imported");
}

TEST(ImportFromDisk, StopWhilePausedNeitherInsertsNorCountsTheHeldFile)
{
    DiskImport t;
    t.Jpeg("IMG_1.jpg");
    t.Jpeg("IMG_2.jpg");
    t.AddFolder(t.files.path());
    t.Click(CImagesFromDiskDlg::IDC_PAUSE);
    t.Click(CImagesFromDiskDlg::IDC_START);
    ASSERT_TRUE(WaitUntil([&] { return t.dlg->WithheldFile() != nullptr; }));
    t.Click(CImagesFromDiskDlg::IDC_STOP);
    ASSERT_TRUE(t.WaitEnd());
    EXPECT_EQ(t.dlg->WithheldFile(), nullptr);
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Stopped, 0 imported");
    // There is no "added" line: stopping drops the held file instead of inserting it late.
    EXPECT_EQ(t.lines(), QStringList({"start", "stop 0"}));
    // Resuming afterwards finds nothing to insert.
    t.Click(CImagesFromDiskDlg::IDC_PAUSE);
    EXPECT_TRUE(t.Images().isEmpty());
    // A stopped import leaves the dialog open, while one that finishes hides it.
    EXPECT_TRUE(t.dlg->isVisible());
}

TEST(ImportFromDisk, NoCheckedRowFinishesWithNothingAndHides)
{
    DiskImport t;
    // No folder was added, so the list is empty. The run still sends its start and stop events and
    // counts as finished, not stopped.
    ASSERT_TRUE(t.RunImport());
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Finished, 0 imported");
    EXPECT_EQ(t.lines(), QStringList({"start", "stop 1"}));
    EXPECT_FALSE(t.dlg->isVisible());
}

TEST(ImportFromDisk, MultiPageFileLoadsItsLargestPageTheFirstOfEqualOnes)
{
    DiskImport t;
    // The areas are 100, 600, 600 and 250 pixels. The second and third pages tie at 600, and their
    // different shapes tell which one was taken: 30 x 20 is the first of the two.
    QList<QImage> pages{imaging_fixtures::Smooth(10, 10), imaging_fixtures::Smooth(30, 20),
                        imaging_fixtures::Smooth(20, 30), imaging_fixtures::Smooth(25, 10)};
    t.Bytes("IMG_1.tif", imaging_fixtures::MultiPageTiff(pages));
    t.AddFolder(t.files.path());
    ASSERT_TRUE(t.RunImport());
    ASSERT_EQ(t.Images(), QStringList({"1:IMG_1"}));
    const auto shown = t.dlg->LastImage();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(QSize(shown->GetWidth(), shown->GetHeight()), QSize(30, 20));
}

TEST(ImportFromDisk, ThePreviewIsReducedAsTheResizeOptionSays)
{
    for (const bool resizeOnly : {false, true}) {
        DiskImport t;
        t.options->resizeDraftOnly = resizeOnly;
        // Fine detail, so the quick resize and the smooth resample give different pictures.
        const QString path = t.files.filePath("IMG_1.jpg");
        ASSERT_TRUE(imaging_fixtures::Detailed(400, 300, 3).save(path, "JPEG", 95));
        t.AddFolder(t.files.path());
        ASSERT_TRUE(t.RunImport());
        ASSERT_EQ(t.Images(), QStringList({"1:IMG_1"}));

        // The picture as the import decodes it, with the job's budgets.
        IMPORT_SNAPSHOT snapshot;
        snapshot.budgets.finalBytes = t.doc->StoredImageSize();
        snapshot.budgets.draftBytes = t.doc->PreviewBitmapSize();
        const IMPORT_LOAD loaded = LoadImageForImport(path, snapshot, nullptr);
        ASSERT_NE(loaded.bitmap, nullptr);
        const QImage quick = imagejob::Pixels(MakeImportPreview(loaded.bitmap, true));
        const QImage smooth = imagejob::Pixels(MakeImportPreview(loaded.bitmap, false));
        // Both sides shrink by about 0.425, from 400 to 170 and from 300 to 128, so the picture
        // keeps its shape.
        ASSERT_EQ(quick.size(), QSize(170, 128));
        // If the two reductions gave equal pixels, the comparison below would pass whichever one
        // the dialog had used.
        ASSERT_NE(quick, smooth);
        const QImage shown = imagejob::Pixels(t.dlg->LastImage());
        EXPECT_TRUE(shown == (resizeOnly ? quick : smooth)) << "resize only: " << resizeOnly;
    }
}

TEST(ImportFromDisk, FailedInsertionIsShownCountedAndTheImportGoesOn)
{
    DiskImport t;
    t.Jpeg("IMG_1.jpg");
    t.Jpeg("IMG_2.jpg");
    t.AddFolder(t.files.path());
    const QString path = t.Save();
    ASSERT_TRUE(t.doc->CloseFile());
    // A job opened read-only cannot take images: each insertion throws.
    ASSERT_TRUE(t.doc->OpenFile(path, true));
    ASSERT_TRUE(t.dlg->StartWorker());
    ASSERT_TRUE(t.WaitEnd());
    // One box for each of the two files: an insertion that throws does not end the import.
    EXPECT_EQ(t.dialogs.messageBoxes.size(), 2u);
    // The count takes in files whose insertion threw, so the text says 2 while the job holds no
    // image.
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Finished, 2 imported");
    EXPECT_TRUE(t.Images().isEmpty());
}

TEST(ImportFromDisk, ClosingTheJobStopsTheImport)
{
    DiskImport t;
    t.Jpeg("IMG_1.jpg");
    t.Jpeg("IMG_2.jpg");
    t.AddFolder(t.files.path());
    t.Click(CImagesFromDiskDlg::IDC_PAUSE);
    t.Click(CImagesFromDiskDlg::IDC_START);
    ASSERT_TRUE(WaitUntil([&] { return t.dlg->WithheldFile() != nullptr; }));
    // Closing comes while a file is held back, a fixed point in the import. The dialog has stopped
    // importing by the time CloseFile returns, so the next line checks it without waiting.
    ASSERT_TRUE(t.doc->CloseFile());
    EXPECT_FALSE(t.dlg->IsImporting());
    ASSERT_TRUE(t.WaitEnd());
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Stopped, 0 imported");
    // Without an open job there is nothing to import into, so Start stays disabled, unlike after
    // an ordinary stop.
    EXPECT_FALSE(t.Control<QWidget>(CImagesFromDiskDlg::IDC_START)->isEnabled());
}

namespace {

// A worker whose system thread cannot be created. Only the launch is replaced; the rest is the
// real CThread, so the dialog's own error handling is what gets tested.
class RefusedThread : public CImagesFromDiskDlg::CThread
{
public:
    using CThread::CThread;

protected:
    void LaunchSystemThread(std::function<void()>, bool) override
    {
        // The same kind of exception std::thread throws when the system has no thread to give. The
        // function passed in is never called, so no part of the worker's body runs.
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

} // namespace

TEST(ImportFromDisk, AWorkerThatCannotStartShowsTheErrorAndEndsStopped)
{
    DiskImport t;
    t.Jpeg("IMG_1.jpg");
    t.AddFolder(t.files.path());
    // The factory must be set before Start is clicked, as the dialog gets its worker from it when
    // the import begins.
    t.dlg->SetWorkerFactory([](CImagesFromDiskDlg &dialog, const IMPORT_SNAPSHOT &snapshot) {
        return std::make_unique<RefusedThread>(dialog, snapshot);
    });
    t.Click(CImagesFromDiskDlg::IDC_START);
    // Checked right after the click, without WaitEnd: the failure is dealt with inside the click.
    // The start event has gone out by then, so a stop must follow it.
    EXPECT_EQ(t.lines(), QStringList({"start", "stop 0"}));
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Stopped, 0 imported");
    ASSERT_EQ(t.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(t.dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_FALSE(t.dlg->IsImporting());
    EXPECT_TRUE(t.Control<QWidget>(CImagesFromDiskDlg::IDC_START)->isEnabled());
    EXPECT_TRUE(t.dlg->isEnabled());
    // The file was never tried, so its row stays in the list.
    EXPECT_EQ(t.Rows(), QStringList({"IMG_1.jpg"}));
}

// Separated JPEGs as designers and labs send them arrive in their colours, in the job's
// stored bitmaps (screens) and in the full-quality picture (print, export); a file that
// cannot be read is named at the end with why.
TEST(ImportFromDisk, SeparatedJpegsArriveInTheirColoursAndAnUnreadableFileSaysWhy)
{
    DiskImport t;
    const std::vector<jpeginks::Ink> patches{jpeginks::kCyan, jpeginks::kMagenta, jpeginks::kYellow,
                                             jpeginks::kBlack};
    // The colour expected for each ink, in the order of the patches above; the checks at the end
    // use the same index for both.
    const QColor plain[] = {QColor(0, 255, 255), QColor(255, 0, 255), QColor(255, 255, 0), QColor(0, 0, 0)};
    jpeginks::Options ycck;
    ycck.ycck = true;
    // Read through its own profile, this file's cyan ink is magenta, and its magenta cyan.
    ycck.profile = testsupport::CmykOutputProfile(testsupport::CmykModel::CyanMagentaSwapped);
    // Encoded with the default options, without the swapped profile, so its inks should arrive as
    // the plain colours.
    const QByteArray cmykFile = jpeginks::Encode(patches, 24, jpeginks::Options());
    t.Bytes("IMG_1.jpg", cmykFile);
    t.Bytes("IMG_2.jpg", jpeginks::Encode(patches, 24, ycck));
    // Cut to two thirds, the file still starts as a JPEG. It is therefore reported as one that
    // cannot be decoded, not as an unknown kind of file like the text file in the first test.
    t.Bytes("IMG_3.jpg", cmykFile.left(cmykFile.size() * 2 / 3));
    t.AddFolder(t.files.path());

    ASSERT_TRUE(t.RunImport());
    EXPECT_EQ(t.Images(), QStringList({"1:IMG_1", "2:IMG_2"}));
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Finished, 2 imported");
    ASSERT_EQ(t.dialogs.messageBoxes.size(), 1u);
    const QString box = t.dialogs.messageBoxes[0].text;
    // Only the start of the text is compared; what follows is the reason for the failed decoding.
    EXPECT_TRUE(box.startsWith("1 file could not be read and was not imported:\n" + t.files.filePath("IMG_3.jpg")
                               + ": The JPEG picture cannot be decoded: "))
        << box.toStdString();
    EXPECT_EQ(t.Rows(), QStringList({"IMG_3.jpg"}));
    EXPECT_EQ(t.RowText(0), CImagesFromDiskDlg::kFailedText);

    CImagesList &list = JobImages::Of(*t.doc).GetImagesList();
    ASSERT_EQ(list.GetCount(), 2);
    for (int image = 0; image < 2; ++image) {
        const QString id = list.GetAt(image)->id;
        // Both ways of getting the picture are checked, since a colour could be right in the
        // stored draft and wrong in the full-quality rendering.
        for (const bool final : {false, true}) {
            SCOPED_TRACE(QStringLiteral("image %1, %2").arg(image + 1).arg(final ? "full quality" : "draft").toStdString());
            const auto bitmap = final ? JobImages::Of(*t.doc).RenderImageBitmap(id)
                                      : JobImages::Of(*t.doc).GetImageBitmap(id, 0);
            ASSERT_NE(bitmap, nullptr);
            for (int i = 0; i < 4; ++i) {
                // In the second image the profile swaps the first two inks: patch 0 expects
                // plain[1], magenta, and patch 1 expects plain[0], cyan. Yellow and black stay as
                // they are, and so does the whole first image.
                const QColor expected = image == 1 && i < 2 ? plain[1 - i] : plain[i];
                const QColor got = jpeginks::PatchColour(bitmap->GetImage(), 4, i);
                // JPEG compression and colour conversion shift the values a little, so colours are
                // compared within a tolerance of 20. The plain colours lie much further apart, so
                // a swapped ink still fails.
                EXPECT_TRUE(jpeginks::Near(got, expected, 20))
                    << "patch " << i << ": " << qPrintable(got.name()) << " for " << qPrintable(expected.name());
            }
        }
    }
}
