// The page renderer: the preview sheet on a screen image, whole pages and cut pieces on a
// PDF printer read back by pdftoppm, at positions worked out from the page's geometry.
#include "composite/Render.h"

#include "tests/composite/PageTestSupport.h"
#include "tests/images/ImageJobFixture.h"

#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace jvqImage;
using namespace pagetest;

namespace {

// No cell, paper, outline or fold colour equals this one, so a pixel that still has it was left
// untouched or shows the background through.
constexpr QRgb kBackground = qRgb(10, 20, 30);

// The expected layout in device pixels, worked out apart from the renderer so that the tests can
// compare the two. Both rectangles are QRects, whose right() and bottom() name the last pixel
// inside.
struct PreviewGeometry
{
    int margin, fold;
    QRect page; // the page's rectangle on the device
    QRect sheet;
};

// Where a 4 x 3 page lands in a preview area at the origin, worked out as a screen lays a
// sheet out: a margin, the page fitted and centred inside, the sheet the margin around it.
PreviewGeometry Geometry(int w, int h)
{
    PreviewGeometry g;
    // The margin is 4 % of the shorter side, cut to whole pixels and held under the cap. For 400 x
    // 300 that is min(16, 12) = 12, unless PreviewMarginCap() is smaller. The fold follows the
    // same pattern with 10 %, so 30 at most here.
    g.margin = int(std::min({0.04 * w, 0.04 * h, double(PreviewMarginCap())}));
    g.fold = int(std::min(std::min(0.1 * w, 0.1 * h), double(PreviewFoldCap())));
    const int iw = w - 2 * g.margin, ih = h - 2 * g.margin;
    // Pixels per inch at which the page fits both ways. With a margin of 12 the inner area is 376
    // x 276, so k = min(94, 92) = 92 and the page becomes 368 x 276. The spare 8 pixels of width
    // are split, which puts the page at (16, 12) and the sheet's left edge at 4.
    const double k = std::min(iw / kPageWidth, ih / kPageHeight);
    const int pw = int(std::lround(kPageWidth * k)), ph = int(std::lround(kPageHeight * k));
    g.page = QRect(g.margin + int(std::lround((iw - pw) / 2.0)), g.margin + int(std::lround((ih - ph) / 2.0)), pw, ph);
    g.sheet = g.page.adjusted(-g.margin, -g.margin, g.margin, g.margin);
    return g;
}

QPoint OnPreview(const PreviewGeometry &g, double x, double y)
{
    // Turns inches on the page into a device pixel, rounding down. With the page at (16, 12) and
    // 368 x 276 in size, the centre of cell 0 at (1, 0.75) gives (16 + 92, 12 + 69) = (108, 81).
    return QPoint(g.page.left() + int(x / kPageWidth * g.page.width()), g.page.top() + int(y / kPageHeight * g.page.height()));
}

TEST(RenderPagePreview, DrawsTheSheetThePageItsOutlineAndTheFold)
{
    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(kBackground);
    FixedPage page(nullptr, FillsPageImage());
    RECT pageRect{};
    {
        // The inner block ends the painter before the canvas is read.
        QPainter p(&canvas);
        RenderPagePreview(&p, RECT{0, 0, 400, 300}, &page, TJvqSize(UNITS_PARENT, 1, 1), 0, true, 0, &pageRect);
    }
    const PreviewGeometry g = Geometry(400, 300);
    // Exactly one entry: the preview asks the page for its image once, at screen quality.
    EXPECT_EQ(page.qualities, std::vector<std::int32_t>{CPage::QualityScreen});
    // A RECT's right and bottom lie one past the last pixel while QRect's are the last pixel,
    // hence the + 1.
    EXPECT_EQ(pageRect, (RECT{g.page.left(), g.page.top(), g.page.right() + 1, g.page.bottom() + 1}));

    for (const Cell &cell : Cells()) {
        const QPoint at = OnPreview(g, cell.frame.cx, cell.frame.cy);
        EXPECT_TRUE(Near(canvas.pixel(at), cell.colour, 2)) << at.x() << "," << at.y() << " " << ColourText(canvas.pixel(at));
    }
    EXPECT_EQ(canvas.pixel(OnPreview(g, 2, 1.5)), qRgb(255, 255, 255)); // the page between its cells
    // The outline takes the sheet's first column and the page starts `margin` columns in, so at
    // least 2 are needed for the next probe to hit bare margin between them.
    ASSERT_GE(g.margin, 2);
    EXPECT_EQ(canvas.pixel(g.sheet.left() + 1, g.sheet.center().y()), qRgb(255, 255, 255)); // the margin is paper
    EXPECT_EQ(canvas.pixel(g.sheet.left() - 1, g.sheet.center().y()), kBackground);
    EXPECT_EQ(canvas.pixel(g.sheet.left(), g.sheet.center().y()), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(canvas.pixel(g.sheet.center().x(), g.sheet.bottom()), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(canvas.pixel(g.sheet.right(), g.sheet.center().y()), qRgb(0x80, 0x80, 0x80));

    // The folded corner: the background shows above its diagonal, the fold below it.
    ASSERT_GE(g.fold, 6);
    const int r = g.sheet.right() + 1, t = g.sheet.top();
    EXPECT_EQ(canvas.pixel(r - 2, t + 1), kBackground);
    // This probe is about a quarter of the way across the fold and three quarters of the way down,
    // well below the diagonal from the sheet's top edge to its right edge. With a fold of 30 it is
    // the pixel (r - 24, t + 22). The probe before it sits almost in the sheet's corner, on the
    // other side of that diagonal.
    EXPECT_EQ(canvas.pixel(r - g.fold - 1 + g.fold / 4, t + 3 * g.fold / 4), qRgb(0xFA, 0xFA, 0xFA));
    EXPECT_EQ(canvas.pixel(r - g.fold / 2, t + g.fold), qRgb(0x80, 0x80, 0x80)); // its lower edge
}

// Repeats the corner probes with a QPixmap as the paint device, so the cut-off corner must show
// what was on the canvas before, whatever kind of device the painter works on.
TEST(RenderPagePreview, TheFoldShowsTheBackgroundOnAPixmapToo)
{
    QPixmap canvas(400, 300);
    canvas.fill(QColor(kBackground));
    FixedPage page(nullptr, FillsPageImage());
    {
        QPainter p(&canvas);
        RenderPagePreview(&p, RECT{0, 0, 400, 300}, &page, TJvqSize(UNITS_PARENT, 1, 1), 0, true, 0, nullptr);
    }
    const QImage shown = canvas.toImage();
    const PreviewGeometry g = Geometry(400, 300);
    const int r = g.sheet.right() + 1, t = g.sheet.top();
    EXPECT_EQ(shown.pixel(r - 2, t + 1), kBackground);
    EXPECT_EQ(shown.pixel(r - g.fold - 1 + g.fold / 4, t + 3 * g.fold / 4), qRgb(0xFA, 0xFA, 0xFA));
    const Cell cell = Cells()[3];
    EXPECT_TRUE(Near(shown.pixel(OnPreview(g, cell.frame.cx, cell.frame.cy)), cell.colour, 2));
}

TEST(RenderPagePreview, OneSubjectsCellIsDrawnWithoutWhiteningTheSheet)
{
    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(kBackground);
    // The null image keeps the page from drawing anything, so whatever changes on the canvas comes
    // from the renderer itself. The page is still asked for its image once.
    FixedPage page(nullptr, nullptr); // a page with no image draws nothing of its own
    {
        QPainter p(&canvas);
        RenderPagePreview(&p, RECT{0, 0, 400, 300}, &page, TJvqSize(UNITS_PARENT, 1, 1), 0, false, 2, nullptr);
    }
    const PreviewGeometry g = Geometry(400, 300);
    EXPECT_EQ(page.qualities, std::vector<std::int32_t>{CPage::QualityScreen});
    EXPECT_EQ(canvas.pixel(g.sheet.left() + 1, g.sheet.center().y()), kBackground);
    EXPECT_EQ(canvas.pixel(g.page.center()), kBackground);
    EXPECT_EQ(canvas.pixel(g.sheet.left(), g.sheet.center().y()), qRgb(0x80, 0x80, 0x80)); // the outline still
    // With a fold, this corner would be cut away and show the background. The outline colour here
    // proves that the corner is square.
    EXPECT_EQ(canvas.pixel(g.sheet.right(), g.sheet.top()), qRgb(0x80, 0x80, 0x80));         // and no fold
}

// Such a page has no usable scale. The renderer must return before it paints, asks for the image
// or writes the page rectangle.
TEST(RenderPagePreview, APageOfZeroWidthOrHeightLeavesTheAreaUntouched)
{
    for (const TJvqSize &size : {TJvqSize(UNITS_INCH, 0, 3), TJvqSize(UNITS_INCH, 4, 0)}) {
        QImage canvas(200, 150, QImage::Format_RGB32);
        canvas.fill(kBackground);
        const QImage before = canvas;
        FixedPage page(nullptr, FillsPageImage(), size);
        // Arbitrary values that no layout would produce, so an unwanted write to the rectangle
        // shows up.
        RECT pageRect{1, 2, 3, 4};
        {
            QPainter p(&canvas);
            RenderPagePreview(&p, RECT{0, 0, 200, 150}, &page, TJvqSize(UNITS_PARENT, 1, 1), 0, true, 0, &pageRect);
        }
        EXPECT_EQ(canvas, before);
        EXPECT_TRUE(page.qualities.empty());
        EXPECT_EQ(pageRect, (RECT{1, 2, 3, 4}));
    }
}

TEST(RenderPagePreview, NoFoldInAnAreaTooSmallForOne)
{
    // Narrower than 2.5 average characters: the corner stays square.
    // The fold cap is 7/4 of a character width; the threshold 10/4 of one.
    const int small = int(PreviewFoldCap() * 10.0 / 7) - 1;
    // The size is one pixel below the threshold. If a character is 8 wide, the cap is 14, 14 * 10
    // / 7 gives the threshold of 20, and the area is 19 x 19. The assertion makes sure the font
    // metrics leave an area big enough to draw in.
    ASSERT_GT(small, 2);
    QImage canvas(small, small, QImage::Format_RGB32);
    canvas.fill(kBackground);
    FixedPage page(nullptr, FillsPageImage());
    {
        QPainter p(&canvas);
        RenderPagePreview(&p, RECT{0, 0, small, small}, &page, TJvqSize(UNITS_PARENT, 1, 1), 0, true, 0, nullptr);
    }
    // The whole canvas is scanned because a missing fold has no place to probe. None of the cell
    // colours is this grey, so one such pixel means that a fold was drawn.
    for (int y = 0; y < small; ++y)
        for (int x = 0; x < small; ++x)
            ASSERT_NE(canvas.pixel(x, y), qRgb(0xFA, 0xFA, 0xFA)) << x << "," << y;
}

// ---- printing onto a PDF printer ----

constexpr double kPaperW = 8.5, kPaperH = 11.0; // Letter
// Letter becomes 170 x 220 pixels and a cell of 1.5 x 1.2 inches becomes 30 x 24, so a probe at a
// cell's centre stays at least ten pixels from its edges.
constexpr int kDpi = 20;                          // pdftoppm's resolution for the probes

// A job whose four images have the cells' colours, and a page whose cells are placeholders
// fed with them at print quality.
struct PortraitPage : imagejob::ImageJob
{
    // Built on the raw pointer of the base's document. As a member of the derived struct it is
    // destroyed before the base and its document.
    std::unique_ptr<FixedPage> page;
    PortraitPage()
    {
        auto image = EmptyPageImage();
        // Linking is a method of the page, which is created only after its image is filled, so the
        // pairs wait here until then.
        std::vector<std::pair<std::shared_ptr<HolderObject>, QString>> links;
        int n = 0;
        for (const Cell &cell : Cells()) {
            // 60 x 48 has the ratio of the cell, 1.5 / 1.2 = 1.25, so the picture covers its cell
            // without cropping or empty bands.
            QImage pixels(60, 48, QImage::Format_RGB32);
            pixels.fill(cell.colour);
            auto bitmap = CreateBitmap();
            bitmap->SetImage(pixels);
            const QString id = Add(n + 1, bitmap);
            auto holder = CreateHolder(HolderKind::Placeholder);
            holder->SetHolderFillMode(2);
            image->Add(holder, QStringLiteral("block/%1").arg(n++), cell.frame, Placement{1, cell.frame});
            links.emplace_back(holder, id);
        }
        page = std::make_unique<FixedPage>(doc.get(), image);
        for (const auto &[holder, id] : links)
            page->ConnectImage(holder, CPage::QualityPrint, id);
    }
};

// Prints each step on a page of its own into one PDF and reads the pages back as images.
class PdfPages
{
public:
    // The printer must be fully set up before the first Add() starts the painter on it. Zero
    // margins and full-page mode put the device origin at the paper's corner, so inches on the
    // paper can be probed directly. Call Add() once per page, then Read() once.
    explicit PdfPages(const QString &path) : m_path(path)
    {
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_printer.setOutputFileName(path);
        m_printer.setPageSize(QPageSize(QPageSize::Letter));
        m_printer.setFullPage(true);
        m_printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    }
    void Add(const std::function<void(QPainter &, const RECT &)> &draw)
    {
        // Starting the painter opens the first page by itself. Only later steps ask for a new one,
        // as otherwise the PDF would begin with a blank page and every index would shift.
        if (!m_painter.isActive())
            m_painter.begin(&m_printer);
        else
            m_printer.newPage();
        const QRect full = m_printer.pageLayout().fullRectPixels(m_printer.resolution());
        draw(m_painter, RECT{0, 0, full.width(), full.height()});
    }
    std::vector<QImage> Read()
    {
        // Ending the painter completes the PDF file, which pdftoppm needs before it can read it.
        m_painter.end();
        const QString prefix = QFileInfo(m_path).absolutePath() + QStringLiteral("/probe");
        QProcess ppm;
        ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), m_path, prefix});
        EXPECT_TRUE(ppm.waitForFinished(120000));
        EXPECT_EQ(ppm.exitCode(), 0) << QString::fromLocal8Bit(ppm.readAllStandardError()).toStdString();
        std::vector<QImage> pages;
        // pdftoppm pads its page numbers to equal width, so sorting by name gives page order even
        // for 13 pages. The folder must hold no other probe images, which is why each test has its
        // own temporary folder.
        const QStringList files =
            QDir(QFileInfo(m_path).absolutePath()).entryList({QStringLiteral("probe*.ppm")}, QDir::Files, QDir::Name);
        for (const QString &f : files)
            pages.push_back(QImage(QFileInfo(m_path).absolutePath() + QLatin1Char('/') + f));
        return pages;
    }

private:
    QString m_path;
    QPrinter m_printer{QPrinter::HighResolution};
    // Declared after the printer so that it is destroyed first: a painter must not outlive its
    // device.
    QPainter m_painter;
};

