// A class composite from templates made in the designer: New of each kind at its default
// size, a hole, a name text, a blocks area and a title added with the designer's tools on its
// canvas, saved with each kind's extension; then a job of 40 matched subjects whose portraits
// must land in their cells on the Form pages preview, the Tweak page, a bitmap-file print, a
// print-job file read back by tests/tools/vqpdump and a PDF.
#include "DesignerViewSupport.h"

#include "common/AppEvents.h"
#include "composite/CompositePage.h"
#include "composite/CompositeRecords.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "design/DesignCatalog.h"
#include "engine/imaging/ImageCodecs.h"
#include "document/details/Details.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/TextObject.h"
#include "print/PrintCommand.h"
#include "screens/designer/ImageCompositeCtrl.h"
#include "screens/forms/PagePreviewView.h"
#include "screens/forms/TweakPage.h"
#include "tests/composite/PageFixture.h"
#include "tests/document/TokenTestDoubles.h"
#include "tests/images/ImageJobFixture.h"
#include "tests/print/PrintTestSupport.h"
#include "support/UserUnits.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace designer_view_test;
using jvqImage::Frame;

namespace {

constexpr int kClassSize = 40;
constexpr int kPngFormat = jvqImage::FormatPng;

// Forty portrait colours, a ninth of a turn of hue apart: each subject's portrait is told
// from its neighbours' by the nearest of them.
QColor SubjectColour(int index) { return QColor::fromHsv(index * 9, 200, 210); }
const QColor kCornerColour(0, 0, 255);

int Distance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The subject whose portrait colour is nearest to the colour, or -1 when none is near.
int NearestSubject(const QColor &colour)
{
    int best = -1, bestDistance = 40;
    for (int i = 0; i < kClassSize; ++i) {
        const int d = Distance(colour, SubjectColour(i));
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// What the block carries besides the designer's hole and name.
enum class BlockExtra {
    None,
    // An abstract image inside the abstract block, holding a blue fill: abstract in abstract.
    AbstractImage,
    // A blue fill measured in inches inside the abstract block, which the designer never
    // makes: it counts one abstract unit per inch.
    InchFill,
};

struct ClassRow
{
    const char *what;
    bool metric; // Options > Units: millimetres, so the page is made in millimetres
    BlockExtra extra;
};

// The blue square the extras give every block: its lower right corner, 2.5 to 3 across and
// 4.5 to 5 down of the 3 x 5 block.
void AddBlockExtra(const DesignImagePtr &block, BlockExtra extra)
{
    if (extra == BlockExtra::InchFill) {
        const Frame inches(jvqImage::UNITS_INCH, 2.75, 4.75, 0.5, 0.5, 0);
        block->Add(jvqImage::CreateFill(jvqImage::RGB(0, 0, 255)), QString(), inches, jvqImage::Placement{1, inches});
    } else if (extra == BlockExtra::AbstractImage) {
        auto inner = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_ABSTRACT, 10, 10, 0));
        const Frame whole(jvqImage::UNITS_ABSTRACT, 5, 5, 10, 10, 0);
        inner->Add(jvqImage::CreateFill(jvqImage::RGB(0, 0, 255)), QString(), whole, jvqImage::Placement{1, whole});
        const Frame corner(jvqImage::UNITS_ABSTRACT, 2.75, 4.75, 0.5, 0.5, 0);
        block->Add(inner, QString(), corner, jvqImage::Placement{1, corner});
    }
}

// A point of the canvas's page by its share of the page's width and height.
QPoint PagePoint(ViewFixture &fx, double x, double y)
{
    const QRect page = fx.Canvas()->GetPageRect();
    return QPoint(page.left() + int(x * page.width() + 0.5), page.top() + int(y * page.height() + 0.5));
}

// Arms a tool of the designer and drags its frame on the canvas, shares of the page.
void DrawWithTool(ViewFixture &fx, int command, double left, double top, double right, double bottom)
{
    const int before = fx.Page()->GetCount();
    ASSERT_TRUE(fx.Run(command));
    ViewDrag(fx.Canvas(), PagePoint(fx, left, top), PagePoint(fx, right, bottom));
    ASSERT_EQ(fx.Page()->GetCount(), before + 1) << "the tool made nothing";
}

void AddTextWithTool(ViewFixture &fx, const QString &text, double left, double top, double right, double bottom)
{
    fx.dialogs.onText = [text](const std::shared_ptr<jvqImage::TextObject> &object) {
        object->SetText(text);
        return true;
    };
    DrawWithTool(fx, CDesignImageView::ID_ADD_TEXT, left, top, right, bottom);
    fx.dialogs.onText = nullptr;
}

void SaveAs(ViewFixture &fx, const QString &path)
{
    ui::FileDialogResult answer;
    answer.files << path;
    fx.boxes.fileAnswers.push_back(answer);
    ASSERT_TRUE(fx.design->SaveAs(nullptr));
    ASSERT_TRUE(QFile::exists(path));
}

const QString kPageName = QStringLiteral("Class Page");
const QString kBlockName = QStringLiteral("Portrait Block");
const QString kBoardName = QStringLiteral("Class Board");

// The page, block and board made in the designer and listed in the catalogues.
struct DesignerTemplates
{
    QTemporaryDir dir;
    jvqImage::TJvqSize pageSize, blockSize, boardSize;
    // Options > Units as the row says, while the templates are made.
    ScopedUserUnits units;

