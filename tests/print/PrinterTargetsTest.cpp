// The printer targets over a recording device context: documents and their names, whole
// pages and cut pieces as sheets of their own size, the private escape's sheet messages,
// file numbers, aborted pages, the turn of a printed file, the print-to-file dialog and its
// silent Cancel, and pages of several copies drawn once on a Qt printer.

#include "PrintTestSupport.h"
#include "PrinterTestSupport.h"

#include "composite/PageTestSupport.h"
#include "composite/Render.h"
#include "engine/imaging/TextObject.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrinterTargets.h"
#include "tests/images/ImageJobFixture.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

/// The four-cell page (4 x 3 in), titled, optionally with cut marks.
class CutPage : public pagetest::FixedPage
{
public:
    // The size defaults to 4 x 3 inches, wider than tall, which makes a portrait paper turn. The
    // title is kept here because documents and page-name messages are named after it.
    explicit CutPage(QString title, jvqImage::TJvqSize size = jvqImage::TJvqSize(jvqImage::UNITS_INCH, 4, 3))
        : FixedPage(nullptr, pagetest::FillsPageImage(), size), title(std::move(title))
    {
    }
    QString GetTitle() override { return title; }
    CUTMARKS GetCutMarks() override { return marks; }

    QString title;
    // Left as constructed, the page prints as one sheet. Tests fill this in after construction to
    // have it cut.
    CUTMARKS marks;
};

// Keeps the file texts in the order they were shown, so a test can count them and find the entry
// for a turned file.
class FileProgress : public RecordingProgress
{
public:
    void SetFileText(const QString &path) override { files << path; }
    QStringList files;
};

/// The settings' printer on a fake driver (papers Letter, 4 x 6, 8 x 10), the default context.
struct PrinterRun
{
    // Leaves the settings ready for a run: printer "P" with a Letter block in the given
    // orientation, output files in the temporary directory, and the target makers registered. The
    // driver's name is a parameter because the "(Z)" family is recognised by it.
    explicit PrinterRun(const QString &driverName = QStringLiteral("Acme Photo"), std::int16_t orientation = 1)
    {
        driver.driverNames[QStringLiteral("P")] = driverName;
        // 300 and 301 are the numbers for 4 x 6 and 8 x 10 that tests look for in dmPaperSize. All
        // three sizes are listed upright.
        driver.papers = {{1, InchesToTenths(8.5, 11)}, {300, InchesToTenths(4, 6)}, {301, InchesToTenths(8, 10)}};
        PRINTERDEVICE printer(QStringLiteral("P"));
        DEVMODE dm;
        dm.dmFields = DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERSIZE;
        dm.dmOrientation = orientation;
        dm.dmPaperSize = 1;
        printer.SetDevModeBlock(dm.ToBlock());
        s.Printer = printer;
        s.TargetType = PrintSettings::ToPrinter;
        s.FilenamePathPrinter = dir.path();
        RegisterPrinterTargets();
    }
    ~PrinterRun()
    {
        // The makers are registered outside this object, so they are cleared here or they would
        // stay in place for later tests.
        SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, nullptr);
        SetPrintTargetMaker(PrintTargetKind::PrinterJobPerPage, nullptr);
    }

    /// One job of the pages through the target the settings choose.
    bool Print(std::vector<std::pair<CPage *, int>> pages, CTheDocument *doc = nullptr)
    {
        target = CreatePrintTarget(doc);
        if (!target)
            return false;
        // The total announced to the target counts copies, not pages: {first, 1} and {second, 2}
        // make 3.
        int total = 0;
        for (const auto &p : pages)
            total += p.second;
        // Once a step fails, the short circuit below skips the remaining pages.
        bool ok = target->BeginJob(&progress, total);
        for (const auto &p : pages)
            ok = ok && target->PrintPage(p.first, p.second, -1);
        // EndJob stands on the left so that it runs even after a failure and is told of it. The
        // job succeeds only if both the pages and the ending did.
        return target->EndJob(ok) && ok;
    }

    QStringList DocumentNames() const
    {
        QStringList names;
        for (const auto &d : driver.log->documents)
            names << d.name;
        return names;
    }
    /// The sheets' sizes in inches, "w x h".
    QStringList SheetSizes() const
    {
        QStringList sizes;
        // Sheets are recorded in device units, so each side is divided by the resolution. The
        // division is in floating point, as whole numbers would turn 1.5 inches into 1.
        for (const auto &sheet : driver.log->sheets)
            sizes << QStringLiteral("%1 x %2").arg(sheet.physical.width() / double(driver.dpi))
                         .arg(sheet.physical.height() / double(driver.dpi));
        return sizes;
    }

    // The order of these members matters. The driver and the dialogs come before the scoped
    // objects that install them, and members are destroyed in reverse, so each is uninstalled
    // while it still exists.
    ScopedPrintSettings settings;
    PrintSettings &s = *PrintSettings::Instance();
    QTemporaryDir dir;
    FakeDriver driver;
    ScopedDriver installed{&driver};
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scopedDialogs{dialogs};
    FileProgress progress;
    // Declared last so that it is destroyed first, while the driver, the settings and the progress
    // it was given are still alive.
    std::unique_ptr<CPrintTo> target;
};