QPoint OnPaper(double x, double y) { return QPoint(int(x * kDpi), int(y * kDpi)); }

// The page's centre on Letter for an align value, as a printer places a 4 x 3 page.
std::pair<double, double> PageCentre(int align, double w = kPageWidth, double h = kPageHeight)
{
    // How far the centred page can move before it touches the paper's edge: (8.5 - 4) / 2 = 2.25
    // across and (11 - 3) / 2 = 4 down. Align 2 therefore gives the centre (2, 1.5), with the page
    // in the top left corner.
    const double dx = (kPaperW - w) / 2, dy = (kPaperH - h) / 2;
    const double cx = kPaperW / 2, cy = kPaperH / 2;
    switch (align) {
    case 2: return {cx - dx, cy - dy};
    case 3: return {cx - dx, cy + dy};
    case 4: return {cx + dx, cy - dy};
    case 5: return {cx + dx, cy + dy};
    case 6: return {cx - dx, cy};
    case 7: return {cx + dx, cy};
    case 8: return {cx, cy - dy};
    case 9: return {cx, cy + dy};
    // Covers 0, 1 and 10, which the tests expect to be centred.
    default: return {cx, cy};
    }
}

// Leaves room for small colour changes on the way through the PDF, yet cannot confuse two cells:
// any two of their colours differ by at least 170 in some channel.
constexpr int kPrintTolerance = 24;

