// The subject list reports on a job: who is listed, in which order, with which cells, and
// how checked and delivered pages its folders.

#include "ReportJobFixture.h"

#include "orders/OrderReports.h"
#include "orders/SubjectReports.h"
#include "platform/com/ProcessWide.h"
#include "tests/print/PrinterTestSupport.h"
#include "tests/support/ScriptNames.h"
#include "orders/ReportDlg.h"
#include "orders/JobOrders.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>

namespace {

using reporttest::ReportJob;
using reporttest::TextItem;

class SubjectReports : public ReportJob
{
protected:
    QStringList PageTexts(int page) const
    {
        QStringList texts;
        for (const TextItem &t : Log().TextsOnPage(page))
            texts << t.text;
        return texts;
    }
    int Boxes(bool rectangle) const
    {
        int n = 0;
        for (const auto &s : Log().shapes)
            n += s.rectangle == rectangle;
        return n;
    }
};

TEST_F(SubjectReports, CommentsAndUnpaidListsCommentsAndUnpaidOrders)
{
    const QString room = Folder(QStringLiteral("Room 4"));
    const QString owes = Ordered(room, QStringLiteral("Zed"), QStringLiteral("adams"), QStringLiteral("/C.2"), false);
    Ordered(room, QStringLiteral("Paid"), QStringLiteral("Up"), QStringLiteral("/C"), true);
    const QString remark = Subject(QString(), QStringLiteral("Al"), QStringLiteral("Baker"), QStringLiteral("U7"));
    JobOrders::Of(doc).SetPaymentComment(remark, QStringLiteral("Pays Friday"));
    JobOrders::Of(doc).GetPackages().SetCompositeGroupPrice(COleCurrency(8, 0));
    Subject(QString(), QStringLiteral("No"), QStringLiteral("Order"));

    dialogExtra = [](CReportOrderDlg &dlg) {
        auto *edit = dlg.findChild<QPlainTextEdit *>(QString::number(CReportOrderDlg::IDC_EXTRA_TEXT));
        ASSERT_TRUE(edit && edit->isEnabled());
        edit->setPlainText(QStringLiteral("a\n\nb"));
    };
    RunReportCommand(doc, ID_REPORT_COMMENTS_UNPAID, nullptr);
    EXPECT_EQ(GetReportSettings().CommentsExtra, QStringLiteral("a\t\tb"));
    ASSERT_EQ(Log().pages.size(), 1u);
    EXPECT_EQ(Log().pages[0], QSize(3300, 2550)); // landscape
    // Title, the extra text's two lines (a blank between), seven headers, then the rows
    // by name key, letter case aside: "adams" before "Baker".
    EXPECT_EQ(PageTexts(0), QStringList({doc.GetDisplayTitle() + " - Comments & Unpaid Report", "a", "b", "Name", "ID",
                                         "Group", "Ordered", "Value", "Paid", "Comments", "adams, Zed", "Room 4",
                                         JobOrders::Of(doc).DescribeOrder(owes), "$16.00", "Baker, Al", "U7", "$0.00",
                                         "Pays Friday"}))
        << PageTexts(0).join('|').toStdString();
    EXPECT_EQ(Boxes(true), 2);  // a Paid box on each row
    EXPECT_EQ(Boxes(false), 0); // neither is ticked
}

TEST_F(SubjectReports, CheckedAndDeliveredPagesEachHomeFolder)
{
    const QString lower = Folder(QStringLiteral("b"));
    const QString upper = Folder(QStringLiteral("B"));
    Ordered(lower, QStringLiteral("x"), QStringLiteral("Lower"), QStringLiteral("/C"), true);
    Ordered(upper, QStringLiteral("y"), QStringLiteral("upper"), QStringLiteral("/C"), false);
    Ordered(upper, QStringLiteral("z"), QStringLiteral("Another"), QStringLiteral("/C"), false);
    Ordered(QString(), QString(), QString(), QStringLiteral("//"), false); // nameless, one empty entry
    Subject(lower, QStringLiteral("not"), QStringLiteral("Ordered"));
    SaveAsSpring();

    RunReportCommand(doc, ID_REPORT_CHECKED_DELIVERED, nullptr);
    ASSERT_EQ(Log().documents.size(), 1u);
    EXPECT_EQ(Log().documents[0].name, QStringLiteral("Spring - Checked & Delivered Report"));
    ASSERT_EQ(Log().pages.size(), 3u);
    const QStringList headers{"Spring - Checked & Delivered Report", "Name", "Ordered", "Paid", "Checked",
                              "Delivered"};
    // No home folder first with an empty heading, then "B" before "b" (byte order).
    EXPECT_EQ(PageTexts(0), headers + QStringList({", "}));
    EXPECT_EQ(PageTexts(1).mid(6, 1), QStringList({"B"}));
    EXPECT_EQ(PageTexts(1)[7], QStringLiteral("Another, z"));
    EXPECT_EQ(PageTexts(1)[9], QStringLiteral("upper, y"));
    EXPECT_EQ(PageTexts(2).mid(6, 2), QStringList({"b", "Lower, x"}));
    EXPECT_FALSE(Log().FindText(QStringLiteral("Ordered, not")));
    // Three boxes a row; only the paid subject's first box is ticked.
    EXPECT_EQ(Boxes(true), 12);
    EXPECT_EQ(Boxes(false), 1);
}

TEST_F(SubjectReports, UnphotographedListsSubjectsWithoutImages)
{
    const QString room = Folder(QStringLiteral("Room"));
    Subject(room, QStringLiteral("Has"), QStringLiteral("Image"), QString(), 5);
    const QString without = Subject(room, QStringLiteral("No"), QStringLiteral("Image"));
    RunReportCommand(doc, ID_REPORT_UNPHOTOGRAPHED, nullptr);
    ASSERT_EQ(Log().pages.size(), 1u);
    EXPECT_EQ(PageTexts(0), QStringList({doc.GetDisplayTitle() + " - Unphotographed Report", "Name", "Comments", "Checked", "Room",
                                         "Image, No"}))
        << PageTexts(0).join('|').toStdString();
    EXPECT_EQ(Boxes(true), 1);

    // Everyone photographed: an empty printer document.
    driver.log = std::make_shared<reporttest::ReportLog>();
    doc.RemoveItem(without);
    const ID_LIST left = doc.GetItemIds();
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(doc.ItemHasImages(left.At(0)));
    RunReportCommand(doc, ID_REPORT_UNPHOTOGRAPHED, nullptr);
    EXPECT_EQ(Log().calls, QStringList({"StartDoc", "EndDoc"}));
}

// Names of every script are printed whole in each of the three reports, and two names that
// differ only in a Cyrillic letter are two rows in their order, not one name twice. (A name
// drawn in several fonts comes as several text items: the page's text is read joined.)
TEST_F(SubjectReports, NamesOfEveryScriptArePrintedWhole)
{
    const QString room = Folder(QStringLiteral("Room"));
    QStringList printed;
    for (const scriptnames::NAME_ROW &row : scriptnames::Rows()) {
        const QString id = Ordered(room, row.first, row.last, QStringLiteral("/C"), false);
        JobOrders::Of(doc).SetPaymentComment(id, QStringLiteral("note"));
        printed << row.last + QStringLiteral(", ") + row.first;
    }
    // Ivanov with o and with e (Иванов / Иванев): the e sorts first, by code.
    Ordered(room, scriptnames::U("\u0418\u0432\u0430\u043d"), scriptnames::U("\u0418\u0432\u0430\u043d\u0435\u0432"),
            QStringLiteral("/C"), false);
    const QString ivanev = scriptnames::U("\u0418\u0432\u0430\u043d\u0435\u0432, \u0418\u0432\u0430\u043d");
    const QString ivanov = printed[1];

    for (int command : {ID_REPORT_COMMENTS_UNPAID, ID_REPORT_CHECKED_DELIVERED, ID_REPORT_UNPHOTOGRAPHED}) {
        driver.log = std::make_shared<reporttest::ReportLog>();
        RunReportCommand(doc, command, nullptr);
        QString text;
        for (int page = 0; page < int(Log().pages.size()); ++page)
            text += PageTexts(page).join(QString());
        for (const QString &name : printed)
            EXPECT_EQ(text.count(name), 1) << command << " " << name.toStdString();
        EXPECT_EQ(text.count(ivanev), 1) << command;
        EXPECT_LT(text.indexOf(ivanev), text.indexOf(ivanov)) << command;
        EXPECT_FALSE(text.contains(u'?')) << command << " " << text.toStdString();
    }
}

// 120 ordered subjects of "Class 1" printed into a PDF at 300 dpi on Letter and read back as
// text: every page carries the title and headers, the second page the continued heading.
TEST_F(SubjectReports, CheckedAndDeliveredToPdf)
{
    const QString class1 = Folder(QStringLiteral("Class 1"));
    for (int i = 0; i < 120; ++i)
        Ordered(class1, QStringLiteral("First%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Last"),
                QStringLiteral("/C"), i % 2 == 0);
    SaveAsSpring();

    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    printtest::FakeDriver pdfDriver;
    pdfDriver.driverNames[QStringLiteral("Office")] = QStringLiteral("PDF");
    pdfDriver.dpi = 300;
    pdfDriver.papers = {{1, QSize(2159, 2794)}};
    pdfDriver.defaults.dmFields = DEVMODE::DM_PAPERSIZE;
    pdfDriver.defaults.dmPaperSize = 1;
    pdfDriver.configure = [&](printtest::RecordingDevice &d) { d.pdfFile = pdf; };
    ScopedProcessWide pdfGuard(UsePrinterDriver, &pdfDriver);
    RunReportCommand(doc, ID_REPORT_CHECKED_DELIVERED, nullptr);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    ASSERT_TRUE(QFile::exists(pdf));

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'),
                                                                                     Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    for (const QString &page : pages) {
        if (page.trimmed().isEmpty())
            continue;
        EXPECT_TRUE(page.contains(QStringLiteral("Spring - Checked & Delivered Report")));
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("Name +Ordered +Paid +Checked +Delivered"))));
    }
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Class 1")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("(Continued)")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Class 1 (Continued)")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Last, First000")));
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Last, First119")));
}

} // namespace