// Builds marks at the given offsets in inches. By default they divide the page's width: an offset
// of 1.5 on the 4 x 3 page gives pieces of 1.5 x 3 and 2.5 x 3.
CUTMARKS HardMarks(std::initializer_list<double> offsets, bool horizontal = true)
{
    CUTMARKS marks;
    marks.horizontal = horizontal;
    marks.units = jvqImage::UNITS_INCH;
    for (double o : offsets)
        marks.marks.push_back(CUTMARK{o, true, false});
    return marks;
}

// The offset is in bytes from the start of the request. Nothing is checked here, so the caller
// must first make sure that the request is long enough.
std::uint32_t Word(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + offset);
}

} // namespace

TEST(PrinterTargets, OneJobIsOneDocumentNamedAfterTheJob)
{
    PrinterRun run;
    imagejob::ImageJob job;
    job.Save(QStringLiteral("Class 5.vqk"));
    CutPage first(QStringLiteral("Class 5")), second(QStringLiteral("Class 6"));
    // Three copies in all, but only two sheets are recorded: the copies of the second page go to
    // the device as a count instead of a repeated page.
    ASSERT_TRUE(run.Print({{&first, 1}, {&second, 2}}, job.doc.get()));
    ASSERT_NE(dynamic_cast<CPrintToPrinterOne *>(run.target.get()), nullptr);
    EXPECT_EQ(run.DocumentNames(), QStringList{QStringLiteral("Class 5 - Quorvantelle")});
    ASSERT_EQ(run.driver.log->documents.size(), 1u);
    EXPECT_TRUE(run.driver.log->documents[0].ended);
    // An empty file name shows that the document went to the printer.
    EXPECT_TRUE(run.driver.log->documents[0].file.isEmpty());
    ASSERT_EQ(run.driver.log->sheets.size(), 2u);
    // The landscape pages turn the portrait Letter; the second asks the device for 2 copies.
    EXPECT_EQ(run.driver.log->sheets[0].devMode.dmOrientation, 2);
    EXPECT_EQ(run.driver.log->sheets[0].copies, 1);
    EXPECT_EQ(run.driver.log->sheets[1].copies, 2);
    EXPECT_FALSE(run.target->HasError());
}

TEST(PrinterTargets, JobPerPageNamesDocumentsAfterPagesAndPieces)
{
    PrinterRun run;
    run.s.SendSeparatePages = true;
    run.s.PickBestSize = 1; // the picker: every piece on a paper of its own
    CutPage whole(QStringLiteral("Class 4"));
    CutPage cut(QStringLiteral("Class 5"));
    cut.marks = HardMarks({1.5});
    ASSERT_TRUE(run.Print({{&whole, 1}, {&cut, 1}}));
    ASSERT_NE(dynamic_cast<CPrintToPrinterIndividual *>(run.target.get()), nullptr);
    // Only pieces carry the "^" number, counted from 1. The uncut page keeps its bare title.
    EXPECT_EQ(run.DocumentNames(),
              (QStringList{QStringLiteral("Class 4"), QStringLiteral("Class 5 ^1"), QStringLiteral("Class 5 ^2")}));
    for (const auto &d : run.driver.log->documents)
        EXPECT_TRUE(d.ended) << d.name.toStdString();
    // Each piece lies on the smallest paper that holds it: 1.5 x 3 and 2.5 x 3 on 4 x 6.
    ASSERT_EQ(run.driver.log->sheets.size(), 3u);
    // Paper 300 is 4 x 6. It holds both the 1.5 x 3 and the 2.5 x 3 piece, so neither goes to 8 x
    // 10 or Letter.
    EXPECT_EQ(run.driver.log->sheets[1].devMode.dmPaperSize, 300);
    EXPECT_EQ(run.driver.log->sheets[2].devMode.dmPaperSize, 300);

    // Cut marks off: the cut page prints whole.
    run.driver.log->documents.clear();
    // The marks stay on the page; switching the setting off is enough to have them ignored. The
    // document log was cleared because a second run adds to the same one.
    run.s.CutMarksOn = false;
    ASSERT_TRUE(run.Print({{&cut, 1}}));
    EXPECT_EQ(run.DocumentNames(), QStringList{QStringLiteral("Class 5")});
}