TEST(RenderPageToDC, PortraitsLandAtTheirCellsForEveryAlignAndMirror)
{
    PortraitPage job;
    QTemporaryDir dir;
    PdfPages pdf(dir.filePath(QStringLiteral("pages.pdf")));
    struct Case
    {
        int align;
        bool mirror;
    };
    // One PDF takes all the cases, so page i of the result belongs to cases[i].
    std::vector<Case> cases;
    for (int align : {0, 1, 10, 2, 3, 4, 5, 6, 7, 8, 9})
        cases.push_back({align, false});
    cases.push_back({2, true});
    cases.push_back({0, true});
    for (const Case &c : cases)
        pdf.Add([&](QPainter &p, const RECT &device) {
            RenderPageToDC(&p, device, job.page.get(), TJvqSize(UNITS_INCH, kPaperW, kPaperH), c.mirror, c.align);
        });
    const std::vector<QImage> pages = pdf.Read();
    ASSERT_EQ(pages.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(testing::Message() << "align " << c.align << (c.mirror ? " mirrored" : ""));
        const auto [pcx, pcy] = PageCentre(c.align);
        for (const Cell &cell : Cells()) {
            double x = pcx - kPageWidth / 2 + cell.frame.cx;
            const double y = pcy - kPageHeight / 2 + cell.frame.cy;
            // The mirror axis is the middle of the paper, not of the page. With align 2, cell 0
            // lies at x = 2 - 2 + 1 = 1 and moves to 7.5 when mirrored, so the page ends up at the
            // right edge.
            if (c.mirror)
                x = kPaperW - x;
            const QRgb got = pages[i].pixel(OnPaper(x, y));
            EXPECT_TRUE(Near(got, cell.colour, kPrintTolerance)) << x << "," << y << " " << ColourText(got);
        }
        // The paper outside the page stays white.
        const double shownCx = c.mirror ? kPaperW - pcx : pcx;
        // Picks the side away from the page. A page shown right of the middle is probed at 0.3,
        // any other at 8.2, and a centred page reaches only from 2.25 to 6.25.
        const double outsideX = shownCx > kPaperW / 2 ? 0.3 : kPaperW - 0.3;
        EXPECT_TRUE(Near(pages[i].pixel(OnPaper(outsideX, 0.3)), qRgb(255, 255, 255), 2));
    }
    // Without this check the loop below would pass even if the page had never been asked.
    EXPECT_FALSE(job.page->qualities.empty());
    for (std::int32_t q : job.page->qualities)
        EXPECT_EQ(q, CPage::QualityPrint);
}

