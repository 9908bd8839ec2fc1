// The Print command with the PDF target on the class photo: one file that qpdf accepts and
// that an independent rasteriser draws as the page renderer does, portrait by portrait.
#include "PdfTestSupport.h"
#include "PrintTestSupport.h"
#include "composite/CompositePage.h"
#include "composite/JobComposites.h"
#include "composite/Render.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrintCommand.h"
#include "images/ImagesList.h"
#include "engine/imaging/FillObject.h"
#include "images/JobBackgrounds.h"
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

// Drives the real Print command on the class photo and judges the PDF with outside tools: qpdf for
// its structure and page count, pdftoppm for its pixels. The fixture sends the output to a
// temporary folder, records message boxes and replaces the print chooser, so OnPrint gets its
// answer without a dialog. Each test first changes the job or its templates, then calls OnPrint,
// then inspects the folder. The first compares the rasterised PDF with the page renderer's own
// picture at the same size; the second checks that a composite that cannot be built does not stop
// the others.
class PdfEndToEnd : public ClassPage
{
protected:
    PdfEndToEnd()
    {
        PrintSettings &s = *PrintSettings::Instance();
        s.TargetType = PrintSettings::ToPdf;
        s.SetFilenamePath(out.path());
        // The lambda reads job.composite when the command asks, not now. It holds this, so it must
        // not stay installed once the fixture is gone; the destructor sees to that.
        previousChooser = SetPrintChooser([this](CTheDocument &, QWidget *) {
            PrintChoice choice;
            choice.wholeCopies[job.composite] = 1;
            return std::optional<PrintChoice>(choice);
        });
    }
    // Puts back the chooser saved by the constructor, even if a test has installed another one
    // since. The destructor body runs before the members are destroyed, so no installed lambda
    // outlives them.
    ~PdfEndToEnd() override { SetPrintChooser(previousChooser); }

    printtest::ScopedPrintSettings settings;
    ui::RecordingDialogs dialogs;
    // Declared after dialogs because it takes a reference to it; members are destroyed in reverse,
    // so the recorder outlives its use.
    ui::ScopedDialogs scopedDialogs{dialogs};
    QTemporaryDir out;
    QWidget mainWindow;
    PrintChooser previousChooser;
};

} // namespace

