// The Print command with the PDF target on the class photo: one file that qpdf accepts and
// that an independent rasteriser draws as the page renderer does, portrait by portrait.
#include "PdfTestSupport.h"
#include "PrintTestSupport.h"
#include "composite/CompositePage.h"
#include "composite/Render.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrintCommand.h"
#include "print/PrintToPdf.h"
#include "tests/composite/PageFixture.h"
#include "tests/composite/PageProbes.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace jvqImage;
using namespace pagefixture;

namespace {

class PdfEndToEnd : public ClassPage
{
protected:
    PdfEndToEnd()
    {
        PrintSettings &s = *PrintSettings::Instance();
        s.TargetType = PrintSettings::ToPdf;
        s.SetFilenamePath(out.path());
        previousChooser = SetPrintChooser([this](CTheDocument &, QWidget *) {
            PrintChoice choice;
            choice.wholeCopies[job.composite] = 1;
            return std::optional<PrintChoice>(choice);
        });
    }
    ~PdfEndToEnd() override { SetPrintChooser(previousChooser); }

    printtest::ScopedPrintSettings settings;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scopedDialogs{dialogs};
    QTemporaryDir out;
    QWidget mainWindow;
    PrintChooser previousChooser;
};

} // namespace

TEST_F(PdfEndToEnd, PrintCommandWritesOneFileThatDrawsAsThePageRendererDoes)
{
    OnPrint(job.Doc(), &mainWindow);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    const QStringList files = QDir(out.path()).entryList(QStringList{QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString pdf = QDir(out.path()).filePath(files[0]);

    QProcess check;
    check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    check.waitForFinished(60000);
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();

    constexpr int dpi = 100;
    QTemporaryDir folder;
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, folder.filePath(QStringLiteral("p"))});
    raster.waitForFinished(60000);
    EXPECT_TRUE(raster.readAllStandardError().isEmpty());
    const QImage printed(folder.filePath(QStringLiteral("p.png")));
    ASSERT_EQ(printed.size(), QSize(10 * dpi, 8 * dpi));

    CCompositePage page(&job.Doc(), job.composite);
    page.LoadAllImages();
    const auto rendered = RenderPageToImage(page.GetImage(CPage::QualityPrint), 10 * dpi, 8 * dpi);
    ASSERT_TRUE(rendered);
    const QImage expected = rendered->GetImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), printed.size());

    const auto image = QueryInterface<IImage>(page.GetImage(CPage::QualityPrint));
    int probed = 0;
    for (const auto &[subject, placement] : page.PrintImage().placements) {
        const int item = image->FindIndex(CCompositePage::FormatBlockName(placement.number, placement.category));
        if (item < 0)
            continue;
        const TJvqPoint p = pageprobes::PortraitCentre(image->GetItemFrame(item));
        const QPoint at(int(p.x * dpi), int(p.y * dpi));
        ++probed;
        EXPECT_TRUE(pageprobes::Near(printed.pixelColor(at), expected.pixelColor(at), 6))
            << qPrintable(printed.pixelColor(at).name()) << " " << qPrintable(expected.pixelColor(at).name());
    }
    EXPECT_EQ(probed, 10);
    // Paper where nothing is drawn.
    const QPoint corner(int(9.9 * dpi), int(7.9 * dpi));
    EXPECT_TRUE(pageprobes::Near(printed.pixelColor(corner), expected.pixelColor(corner), 6));
}