TEST(RenderPageToDC, APageLargerThanThePaperOverhangsItEqually)
{
    auto image = CreateCompositeImage(TJvqSize(UNITS_INCH, 10, 14));
    // Frames are given by centre and size. The third begins at x = 9.6 - 0.3 = 9.3 on the page,
    // which is 8.55 on the paper and so wholly beyond its right edge.
    const Frame nearCorner(UNITS_INCH, 2, 2, 1, 1), centre(UNITS_INCH, 5, 7, 1, 1), offPaper(UNITS_INCH, 9.6, 13.6, 0.6, 0.6);
    image->Add(CreateFill(RGB(200, 0, 0)), QStringLiteral("a"), nearCorner, Placement{1, nearCorner});
    image->Add(CreateFill(RGB(0, 0, 200)), QStringLiteral("b"), centre, Placement{1, centre});
    image->Add(CreateFill(RGB(0, 200, 0)), QStringLiteral("c"), offPaper, Placement{1, offPaper});
    FixedPage page(nullptr, image, TJvqSize(UNITS_INCH, 10, 14));
    QTemporaryDir dir;
    PdfPages pdf(dir.filePath(QStringLiteral("big.pdf")));
    pdf.Add([&](QPainter &p, const RECT &device) {
        RenderPageToDC(&p, device, &page, TJvqSize(UNITS_INCH, kPaperW, kPaperH), false, 0);
    });
    const std::vector<QImage> pages = pdf.Read();
    ASSERT_EQ(pages.size(), 1u);
    // 0.75 in over each side, 1.5 in over top and bottom; nothing is scaled.
    EXPECT_TRUE(Near(pages[0].pixel(OnPaper(2 - 0.75, 2 - 1.5)), qRgb(200, 0, 0), kPrintTolerance));
    EXPECT_TRUE(Near(pages[0].pixel(OnPaper(5 - 0.75, 7 - 1.5)), qRgb(0, 0, 200), kPrintTolerance));
    // Fill a reaches from 0.75 to 1.75 on the paper, and this probe at 1.95 is just outside it. A
    // page shrunk to fit would fail earlier, as fill a would then be centred near (1.89, 1.57) and
    // miss its probe at (1.25, 0.5).
    EXPECT_TRUE(Near(pages[0].pixel(OnPaper(2 - 0.75 + 0.7, 2 - 1.5)), qRgb(255, 255, 255), 2)); // the fill is 1 in
}

