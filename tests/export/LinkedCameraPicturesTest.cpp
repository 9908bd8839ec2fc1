// Camera pictures whose JPEG says in its EXIF Orientation tag how to turn them, in a job made
// from a PSPA CD (linked to their files) and by the Images From Disk dialog (stored): what
// every screen draws (the stored draft, a Form pages preview) and what every output prints
// (the full-quality bitmap of the bitmap, print-job and hot-folder targets and of the exports,
// the PDF, the images export's files) show the same picture, the same way up, whether the
// operator turned it or not. And a job saved before linked pictures were turned upright on
// entry, whose previews show the camera's rows as stored: its outputs print what its previews
// show, the operator's turns of the sideways preview included.
#include "composite/CompositePage.h"
#include "composite/JobComposites.h"
#include "composite/Render.h"
#include "document/Document.h"
#include "exchange/NewFromPspaCd.h"
#include "export/ImageExportJob.h"
#include "export/ImageExportSettings.h"
#include "export/ImagesExportDlg.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportTypes.h"
#include "export/wizard/ExportWizardCommand.h"
#include "images/BitmapCache.h"
#include "images/ImageRenderSource.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "print/PrintCommand.h"
#include "print/PrintSettings.h"
#include "tests/composite/PageFixture.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/images/ImportFromDiskFixture.h"
#include "tests/print/CameraClass.h"
#include "tests/print/CameraPictures.h"
#include "tests/print/PdfTestSupport.h"
#include "tests/print/PrintTestSupport.h"
#include "support/DialogControls.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

using namespace camerapictures;
using namespace jvqImage;

