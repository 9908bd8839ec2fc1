// Cell painting, the title tip and printing of the grid, checked on painted images and printed PDFs.

#include "controls/GridCtrl.h"
#include "controls/GridTitleTip.h"
#include "grid_TestSupport.h"
#include "support/GridHeadings.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>
#include <tuple>

#include <gtest/gtest.h>

namespace {

// Near black counts as black, with each channel below 60. A mid grey is neither black nor white,
// so a pixel that is not black need not be white.
bool isBlack(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; }
bool isWhite(QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240; }

/// Restores the program-wide check-box size after a test that pins it.
struct CheckBoxSizeGuard {
    // Read before the constructor's body sets the new size, because member initialisers run first.
    // That is what makes the destructor put the old size back.
    QSize saved = CGridCtrl::CheckBoxSize();
    explicit CheckBoxSizeGuard(QSize size) { CGridCtrl::SetCheckBoxSize(size); }
    ~CheckBoxSizeGuard() { CGridCtrl::SetCheckBoxSize(saved); }
};

} // namespace

TEST(GridPaint, CheckBoxSizeFromDialogBaseUnits)
{
    struct Case {
        int x, y, w, h;
    };
    // Between the first two cases just x changes, yet the height goes from 9 to 10 as well as the
    // width from 9 to 11, so the height cannot be worked out from y alone.
    for (const Case c : {Case{8, 16, 9, 9}, Case{9, 16, 11, 10}, Case{6, 13, 7, 7}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(CGridCtrl::CheckBoxSizeForBaseUnits(c.x, c.y), QSize(c.w, c.h));
    }
}

TEST(GridPaint, CheckBoxAndTickAtTheirPixels)
{
    // The pixel positions below are worked out for a box of 9 by 9, whatever size the program
    // would use here.
    CheckBoxSizeGuard pin(QSize(9, 9));
    GridHost host;
    host.Fill(3, 3);
    CGridCtrl &g = *host.grid;
    g.SetRowHeight(1, 21);
    g.SetItemType(1, 1, GRID_TYPE_CHECKBOX);
    // The text is made empty, not null. No letters then cover the pixels, and the box stays at the
    // left margin, where a null text would centre it.
    g.SetItemText(1, 1, QString());
    g.SetItemValue(1, 1, Variant(true));
    g.SetItemType(1, 2, GRID_TYPE_CHECKBOX);
    g.SetItemText(1, 2, QString());
    g.SetItemValue(1, 2, Variant(false));
    const QImage img = g.RenderToImage();

    QRect cell;
    ASSERT_TRUE(g.GetCellRect(1, 1, &cell));
    const int W = 9, H = 9;
    const int x0 = cell.left() + g.GetMargin();
    // With a cell 21 high this is (21 - 1 - 9) / 2 = 5 pixels below its top; the half is dropped.
    const int y0 = cell.top() + (cell.height() - 1 - H) / 2;
    EXPECT_TRUE(isBlack(img.pixel(x0, y0)));
    // The frame lies around the 9 by 9 inside, so the box is 11 wide and its far corner is at x0 +
    // 10, y0 + 10.
    EXPECT_TRUE(isBlack(img.pixel(x0 + W + 1, y0 + H + 1)));
    EXPECT_TRUE(isBlack(img.pixel(x0 + W + 1, y0)));
    EXPECT_TRUE(isWhite(img.pixel(x0 + 1, y0 + 1)));
    // tick: the bottom of the V at (x0 + 1 + d, y0 + H - 1) with d = H / 3, its left arm from (x0 + 2, ...)
    EXPECT_TRUE(isBlack(img.pixel(x0 + 4, y0 + H - 1)));
    EXPECT_TRUE(isBlack(img.pixel(x0 + 2, y0 + H - 3)));
    EXPECT_TRUE(isBlack(img.pixel(x0 + 8, y0 + H - 5)));
    // the trim line at x0 + W keeps the inside edge white
    EXPECT_TRUE(isWhite(img.pixel(x0 + W, y0 + H - 6)));

    QRect off;
    ASSERT_TRUE(g.GetCellRect(1, 2, &off));
    const int ox = off.left() + g.GetMargin();
    // Both boxes are in row 1, so y0 serves again. The frame is drawn for false as well, and the
    // spot where a tick would have its bottom stays white.
    EXPECT_TRUE(isBlack(img.pixel(ox, y0)));
    EXPECT_TRUE(isWhite(img.pixel(ox + 4, y0 + H - 1)));
}

TEST(GridPaint, NullTextCentresTheBoxAndAnEmptyValueDrawsNone)
{
    CheckBoxSizeGuard pin(QSize(9, 9));
    GridHost host;
    host.Fill(3, 3);
    CGridCtrl &g = *host.grid;
    g.SetColumnWidth(1, 61);
    g.SetItemType(1, 1, GRID_TYPE_CHECKBOX);
    g.SetItemText(1, 1, nullptr);
    g.SetItemValue(1, 1, Variant(false));
    g.SetItemType(2, 1, GRID_TYPE_CHECKBOX);
    // This cell gets no value, which differs from false: false draws an empty box, no value draws
    // no box.
    g.SetItemText(2, 1, nullptr);
    const QImage img = g.RenderToImage();
    QRect cell;
    g.GetCellRect(1, 1, &cell);
    const int right = cell.left() + cell.width() - 1;
    // For a cell 61 wide, right is left + 60 and the box starts at (60 - 9) / 2 - 1 = 24 pixels
    // from the left. The pixel just before it must not be black, which pins the frame's edge.
    const int x0 = cell.left() + (right - 9 - cell.left()) / 2 - 1;
    const int y0 = cell.top() + (cell.height() - 1 - 9) / 2;
    EXPECT_TRUE(isBlack(img.pixel(x0, y0)));
    EXPECT_TRUE(isBlack(img.pixel(x0 + 10, y0 + 10)));
    EXPECT_FALSE(isBlack(img.pixel(x0 - 1, y0)));

    QRect empty;
    g.GetCellRect(2, 1, &empty);
    // Leaves out the last pixel column and row of the cell, so what is drawn on its far edges is
    // not taken for a box.
    for (int x = empty.left(); x < empty.left() + empty.width() - 1; ++x)
        for (int y = empty.top(); y < empty.top() + empty.height() - 1; ++y)
            ASSERT_FALSE(isBlack(img.pixel(x, y))) << x << "," << y;
}

TEST(GridPaint, ButtonCellNotifiesTheOwnerWhoPaintsItAndNothingIsDrawnAfter)
{
    GridHost host;
    host.Fill(3, 3);
    CGridCtrl &g = *host.grid;
    g.SetItemType(1, 1, GRID_TYPE_BUTTON);
    g.SetItemText(1, 1, QString());
    QRect painted;
    int calls = 0;
    g.SetNotifyHandler([&](QWidget *, int code, void *rec) -> LRESULT {
        if (code == GRIDN_BUTTONDRAWN) {
            auto *d = static_cast<GRIDDRAWNOTIFY *>(rec);
            ++calls;
            EXPECT_EQ(GRID_CELLID(d->row, d->col), GRID_CELLID(1, 1));
            painted = d->rect;
            d->painter->fillRect(d->rect, Qt::red);
        }
        return 0;
    });
    const QImage img = g.RenderToImage();
    // At least one call, not exactly one, because the widget may also paint itself while the
    // handler is set.
    ASSERT_GE(calls, 1);
    // The handler filled the cell with red, so red still showing in the middle and at the corner
    // means the grid drew nothing over it afterwards.
    EXPECT_EQ(img.pixel(painted.center()), QColor(Qt::red).rgb());
    EXPECT_EQ(img.pixel(painted.topLeft()), QColor(Qt::red).rgb());
}

TEST(GridPaint, FocusFrameSelectionAndDisabledColours)
{
    GridHost host;
    host.Fill(4, 4);
    CGridCtrl &g = *host.grid;
    // Both cells are emptied so that the pixels read below show the frame and the background, not
    // a part of a letter.
    g.SetItemText(1, 1, QString());
    g.SetItemText(2, 2, QString());
    g.SetFocusCell(1, 1);
    g.SetSelectedRange(GRID_RANGE(2, 2, 2, 2));
    QImage img = g.RenderToImage();
    QRect f, s;
    g.GetCellRect(1, 1, &f);
    g.GetCellRect(2, 2, &s);
    EXPECT_TRUE(isBlack(img.pixel(f.topLeft())));
    const QColor highlight = ColorFromRef(GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(QColor(img.pixel(s.center())), highlight);

    // The flag is added to the state the cell already has. Writing the flag alone would drop the
    // focus bit, and the frame would be missing for the wrong reason.
    g.SetItemState(1, 1, g.GetItemState(1, 1) | GRID_STATE_NOFOCUSFRAME);
    g.SetItemNoHighlight(2, 2, true);
    img = g.RenderToImage();
    EXPECT_FALSE(isBlack(img.pixel(f.topLeft())));
    EXPECT_EQ(QColor(img.pixel(s.center())), ColorFromRef(g.GetBkColour()));
}

TEST(GridPaint, EmptyGridPaintsOnlyItsBackground)
{
    GridHost host;
    const QImage img = host.grid->RenderToImage();
    const QRgb outer = ColorFromRef(host.grid->GetOuterBkColour()).rgb();
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7)
            ASSERT_EQ(img.pixel(x, y), outer);
}

// A paint of part of the grid shows inside that part what a paint of the whole grid shows there: every
// heading and body cell that reaches into the part is painted, in the heading rows and columns and in a
// scrolled body, beside rows and columns of no size and a column too narrow to paint. The parts are small
// rectangles on a raster and at every track edge, where the walk decides to skip a track or stop.
TEST(GridPaint, APartPaintedShowsWhatTheWholeShowsThere)
{
    GridHost host;
    host.Fill(30, 12, 2, 2);
    CGridCtrl &g = *host.grid;
    g.SetColumnWidth(1, 1); // a heading column too narrow for its cells
    g.SetColumnWidth(3, 1);
    g.SetColumnWidth(4, 0);
    g.SetRowHeight(5, 0);
    for (const bool scrolled : {false, true}) {
        SCOPED_TRACE(scrolled ? "scrolled" : "at the top left");
        if (scrolled) {
            // Moves the body down by four rows, while the extra pixel sideways leaves the columns
            // cut at an odd place, so tracks that are partly scrolled away are covered too.
            g.SetScrollPos32(Qt::Vertical, g.GetRowHeight(2) * 4);
            g.SetScrollPos32(Qt::Horizontal, g.GetColumnWidth(2) + 1);
            ASSERT_GT(g.GetTopleftNonFixedCell().row, 2);
        }
        const QImage whole = g.RenderToImage();
        // A set, because hidden tracks repeat the edge of the one before and would add the same
        // part again.
        std::set<std::tuple<int, int, int, int>> parts; // x, y, width, height
        for (int y = 0; y < whole.height(); y += 29)
            for (int x = 0; x < whole.width(); x += 31)
                for (const QSize size : {QSize(9, 7), QSize(61, 43)})
                    parts.emplace(x, y, size.width(), size.height());
        int edgeX = 0;
        for (int c = 0; c < g.GetColumnCount(); ++c) {
            QRect cell;
            // When a cell has no rectangle, the edge keeps its last value, so such a column gives
            // no stray position.
            if (g.GetCellRect(0, c, &cell))
                edgeX = cell.x() + cell.width();
            int edgeY = 0;
            for (int r = 0; r < g.GetRowCount(); ++r) {
                if (g.GetCellRect(r, c, &cell))
                    edgeY = cell.y() + cell.height();
                // Two parts for each crossing of edges: a square of 2 by 2 that lies across all
                // four neighbours, and a single pixel that starts right after the edge. They catch
                // a walk that stops one track early or late.
                parts.emplace(edgeX - 1, edgeY - 1, 2, 2);
                parts.emplace(edgeX, edgeY, 1, 1);
            }
        }
        int wrong = 0;
        for (const auto &[x, y, width, height] : parts) {
            const QRect clip = QRect(x, y, width, height).intersected(whole.rect());
            if (clip.isEmpty())
                continue;
            QImage image(whole.size(), QImage::Format_RGB32);
            // Magenta marks what was not painted: a cell skipped by mistake leaves it inside the
            // clip, where the whole picture has another colour.
            image.fill(Qt::magenta);
            QPainter painter(&image);
            g.OnDraw(&painter, clip);
            painter.end();
            // The count goes up just when the pictures differ, as the comparison stands first. The
            // first five parts are named and the rest are merely counted, so one fault does not
            // flood the log.
            if (image.copy(clip) != whole.copy(clip) && ++wrong <= 5)
                ADD_FAILURE() << "part " << clip.x() << "," << clip.y() << " " << clip.width() << "x" << clip.height();
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GridTitleTip, CutOffTextShowsTheTipAndAClickOnItReachesTheCell)
{
    GridHost host;
    host.Fill(4, 4);
    CGridCtrl &g = *host.grid;
    g.SetColumnWidth(1, 40);
    g.SetItemText(1, 1, QStringLiteral("a text far too long for forty pixels"));
    g.SetItemText(2, 1, QStringLiteral("ok"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    CGridTitleTip *tip = g.GetTitleTip();
    ASSERT_NE(tip, nullptr);

    // The text "ok" fits into 40 pixels, so hovering over it shows no tip; the tip is for texts
    // that are cut off.
    QTest::mouseMove(g.viewport(), host.Centre(2, 1));
    EXPECT_FALSE(tip->isVisible());
    QTest::mouseMove(g.viewport(), host.Centre(1, 1));
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->ShownText(), QStringLiteral(" a text far too long for forty pixels "));
    EXPECT_GT(tip->width(), 40);

    GridNoteRecorder rec;
    rec.Attach(g);
    // The tip is a window of its own lying over the cell, so the point goes through screen
    // coordinates to become one inside the tip.
    const QPoint onTip = tip->mapFromGlobal(g.viewport()->mapToGlobal(host.Centre(1, 1)));
    QTest::mousePress(tip, Qt::LeftButton, Qt::NoModifier, onTip);
    EXPECT_FALSE(tip->isVisible());
    ASSERT_GE(rec.notes.size(), 1u);
    // The press must arrive at the grid as if the tip were not there: the tip hides, the first
    // note is a button press on cell 1, 1 and the focus goes to that cell.
    EXPECT_EQ(rec.notes[0].code, GRIDN_LBUTTONDOWN);
    EXPECT_EQ(GRID_CELLID(rec.notes[0].row, rec.notes[0].col), GRID_CELLID(1, 1));
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(1, 1));
    // The release goes to the grid, since the tip is hidden by now, and ends the press that the
    // grid has taken over.
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, Qt::NoModifier, host.Centre(1, 1));
}

TEST(GridTitleTip, LeavingTheHoverAreaOrPressingAKeyHidesIt)
{
    GridHost host;
    host.Fill(4, 4);
    CGridCtrl &g = *host.grid;
    g.SetColumnWidth(1, 30);
    g.SetItemText(1, 1, QStringLiteral("something long enough"));
    QTest::mouseMove(g.viewport(), host.Centre(1, 1));
    ASSERT_TRUE(g.GetTitleTip()->isVisible());
    QTest::mouseMove(g.viewport(), host.Centre(3, 3));
    EXPECT_FALSE(g.GetTitleTip()->isVisible());
    // The tip has to be showing again before the key press, or the last check would pass without
    // the key doing anything.
    QTest::mouseMove(g.viewport(), host.Centre(1, 1));
    ASSERT_TRUE(g.GetTitleTip()->isVisible());
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_FALSE(g.GetTitleTip()->isVisible());
}

TEST(GridTitleTip, ShowAtAlignsTheTextToThePoint)
{
    QWidget view;
    view.resize(300, 200);
    view.show();
    QApplication::setActiveWindow(&view);
    (void)QTest::qWaitForWindowExposed(&view);
    view.setFocusPolicy(Qt::StrongFocus);
    view.setFocus();
    CGridTitleTip tip(&view);
    tip.Create(&view);
    // With these flags the point is the lower right corner of the tip, so its left edge and top
    // are found by taking the tip's size away from 200 and 100.
    tip.ShowAt(200, 100, QStringLiteral("label"), 2 | 8); // right, bottom
    ASSERT_TRUE(tip.isVisible());
    const QRect r(view.mapFromGlobal(tip.geometry().topLeft()), tip.size());
    EXPECT_EQ(r.x() + r.width(), 200);
    EXPECT_EQ(r.y() + r.height(), 100);
    const QRect before = tip.geometry();
    tip.ShowAt(10, 10, QStringLiteral("other"), 0); // already shown: nothing changes
    EXPECT_EQ(tip.geometry(), before);
    EXPECT_EQ(tip.ShownText(), QStringLiteral(" label "));
    // Hiding comes first because a tip that is already showing ignores a new ShowAt, as the lines
    // above establish.
    tip.Hide();
    tip.ShowAt(150, 50, QStringLiteral("mid"), 6); // centred
    const QRect c(view.mapFromGlobal(tip.geometry().topLeft()), tip.size());
    // One pixel of leeway, because half of an odd width is rounded down.
    EXPECT_LE(std::abs(c.x() + c.width() / 2 - 150), 1);
    EXPECT_EQ(c.y(), 50);
}

// ---------------------------------------------------------------------------------------------------------

namespace {

QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A tool that cannot be started, or that takes longer than 60 seconds, gives an empty string.
    // Callers notice this through their own checks, such as the page count.
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct PrintFixture {
    QWidget window;
    CGridCtrl *grid = new CGridCtrl;
    QTemporaryDir dir;

    PrintFixture()
    {
        window.setWindowTitle(QStringLiteral("Order lines"));
        grid->Create(QRect(0, 0, 400, 300), &window, 7);
        grid->SetColumnCount(3);
        // The table starts with its heading row alone. That is the whole case for the test without
        // pages, and the other test adds its body rows.
        grid->SetRowCount(1);
        grid->SetFixedRowCount(1);
        for (int c = 0; c < 3; ++c) {
            grid->SetColumnWidth(c, 100);
            grid->SetItemText(0, c, QStringLiteral("Head%1").arg(c));
        }
    }
    QString pdf() const { return dir.filePath(QStringLiteral("grid.pdf")); }
    int print()
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf());
        // A fixed paper size keeps the page breaks apart from the system's default printer
        // settings.
        printer.setPageSize(QPageSize(QPageSize::A4));
        return grid->PrintGrid(&printer);
    }
};

} // namespace

