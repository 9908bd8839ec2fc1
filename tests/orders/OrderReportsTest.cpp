// The report commands end to end on a job: the dialog (answered by a hook), the report
// printer's settings, the counting reports and the failures shown to the user.

#include "ReportJobFixture.h"

#include "common/Events.h"
#include "document/PropertiesEvents.h"
#include "orders/OrderReports.h"
#include "orders/ReportDlg.h"
#include "orders/JobOrders.h"

#include <QPlainTextEdit>

namespace {

using reporttest::ReportJob;
using reporttest::TextItem;

// Listens on a document and counts the events that announce printing, ignoring others. Tests
// attach it to see that a report command sends the event exactly once.
class PrePrintCounter : public EventSink
{
public:
    std::int32_t OnEvent(EventSource *, Event *event) override
    {
        if (IsEventOf<PrePrintEvent>(event))
            ++count;
        return 0;
    }
    int count = 0;
};

// The texts drawn after the column headers, in drawing order.
QStringList BodyTexts(const reporttest::ReportLog &log, int headerCount)
{
    // Looks at the first page only. The title and headers are skipped by position and not by their
    // text, so the caller must pass the right number of columns; with 5 headers the first six
    // texts are left out.
    QStringList texts;
    int skip = 1 + headerCount; // title and headers
    for (const TextItem &t : log.texts) {
        if (t.page != 0)
            continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        texts << t.text;
    }
    return texts;
}

// Gives the tests a job small enough to add up by hand while mixing paid and unpaid orders, codes
// in both letter cases, an item with no price and a subject outside any folder.
class OrderReports : public ReportJob
{
protected:
    // A "Basic" $20.00, portrait pack 12 $5.00, composite $8.00, no traditional price;
    // S1 in "Class 1" A///P12%X.2/C paid, S2 in "Class 1" a/C.2 unpaid, S3 without folder /G.3 paid.
    void Fixture()
    {
        // A reference into the job's own price list, so the prices added here are the ones the
        // report reads. The traditional price stays unset, which leaves the money columns of that
        // group blank.
        PACKAGES &prices = JobOrders::Of(doc).GetPackages();
        prices.AddPackage(QStringLiteral("A"), QStringLiteral("Basic"), COleCurrency(20, 0));
        prices.AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
        prices.SetCompositeGroupPrice(COleCurrency(8, 0));
        const QString class1 = Folder(QStringLiteral("Class 1"));
        Ordered(class1, QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("A///P12%X.2/C"), true);
        Ordered(class1, QStringLiteral("Bob"), QStringLiteral("Two"), QStringLiteral("a/C.2"), false);
        Ordered(QString(), QStringLiteral("Cy"), QStringLiteral("Three"), QStringLiteral("/G.3"), true);
        // Saving gives the job the name that the report titles begin with, "Spring".
        SaveAsSpring();
    }
};

TEST_F(OrderReports, OrderStatisticsOfTheFixture)
{
    Fixture();
    PrePrintCounter prePrint;
    doc.Attach(&prePrint);
    RunReportCommand(doc, ID_REPORT_ORDER_STATISTICS, nullptr);
    EXPECT_EQ(prePrint.count, 1);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    ASSERT_EQ(Log().documents.size(), 1u);
    EXPECT_EQ(Log().documents[0].name, QStringLiteral("Spring - Order Statistics Report"));
    EXPECT_TRUE(Log().documents[0].ended);
    ASSERT_EQ(Log().pages.size(), 1u);
    EXPECT_EQ(Log().pages[0], QSize(2550, 3300)); // portrait
    ASSERT_FALSE(Log().texts.empty());
    EXPECT_EQ(Log().texts[0].text, QStringLiteral("Spring - Order Statistics Report"));
    EXPECT_EQ(Log().texts[0].pixelSize, 54);
    EXPECT_EQ(Log().texts[1].text, QStringLiteral("Package/Group"));
    // Each group prints its heading, a row per folder, then its totals; the columns are ordered,
    // paid and the two amounts. "Basic" counts Ann and Bob: 2 x $20 = $40, of which Ann paid $20.
    // Bob's C.2 is not counted because his entry has a package, so the composite group shows 1. Cy
    // has no folder, so his row has no name. The grand totals are 2+2+1+3 = 8 ordered, 1+2+1+3 = 7
    // paid, $58 and $38.
    EXPECT_EQ(BodyTexts(Log(), 5),
              QStringList({"Basic",           "Class 1", "2", "1", "$40.00", "$20.00", "2", "1", "$40.00", "$20.00",
                           "Portrait Pack 12", "Class 1", "2", "2", "$10.00", "$10.00", "2", "2", "$10.00", "$10.00",
                           "Composite Group", "Class 1", "1", "1", "$8.00",  "$8.00",  "1", "1", "$8.00",  "$8.00",
                           "Traditional Group", "3", "3", "3", "3",
                           "8", "7", "$58.00", "$38.00"}));
    const TextItem *heading = Log().FindText(QStringLiteral("Basic"));
    EXPECT_EQ(heading->pixelSize, 46);
    // The stored report printer is left as it was: the settings were completed on a copy.
    EXPECT_FALSE(GetReportSettings().printer.GetDevMode());
    // The document belongs to the fixture and outlives this local counter, so the counter is
    // detached before it goes out of scope.
    doc.Detach(&prePrint);
}

TEST_F(OrderReports, GroupCountOfTheFixture)
{
    Fixture();
    RunReportCommand(doc, ID_REPORT_GROUP_COUNT, nullptr);
    ASSERT_EQ(Log().documents.size(), 1u);
    EXPECT_EQ(Log().documents[0].name, QStringLiteral("Spring - Group Count Report"));
    // Unlike the statistics, this report also counts group items in entries that have a package:
    // Ann's 1 and Bob's 2 make 3 composites, of which Ann's 1 is paid. Portrait packs are not
    // listed. With 3 traditional, all paid, the totals are 6 and 4.
    EXPECT_EQ(BodyTexts(Log(), 5), QStringList({"Composite Group", "Class 1", "3", "1", "3", "1",
                                                "Traditional Group", "3", "3", "3", "3", "6", "4"}));
}

TEST_F(OrderReports, CountingEdgeCases)
{
    const QString home = Folder(QStringLiteral("Alpha"));
    const QString upper = Folder(QStringLiteral("beta"));
    // Two entries of one package count 2; letter case shares a group (first form kept);
    // an entry with a package counts only the package here; 12%3 counts under 12.
    Ordered(home, "S", "1", QStringLiteral("X//x"), false);
    Ordered(upper, "S", "2", QStringLiteral("x/P9/G.2"), true);
    Ordered(QString(), "S", "3", QStringLiteral("/P12%3.4"), false);
    RunReportCommand(doc, ID_REPORT_ORDER_STATISTICS, nullptr);
    // No price list is filled here, so the package is headed "Package X" and no amounts are drawn.
    // Alpha's 2 and beta's 1 make 3; with the 4 of pack 12 the total is 7, of which beta's single
    // package is paid.
    EXPECT_EQ(BodyTexts(Log(), 5),
              QStringList({"Package X", "Alpha", "2", "0", "beta", "1", "1", "3", "1",
                           "Portrait Pack 12", "4", "0", "4", "0",
                           "7", "1"}));

    // A new log for the second command, since otherwise its texts would follow those of the first
    // and the comparison would see both reports.
    driver.log = std::make_shared<reporttest::ReportLog>();
    RunReportCommand(doc, ID_REPORT_GROUP_COUNT, nullptr);
    // The G.2 left out above, because it stands beside a package, is what this report counts: 2
    // ordered and paid as folder row, group total and grand total.
    EXPECT_EQ(BodyTexts(Log(), 5), QStringList({"Traditional Group", "beta", "2", "2", "2", "2", "2", "2"}));
}

TEST_F(OrderReports, JobWithoutOrdersPrintsHeadersAndEmptyGrandTotals)
{
    // One subject without an order, so there is something in the job but nothing to count.
    Subject(QString(), "A", "B");
    for (int command : {int(ID_REPORT_ORDER_STATISTICS), int(ID_REPORT_GROUP_COUNT)}) {
        driver.log = std::make_shared<reporttest::ReportLog>();
        RunReportCommand(doc, command, nullptr);
        EXPECT_EQ(Log().pages.size(), 1u) << command;
        // Six texts are the title and five column headers; the grand totals add none, not even
        // zeros. The page is still printed and the command does not end early.
        EXPECT_EQ(Log().texts.size(), 6u) << command;
        EXPECT_EQ(Log().lines.size(), 2u) << command;
    }
}

TEST_F(OrderReports, CommandStatesAndNames)
{
    EXPECT_TRUE(IsReportCommandEnabled(doc, ID_REPORT_ORDER_STATISTICS));
    EXPECT_TRUE(IsReportCommandEnabled(doc, ID_REPORT_UNPHOTOGRAPHED));
    EXPECT_FALSE(IsReportCommandEnabled(doc, ID_REPORT_UNUSED));
    // The unused id is listed as well: it must give an empty name instead of failing.
    const std::pair<int, const char *> names[] = {
        {ID_REPORT_ORDER_STATISTICS, "Order Statistics Report"}, {ID_REPORT_COMMENTS_UNPAID, "Comments & Unpaid Report"},
        {ID_REPORT_CHECKED_DELIVERED, "Checked & Delivered Report"}, {ID_REPORT_GROUP_COUNT, "Group Count Report"}, {ID_REPORT_UNPHOTOGRAPHED, "Unphotographed Report"},
        {ID_REPORT_UNUSED, ""}};
    for (const auto &[id, name] : names)
        EXPECT_EQ(ReportName(id), QString::fromLatin1(name)) << id;
    // In menu texts a single ampersand marks the shortcut letter and a doubled one shows as a
    // plain ampersand, hence "Checked && &delivered". Command strings are not menu texts and write
    // it once. CommandString joins its two parts with a line break.
    struct Texts
    {
        int id;
        const char *menu, *command;
    };
    const Texts texts[] = {
        {ID_REPORT_ORDER_STATISTICS, "Order &statistics ...", "Print order statistics report\nOrder statistics report"},
        {ID_REPORT_COMMENTS_UNPAID, "&Comments ...", "Print comments & unpaid report\nComments & unpaid report"},
        {ID_REPORT_CHECKED_DELIVERED, "Checked && &delivered ...", "Print checked & delivered report\nChecked & delivered report"},
        {ID_REPORT_GROUP_COUNT, "&Group count ...", "Print group count report\nGroup count report"},
        {ID_REPORT_UNPHOTOGRAPHED, "&Unphotographed subjects ...",
         "Check for subjects that have not been photographed\nUnphotographed Subjects"},
        {ID_REPORT_UNUSED, "", ""},
    };
    for (const Texts &t : texts) {
        EXPECT_EQ(GetReportCommandTexts(t.id).menuText, QString::fromLatin1(t.menu)) << t.id;
        EXPECT_EQ(GetReportCommandTexts(t.id).CommandString(), QString::fromLatin1(t.command)) << t.id;
    }
    // Once the file is closed, a command that was enabled at the top of this test must be refused.
    doc.CloseFile();
    EXPECT_FALSE(IsReportCommandEnabled(doc, ID_REPORT_ORDER_STATISTICS));
}

TEST_F(OrderReports, CancelInTheDialogPrintsNothing)
{
    Fixture();
    PrePrintCounter prePrint;
    doc.Attach(&prePrint);
    dialogAccepts = false;
    GetReportSettings().CommentsExtra = QStringLiteral("kept");
    // The hook types into the dialog before it is declined. Without a changed field, the check
    // that "kept" survives would prove nothing.
    dialogExtra = [](CReportOrderDlg &dlg) {
        dlg.findChild<QPlainTextEdit *>(QString::number(CReportOrderDlg::IDC_EXTRA_TEXT))->setPlainText(QStringLiteral("typed"));
    };
    RunReportCommand(doc, ID_REPORT_COMMENTS_UNPAID, nullptr);
    // The event goes out before the dialog opens, so it is counted even though the user cancels.
    // The empty list of device settings further down shows that no printer was opened.
    EXPECT_EQ(prePrint.count, 1);
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_TRUE(Log().calls.isEmpty());
    EXPECT_TRUE(driver.devModes.empty());
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(GetReportSettings().CommentsExtra, QStringLiteral("kept"));
    doc.Detach(&prePrint);
}

TEST_F(OrderReports, FailuresAreShownOncePerCommand)
{
    // "started" says whether the document had begun when the failure came. Only then must AbortDoc
    // be called; EndDoc must not appear in any case.
    struct Case
    {
        const char *name;
        std::function<void(reporttest::ReportDriver &)> setup;
        QString box;
        bool started;
    };
    const Case cases[] = {
        {"no device", [](auto &d) { d.refuseDevice = true; }, QStringLiteral("Cannot open printer"), false},
        {"settings not completed", [](auto &d) { d.refuseSettings = true; }, QStringLiteral("Cannot open printer"),
         false},
        {"page fails",
         [](auto &d) { d.configure = [](reporttest::ReportDevice &dev) { dev.failStartPageAt = 0; }; },
         QStringLiteral("Print Error: The printer did not start a new page."), true},
        {"document refused",
         [](auto &d) { d.configure = [](reporttest::ReportDevice &dev) { dev.failStartDoc = true; }; },
         QStringLiteral("Print Error: The printer did not start the document."), false},
    };
    Fixture();
    for (const Case &c : cases) {
        // A whole new driver for each case, because the refusal flags and the configure hook set
        // by one case would otherwise still act in the next.
        driver = reporttest::ReportDriver();
        c.setup(driver);
        dialogs.messageBoxes.clear();
        RunReportCommand(doc, ID_REPORT_ORDER_STATISTICS, nullptr);
        // Fatal, so that the text check below cannot index an empty list. One box is also the
        // limit: a failure must not be reported twice on its way up.
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.messageBoxes[0].text, c.box) << c.name;
        EXPECT_FALSE(Log().calls.contains("EndDoc")) << c.name;
        EXPECT_EQ(Log().calls.contains("AbortDoc"), c.started) << c.name;
    }
}