namespace linkedcamera {

// One subject's picture: its file's orientation and the quarter turns to the left that the
// operator gives it on the Images screen.
struct Shot
{
    int orientation;
    int turnsLeft;
};
const Shot kShots[] = {{1, 0}, {3, 0}, {6, 0}, {8, 0}, {2, 0}, {6, 3}, {8, 1}, {3, 2}, {7, 1}};

// The upright portrait turned left by the operator's turns: what every screen and output shows.
QImage Expected(int turnsLeft)
{
    return CameraUpright().transformed(QTransform().rotate(-90.0 * turnsLeft));
}

bool Close(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 48 && std::abs(a.green() - b.green()) <= 48
           && std::abs(a.blue() - b.blue()) <= 48;
}

// The picture lies as `want` does, and shows its four quadrants where `want` has them.
::testing::AssertionResult SameWayUp(const QImage &picture, const QImage &want)
{
    if ((picture.width() > picture.height()) != (want.width() > want.height()))
        return ::testing::AssertionFailure() << "lies the other way: " << picture.width() << " x "
                                             << picture.height();
    for (const double fy : {0.25, 0.75})
        for (const double fx : {0.25, 0.75}) {
            const QColor got = picture.pixelColor(int(fx * picture.width()), int(fy * picture.height()));
            const QColor expected = want.pixelColor(int(fx * want.width()), int(fy * want.height()));
            if (!Close(got, expected))
                return ::testing::AssertionFailure() << "at " << fx << "," << fy << ": " << got.name().toStdString()
                                                     << " for " << expected.name().toStdString();
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Shows(const QImage &picture, int turnsLeft)
{
    return SameWayUp(picture, Expected(turnsLeft));
}

class CameraJobApplication : public FakeJobApplication
{
public:
    QString PspaCdFolder() override { return cdSetting; }
    void SetPspaCdFolder(const QString &folder) override { cdSetting = folder; }
    QWidget *MainWindow() override { return &window; }
    QString cdSetting;
    QWidget window;
};

// A PSPA CD of one class: a subject per shot, named so that the composite lists them in shot
// order, each with its camera file; read into a new job, and the shots turned by the operator.
class PspaCameraJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid() && out.isValid());
        app.filesPath = dir.filePath(QStringLiteral("jobs"));
        QDir().mkpath(app.filesPath);
        cd = dir.filePath(QStringLiteral("cd"));
        QDir().mkpath(cd + QStringLiteral("/01Class"));
        QByteArray index;
        for (std::size_t i = 0; i < std::size(kShots); ++i) {
            const QString name = QStringLiteral("CAM_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            files.push_back(cd + QStringLiteral("/01Class/") + name);
            WriteOrientedJpeg(files.back(), kCameraOrientations[kShots[i].orientation - 1]);
            index += QStringLiteral("YB\t01Class\t%1\t5\tFamily%2\tName%2\t\t\t\t\r\n")
                         .arg(name)
                         .arg(i, 2, 10, QLatin1Char('0'))
                         .toLatin1();
        }
        QFile file(cd + QStringLiteral("/INDEX.TXT"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(index);
        file.close();

        ASSERT_TRUE(NewFromPspaCd(doc, cd));
        ASSERT_TRUE(dialogs.messageBoxes.empty());
        CImagesList &list = JobImages::Of(doc).GetImagesList();
        ASSERT_EQ(list.GetCount(), int(std::size(kShots)));
        for (std::size_t i = 0; i < files.size(); ++i) {
            const CImagesList::IMAGE *image = cameraclass::ImportedImage(list, files[i]);
            ASSERT_NE(image, nullptr);
            ASSERT_TRUE(JobImageAdjustments::Of(doc).IsImageLinked(image->id));
            ids.push_back(image->id);
        }
    }

    void TurnAsTheOperatorDid()
    {
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (kShots[i].turnsLeft)
                JobImageAdjustments::Of(doc).RotateImageQuarterTurns(ids[i], kShots[i].turnsLeft);
    }

    // The drafts as the earlier reading of a CD stored them: the file's rows, not turned.
    void StoreSidewaysPreviews()
    {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto rows = CreateBitmap();
            rows->Reset(0);
            ASSERT_EQ(rows->LoadFile(files[i], 24), S_OK);
            JobStoredBitmaps::Of(doc).WriteDraftBitmap(ids[i], rows);
            JobImages::Of(doc).GetBitmapCache().Remove(ids[i]);
        }
    }

    // Each shot's draft as the screens draw it, its full-quality bitmap as the print targets
    // and exports get it, and the same decoded at half size as a print cell or an export
    // running ahead asks for it.
    void ExpectEveryBitmapShowsItsShot(const std::vector<int> &turnsLeft)
    {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "orientation " << kShots[i].orientation << ", shown turned left "
                                            << turnsLeft[i]);
            const auto draft = JobImages::Of(doc).GetImageBitmap(ids[i], 2);
            ASSERT_TRUE(draft);
            EXPECT_TRUE(Shows(draft->GetImage(), turnsLeft[i])) << "the preview";
            const auto full = JobImages::Of(doc).RenderImageBitmap(ids[i]);
            ASSERT_TRUE(full);
            EXPECT_TRUE(Shows(full->GetImage(), turnsLeft[i])) << "the full-quality bitmap";
            const auto half = RenderImageSource(TakeImageRenderSource(doc, ids[i]), [](QSize) { return 2; });
            ASSERT_TRUE(half);
            EXPECT_EQ(half->GetWidth() * 2, full->GetWidth());
            EXPECT_TRUE(Shows(half->GetImage(), turnsLeft[i])) << "the reduced decode";
        }
    }

    std::vector<int> OperatorTurns() const
    {
        std::vector<int> turns;
        for (const Shot &s : kShots)
            turns.push_back(s.turnsLeft);
        return turns;
    }

    QTemporaryDir dir, out;
    QString cd;
    std::vector<QString> files, ids; // in shot order
    CameraJobApplication app;
    CTheDocument doc{&app};
    imageexport::HookDialogs dialogs;
    ui::ScopedDialogs scoped{dialogs};
};

TEST_F(PspaCameraJob, ScreensAndOutputsShowEachPictureUprightAndTurnedOnlyByTheOperator)
{
    ExpectEveryBitmapShowsItsShot(std::vector<int>(std::size(kShots), 0));
    TurnAsTheOperatorDid();
    ExpectEveryBitmapShowsItsShot(OperatorTurns());
}