TEST(PrinterTargets, PiecesAreSheetsOfTheirOwnSize)
{
    PrinterRun run;
    run.s.SendSeparatePages = true;
    run.s.PickBestSize = 2; // the custom sizer: the paper is the piece
    CutPage cut(QStringLiteral("Class 5"));
    cut.marks = HardMarks({1.5});
    ASSERT_TRUE(run.Print({{&cut, 1}}));
    EXPECT_EQ(run.SheetSizes(), (QStringList{QStringLiteral("1.5 x 3"), QStringLiteral("2.5 x 3")}));

    // Marks that give one piece: the piece path with cut kind 0, sent to the maker's driver
    // as a sheet without cuts.
    run.driver.log->sheets.clear();
    // Applied to the devices the driver makes from now on, so the first run above worked without
    // the maker's driver.
    run.driver.configure = [](RecordingDevice &d) { d.ownDriver = true; };
    CutPage one(QStringLiteral("One"));
    // A mark at 9 inches lies beyond the 4-inch page, so it divides nothing and the single piece
    // is the full 4 x 3.
    one.marks = HardMarks({9.0});
    ASSERT_TRUE(run.Print({{&one, 1}}));
    EXPECT_EQ(run.SheetSizes(), QStringList{QStringLiteral("4 x 3")});
    const auto cuts = RecordingDevice::Commands(*run.driver.log, print_escape::kCmdSoftCuts);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0], print_escape::EncodeSoftCuts(0, {}));
    const auto names = RecordingDevice::Commands(*run.driver.log, print_escape::kCmdPageName);
    ASSERT_EQ(names.size(), 1u);
    // The name is plain "One", without "^1", since a single piece needs no number.
    EXPECT_EQ(names[0], print_escape::EncodePageName(QStringLiteral("One")));
}

TEST(PrinterTargets, PrintingToFilesNumbersEveryPageOnce)
{
    PrinterRun run;
    run.s.ToFile = 2; // a file per page
    run.s.FilenameUse = 2;
    // The counter starts at 7. A takes 7 for both of its pieces, B takes 8, and the setting is
    // left at 9 for the next run.
    run.s.FilenameNextNo = 7;
    run.s.FilenameExt = QStringLiteral("prn");
    CutPage a(QStringLiteral("A")), b(QStringLiteral("B"));
    a.marks = HardMarks({2.0});
    ASSERT_TRUE(run.Print({{&a, 1}, {&b, 1}})) << run.target->GetError();
    // Two pieces of A and one page of B, each a document with a file of its own.
    ASSERT_EQ(run.driver.log->documents.size(), 3u);
    QStringList files;
    for (const auto &d : run.driver.log->documents)
        files << QFileInfo(d.file).fileName();
    // Both pieces of A share its number; B takes the next.
    EXPECT_EQ(files[0].left(files[0].indexOf(QLatin1Char('^'))), files[1].left(files[1].indexOf(QLatin1Char('^'))));
    // With the part before "^" equal, the names can differ only in the piece number. Equal names
    // would send both pieces to one file.
    EXPECT_NE(files[0], files[1]);
    EXPECT_TRUE(files[0].contains(QStringLiteral("7"))) << files[0].toStdString();
    EXPECT_TRUE(files[2].contains(QStringLiteral("8"))) << files[2].toStdString();
    EXPECT_EQ(run.s.FilenameNextNo, 9);
    // The progress shows one file text for each document, so pieces count separately here too.
    EXPECT_EQ(run.progress.files.size(), 3);
}