TEST_F(OrderReports, OrientationIsSetOnACopyOfTheStoredSettings)
{
    // The stored settings say portrait while this report needs landscape, so the command has to
    // change the orientation somewhere. Both the settings handed to the driver and the stored ones
    // are checked to show where.
    DEVMODE stored;
    stored.dmFields = DEVMODE::DM_PAPERSIZE | DEVMODE::DM_ORIENTATION;
    stored.dmPaperSize = 1;
    stored.dmOrientation = DEVMODE::DMORIENT_PORTRAIT;
    GetReportSettings().printer.SetDevModeBlock(stored.ToBlock());
    Ordered(QString(), "A", "B", QStringLiteral("/C"), false);
    RunReportCommand(doc, ID_REPORT_COMMENTS_UNPAID, nullptr);
    // These two checks are fatal because the next line looks into the first settings block.
    ASSERT_EQ(driver.devModes.size(), 1u);
    ASSERT_TRUE(driver.devModes[0]);
    EXPECT_EQ(driver.devModes[0]->dmOrientation, DEVMODE::DMORIENT_LANDSCAPE);
    EXPECT_EQ(driver.propertiesCalls, 0); // a stored block is used as it is
    ASSERT_EQ(Log().pages.size(), 1u);
    // Width and height are swapped compared with the portrait page of 2550 by 3300, so the new
    // orientation really reached the device.
    EXPECT_EQ(Log().pages[0], QSize(3300, 2550));
    // The stored block must still say portrait; a change here would carry over to later reports
    // that use the same settings.
    EXPECT_EQ(GetReportSettings().printer.GetDevMode()->dmOrientation, DEVMODE::DMORIENT_PORTRAIT);
}

} // namespace