// The same files imported from disk and stored in the job, and linked: the same pictures.
TEST(DiskCameraJob, StoredAndLinkedImportsShowEachPictureAsTheCdDoes)
{
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "stored");
        diskimport::DiskImport t;
        CImageFromDiskSettings::Get().Reference = linked;
        std::vector<QString> files;
        for (std::size_t i = 0; i < std::size(kShots); ++i) {
            files.push_back(t.files.filePath(QStringLiteral("CAM_%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
            WriteOrientedJpeg(files.back(), kCameraOrientations[kShots[i].orientation - 1]);
        }
        t.AddFolder(t.files.path());
        ASSERT_TRUE(t.RunImport());
        CImagesList &list = JobImages::Of(*t.doc).GetImagesList();
        ASSERT_EQ(list.GetCount(), int(files.size()));
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "orientation " << kShots[i].orientation);
            // A stored image keeps the file's title as its name.
            QString id;
            for (int k = 0; k < list.GetCount(); ++k)
                if (QFileInfo(list.GetAt(k)->fileName).completeBaseName() == QFileInfo(files[i]).completeBaseName())
                    id = list.GetAt(k)->id;
            ASSERT_FALSE(id.isEmpty());
            EXPECT_EQ(JobImageAdjustments::Of(*t.doc).IsImageLinked(id), linked);
            JobImageAdjustments::Of(*t.doc).RotateImageQuarterTurns(id, kShots[i].turnsLeft);
            EXPECT_TRUE(Shows(JobImages::Of(*t.doc).GetImageBitmap(id, 2)->GetImage(), kShots[i].turnsLeft));
            EXPECT_TRUE(Shows(JobImages::Of(*t.doc).RenderImageBitmap(id)->GetImage(), kShots[i].turnsLeft));
        }
    }
}

