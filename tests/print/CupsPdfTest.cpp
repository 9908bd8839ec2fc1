// The printer driver and the one-job printer target on a real CUPS queue (a cups-pdf queue
// that tests/print/cups-pdf.sh sets up on a private cupsd): the queue is listed, its driver
// settings come from Qt's print dialog seam, and a two-page job comes out as a PDF of two
// pages sized as the pages, with their texts. Outside that script there is no queue: the
// test says so and is skipped (the script fails on a skip).

#include "PrintTestSupport.h"
#include "PrinterTestSupport.h"

#include "composite/PageTestSupport.h"
#include "engine/imaging/TextObject.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrinterTargets.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

/// A white page of the size with one line of text across its top.
class TextLinePage : public pagetest::FixedPage
{
public:
    TextLinePage(const QString &title, double w, double h, const QString &text)
        : FixedPage(nullptr, MakeImage(w, h, text), jvqImage::TJvqSize(jvqImage::UNITS_INCH, w, h)), title(title)
    {
    }
    QString GetTitle() override { return title; }

    static std::shared_ptr<jvqImage::IFrameObject> MakeImage(double w, double h, const QString &text)
    {
        auto image = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, w, h));
        auto object = jvqImage::CreateTextObject();
        object->SetText(text);
        const jvqImage::Frame frame(jvqImage::UNITS_INCH, w / 2, 1.0, w - 1.0, 0.8);
        image->Add(object, QStringLiteral("misc/0"), frame, jvqImage::Placement{1, frame});
        return image;
    }

    QString title;
};

QString CupsPdfTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(CupsPdf, RealQueueTakesSettingsAndPrintsATwoPageJob)
{
    const QString queue = qEnvironmentVariable("QV_CUPS_PDF_QUEUE");
    const QString outDir = qEnvironmentVariable("QV_CUPS_PDF_OUT");
    if (queue.isEmpty() || outDir.isEmpty())
        GTEST_SKIP() << "needs the cups-pdf queue of tests/print/cups-pdf.sh";

    ScopedPrintSettings settings;
    bool dialogAccepts = false;
    int dialogs = 0;
    printing::QtPrinterDriver driver([&](QPrinter &printer, QWidget *) {
        ++dialogs;
        if (dialogAccepts)
            printer.setPageOrientation(QPageLayout::Landscape);
        return dialogAccepts;
    });
    ScopedDriver installed(&driver);

    // The queue, its driver and its settings.
    const auto printers = PRINTERDEVICE::EnumPrinters();
    ASSERT_NE(std::find(printers.begin(), printers.end(), queue), printers.end());
    const auto driverName = driver.DriverName(queue);
    ASSERT_TRUE(driverName);
    EXPECT_FALSE(driverName->isEmpty());
    PRINTERDEVICE printer(queue);
    EXPECT_FALSE(printer.IsDriverZ());
    ASSERT_TRUE(printer.ValidateDevMode(nullptr));
    ASSERT_NE(printer.GetDevMode(), nullptr);
    EXPECT_EQ(dialogs, 0);
    const QByteArray validated = printer.GetDevModeBlock();
    EXPECT_FALSE(printer.EditProperties(nullptr));
    EXPECT_EQ(printer.GetDevModeBlock(), validated);
    dialogAccepts = true;
    ASSERT_TRUE(printer.EditProperties(nullptr));
    EXPECT_EQ(printer.GetDevMode()->dmOrientation, 2);
    EXPECT_TRUE(printer.GetDevMode()->dmFields & DEVMODE::DM_ORIENTATION);
    EXPECT_EQ(dialogs, 2);

    // Its device: papers with their numbers, extents, and no answer to the private escape.
    auto device = driver.CreateDevice(queue, printer.GetDevMode());
    ASSERT_NE(device, nullptr);
    const auto papers = device->Papers();
    const auto has = [&](std::int16_t id) {
        return std::any_of(papers.begin(), papers.end(), [&](const printing::DevicePaper &p) { return p.id == id; });
    };
    EXPECT_TRUE(has(1));  // Letter
    EXPECT_TRUE(has(9));  // A4
    EXPECT_FALSE(device->MaxExtent().isEmpty());
    EXPECT_FALSE(PRINTERDEVICE::IsOwnDriver(*device));

    // A two-page job on the paper that fits its pages, the queue's own 8 x 10 (one media for
    // the job: CUPS fits every page of a job to one paper).
    PrintSettings &s = *PrintSettings::Instance();
    s.Printer = printer;
    s.TargetType = PrintSettings::ToPrinter;
    s.PickBestSize = 1;
    RegisterPrinterTargets();
    TextLinePage first(QStringLiteral("First"), 8, 10, QStringLiteral("FIRSTPAGEWORD"));
    TextLinePage second(QStringLiteral("Second"), 7.5, 9.5, QStringLiteral("SECONDPAGEWORD"));
    auto target = CreatePrintTarget(nullptr);
    ASSERT_NE(dynamic_cast<CPrintToPrinterOne *>(target.get()), nullptr);
    RecordingProgress progress;
    bool ok = target->BeginJob(&progress, 2);
    ok = ok && target->PrintPage(&first, 1, -1);
    ok = ok && target->PrintPage(&second, 1, -1);
    ASSERT_TRUE(target->EndJob(ok) && ok) << target->GetError();
    SetPrintTargetMaker(PrintTargetKind::PrinterOneJob, nullptr);
    SetPrintTargetMaker(PrintTargetKind::PrinterJobPerPage, nullptr);

    // cups-pdf writes the file once the job has gone through the filters.
    QString pdf;
    const QDeadlineTimer deadline(90000);
    while (!deadline.hasExpired()) {
        const QStringList found = QDir(outDir).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        if (!found.isEmpty()) {
            const QString candidate = QDir(outDir).filePath(found.front());
            // Written whole once pdfinfo reads it.
            if (CupsPdfTool(QStringLiteral("pdfinfo"), {candidate}).contains(QStringLiteral("Pages:"))) {
                pdf = candidate;
                break;
            }
        }
        QThread::msleep(200);
    }
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from the queue in " << outDir.toStdString();
    const QString info =
        CupsPdfTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                        QStringLiteral("2"), pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+576 x 720")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+2 size:\\s+576 x 720")))) << info.toStdString();
    const QString text = CupsPdfTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("FIRSTPAGEWORD"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SECONDPAGEWORD"))) << text.toStdString();
}