    explicit DesignerTemplates(const ClassRow &row) : units(row.metric)
    {
        ResetDesignDefaultSizes();
        LoadDesignDefaultSizes();

        {
            ViewFixture block(NewDesignOfKind(6));
            blockSize = block.Page()->GetSize();
            DrawWithTool(block, CDesignImageView::ID_ADD_HOLE, 0.1, 0.04, 0.9, 0.76);
            AddTextWithTool(block, QStringLiteral("@Firstname @Lastname"), 0.0, 0.8, 1.0, 0.98);
            AddBlockExtra(block.Page(), row.extra);
            SaveAs(block, dir.filePath(kBlockName + QStringLiteral(".cst")));
        }
        {
            ViewFixture board(NewDesignOfKind(7));
            boardSize = board.Page()->GetSize();
            AddTextWithTool(board, QStringLiteral("@folder"), 0.05, 0.1, 0.95, 0.9);
            SaveAs(board, dir.filePath(kBoardName + QStringLiteral(".cbt")));
        }
        {
            ViewFixture page(NewDesignOfKind(5));
            pageSize = page.Page()->GetSize();
            AddTextWithTool(page, QStringLiteral("Class of @folder"), 0.1, 0.01, 0.9, 0.09);
            DrawWithTool(page, CDesignImageView::ID_ADD_BLOCKS_AREA, 0.03, 0.1, 0.97, 0.97);
            SaveAs(page, dir.filePath(kPageName + QStringLiteral(".cpt")));
        }
        GetPageDesignCatalog().Add(kPageName, dir.filePath(kPageName + QStringLiteral(".cpt")), QString(), kPageName,
                                   QString(), QString(), QString());
        GetBlockDesignCatalog().Add(kBlockName, dir.filePath(kBlockName + QStringLiteral(".cst")), QString(),
                                    kBlockName, QString(), QString(), QString());
        GetBoardDesignCatalog().Add(kBoardName, dir.filePath(kBoardName + QStringLiteral(".cbt")), QString(),
                                    kBoardName, QString(), QString(), QString());
    }
    ~DesignerTemplates()
    {
        GetPageDesignCatalog().Clear();
        GetBlockDesignCatalog().Clear();
        GetBoardDesignCatalog().Clear();
        ResetDesignDefaultSizes();
    }
};

// A job of one class: forty subjects, each matched with a portrait of its own colour, and a
// composite of the class on the designer's templates.
struct ClassOfForty
{
    imagejob::ImageJob job;
    QString classFolder, composite;
    std::vector<QString> subjects;