// The class composite on the Form pages screen, printed to bitmap files and to a PDF file:
// each subject's cell shows its shot the same way up in all three.
class PspaCameraClass : public PspaCameraJob
{
protected:
    void SetUp() override
    {
        PspaCameraJob::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pdfFolder.isValid() && bitmapFolder.isValid() && raster.isValid());
        const QString classFolder = doc.GetItemHomeFolder(doc.GetMatchedSubjectId(doc.GetMatchIdForImage(ids[0])));
        ASSERT_FALSE(classFolder.isEmpty());
        composite = cameraclass::ClassComposite(doc, classFolder);
        app.window.show();
    }

    QStringList Print(int targetType, const QString &folder)
    {
        PrintSettings &s = *PrintSettings::Instance();
        s.TargetType = targetType;
        s.SetFilenamePath(folder);
        s.BitmapDPI = kDpi;
        s.BitmapFormat = FormatPng;
        s.FilenameExt = QStringLiteral("png");
        const PrintChooser previous = SetPrintChooser([this](CTheDocument &, QWidget *) {
            PrintChoice choice;
            choice.wholeCopies[composite] = 1;
            return std::optional<PrintChoice>(choice);
        });
        dialogs.messageBoxes.clear();
        OnPrint(doc, &app.window, PrintServices());
        SetPrintChooser(previous);
        EXPECT_TRUE(dialogs.messageBoxes.empty()) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    // Where each subject's picture lies on the 10 x 8 inch page: the middle of its block
    // template's hole and the block's inches a template inch, in shot order.
    void Cells(std::vector<QPointF> &middles, std::vector<double> &scales)
    {
        CCompositePage page(&doc, composite);
        page.LoadAllImages();
        const auto image = QueryInterface<IImage>(page.GetImage(CPage::QualityPrint));
        ASSERT_TRUE(image);
        std::map<QString, Frame> blocks;
        for (const auto &[subject, placement] : page.PrintImage().placements) {
            const int item = image->FindIndex(CCompositePage::FormatBlockName(placement.number, placement.category));
            if (item >= 0)
                blocks[subject] = image->GetItemFrame(item);
        }
        ASSERT_EQ(blocks.size(), ids.size());
        for (const QString &id : ids) {
            const Frame block = blocks[doc.GetMatchedSubjectId(doc.GetMatchIdForImage(id))];
            ASSERT_EQ(block.units, UNITS_INCH);
            const double s = std::min(block.width / 3, block.height / 5);
            // The hole lies at 0.3, 0.2, 2.4 x 3.6 in the 3 x 5 block.
            middles.emplace_back(block.cx, block.cy - 2.5 * s + 2.0 * s);
            scales.push_back(s);
        }
    }

    // The operator's turns of the upright shots.
    static std::vector<std::optional<QImage>> TurnedShots()
    {
        std::vector<std::optional<QImage>> shots;
        for (const Shot &shot : kShots)
            shots.emplace_back(Expected(shot.turnsLeft));
        return shots;
    }

    // The page drawn with its top left at origin, pixelsPerInch: each cell shows the picture
    // `shown` gives for it (none: not looked at).
    void ExpectCellsShowTheirShots(const QImage &page, QPointF origin, double pixelsPerInch, const char *what,
                                   const std::vector<std::optional<QImage>> &shown)
    {
        std::vector<QPointF> middles;
        std::vector<double> scales;
        ASSERT_NO_FATAL_FAILURE(Cells(middles, scales));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const Shot &shot = kShots[i];
            SCOPED_TRACE(testing::Message() << what << ", orientation " << shot.orientation << ", turned left "
                                            << shot.turnsLeft);
            if (!shown[i])
                continue;
            const QImage &want = *shown[i];
            // Points a quarter of the way in from the corners of the picture as it fits the
            // 2.4 x 3.6 hole.
            const double fit = std::min(2.4 / want.width(), 3.6 / want.height()) * scales[i];
            const double halfW = want.width() * fit / 4, halfH = want.height() * fit / 4;
            for (const int top : {0, 1})
                for (const int left : {0, 1}) {
                    const QPointF inch(middles[i].x() + (left ? halfW : -halfW), middles[i].y() + (top ? halfH : -halfH));
                    const QPoint at((origin + inch * pixelsPerInch).toPoint());
                    const QColor expected =
                        want.pixelColor(left ? 3 * want.width() / 4 : want.width() / 4,
                                        top ? 3 * want.height() / 4 : want.height() / 4);
                    EXPECT_TRUE(Close(page.pixelColor(at), expected))
                        << "at " << at.x() << "," << at.y() << ": " << page.pixelColor(at).name().toStdString()
                        << " for " << expected.name().toStdString();
                }
        }
    }

    // The composite on the Form pages screen (the page drawn from the previews), printed to
    // bitmap files and printed to a PDF file: each cell shows what `shown` says.
    void ExpectPreviewBitmapAndPdfShow(const std::vector<std::optional<QImage>> &shown)
    {
        {
        CCompositePage page(&doc, composite);
        page.LoadAllImages();
        QImage preview(10 * kDpi + 40, 8 * kDpi + 40, QImage::Format_RGB32);
        preview.fill(Qt::gray);
        RECT pageRect{};
        {
            QPainter p(&preview);
            RenderPagePreview(&p, RECT{0, 0, preview.width(), preview.height()}, &page, TJvqSize(UNITS_PARENT, 1, 1), 0,
                              false, 0, &pageRect);
        }
        const double perInch = double(pageRect.right - pageRect.left) / 10.0;
        ExpectCellsShowTheirShots(preview, QPointF(pageRect.left, pageRect.top), perInch, "preview", shown);
    }

    const QStringList bitmaps = Print(PrintSettings::ToBitmapFiles, bitmapFolder.path());
    ASSERT_EQ(bitmaps.size(), 1);
    const QImage bitmap = QImage(QDir(bitmapFolder.path()).filePath(bitmaps[0])).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(bitmap.size(), QSize(10 * kDpi, 8 * kDpi));
    ExpectCellsShowTheirShots(bitmap, QPointF(), kDpi, "bitmap", shown);

    const QStringList pdfs = Print(PrintSettings::ToPdf, pdfFolder.path());
    ASSERT_EQ(pdfs.size(), 1);
    const QString pdf = QDir(pdfFolder.path()).filePath(pdfs[0]);
    const pdf_test::ToolResult drawn = pdf_test::RunTool(
        QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, raster.filePath(QStringLiteral("p"))});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err.toStdString();
    const QImage printed = QImage(raster.filePath(QStringLiteral("p.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(printed.size(), bitmap.size());
    ExpectCellsShowTheirShots(printed, QPointF(), kDpi, "PDF", shown);
    }

    static constexpr int kDpi = 60;
    pagefixture::Templates templates;
    printtest::ScopedPrintSettings settings;
    QTemporaryDir pdfFolder, bitmapFolder, raster;
    QString composite;
};

TEST_F(PspaCameraClass, ThePreviewTheBitmapAndThePdfShowEachShotTheSameWayUp)
{
    TurnAsTheOperatorDid();
    ExpectPreviewBitmapAndPdfShow(TurnedShots());
}

// A job saved before linked pictures were turned upright on entry (see below): the page on
// the screen, the bitmap and the PDF show each shot lying on its side as its preview does,
// turned by the operator's turns of that preview. A half turn or a mirror leaves the
// preview's shape as it was and is not looked at.
TEST_F(PspaCameraClass, AnEarlierJobsSidewaysPreviewsPrintAsTheyShowInThePdfToo)
{
    StoreSidewaysPreviews();
    TurnAsTheOperatorDid();
    std::vector<std::optional<QImage>> shown;
    for (const Shot &shot : kShots) {
        if (shot.orientation >= 5)
            shown.emplace_back(CameraStored(CameraUpright(), kCameraOrientations[shot.orientation - 1])
                                   .transformed(QTransform().rotate(-90.0 * shot.turnsLeft)));
        else
            shown.emplace_back(shot.orientation == 1 ? std::optional<QImage>(Expected(shot.turnsLeft)) : std::nullopt);
    }
    ExpectPreviewBitmapAndPdfShow(shown);
}

// The images export writes each shot's file the way up the Images screen shows it.
TEST_F(PspaCameraJob, TheImagesExportWritesEachShotAsTheScreenShowsIt)
{
    TurnAsTheOperatorDid();
    CImageExportSettings::Get() = CImageExportSettings();
    CImageExportSettings::Get().Path = out.path();
    CImageExportSettings::Get().SameSize = true;
    imageexport::FakeView view;
    view.selected = ids;
    view.shown = ids;
    {
        DocumentExportJob job(doc);
        CImagesExportDlg dlg(job, view, nullptr);
        ClickControl(ControlOf<QWidget>(dlg, CImagesExportDlg::IDC_START));
    }
    CImageExportSettings::Get() = CImageExportSettings();
    const QStringList written = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(written.size(), int(ids.size())) << written.join(QLatin1Char(' ')).toStdString();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(testing::Message() << written[int(i)].toStdString() << ", orientation " << kShots[i].orientation
                                        << ", turned left " << kShots[i].turnsLeft);
        const QImage file(QDir(out.path()).filePath(written[int(i)]));
        EXPECT_TRUE(SameWayUp(file, JobImages::Of(doc).GetImageBitmap(ids[i], 2)->GetImage())) << "as the screen";
        EXPECT_TRUE(Shows(file, kShots[i].turnsLeft));
    }
}