TEST(PrinterTargets, SoftCutsReachTheMakersDriverWithinItsLimits)
{
    PrinterRun run;
    run.s.SendSeparatePages = true;
    run.s.Align = 1;
    // 8 x 10 paper in portrait: a 6-inch piece of a sheet cut down (kind 2) lies centred.
    DEVMODE dm = *run.s.Printer.GetDevMode();
    // The rest of the block is kept and only the paper changes, to number 301, the 8 x 10.
    dm.dmPaperSize = 301;
    run.s.Printer.SetDevModeBlock(dm.ToBlock());
    run.driver.configure = [](RecordingDevice &d) {
        d.ownDriver = true;
        d.cutLimitKind2 = 2;
    };
    // Built by hand instead of through Print, because soft cuts are passed straight to PrintOnDC.
    // The raw pointer gives access to that method, while the unique_ptr on the next line owns the
    // object.
    auto *target = new CPrintToPrinterIndividual(nullptr, false);
    std::unique_ptr<CPrintTo> owner(target);
    ASSERT_TRUE(target->Open());
    CutPage page(QStringLiteral("P"), jvqImage::TJvqSize(jvqImage::UNITS_INCH, 5, 6));
    // The frame is given by its centre and size: centre (2.5, 3) with 5 x 6 covers the whole page.
    const jvqImage::Frame frame(jvqImage::UNITS_INCH, 2.5, 3, 5, 6);
    CUTMARKS::SOFT_CUTS two;
    two.orientation = 2;
    two.positions = TSharedVector<float>{1.0f, 2.5f};
    ASSERT_TRUE(target->PrintOnDC(nullptr, &page, 1, -1, 0, frame, two, 2));
    auto cuts = RecordingDevice::Commands(*run.driver.log, print_escape::kCmdSoftCuts);
    ASSERT_EQ(cuts.size(), 1u);
    // Asserted before the words are read, because Word does not check its offset.
    ASSERT_EQ(cuts[0].size(), 44);
    // Byte 28 is the count of kind-2 cuts, after the command (4), the tag (16), the word of 1 (4)
    // and the kind-1 count (4). The positions start at 32.
    EXPECT_EQ(Word(cuts[0], 28), 2u);
    // Positions are counted from the paper's edge at 25400 to the inch. The 6-inch piece is
    // centred on 10 inches, so it starts at (10 - 6) / 2 = 2. The cut at 1.0 becomes 3.0 x 25400 =
    // 76200, and the one at 2.5 becomes 4.5 x 25400 = 114300.
    EXPECT_EQ(Word(cuts[0], 32), 76200u);
    EXPECT_EQ(Word(cuts[0], 36), 114300u);

    // Three cuts where the driver takes two: no cuts command for that sheet.
    CUTMARKS::SOFT_CUTS three = two;
    three.positions = TSharedVector<float>{1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(target->PrintOnDC(nullptr, &page, 1, -1, 1, frame, three, 2));
    cuts = RecordingDevice::Commands(*run.driver.log, print_escape::kCmdSoftCuts);
    // Still the one command of the first sheet. The limits were asked for again and the page name
    // was sent again, so going over the limit drops only the cuts; the sheet itself prints and
    // PrintOnDC succeeds.
    EXPECT_EQ(cuts.size(), 1u);
    EXPECT_EQ(RecordingDevice::Commands(*run.driver.log, print_escape::kCmdCutLimits).size(), 2u);
    EXPECT_EQ(RecordingDevice::Commands(*run.driver.log, print_escape::kCmdPageName).size(), 2u);
    target->Close(true);
}

TEST(PrinterTargets, AbortedPageIsFalseThoughEnded)
{
    PrinterRun run;
    CutPage page(QStringLiteral("P"));
    auto *target = new CPrintToPrinterOne(nullptr, false);
    std::unique_ptr<CPrintTo> owner(target);
    ASSERT_TRUE(target->Open());
    ASSERT_TRUE(target->BeginOutput(nullptr));
    // A flag outside the target, raised once the document is open and lowered right after the page
    // so that later tests do not start aborted. The check between is an EXPECT, so the reset is
    // reached even if it fails.
    PrintAborted = true;
    EXPECT_FALSE(target->OutputPage(nullptr, &page, 1, -1));
    PrintAborted = false;
    // The page that was started is still closed, exactly once, before the failure is reported.
    EXPECT_EQ(run.driver.log->calls.filter(QStringLiteral("EndPage")).size(), 1);
    // Ending with false gives the document up. The call itself returns true because giving up
    // worked, and the log shows the document as aborted.
    EXPECT_TRUE(target->EndOutput(nullptr, false));
    ASSERT_EQ(run.driver.log->documents.size(), 1u);
    EXPECT_TRUE(run.driver.log->documents[0].aborted);
}

TEST(PrinterTargets, PrintedFileTurnsOnlyForTheZDriverAgainstItsOrientation)
{
    for (const bool z : {false, true}) {
        PrinterRun run(z ? QStringLiteral("Acme (Z) 1") : QStringLiteral("Acme Photo"), 1);
        // Makes the device write a real picture, so that the file can be loaded and its sides
        // compared.
        run.driver.configure = [](RecordingDevice &d) { d.jpegToFile = true; };
        run.s.ToFile = 2; // a file per page
        run.s.FilenameExt = QStringLiteral("jpg");
        CutPage page(QStringLiteral("Wide")); // 4 x 3: landscape on the portrait block
        ASSERT_TRUE(run.Print({{&page, 1}})) << z << " " << run.target->GetError();
        ASSERT_EQ(run.driver.log->documents.size(), 1u);
        const QString file = run.driver.log->documents[0].file;
        const QImage written(file);
        ASSERT_FALSE(written.isNull()) << file.toStdString();
        if (z) {
            // Printed on Letter turned; the file is turned back to stand upright.
            EXPECT_LT(written.width(), written.height());
            // The turn is announced as an extra progress text, the file's path followed by the
            // angle. Without a turn the path is the only text.
            EXPECT_TRUE(run.progress.files.contains(file + QStringLiteral(", 90\u00B0")));
        } else {
            EXPECT_GT(written.width(), written.height());
            EXPECT_EQ(run.progress.files, QStringList{file});
        }
    }
}

// Two printed codes lead to each save code: JpegPrinted and JpegPrintedAlt both give JpegSave.
// Other codes pass through unchanged, and OtherSave is among them, so converting it a second time
// changes nothing.
TEST(PrinterTargets, TurnedFileIsSavedInThePairOfItsPrintedCode)
{
    const struct {
        int reported;
        PrintedFileCode saved;
    } rows[] = {{int(PrintedFileCode::JpegPrinted), PrintedFileCode::JpegSave},
                {int(PrintedFileCode::JpegPrintedAlt), PrintedFileCode::JpegSave},
                {int(PrintedFileCode::OtherPrinted), PrintedFileCode::OtherSave},
                {int(PrintedFileCode::OtherPrintedAlt), PrintedFileCode::OtherSave}};
    for (const auto &row : rows)
        EXPECT_EQ(TurnedFileSaveCode(row.reported), int(row.saved)) << row.reported;
    // Codes the engine reports itself are saved as they are.
    for (const int code : {int(jvqImage::FormatJpeg), int(jvqImage::FormatTiff), int(jvqImage::FormatPng),
                           int(jvqImage::FormatUnknown), int(PrintedFileCode::OtherSave)})
        EXPECT_EQ(TurnedFileSaveCode(code), code);
}

TEST(PrinterTargets, PrintToFileAsksForTheFileAndCancelIsSilent)
{
    PrinterRun run;
    // With this value the target asks for one file for the job. No answer has been queued for the
    // dialog, which the recorder treats as Cancel.
    run.s.ToFile = 1;
    CutPage page(QStringLiteral("P"));
    // Cancel: the run ends without any box.
    EXPECT_FALSE(run.Print({{&page, 1}}));
    ASSERT_EQ(run.dialogs.fileDialogs.size(), 1u);
    const ui::FileDialogRequest &request = run.dialogs.fileDialogs[0];
    EXPECT_EQ(request.mode, ui::FileDialogRequest::SaveFile);
    EXPECT_EQ(request.caption, QStringLiteral("Print to file"));
    EXPECT_TRUE(request.filter.startsWith(QStringLiteral("Print Files  (*.prn)"))) << request.filter.toStdString();
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("prn"));
    EXPECT_EQ(request.directory, run.dir.path());
    // The question comes before the document is started, so cancelling leaves nothing to abort.
    EXPECT_TRUE(run.driver.log->documents.empty());
    // Asking for the report explicitly shows no box either: a cancelled dialog is not treated as
    // an error.
    run.target->ReportError();
    EXPECT_TRUE(run.dialogs.messageBoxes.empty());

    // A chosen file: the one document goes there.
    const QString chosen = run.dir.filePath(QStringLiteral("out.prn"));
    // Queued before the run, because the dialog is answered while Print is working.
    run.dialogs.fileAnswers.push_back(ui::FileDialogResult{QStringList{chosen}, QString()});
    ASSERT_TRUE(run.Print({{&page, 1}}));
    ASSERT_EQ(run.driver.log->documents.size(), 1u);
    EXPECT_EQ(run.driver.log->documents[0].file, chosen);
    // The chosen path can still be read from the class after the job has ended.
    EXPECT_EQ(CPrintToPrinterOne::OutputFile(), chosen);
}

