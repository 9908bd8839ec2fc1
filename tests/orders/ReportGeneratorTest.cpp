// The report generator on a recording printer: Letter at 300 dpi, margins of 177 device
// units, a usable page of 2196 x 2946.

#include "ReportTestSupport.h"

#include "orders/ReportGenerator.h"
#include "platform/com/ProcessWide.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrinterDriverHooks.h"

#include <gtest/gtest.h>

namespace {

using reporttest::ReportDriver;
using reporttest::ReportLog;
using reporttest::TextItem;

// Positions in the log are measured from the sheet's edge, those in Columns() from the margin, so
// this is added when the two are compared: the column at 794 prints at 971.
constexpr int kReportMargin = 177;

// A report over tables given by the test: flat rows, or groups of rows.
class TableReport : public CReportGenerator
{
public:
    struct Group
    {
        QString title;
        std::vector<std::vector<Variant>> rows;
    };

    // The flags go to the base class in this order. Tests pass them as bare true and false, so
    // changing the order would silently change what they test.
    TableReport(bool grouped, bool pagePerGroup, bool groupTotals, bool grandTotals)
        : CReportGenerator(grouped, pagePerGroup, groupTotals, grandTotals)
    {
        SetTitle(QStringLiteral("Job - Test Report"));
    }

    std::vector<Group> groups;
    // Read only while no group has been started; after the first NextGroup, Current() returns that
    // group's rows instead.
    std::vector<std::vector<Variant>> rows; // flat report
    // Counted from 0; the default -1 matches no row, since the counter starts at 0 and only rises.
    int failFillAt = -1;                    // the row (counted over the report) whose FillRow fails
    bool failNextGroup = false;

protected:
    bool MoreGroups() override { return m_group < groups.size(); }
    // Moves on to the next group: hands out its title, points at its rows and starts again at row
    // 0. The pointer leads into groups, so that vector must not change during printing. A
    // requested failure returns before anything has moved.
    bool NextGroup(QString &title) override
    {
        if (failNextGroup)
            return false;
        title = groups[m_group].title;
        m_current = &groups[m_group].rows;
        m_row = 0;
        ++m_group;
        return true;
    }
    bool MoreRows() override { return m_row < Current().size(); }
    // Copies as many values as both the row and the cells have room for; cells beyond a short row
    // are left as the generator passed them.
    bool FillRow(std::vector<Variant> &cells) override
    {
        // Counts calls over the whole report and is not reset by NextGroup. With failFillAt at 1
        // the first row is delivered and the second call fails.
        if (m_filled++ == failFillAt)
            return false;
        const auto &row = Current()[m_row++];
        for (std::size_t i = 0; i < row.size() && i < cells.size(); ++i)
            cells[i] = row[i];
        return true;
    }

private:
    const std::vector<std::vector<Variant>> &Current() const { return m_current ? *m_current : rows; }

    // Index of the next group to start, so it already points past the current one while its rows
    // are read. Nothing sets it back, so a grouped report object is good for one Print.
    std::size_t m_group = 0;
    const std::vector<std::vector<Variant>> *m_current = nullptr;
    std::size_t m_row = 0;
    int m_filled = 0;
};

class ReportGeneratorTest : public ::testing::Test
{
protected:
    bool Print(CReportGenerator &report) { return report.Print(PRINTERDEVICE(QStringLiteral("Office")), "Doc"); }
    // Looks the log up afresh on each call, so a test that gives the driver a new log reads that
    // one from then on.
    const ReportLog &Log() const { return *driver.log; }