// Each export type of the wizard writes each shot the way up the Images screen shows it. The
// types write into boxes of their own proportions: the quadrants are looked for a quarter of
// the way in, where the picture's own quadrants lie however it fills or fits the box.
TEST_F(PspaCameraJob, EveryExportTypeWritesEachShotTheWayUpTheScreenShowsIt)
{
    TurnAsTheOperatorDid();
    const QString last = doc.GetItemFields().GetByName(QStringLiteral("Lastname")).id;
    const QString first = doc.GetItemFields().GetByName(QStringLiteral("Firstname")).id;
    const STANDARD lab(QStringLiteral("Lab"), 60, 60, 300, 10, 24, 0, QStringLiteral("@,l"), QStringLiteral("img"),
                       QStringLiteral("index.txt"), false);
    const MSP msp(QStringLiteral("MSP"), 60, 60, 300, 10, 24, 0, QStringLiteral("@,l"), QStringLiteral("img"),
                  QStringLiteral("index.txt"), false);
    const YEARBOOK yearbook(QStringLiteral("Yearbook"), 60, 60, 300, 10, false, 60, 60, 300,
                            QStringLiteral(":^/^@^G^l^f^h^p^t^"), QString(), 10, false, QStringLiteral("CD"));
    const CExportType *types[] = {&lab, &msp, &yearbook};
    for (const CExportType *type : types) {
        SCOPED_TRACE(type->GetName().toStdString());
        QTemporaryDir folder;
        CExport::Settings() = EXPORT_SETTINGS();
        CExport::Settings().Path = folder.path();
        CExport::Settings().DOSFilenames = false;
        CExport run(doc);
        run.SetNameFields(last, first);
        const std::unique_ptr<CExportTo> writer = type->CreateExportTo(run);
        RunExportDialog(doc, *writer, nullptr);
        CExport::Settings() = EXPORT_SETTINGS();
        // Numbered in the subjects' order, which is the shots'.
        QStringList pictures;
        QDirIterator it(folder.path(), {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            pictures << it.next();
        pictures.sort();
        ASSERT_EQ(pictures.size(), int(ids.size())) << pictures.join(QLatin1Char(' ')).toStdString();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "orientation " << kShots[i].orientation << ", turned left "
                                            << kShots[i].turnsLeft);
            const QImage written(pictures[int(i)]);
            const QImage screen = JobImages::Of(doc).GetImageBitmap(ids[i], 2)->GetImage();
            for (const double fy : {0.25, 0.75})
                for (const double fx : {0.25, 0.75}) {
                    const QColor want = screen.pixelColor(int(fx * screen.width()), int(fy * screen.height()));
                    const QColor got = written.pixelColor(int(fx * written.width()), int(fy * written.height()));
                    EXPECT_TRUE(Close(got, want)) << fx << "," << fy << ": " << got.name().toStdString() << " for "
                                                  << want.name().toStdString();
                }
        }
    }
}