TEST(PrinterTargets, UnknownPrinterFailsTheRunWithItsError)
{
    PrinterRun run;
    // The fake driver knows only "P", so this name fails when the target opens the printer.
    run.s.Printer = PRINTERDEVICE(QStringLiteral("Gone"));
    CutPage page(QStringLiteral("P"));
    EXPECT_FALSE(run.Print({{&page, 1}}));
    // The target keeps its error number after the run. The single message box came from the run
    // itself, as the test never calls ReportError.
    EXPECT_EQ(run.target->GetError(), 1801);
    ASSERT_EQ(run.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(run.dialogs.messageBoxes[0].text, QStringLiteral("Cannot open printer"));
}

TEST(QPrinterDevice, PageOfSeveralCopiesIsDrawnOnceAndEmittedPerCopy)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("copies.pdf"));
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    // At 72 to the inch a device unit is one PDF point, so 8.5 x 11 inches is 612 x 792 both in
    // the device's caps and in the page sizes pdfinfo prints.
    printer->setResolution(72);
    const std::vector<printing::DevicePaper> papers = {{1, InchesToTenths(8.5, 11)}};
    auto device = printing::MakeQPrinterDevice(std::move(printer), papers, QSize(254, 254), QSize(2159, 2794));
    ASSERT_TRUE(device->StartDoc(QStringLiteral("Copies"), pdf));
    DEVMODE dm;
    dm.dmFields = DEVMODE::DM_PAPERSIZE | DEVMODE::DM_ORIENTATION | DEVMODE::DM_COPIES;
    dm.dmPaperSize = 1;
    dm.dmOrientation = 1;
    dm.dmCopies = 1;
    ASSERT_TRUE(device->Reset(dm));
    EXPECT_EQ(device->Caps().physical, QSize(612, 792));
    ASSERT_TRUE(device->StartPage());
    device->Painter()->drawText(QPointF(72, 72), QStringLiteral("FIRSTSHEET"));
    ASSERT_TRUE(device->EndPage());
    // The copies and the orientation change together between two pages of one open document. The
    // caps must follow at once, with the sides swapped to 792 x 612.
    dm.dmCopies = 3;
    dm.dmOrientation = 2;
    ASSERT_TRUE(device->Reset(dm));
    EXPECT_EQ(device->Caps().physical, QSize(792, 612));
    // Counts how often the page is drawn. The test draws it a single time, so further sheets in
    // the file can come only from the device.
    int draws = 0;
    ASSERT_TRUE(device->StartPage());
    ++draws;
    device->Painter()->drawText(QPointF(72, 72), QStringLiteral("COPIEDSHEET"));
    ASSERT_TRUE(device->EndPage());
    ASSERT_TRUE(device->EndDoc());
    EXPECT_EQ(draws, 1);

    QProcess info;
    // The page range makes pdfinfo print a size for each page. The upper end of 9 is above the 4
    // pages expected, and the tool must be installed for the test to pass.
    info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QStringLiteral("9"), pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    // One sheet of the first page and three copies of the second make 4.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+4")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Page    1 size:\\s+612 x 792")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Page    4 size:\\s+792 x 612")))) << out.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    // The text is searched as well as the pages counted, since a blank copy would still count as a
    // page.
    EXPECT_EQ(words.count(QStringLiteral("COPIEDSHEET")), 3) << words.toStdString();
    EXPECT_EQ(words.count(QStringLiteral("FIRSTSHEET")), 1) << words.toStdString();
}