    ClassOfForty()
    {
        CTheDocument &doc = *job.doc;
        pagefixture::UseNameFields(doc);
        const QString school = doc.AddFolder(QString(), QStringLiteral("School"), CDetailsValues());
        classFolder = doc.AddFolder(school, QStringLiteral("Class 7"), CDetailsValues());
        for (int i = 0; i < kClassSize; ++i) {
            const QString id =
                doc.AddItem(classFolder, QString(),
                            pagefixture::NameValues(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')),
                                                    QStringLiteral("Family%1").arg(i, 2, 10, QLatin1Char('0'))));
            subjects.push_back(id);
            pagefixture::AddMatchedPortrait(job, id, i + 1, SubjectColour(i));
        }
        CItemsSet items;
        items.foldersIn.Add(classFolder);
        composite = JobComposites::Of(doc).AddComposite(QStringLiteral("Class 7 photo"), classFolder, items);
        pagefixture::UseDesigns(doc, composite, kPageName, kBlockName, kBoardName);
    }
    CTheDocument &Doc() { return *job.doc; }
    int IndexOf(const QString &subject) const
    {
        return int(std::find(subjects.begin(), subjects.end(), subject) - subjects.begin());
    }
};

// Where a subject's block lies on the page, in the page's units.
struct Cell
{
    int subject;
    Frame block;
};

// The point of a block at shares of its template's 3 x 5 space, the block scaled to fit its
// cell and centred there.
jvqImage::TJvqPoint InBlock(const Frame &cell, double x, double y)
{
    const double scale = std::min(cell.width / 3, cell.height / 5);
    return jvqImage::TJvqPoint(cell.units, cell.cx + (x - 0.5) * 3 * scale, cell.cy + (y - 0.5) * 5 * scale);
}

// Checks a picture of the whole page: `shown` maps page units onto the picture's pixels.
// Every subject's portrait shows its own colour at the hole's centre; with an extra, the
// corner of the block is blue.
void CheckCells(const char *where, const QImage &picture, const QRectF &shown, const jvqImage::TJvqSize &pageSize,
                const std::vector<Cell> &cells, BlockExtra extra)
{
    SCOPED_TRACE(where);
    ASSERT_FALSE(picture.isNull());
    ASSERT_EQ(int(cells.size()), kClassSize);
    const auto pixel = [&](const jvqImage::TJvqPoint &p) {
        return QPoint(int(shown.left() + p.x / pageSize.width * shown.width()),
                      int(shown.top() + p.y / pageSize.height * shown.height()));
    };
    int wrong = 0, cornersWrong = 0;
    for (const Cell &cell : cells) {
        const QPoint at = pixel(InBlock(cell.block, 0.5, 0.4));
        const QColor seen = picture.pixelColor(at);
        if (NearestSubject(seen) != cell.subject) {
            ++wrong;
            ADD_FAILURE() << "subject " << cell.subject << " at " << at.x() << "," << at.y() << " shows "
                          << seen.name().toStdString() << ", wanted " << SubjectColour(cell.subject).name().toStdString();
        }
        if (extra != BlockExtra::None) {
            const QPoint corner = pixel(InBlock(cell.block, 2.75 / 3, 4.75 / 5));
            cornersWrong += Distance(picture.pixelColor(corner), kCornerColour) > 40;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(cornersWrong, 0);
}

class ClassComposite : public ::testing::TestWithParam<ClassRow>
{
protected:
    void SetUp() override
    {
        CCompositeFormImagesView::SetBaseUnits(8, 16);
        mainWindow.resize(300, 200);
        mainWindow.show();
    }
    // The cells of the built page, in page units.
    std::vector<Cell> Cells(ClassOfForty &job)
    {
        CCompositePage page(&job.Doc(), job.composite);
        page.LoadAllImages();
        const auto image = QueryInterface<jvqImage::IImage>(page.GetImage(CPage::QualityPrint));
        std::vector<Cell> cells;
        if (!image)
            return cells;
        for (const auto &[subject, placement] : page.PrintImage().placements) {
            const int item = image->FindIndex(CCompositePage::FormatBlockName(placement.number, placement.category));
            if (item >= 0)
                cells.push_back(Cell{job.IndexOf(subject), image->GetItemFrame(item)});
        }
        return cells;
    }
    // Prints the composite through the Print command to the target kind; the folder's files.
    QStringList Print(ClassOfForty &job, int targetType, const QString &folder)
    {
        PrintSettings &s = *PrintSettings::Instance();
        s.TargetType = targetType;
        s.SetFilenamePath(folder);
        s.BitmapDPI = 50;
        s.BitmapFormat = kPngFormat;
        s.FilenameExt = QStringLiteral("png");
        const PrintChooser previous = SetPrintChooser([&job](CTheDocument &, QWidget *) {
            PrintChoice choice;
            choice.wholeCopies[job.composite] = 1;
            return std::optional<PrintChoice>(choice);
        });
        OnPrint(job.Doc(), &mainWindow, PrintServices());
        SetPrintChooser(previous);
        EXPECT_TRUE(dialogs.messageBoxes.empty())
            << (dialogs.messageBoxes.empty() ? "" : dialogs.messageBoxes[0].text.toStdString());
        dialogs.messageBoxes.clear();
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    printtest::ScopedPrintSettings settings;
    designer_view_test::FakeDesignerDialogs designer;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scopedDialogs{dialogs};
    QWidget mainWindow;
};

TEST_P(ClassComposite, PortraitsLandInTheirCellsOnEveryOutput)
{
    const ClassRow row = GetParam();
    DesignerTemplates templates(row);
    // The designer's New gives each kind its default size: abstract blocks and boards.
    EXPECT_EQ(templates.blockSize.units, jvqImage::UNITS_ABSTRACT);
    EXPECT_EQ(templates.blockSize.width, 3);
    EXPECT_EQ(templates.blockSize.height, 5);
    EXPECT_EQ(templates.boardSize.units, jvqImage::UNITS_ABSTRACT);
    EXPECT_EQ(templates.pageSize.units, row.metric ? jvqImage::UNITS_MM : jvqImage::UNITS_INCH);
    const jvqImage::TJvqSize pageSize = templates.pageSize;

    ClassOfForty job;
    const std::vector<Cell> cells = Cells(job);
    ASSERT_EQ(int(cells.size()), kClassSize) << "the page was not built";

    // The Form pages preview, filled in over idle steps.
    {
        CCompositeFormImagesView view(&job.Doc(), FormsOption());
        view.resize(1200, 1000);
        view.show();
        QApplication::processEvents();
        view.SetComposites(ID_LIST(std::vector<QString>{job.composite}));
        QApplication::processEvents();
        for (int i = 0; i < 40000 && view.IsWorkPending(); ++i) {
            RaiseIdleTimeEvent();
            if (view.IsWorkPending())
                QThread::msleep(1);
        }
        ASSERT_FALSE(view.IsWorkPending());
        const QImage shot = view.Cells()->viewport()->grab().toImage();
        const QRect drawn = view.GetPageEntry(job.composite).drawn;
        ASSERT_GT(drawn.width(), 200);
        CheckCells("Form pages preview", shot, QRectF(drawn.left(), drawn.top(), drawn.width(), drawn.height()),
                   pageSize, cells, row.extra);
    }

    // The Tweak page shows the laid-out page on its canvas.
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            CTweakPageFrame *frame = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = dynamic_cast<CTweakPageFrame *>(w); f && f->isVisible())
                    frame = f;
            ASSERT_NE(frame, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
            frame->resize(900, 760);
            QApplication::processEvents();
            CImageCompositeCtrl *canvas = frame->View()->Canvas();
            const QImage shot = canvas->grab().toImage();
            const QRect page = canvas->GetPageRect();
            seen = true;
            CheckCells("Tweak page", shot, QRectF(page.left(), page.top(), page.width(), page.height()), pageSize,
                       cells, row.extra);
            dialogs.messageBoxAnswers.assign({IDNO});
            frame->close();
        });
        RunTweakPage(&job.Doc(), job.composite, designer, &mainWindow);
        EXPECT_TRUE(seen);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = dynamic_cast<CTweakPageFrame *>(w); f && f->isVisible())
                f->close();
        dialogs.messageBoxes.clear();
    }