TEST(GridPrint, HeadingRowsAloneGiveNoPages)
{
    PrintFixture f;
    EXPECT_EQ(f.print(), 0);
    // There must be no file either, so the lack of body rows has to be noticed before the printer
    // is started.
    EXPECT_FALSE(QFile::exists(f.pdf()));
}

TEST(GridPrint, FootersCountThePagesPrintedAndAnOverTallFirstRowGetsPageOne)
{
    PrintFixture f;
    CGridCtrl &g = *f.grid;
    g.InsertRow(QStringLiteral("TALLROW"));
    // Taller than a page can hold. The row must still be printed on page 1 and not be pushed on
    // for ever in search of a page it fits, and it leaves no room there for ROW0.
    g.SetRowHeight(1, 900);
    g.SetItemFormat(1, 0, DT_TOP | DT_SINGLELINE); // the row runs past the page: keep its text at the top
    for (int i = 0; i < 40; ++i) {
        const int r = g.InsertRow(QStringLiteral("ROW%1").arg(i));
        g.SetRowHeight(r, 20);
        g.SetItemText(r, 1, QStringLiteral("x"));
    }
    // Blue text and no grid lines keep black out of the page's body, so a black pixel found there
    // later would come from a focus frame.
    g.SetTextColour(RGB(0, 0, 255));
    g.SetGridLines(0);
    g.SetFocusCell(3, 2);
    g.SetItemText(3, 2, QString());
    g.SetSelectedRange(GRID_RANGE(5, 0, 6, 2));

    const int pages = f.print();
    ASSERT_GE(pages, 3);
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), f.pdf(), QStringLiteral("-")});
    QStringList pageTexts = text.split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page. It has to go before the pieces are counted as pages.
    if (!pageTexts.isEmpty() && pageTexts.last().trimmed().isEmpty())
        pageTexts.removeLast();
    ASSERT_EQ(pageTexts.size(), pages);
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p + 1);
        const QString &t = pageTexts[p];
        // The total must be known while the first page is printed, and it must agree with the
        // number that PrintGrid returned.
        EXPECT_TRUE(t.contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages)));
        EXPECT_TRUE(t.contains(QStringLiteral("Quorvantelle")));
        EXPECT_TRUE(t.contains(QStringLiteral("Order lines")));
        EXPECT_TRUE(t.contains(QStringLiteral("Head1")));
        EXPECT_TRUE(t.contains(QStringLiteral("ROW")) || t.contains(QStringLiteral("TALLROW")));
    }
    EXPECT_TRUE(pageTexts[0].contains(QStringLiteral("TALLROW")));
    EXPECT_FALSE(pageTexts[0].contains(QStringLiteral("ROW0")));
    // each body row is on exactly one page
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("ROW%1 ").arg(i);
        int seen = 0;
        // The word boundaries keep ROW1 from being counted in ROW10 to ROW19, and ROW0 from
        // matching inside any longer name.
        for (const QString &t : pageTexts)
            seen += t.count(QRegularExpression(QStringLiteral("\\bROW%1\\b").arg(i)));
        EXPECT_EQ(seen, 1) << name.toStdString();
    }

    // Page 2 holds the focus cell and the selection: no frame, no highlight in its body.
    const QString prefix = f.dir.filePath(QStringLiteral("page"));
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"), QStringLiteral("2"),
                                         QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-png"), f.pdf(), prefix});
    QDir d(f.dir.path());
    const QStringList pngs = d.entryList({QStringLiteral("page*.png")});
    ASSERT_EQ(pngs.size(), 1);
    const QImage page(d.filePath(pngs[0]));
    ASSERT_FALSE(page.isNull());
    const QColor highlight = ColorFromRef(GetSysColor(COLOR_HIGHLIGHT));
    int black = 0, highlighted = 0;
    // Looks at the middle three fifths of the page, so the headings above and the footer below do
    // not count as black. At 60 dots per inch an A4 page is about 702 pixels high, which gives
    // rows 140 to 560.
    for (int y = page.height() / 5; y < page.height() * 4 / 5; ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            black += isBlack(c.rgb());
            // Each channel may be off by up to 11, since a colour can shift a little on its way
            // through the PDF and the picture.
            highlighted += std::abs(c.red() - highlight.red()) < 12 && std::abs(c.green() - highlight.green()) < 12
                && std::abs(c.blue() - highlight.blue()) < 12;
        }
    }
    EXPECT_EQ(black, 0);
    EXPECT_EQ(highlighted, 0);
    if (black || highlighted)
        page.save(QStringLiteral("/tmp/e-grid-page.png"));
}