TEST(QPrinterDevice, AbortEndsTheDocumentWithOrWithoutPages)
{
    QTemporaryDir dir;
    const std::vector<printing::DevicePaper> papers = {{1, InchesToTenths(8.5, 11)}};
    // The two rounds abort a document with no page and one with a page still open. In the second,
    // AbortDoc is called without an EndPage before it.
    for (const bool withPage : {false, true}) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        auto device = printing::MakeQPrinterDevice(std::move(printer), papers, QSize(), QSize());
        // The flag becomes 0 or 1 in the name, so the check for a left-over file cannot see the
        // other round's.
        const QString file = dir.filePath(QStringLiteral("a%1.pdf").arg(withPage));
        ASSERT_TRUE(device->StartDoc(QStringLiteral("Aborted"), file));
        if (withPage) {
            ASSERT_TRUE(device->StartPage());
            ASSERT_NE(device->Painter(), nullptr);
        }
        EXPECT_TRUE(device->AbortDoc()) << withPage;
        EXPECT_FALSE(QFile::exists(file)) << "no partial file is left";
        // After the abort the device offers no painter, and neither a page nor the end of the
        // document is accepted.
        EXPECT_EQ(device->Painter(), nullptr);
        EXPECT_FALSE(device->EndDoc()) << "no document is open after an abort";
        EXPECT_FALSE(device->StartPage());
    }
}