TEST_F(PdfEndToEnd, PrintCommandWritesOneFileThatDrawsAsThePageRendererDoes)
{
    CTheDocument &doc = job.Doc();
    // Subject 0's portrait is linked to a JPEG file of its colour.
    QTemporaryDir linkedDir;
    // The folder must last to the end of the test: the file is needed for printing and again when
    // its bytes are looked for in the PDF.
    const QString linkedPath = linkedDir.filePath(QStringLiteral("linked.jpg"));
    QImage linkedPixels(40, 50, QImage::Format_RGB888);
    linkedPixels.fill(PortraitColour(0));
    ASSERT_TRUE(linkedPixels.save(linkedPath, "JPG", 95));
    // Image numbers start at 1 while subjects start at 0, so subject 0 has image 1, and subject 1
    // below has image 2.
    CImagesList::IMAGE *linked = JobImages::Of(doc).GetImagesList().GetByNumber(1);
    ASSERT_NE(linked, nullptr);
    // The flag is added with |= so that the image's other flags survive.
    linked->flags |= CImagesList::FlagPreviewOnly;
    linked->fileName = linkedPath;
    // Subject 1's portrait is masked, its right half showing a backdrop.
    const QString masked = doc.GetImageIdByNumber(2);
    QImage maskPixels(40, 50, QImage::Format_Grayscale8);
    // Black everywhere, then white for columns 20 to 39: the white half is where the backdrop
    // shows. The value written is opaque white, which this format stores as grey 255.
    maskPixels.fill(0);
    for (int y = 0; y < 50; ++y)
        for (int x = 20; x < 40; ++x)
            maskPixels.setPixel(x, y, 0xFFFFFFFF);
    auto maskBitmap = CreateBitmap();
    maskBitmap->SetImage(maskPixels);
    auto backdrop = CreateBitmap();
    QImage backdropPixels(20, 20, QImage::Format_RGB888);
    // One flat colour, so stretching the small picture over the portrait cannot change what a
    // probe reads.
    backdropPixels.fill(qRgb(250, 160, 20));
    backdrop->SetImage(backdropPixels);
    // The mask and the backdrop are each handled in two steps: the name returned on adding is
    // assigned to the image, then its use is switched on.
    JobBackgrounds::Of(doc).SetImageMaskName(masked,
                                             JobBackgrounds::Of(doc).AddMask(maskBitmap, QStringLiteral("half.png")));
    JobImageAdjustments::Of(doc).SetImageMaskOn(masked, true);
    JobBackgrounds::Of(doc).SetImageBackgroundName(
        masked, JobBackgrounds::Of(doc).AddBackground(backdrop, QStringLiteral("orange.png")));
    JobImageAdjustments::Of(doc).SetImageBackgroundOn(masked, true);

    // The page template again, with a thin rule (3 pixels at 300 dpi) across its foot.
    design_fixtures::SaveNewTemplate(5, templates.pagePath, [](CDesignTemplate &t) {
        const DesignImagePtr image = t.GetCurrentImage(true);
        image->SetSize(TJvqSize(UNITS_INCH, 10, 8, 0));
        auto areaA = CreateArea(AreaKind::SubjectBlocks);
        areaA->SetProperty(QStringLiteral("Board"), Variant(true));
        auto areaB = CreateArea(AreaKind::SubjectBlocks);
        areaB->SetProperty(QStringLiteral("Grouping"), Variant(QStringLiteral("Staff")));
        Put(image, areaA, kAreaA);
        Put(image, CreateArea(AreaKind::BlocksSpacer), kSpacer);
        Put(image, areaB, kAreaB);
        Put(image, CreateArea(AreaKind::UnfeaturedList), kList);
        Put(image, Text(QStringLiteral("@name")), kTitle);
        // The rule runs from 0.5 to 9.5 in across, 7.6 in down; at the 100 dpi used for comparison
        // it is one pixel high, near row 760.
        Put(image, CreateFill(jvqImage::RGB(0, 0, 0)), InchBox(0.5, 7.6, 9, 0.01));
    });

    OnPrint(doc, &mainWindow, PrintServices());
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    const QStringList files = QDir(out.path()).entryList(QStringList{QStringLiteral("*.pdf")}, QDir::Files);
    // Asserted because the next line takes the first entry, which an empty list does not have.
    ASSERT_EQ(files.size(), 1);
    const QString pdf = QDir(out.path()).filePath(files[0]);

    QProcess check;
    check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    check.waitForFinished(60000);
    // qpdf exits with 0 when it finds neither errors nor warnings; otherwise its report becomes
    // the failure message.
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();

    constexpr int dpi = 100;
    QTemporaryDir folder;
    QProcess raster;
    // With -singlefile, pdftoppm adds no page number to the name, so the output is exactly p.png.
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, folder.filePath(QStringLiteral("p"))});
    raster.waitForFinished(60000);
    EXPECT_TRUE(raster.readAllStandardError().isEmpty());
    const QImage printed(folder.filePath(QStringLiteral("p.png")));
    // 10 x 8 in at 100 dpi is 1000 x 800. Asserted because the probes below use the same pixel
    // positions in both pictures.
    ASSERT_EQ(printed.size(), QSize(10 * dpi, 8 * dpi));

    CCompositePage page(&job.Doc(), job.composite);
    // This is a fresh page object, so its images are loaded before it is asked for its picture.
    page.LoadAllImages();
    const auto rendered = RenderPageToImage(page.GetImage(CPage::QualityPrint), 10 * dpi, 8 * dpi);
    ASSERT_TRUE(rendered);
    const QImage expected = rendered->GetImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), printed.size());

    const auto image = QueryInterface<IImage>(page.GetImage(CPage::QualityPrint));
    int probed = 0;
    for (const auto &[subject, placement] : page.PrintImage().placements) {
        // A placement is tied to its drawn block by name. One without a block is skipped, and the
        // count after the loop keeps such skips from going unnoticed.
        const int item = image->FindIndex(CCompositePage::FormatBlockName(placement.number, placement.category));
        if (item < 0)
            continue;
        const Frame block = image->GetItemFrame(item);
        const TJvqPoint p = pageprobes::PortraitCentre(block);
        // The masked portrait is probed on its picture half and on its backdrop half.
        const bool isMasked = subject == job.subjects[1];
        std::vector<double> xs{p.x};
        // The two probes lie 15% of the block's width to either side of the portrait's centre,
        // clear of the mask's edge in the middle.
        if (isMasked)
            xs = {p.x - 0.15 * block.width, p.x + 0.15 * block.width};
        for (const double x : xs) {
            // Frames are in inches, so multiplying by the dpi gives the pixel.
            const QPoint at(int(x * dpi), int(p.y * dpi));
            ++probed;
            EXPECT_TRUE(pageprobes::Near(printed.pixelColor(at), expected.pixelColor(at), 6))
                << qPrintable(printed.pixelColor(at).name()) << " " << qPrintable(expected.pixelColor(at).name());
        }
        if (isMasked) {
            // Checked against the backdrop's own colour as well, since the two pictures would also
            // agree if both had left it out.
            const QPoint back(int((p.x + 0.15 * block.width) * dpi), int(p.y * dpi));
            EXPECT_TRUE(pageprobes::Near(printed.pixelColor(back), QColor(250, 160, 20), 8))
                << qPrintable(printed.pixelColor(back).name());
        }
    }
    // Nine portraits probed once and the masked one twice make 11; fewer would mean that blocks
    // were not found.
    EXPECT_EQ(probed, 11);
    // The linked portrait went in as its file.
    EXPECT_NE(pdf_test::ReadAll(pdf).find(pdf_test::ReadAll(linkedPath)), std::string::npos);
    // The rule shows in both.
    int darkest = 255, darkestExpected = 255;
    // Twelve rows around 760 are searched at mid-page, and the darkest pixel is kept, so a shift
    // of a row or so between the two renderers does not matter.
    for (int y = 755; y <= 766; ++y) {
        darkest = std::min(darkest, qGray(printed.pixel(5 * dpi, y)));
        darkestExpected = std::min(darkestExpected, qGray(expected.pixel(5 * dpi, y)));
    }
    // The limit is well above black because smoothing may spread so thin a line into grey; plain
    // paper, near 255, still fails.
    EXPECT_LT(darkest, 160);
    EXPECT_LT(darkestExpected, 160);
    // Paper where nothing is drawn.
    const QPoint corner(int(9.9 * dpi), int(7.9 * dpi));
    EXPECT_TRUE(pageprobes::Near(printed.pixelColor(corner), expected.pixelColor(corner), 6));
}