    // A bitmap-file print at 50 dpi.
    {
        QTemporaryDir out;
        const QStringList files = Print(job, PrintSettings::ToBitmapFiles, out.path());
        ASSERT_EQ(files.size(), 1);
        const QImage printed(QDir(out.path()).filePath(files[0]));
        const double w = jvqImage::ConvertUnits(pageSize.width, pageSize.units, jvqImage::UNITS_INCH) * 50;
        const double h = jvqImage::ConvertUnits(pageSize.height, pageSize.units, jvqImage::UNITS_INCH) * 50;
        EXPECT_NEAR(printed.width(), w, 1.0);
        CheckCells("bitmap file", printed, QRectF(0, 0, w, h), pageSize, cells, row.extra);
    }

    // A print-job file, read as the spooling program reads it; its page preview checked.
    {
        QTemporaryDir out, previews;
        const QStringList files = Print(job, PrintSettings::ToPrintJobFile, out.path());
        ASSERT_EQ(files.size(), 1);
        QProcess dump;
        dump.start(QStringLiteral("/usr/bin/python3"),
                   {qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/tools/vqpdump"),
                    QStringLiteral("--previews=") + previews.path(), QDir(out.path()).filePath(files[0])});
        ASSERT_TRUE(dump.waitForFinished(60000));
        EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
        EXPECT_TRUE(QString::fromUtf8(dump.readAllStandardOutput()).contains(QStringLiteral("pages 1\n")));
        const QImage preview(previews.filePath(QStringLiteral("page0.ppm")));
        ASSERT_FALSE(preview.isNull());
        CheckCells("print-job file", preview, QRectF(0, 0, preview.width(), preview.height()), pageSize, cells,
                   row.extra);
    }