TEST(QPrinterDevice, CopiesLookLikeTheSinglePage)
{
    // The same page once and with two copies, through the one-job path onto a PDF printer:
    // every sheet's word lies in the same box.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("same.pdf"));
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(300);
    const std::vector<printing::DevicePaper> papers = {{1, InchesToTenths(8.5, 11)}};
    auto device = printing::MakeQPrinterDevice(std::move(printer), papers, QSize(), QSize());
    auto image = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 8.5, 11));
    auto text = jvqImage::CreateTextObject();
    text->SetText(QStringLiteral("SAMEWORD"));
    // Centred at 4.25 inches across and 1 inch down, 6 wide and 0.8 high, so the text's frame runs
    // from 1.25 to 7.25 inches across and from 0.6 to 1.4 down.
    const jvqImage::Frame frame(jvqImage::UNITS_INCH, 4.25, 1.0, 6, 0.8);
    image->Add(text, QStringLiteral("misc/0"), frame, jvqImage::Placement{1, frame});
    pagetest::FixedPage page(nullptr, image, jvqImage::TJvqSize(jvqImage::UNITS_INCH, 8.5, 11));
    ASSERT_TRUE(device->StartDoc(QStringLiteral("Same"), pdf));
    // Both rounds write into the same document, giving 1 + 2 = 3 sheets. Only the copy count
    // differs between them, so a shifted word would have to come from how copies are emitted.
    for (const int copies : {1, 2}) {
        DEVMODE dm;
        dm.dmFields = DEVMODE::DM_PAPERSIZE | DEVMODE::DM_ORIENTATION | DEVMODE::DM_COPIES;
        dm.dmPaperSize = 1;
        dm.dmOrientation = 1;
        dm.dmCopies = std::int16_t(copies);
        ASSERT_TRUE(device->Reset(dm));
        ASSERT_TRUE(device->StartPage());
        // Read after Reset because the sheet's size follows from the paper and orientation set
        // there. The page is then drawn over the full sheet.
        const printing::DeviceCaps caps = device->Caps();
        RenderPageToDC(device->Painter(), jvqImage::RECT{0, 0, caps.physical.width(), caps.physical.height()}, &page,
                       jvqImage::TJvqSize(jvqImage::UNITS_INCH, 8.5, 11), false, 1);
        ASSERT_TRUE(device->EndPage());
    }
    ASSERT_TRUE(device->EndDoc());
    QProcess bbox;
    // With -bbox, pdftotext writes each word with the corners of its box, which the expression
    // below picks out.
    bbox.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(bbox.waitForFinished(30000));
    const QString out = QString::fromUtf8(bbox.readAllStandardOutput());
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">SAMEWORD</word>"));
    std::vector<std::array<double, 4>> boxes;
    for (auto it = word.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        boxes.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    // Asserted first because the loop below indexes three boxes. A missing copy or a word split in
    // two ends the test here, with the tool's output shown.
    ASSERT_EQ(boxes.size(), 3u) << out.toStdString();
    // The first sheet, printed as a single copy, is the reference for the other two. The tolerance
    // of 0.5 point is about two device units at 300 to the inch.
    for (std::size_t sheet = 1; sheet < 3; ++sheet)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(boxes[sheet][std::size_t(i)], boxes[0][std::size_t(i)], 0.5) << sheet << " " << i;
}