    ReportDriver driver;
    ScopedProcessWide<printing::PrinterDriver *> driverGuard{UsePrinterDriver, &driver};
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scopedDialogs{dialogs};
};

// The numbers are relative widths, 16 shares in all. Three value types are covered: text, whole
// numbers and currency.
void AddStatisticsColumns(CReportGenerator &report)
{
    report.AddColumn(QStringLiteral("Package/Group"), 6, VT_BSTR);
    report.AddColumn(QStringLiteral("Ordered"), 2, VT_I4);
    report.AddColumn(QStringLiteral("Paid"), 2, VT_I4);
    report.AddColumn(QStringLiteral("Value"), 3, VT_CY);
    report.AddColumn(QStringLiteral("Received"), 3, VT_CY);
}

TEST_F(ReportGeneratorTest, ColumnsFontsAndMarginsOnLetterAt300Dpi)
{
    TableReport report(false, false, false, false);
    AddStatisticsColumns(report);
    report.rows = {{Variant(QStringLiteral("Row")), Variant(std::int32_t(7)), Variant(std::int32_t(3)),
                    Variant(COleCurrency(5, 0)), Variant(COleCurrency(2, 5000))}};
    ASSERT_TRUE(Print(report));

    struct Expected
    {
        int x, width;
    };
    // Four gaps of 59 leave 2196 - 236 = 1960 units for 16 shares, or 122.5 a share: 735 for six,
    // 245 for two and 367.5 for three. Each column starts one gap after the last one ends, as in
    // 735 + 59 = 794. The final column is 368 wide, so it ends exactly at 1828 + 368 = 2196.
    const Expected expected[] = {{0, 735}, {794, 245}, {1098, 245}, {1402, 367}, {1828, 368}};
    ASSERT_EQ(report.Columns().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(report.Columns()[i].x, expected[i].x) << i;
        EXPECT_EQ(report.Columns()[i].width, expected[i].width) << i;
    }

    const TextItem *title = Log().FindText(QStringLiteral("Job - Test Report"));
    ASSERT_TRUE(title);
    // 13 points at 300 dpi: 13 * 300 / 72 is 54.2, rounded to 54.
    EXPECT_EQ(title->pixelSize, 54);
    EXPECT_TRUE(title->bold);
    EXPECT_DOUBLE_EQ(title->baseline.x(), kReportMargin);
    // The baseline must fall within the first 54 units under the top margin, so the title is the
    // first line on the page.
    EXPECT_GT(title->baseline.y(), kReportMargin);
    EXPECT_LT(title->baseline.y(), kReportMargin + 54);

    // Headers bold italic at 10 points (42 pixels), text left, numbers right in their column.
    const TextItem *name = Log().FindText(QStringLiteral("Package/Group"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->pixelSize, 42);
    EXPECT_TRUE(name->bold && name->italic);
    EXPECT_DOUBLE_EQ(name->baseline.x(), kReportMargin + 0);
    const TextItem *ordered = Log().FindText(QStringLiteral("Ordered"));
    ASSERT_TRUE(ordered);
    // Baseline start plus advance is the right end of the text. It has to meet the column's right
    // edge, 177 + 794 + 245 = 1216, within one unit because text advances can be fractional.
    EXPECT_NEAR(ordered->baseline.x() + ordered->advance, kReportMargin + 794 + 245, 1.0);

    // A data row is regular; currency right-aligned in the locale's format.
    const TextItem *seven = Log().FindText(QStringLiteral("7"));
    ASSERT_TRUE(seven);
    EXPECT_FALSE(seven->bold || seven->italic);
    EXPECT_NEAR(seven->baseline.x() + seven->advance, kReportMargin + 794 + 245, 1.0);
    const TextItem *row = Log().FindText(QStringLiteral("Row"));
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(row->baseline.x(), kReportMargin);

    // The rule under the headers: 1 point (4 pixels), across the usable width.
    ASSERT_EQ(Log().lines.size(), 1u);
    EXPECT_EQ(Log().lines[0].penWidth, 4);
    EXPECT_EQ(Log().lines[0].line.x1(), kReportMargin);
    // The sheet is 2550 wide, so two margins of 177 leave 2196.
    EXPECT_EQ(Log().lines[0].line.x2(), kReportMargin + 2196);
    EXPECT_EQ(Log().pages.size(), 1u);
    EXPECT_EQ(Log().pages[0], QSize(2550, 3300));
}

// An empty flat report is a success, not an error. No page is started, so not even the title and
// headers are printed.
TEST_F(ReportGeneratorTest, FlatReportWithoutRowsOpensNoPageAndEndsTheDocument)
{
    TableReport report(false, false, false, false);
    AddStatisticsColumns(report);
    ASSERT_TRUE(Print(report));
    EXPECT_EQ(Log().calls, QStringList({"StartDoc", "EndDoc"}));
    EXPECT_TRUE(Log().pages.empty());
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

// Unlike the empty flat report, this one does start a page: title, extra text and headers appear
// although there is no group.
TEST_F(ReportGeneratorTest, GroupedReportWithoutGroupsPrintsHeadersAndEmptyGrandTotals)
{
    TableReport report(true, false, true, true);
    report.SetExtraText(QStringLiteral("Note"));
    AddStatisticsColumns(report);
    ASSERT_TRUE(Print(report));
    EXPECT_EQ(Log().calls, QStringList({"StartDoc", "StartPage", "EndPage", "EndDoc"}));
    // No totals are among the texts: with nothing added up their cells stay blank, not "0", and
    // only the second rule shows where that row is.
    EXPECT_EQ(Log().Texts(), QStringList({"Job - Test Report", "Note", "Package/Group", "Ordered", "Paid", "Value",
                                          "Received"}));
    // The rule under the headers and the rule under the (blank) grand totals.
    ASSERT_EQ(Log().lines.size(), 2u);
    EXPECT_GT(Log().lines[1].line.y1(), Log().lines[0].line.y1());
}

TEST_F(ReportGeneratorTest, ExtraTextLinesAtTabs)
{
    struct Case
    {
        QString text;
        QStringList lines;
    };
    // The first two cases show that an empty part prints no text, whether between tabs or after
    // the last one. In the third the quotes around a part are dropped and its comma is kept.
    const Case cases[] = {
        {QStringLiteral("a\t\tb"), {"a", "b"}},
        {QStringLiteral("a\t"), {"a"}},
        {QStringLiteral("\"q, r\"\tb"), {"q, r", "b"}},
    };
    for (const Case &c : cases) {
        // A new log for each pass; otherwise the texts of earlier cases would be collected again.
        driver.log = std::make_shared<ReportLog>();
        TableReport report(false, false, false, false);
        report.SetExtraText(c.text);
        report.AddColumn(QStringLiteral("Name"), 1, VT_BSTR);
        report.rows = {{Variant(QStringLiteral("x"))}};
        ASSERT_TRUE(Print(report));
        // Italic without bold picks out the extra text: the title is bold, the headers are bold
        // italic and data rows are neither.
        QStringList italic;
        for (const TextItem &t : Log().texts)
            if (t.italic && !t.bold)
                italic << t.text;
        EXPECT_EQ(italic, c.lines) << c.text.toStdString();
    }
    // "a", TAB, TAB, "b": the middle line stays blank, so "b" is two lines below "a".
    driver.log = std::make_shared<ReportLog>();
    TableReport report(false, false, false, false);
    report.SetExtraText(QStringLiteral("a\t\tb"));
    report.AddColumn(QStringLiteral("Name"), 1, VT_BSTR);
    report.rows = {{Variant(QStringLiteral("x"))}};
    ASSERT_TRUE(Print(report));
    const TextItem *a = Log().FindText("a");
    const TextItem *b = Log().FindText("b");
    ASSERT_TRUE(a && b);
    // The expected distance is measured with a font built like the printed one, 42 pixels and
    // italic, so it follows the metrics of the installed font.
    const double lineHeight = QFontMetrics([] {
                                  QFont f;
                                  f.setFamilies(QStringList{"Liberation Sans"});
                                  f.setPixelSize(42);
                                  f.setItalic(true);
                                  return f;
                              }())
                                  .height();
    // One line height would mean that the empty part was skipped; two mean that it kept its place.
    EXPECT_NEAR(b->baseline.y() - a->baseline.y(), 2 * lineHeight, 2.0);
    EXPECT_EQ(a->pixelSize, 42);
}

TEST_F(ReportGeneratorTest, CheckBoxesForEmptyFalseAndTrue)
{
    TableReport report(false, false, false, false);
    report.AddColumn(QStringLiteral("Name"), 1, VT_BSTR);
    report.AddColumn(QStringLiteral("Paid"), 1, VT_BOOL);
    // One row for each kind of value in a flag column. Only real booleans draw a box, so "empty"
    // and "text" draw none, and only true adds a tick: two boxes and one tick.
    report.rows = {{Variant(QStringLiteral("empty")), Variant()},
                   {Variant(QStringLiteral("false")), Variant(false)},
                   {Variant(QStringLiteral("true")), Variant(true)},
                   {Variant(QStringLiteral("text")), Variant(QStringLiteral("not a flag"))}};
    ASSERT_TRUE(Print(report));
    std::vector<reporttest::ShapeItem> boxes, ticks;
    for (const auto &s : Log().shapes)
        (s.rectangle ? boxes : ticks).push_back(s);
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(boxes[0].penWidth, 0);
    EXPECT_EQ(ticks[0].penWidth, 8);
    ASSERT_EQ(ticks[0].points.size(), 3);
    // The tick runs out of its box to the upper right.
    const QRectF box = boxes[1].points.boundingRect();
    // The second box belongs to the "true" row, as "false" is drawn before it. The tick's third
    // point is its far end; y grows downwards, so a smaller y is higher up.
    EXPECT_GT(ticks[0].points[2].x(), box.right());
    EXPECT_LT(ticks[0].points[2].y(), box.top());
    // Centred in the column: the second column starts at 1098 + 59 / 2 ... its middle.
    const auto &col = report.Columns()[1];
    // The column's x is relative to the margin, so the margin is added before the two centres are
    // compared.
    EXPECT_NEAR(box.center().x(), kReportMargin + col.x + col.width / 2.0, 2.0);
}

TEST_F(ReportGeneratorTest, GroupContinuesOnANewPageWithItsHeadingRepeated)
{
    TableReport report(true, false, true, true);
    report.AddColumn(QStringLiteral("Name"), 3, VT_BSTR);
    report.AddColumn(QStringLiteral("Count"), 1, VT_I4);
    report.AddColumn(QStringLiteral("Value"), 1, VT_CY);
    TableReport::Group group{QStringLiteral("Class 1"), {}};
    // Eighty rows cannot fit on one page: 2946 units would leave under 37 for each, less than the
    // 42 pixel font. A count of 1 in each row makes the total 80.
    for (int i = 0; i < 80; ++i)
        group.rows.push_back({Variant(QStringLiteral("S%1").arg(i)), Variant(std::int32_t(1)), Variant()});
    report.groups = {group};
    ASSERT_TRUE(Print(report));
    ASSERT_EQ(Log().pages.size(), 2u);
    // The second argument is the page, counted from 0. Page 1 must repeat the title and the
    // headers, and marks the group heading as continued.
    EXPECT_TRUE(Log().FindText(QStringLiteral("Class 1"), 0));
    EXPECT_TRUE(Log().FindText(QStringLiteral("Class 1 (Continued)"), 1));
    EXPECT_TRUE(Log().FindText(QStringLiteral("Job - Test Report"), 1));
    EXPECT_TRUE(Log().FindText(QStringLiteral("Count"), 1));
    // Group and grand totals: 80 each; the value column no row filled prints blank.
    int eighties = 0;
    for (const TextItem &t : Log().texts)
        if (t.text == "80") {
            ++eighties;
            // Names run from S0 to S79 and counts print as 1, so a text of exactly "80" can only
            // be a total. Totals are bold without italic, unlike the column headers.
            EXPECT_TRUE(t.bold && !t.italic);
        }
    EXPECT_EQ(eighties, 2);
    const TextItem *heading = Log().FindText(QStringLiteral("Class 1"));
    ASSERT_NE(heading, nullptr);
    // 11 points at 300 dpi, 45.8 rounded up, between the title's 54 and the 42 of the rows.
    EXPECT_EQ(heading->pixelSize, 46);
}

TEST_F(ReportGeneratorTest, PagePerGroupStartsEachGroupOnItsOwnPage)
{
    TableReport report(true, true, false, false);
    report.AddColumn(QStringLiteral("Name"), 1, VT_BSTR);
    report.groups = {{"", {{Variant(QStringLiteral("a"))}}}, {"B", {{Variant(QStringLiteral("b"))}}}};
    ASSERT_TRUE(Print(report));
    // Two groups give exactly two pages, so the first group does not leave an empty page ahead of
    // it. Its empty title does not stop its row from printing.
    ASSERT_EQ(Log().pages.size(), 2u);
    EXPECT_TRUE(Log().FindText("a", 0));
    EXPECT_TRUE(Log().FindText("B", 1));
    EXPECT_TRUE(Log().FindText("b", 1));
}

// A text too wide for its column is set smaller, but not below 6 points. The first column has 1
// share of 31, about 69 units after the gap is taken off, far too little for forty capital Ws.
TEST_F(ReportGeneratorTest, TextTooWideAtSixPointsIsDrawnAtSixPointsUnclipped)
{
    TableReport report(false, false, false, false);
    report.AddColumn(QStringLiteral("N"), 1, VT_BSTR);
    report.AddColumn(QStringLiteral("Other"), 30, VT_BSTR);
    const QString wide = QString(40, QLatin1Char('W'));
    const QString fits = QStringLiteral("i");
    report.rows = {{Variant(wide), Variant()}, {Variant(fits), Variant()}};
    ASSERT_TRUE(Print(report));
    const TextItem *w = Log().FindText(wide);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->pixelSize, 25); // MulDiv(6, 300, 72)
    // Wider than the column and the gap together, so the text runs on into the next column instead
    // of being cut at the edge.
    EXPECT_GT(w->advance, report.Columns()[0].width + 59);
    // The smaller size applies to one cell only; a short text in the same column stays at 10
    // points.
    EXPECT_EQ(Log().FindText(fits)->pixelSize, 42);
}

TEST_F(ReportGeneratorTest, TotalsSumNumbersAndCurrencyPerGroupAndOverall)
{
    TableReport report(true, false, true, true);
    AddStatisticsColumns(report);
    // In G1 the "3" is text and still counts as a number, giving 2 + 3 = 5. COleCurrency(1, 2500)
    // is 1.25, as the second part counts ten-thousandths, so Value adds up to 41.25. Empty cells
    // add nothing.
    report.groups = {
        {"G1",
         {{Variant(QStringLiteral("a")), Variant(std::int32_t(2)), Variant(std::int32_t(1)), Variant(COleCurrency(40, 0)),
           Variant(COleCurrency(20, 0))},
          {Variant(QStringLiteral("b")), Variant(QStringLiteral("3")), Variant(std::int32_t(0)), Variant(COleCurrency(1, 2500)),
           Variant()}}},
        {"G2", {{Variant(QStringLiteral("c")), Variant(std::int32_t(4)), Variant(std::int32_t(4)), Variant(), Variant()}}},
    };
    ASSERT_TRUE(Print(report));
    const QStringList texts = Log().Texts();
    // G1 totals 5, 1, $41.25, $20.00; G2 totals 4, 4 with blank values; grand 9, 5, $41.25, $20.00.
    auto boldTexts = [&] {
        QStringList list;
        // Leaves only the totals: the title and group headings are larger, the column headers are
        // also italic, and data rows are not bold.
        for (const TextItem &t : Log().texts)
            if (t.bold && !t.italic && t.pixelSize == 42)
                list << t.text;
        return list;
    };
    const QStringList totals = boldTexts();
    // G1 gives four totals, G2 two because its currency columns stay blank, and the whole report
    // four. Indexes 0 to 3 are thus G1, 4 and 5 are G2, and 6 to 9 the grand totals.
    ASSERT_EQ(totals.size(), 10) << totals.join('|').toStdString();
    EXPECT_EQ(totals.mid(0, 2), QStringList({"5", "1"}));
    EXPECT_EQ(totals.mid(4, 2), QStringList({"4", "4"}));
    EXPECT_EQ(totals.mid(6, 2), QStringList({"9", "5"}));
    // G2 has no currency, so the grand Value total must read the same as G1's.
    EXPECT_EQ(totals[2], totals[8]);
    // Only the digits are looked for, since the currency sign and its place depend on the locale.
    EXPECT_TRUE(totals[2].contains("41.25")) << totals[2].toStdString();
    EXPECT_TRUE(totals[3].contains("20.00")) << totals[3].toStdString();
}

// Once StartDoc has succeeded, a failure must lead to AbortDoc and never to EndDoc. If StartDoc
// itself fails there is no document to abort, so it stands alone.
TEST_F(ReportGeneratorTest, FailuresAbortTheDocument)
{
    struct Case
    {
        const char *name;
        std::function<void(reporttest::ReportDevice &)> configure;
        int failFillAt;
        bool failNextGroup;
        // An empty list means that the exact calls are not compared, only that EndDoc is missing
        // and an error text is set.
        QStringList calls;
    };
    const Case cases[] = {
        {"start page", [](auto &d) { d.failStartPageAt = 0; }, -1, false, {"StartDoc", "StartPage", "AbortDoc"}},
        {"second page", [](auto &d) { d.failStartPageAt = 1; }, -1, false, {}},
        {"end page", [](auto &d) { d.failEndPage = true; }, -1, false, {"StartDoc", "StartPage", "EndPage", "AbortDoc"}},
        {"fill row", nullptr, 1, false, {"StartDoc", "StartPage", "AbortDoc"}},
        {"next group", nullptr, -1, true, {"StartDoc", "AbortDoc"}},
        {"start doc", [](auto &d) { d.failStartDoc = true; }, -1, false, {"StartDoc"}},
        {"no resolution", [](auto &d) { d.zeroDpi = true; }, -1, false, {"StartDoc", "AbortDoc"}},
    };
    for (const Case &c : cases) {
        driver.log = std::make_shared<ReportLog>();
        // Assigned for each case, also when null, so that a fault set up for the case before does
        // not carry over.
        driver.configure = c.configure;
        TableReport report(true, false, false, false);
        report.AddColumn(QStringLiteral("Name"), 1, VT_BSTR);
        TableReport::Group group{"G", {}};
        // A hundred rows need more than one page, which the "second page" case relies on to reach
        // its fault.
        for (int i = 0; i < 100; ++i)
            group.rows.push_back({Variant(QStringLiteral("r"))});
        report.groups = {group};
        report.failFillAt = c.failFillAt;
        report.failNextGroup = c.failNextGroup;
        EXPECT_FALSE(Print(report)) << c.name;
        if (!c.calls.isEmpty()) {
            EXPECT_EQ(Log().calls, c.calls) << c.name;
        }
        EXPECT_FALSE(Log().calls.contains("EndDoc")) << c.name;
        EXPECT_FALSE(report.GetErrorText().isEmpty()) << c.name;
        // Print leaves a text in GetErrorText() but shows no box, so telling the user is left to
        // the caller. The test below covers the failure that Print reports itself.
        EXPECT_FALSE(report.ErrorShown()) << c.name;
    }
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

// With no device there is nothing to start a document on, so the log stays empty. Here the box has
// already been shown and ErrorShown() says so, which lets a caller avoid a second message.
TEST_F(ReportGeneratorTest, NoDeviceShowsCannotOpenPrinter)
{
    driver.refuseDevice = true;
    TableReport report(false, false, false, false);
    report.AddColumn(QStringLiteral("Name"), 1, VT_BSTR);
    EXPECT_FALSE(Print(report));
    EXPECT_TRUE(report.ErrorShown());
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Cannot open printer"));
    EXPECT_TRUE(Log().calls.isEmpty());
}

} // namespace