TEST(RenderPageToDCInFrame, DrawsOnlyItsPiecePlacedByAlign)
{
    PortraitPage job;
    QTemporaryDir dir;
    PdfPages pdf(dir.filePath(QStringLiteral("pieces.pdf")));
    // The top band of the page: cells 0 and 1, not 2 and 3.
    const Frame piece(UNITS_INCH, 2, 0.75, 3.5, 1.2);
    for (int align : {0, 2})
        pdf.Add([&](QPainter &p, const RECT &device) {
            RenderPageToDCInFrame(&p, device, job.page.get(), TJvqSize(UNITS_INCH, kPaperW, kPaperH), piece, false,
                                  align);
        });
    // The same piece given in millimetres lands in the same place.
    const Frame inMm = Frame::ToUnits(piece, UNITS_MM);
    pdf.Add([&](QPainter &p, const RECT &device) {
        RenderPageToDCInFrame(&p, device, job.page.get(), TJvqSize(UNITS_INCH, kPaperW, kPaperH), inMm, false, 0);
    });
    const std::vector<QImage> pages = pdf.Read();
    ASSERT_EQ(pages.size(), 3u);
    const auto cells = Cells();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        // The piece's centre on the paper: centred, or its top-left corner at the paper's.
        const double cx = i == 1 ? 3.5 / 2 : kPaperW / 2, cy = i == 1 ? 1.2 / 2 : kPaperH / 2;
        for (int c : {0, 1}) {
            // Shifts the cell by its offset from the piece's centre. On a centred page cell 0 is
            // at 4.25 + 1 - 2 = 3.25. The height is cy itself, because cells 0 and 1 share the
            // piece's centre line at 0.75.
            const double x = cx + cells[std::size_t(c)].frame.cx - piece.cx;
            const QRgb got = pages[i].pixel(OnPaper(x, cy));
            EXPECT_TRUE(Near(got, cells[std::size_t(c)].colour, kPrintTolerance)) << c << " " << ColourText(got);
        }
        // Where cells 2 and 3 would lie, 1.5 in lower, nothing is drawn.
        for (int c : {2, 3}) {
            const double x = cx + cells[std::size_t(c)].frame.cx - piece.cx;
            EXPECT_TRUE(Near(pages[i].pixel(OnPaper(x, cy + 1.5)), qRgb(255, 255, 255), 2)) << c;
        }
    }
}

TEST(RenderPageToDCInFrame, ARotatedPaperIsRefused)
{
    FixedPage page(nullptr, FillsPageImage());
    QImage canvas(50, 50, QImage::Format_RGB32);
    QPainter p(&canvas);
    // The fourth number is the paper's rotation. The paper is otherwise the Letter size used
    // above, and the refusal must reach the caller as an exception.
    EXPECT_THROW(RenderPageToDCInFrame(&p, RECT{0, 0, 50, 50}, &page, TJvqSize(UNITS_INCH, 8.5, 11, 0.25),
                                       Frame(UNITS_INCH, 1, 1, 1, 1), false, 0),
                 IllegalMappingParameter);
}

} // namespace