// The window fit checks read the grid's heading row: a heading wider than its column is
// named, with its width and what it needs; AutoSizeColumn gives it room and the problem goes.
TEST(GridHeadings, TheFitChecksNameAHeadingItsColumnCuts)
{
    CheckGridHeadings();
    GridHost host;
    host.Fill(3, 3, 1, 0);
    host.grid->SetItemText(0, 1, QStringLiteral("Description of the pose"));
    host.grid->SetColumnWidth(0, 60);
    host.grid->SetColumnWidth(1, 40);
    // The columns on both sides get enough room for their headings, so the single problem expected
    // below has to be that of column 1.
    host.grid->SetColumnWidth(2, 60);
    QStringList problems = WindowFitProblems(&host.window, QRect(0, 0, 1024, 768));
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].contains(QStringLiteral("cuts its column heading \"Description of the pose\": 40 px")))
        << problems[0].toStdString();

    host.grid->AutoSizeColumn(1);
    problems = WindowFitProblems(&host.window, QRect(0, 0, 1024, 768));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

// The dialogs give their heading row 9 eighths of the dialog font's height; with the faces
// found here that is shorter than a line of the font inside the row's raised edge, and the
// row below painted over the descenders of "Type". The row keeps a whole line, at the
// default size and at 1.25 times it (8 points at 96 and at 120 dots per inch), also when
// the font comes after the height.
TEST(GridPaint, AHeadingRowHoldsAWholeLineOfItsFont)
{
    for (const int pixels : {11, 12, 13, 16}) {
        SCOPED_TRACE(testing::Message() << pixels << " px");
        QFont font(DefaultControlFaceName());
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        // Whole-number division: a line of 14 pixels gives 15, one short of the 16 that the line
        // and its raised edge need, so the grid has to raise the height it was given.
        const int dialogHeight = metrics.height() * 9 / 8;
        {
            GridHost host;
            host.grid->setFont(font);
            host.Fill(3, 3);
            host.grid->SetItemText(0, 1, QStringLiteral("Type"));
            host.grid->SetRowHeight(0, dialogHeight);
            EXPECT_GE(host.grid->GetRowHeight(0), metrics.height() + 2);
            // Height 0 means hidden and is exempt from the minimum; raising it would bring back a
            // heading row that was switched off.
            host.grid->SetRowHeight(0, 0);
            EXPECT_EQ(host.grid->GetRowHeight(0), 0) << "a hidden heading row stays hidden";
            host.grid->SetRowHeight(1, 3);
            EXPECT_EQ(host.grid->GetRowHeight(1), 3) << "body rows keep the height they are given";
        }
        {
            GridHost host;
            host.Fill(3, 3);
            host.grid->SetRowHeight(0, dialogHeight);
            // The order is turned round here: the height is accepted under the old font and has to
            // be raised again when the new one arrives, not just inside SetRowHeight.
            host.grid->setFont(font);
            EXPECT_GE(host.grid->GetRowHeight(0), metrics.height() + 2) << "font set after the height";
        }
    }
}