    // A PDF that qpdf accepts, drawn by an independent rasteriser.
    {
        QTemporaryDir out, raster;
        const QStringList files = Print(job, PrintSettings::ToPdf, out.path());
        ASSERT_EQ(files.size(), 1);
        const QString pdf = QDir(out.path()).filePath(files[0]);
        QProcess check;
        check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
        ASSERT_TRUE(check.waitForFinished(60000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
        QProcess toPng;
        toPng.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                                 QStringLiteral("-singlefile"), pdf, raster.filePath(QStringLiteral("p"))});
        ASSERT_TRUE(toPng.waitForFinished(60000));
        const QImage printed(raster.filePath(QStringLiteral("p.png")));
        ASSERT_FALSE(printed.isNull());
        CheckCells("PDF", printed, QRectF(0, 0, printed.width(), printed.height()), pageSize, cells, row.extra);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DesignerTemplates, ClassComposite,
    ::testing::Values(ClassRow{"abstract block and board on an inch page", false, BlockExtra::None},
                      ClassRow{"a millimetre page", true, BlockExtra::None},
                      ClassRow{"abstract image in the abstract block", false, BlockExtra::AbstractImage},
                      ClassRow{"inch fill in the abstract block", false, BlockExtra::InchFill}),
    [](const ::testing::TestParamInfo<ClassRow> &info) {
        switch (info.index) {
        case 0:
            return std::string("InchPage");
        case 1:
            return std::string("MillimetrePage");
        case 2:
            return std::string("AbstractInAbstract");
        default:
            return std::string("InchObjectInAbstractBlock");
        }
    });

} // namespace