// A page template holding only one text has no place for the subjects and cannot be built:
// the PDF print names its composite and prints the rest, with no error box of the target.
TEST_F(PdfEndToEnd, APageThatCannotBeBuiltIsNamedAndTheRestPrinted)
{
    // The job's own composite stays as it is and a second one is added that cannot be built, so
    // the print has both a good and a bad page.
    CTheDocument &doc = job.Doc();
    const QString textOnly = QStringLiteral("Text Only");
    design_fixtures::SaveNewTemplate(5, templates.dir.filePath(textOnly + QStringLiteral(".cpt")),
                                     [](CDesignTemplate &t) {
                                         Put(t.GetCurrentImage(true), Text(QStringLiteral("Class of @folder")),
                                             InchBox(1, 0.2, 8, 0.6));
                                     });
    // A composite refers to its page template by name, so the file is entered in the catalogue
    // under the name that the design uses below.
    GetPageDesignCatalog().Add(textOnly, templates.dir.filePath(textOnly + QStringLiteral(".cpt")), QString(), textOnly,
                               QString(), QString(), QString());
    CItemsSet items;
    items.foldersIn.Add(job.classFolder);
    const QString broken = JobComposites::Of(doc).AddComposite(QStringLiteral("Text only"), job.classFolder, items);
    // Starting from the good composite's designs leaves the page template as the one difference,
    // so the failure can come from nowhere else.
    COMPOSITE_DESIGNS designs = JobComposites::Of(doc).GetCompositeDesigns(job.composite);
    designs.pageTemplate = textOnly;
    JobComposites::Of(doc).SetCompositeDesigns(broken, designs);
    // Replaces the fixture's chooser with one that asks for both composites. The chooser it
    // returns is dropped, as the destructor restores the one saved earlier.
    SetPrintChooser([&](CTheDocument &, QWidget *) {
        PrintChoice choice;
        choice.wholeCopies[job.composite] = 1;
        choice.wholeCopies[broken] = 1;
        return std::optional<PrintChoice>(choice);
    });

    OnPrint(doc, &mainWindow, PrintServices());
    // Exactly one box: the composite is named once, and the target adds no error of its own.
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              QStringLiteral("These composites could not be built and were not printed:\n")
                  + JobComposites::Of(doc).GetCompositeFullName(broken)
                  + QStringLiteral(": The page template \"Text Only\" has no area for the subjects' blocks."));
    const QStringList files = QDir(out.path()).entryList(QStringList{QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QProcess pages;
    pages.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), QDir(out.path()).filePath(files[0])});
    pages.waitForFinished(60000);
    // Two composites were asked for and one page came out, so the broken one left no blank page.
    // trimmed removes the line end that qpdf prints.
    EXPECT_EQ(pages.readAllStandardOutput().trimmed(), QByteArray("1"));
}