// A job saved before linked pictures were turned upright on entry: each preview was made from
// the camera's rows as stored (sideways for 6 and 8), and the operator's turns were made
// against it. Its outputs print what its previews show, turned or not.
TEST_F(PspaCameraJob, AnEarlierJobsSidewaysPreviewsPrintAsTheyShow)
{
    StoreSidewaysPreviews();
    TurnAsTheOperatorDid();

    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Shot &shot = kShots[i];
        SCOPED_TRACE(testing::Message() << "orientation " << shot.orientation << ", turned left " << shot.turnsLeft);
        // What the screens show: the stored rows, turned by the operator.
        const QImage rows = CameraStored(CameraUpright(), kCameraOrientations[shot.orientation - 1])
                                .transformed(QTransform().rotate(-90.0 * shot.turnsLeft));
        // The full-quality bitmap first, while the preview is read from the job's stream only.
        const QImage full = JobImages::Of(doc).RenderImageBitmap(ids[i])->GetImage();
        const QImage draft = JobImages::Of(doc).GetImageBitmap(ids[i], 2)->GetImage();
        if (shot.orientation >= 5) {
            // The shape tells: the outputs follow the preview.
            EXPECT_EQ(draft.width() > draft.height(), rows.width() > rows.height());
            EXPECT_EQ(full.size(), rows.size());
            for (const double fy : {0.25, 0.75})
                for (const double fx : {0.25, 0.75}) {
                    const QColor want = rows.pixelColor(int(fx * rows.width()), int(fy * rows.height()));
                    EXPECT_TRUE(Close(full.pixelColor(int(fx * full.width()), int(fy * full.height())), want));
                    EXPECT_TRUE(Close(draft.pixelColor(int(fx * draft.width()), int(fy * draft.height())), want));
                }
        } else {
            // A half turn or a mirror leaves the shape as it was: the file's turn applies, as
            // it did when the job was saved.
            EXPECT_TRUE(Shows(full, shot.turnsLeft));
        }
    }
}

} // namespace linkedcamera
