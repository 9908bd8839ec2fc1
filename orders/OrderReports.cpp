/*
 * Describes the report commands in one table, runs a chosen one from dialog to printer, and builds
 * the two reports that count orders by home folder. Those two read the whole document in their
 * constructors, sum ordered and paid copies per folder and turn the sums into CountGroup entries.
 * CountsReport then hands these out group by group and row by row while the report is printed.
 * RunReportCommand works in a fixed order: event, dialog, printer settings, building the report,
 * printing.
 */
#include "orders/OrderReports.h"

#include "common/SharedContainers.h"
#include "document/Document.h"
#include "document/DocumentScopes.h"
#include "document/JobServices.h"
#include "document/PropertiesEvents.h"
#include "document/TextOrder.h"
#include "orders/Order.h"
#include "orders/Packages.h"
#include "orders/ReportDlg.h"
#include "orders/ReportGenerator.h"
#include "orders/ReportSettings.h"
#include "orders/SubjectReports.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintOnly.h"
#include "orders/JobOrders.h"

#include <QWidget>

#include <limits>
#include <map>
#include <optional>

namespace {

// One row per command: its texts, its page orientation and the function that builds its report. A
// command without a row here has no texts, is disabled and does not run.
struct ReportCommandSpec
{
    int command;
    const char *name;
    const char *menuText;
    const char *prompt;
    const char *tooltip;
    // A member pointer, so the same row serves both to fill the dialog from the settings and to
    // store the edited text back.
    QString REPORT_SETTINGS::*extraText; // null: the dialog offers none
    bool landscape;
    std::unique_ptr<CReportGenerator> (*make)(CTheDocument &);
};

// In the menu texts "&" marks the access key and "&&" shows one ampersand: "Checked && &delivered
// ..." reads "Checked & delivered ..." with D as the key.
const ReportCommandSpec kReportCommands[] = {
    {ID_REPORT_ORDER_STATISTICS, "Order Statistics Report", "Order &statistics ...", "Print order statistics report",
     "Order statistics report", nullptr, false, MakeOrderStatisticsReport},
    {ID_REPORT_COMMENTS_UNPAID, "Comments & Unpaid Report", "&Comments ...", "Print comments & unpaid report",
     "Comments & unpaid report", &REPORT_SETTINGS::CommentsExtra, true,
     MakeCommentsUnpaidReport},
    {ID_REPORT_CHECKED_DELIVERED, "Checked & Delivered Report", "Checked && &delivered ...",
     "Print checked & delivered report", "Checked & delivered report", &REPORT_SETTINGS::CheckedDeliveredExtra, false,
     MakeCheckedDeliveredReport},
    {ID_REPORT_GROUP_COUNT, "Group Count Report", "&Group count ...", "Print group count report", "Group count report",
     nullptr, false, MakeGroupCountReport},
    {ID_REPORT_UNPHOTOGRAPHED, "Unphotographed Report", "&Unphotographed subjects ...",
     "Check for subjects that have not been photographed", "Unphotographed Subjects", nullptr, false, MakeUnphotographedReport},
};

const ReportCommandSpec *FindReportCommand(int command)
{
    for (const ReportCommandSpec &spec : kReportCommands)
        if (spec.command == command)
            return &spec;
    return nullptr;
}

QString OrderReportTitle(const CTheDocument &doc, int command)
{
    return doc.GetDisplayTitle() + QStringLiteral(" - ") + ReportName(command);
}

// paid is a part of ordered, not a sum beside it: 2 unpaid and 3 paid copies give ordered 5, paid
// 3.
struct COUNTS
{
    std::int32_t ordered = 0;
    std::int32_t paid = 0;
};

using FolderCounts = std::map<QString, COUNTS, ObjectIDLess>; // home folder id -> counts
using CodeCounts = std::map<QString, FolderCounts, NoCaseAsciiLess>; // first form of a code kept
using CountRows = std::multimap<QString, COUNTS, NoCaseAsciiLess>;  // folder name -> counts

void AddCounts(COUNTS &counts, std::int32_t copies, bool paid)
{
    // AddOrderCopies stops at the 32-bit limits, so very large copy counts cannot wrap a total
    // round to the other sign.
    counts.ordered = AddOrderCopies(counts.ordered, copies);
    if (paid)
        counts.paid = AddOrderCopies(counts.paid, copies);
}

// Changes the key from folder id to folder name, so the rows print in name order. Two folders may
// bear the same name; the multimap keeps a row for each, where a map would drop one. Subjects with
// no home folder are gathered in a row with a blank name.
CountRows RowsOf(const CTheDocument &doc, const FolderCounts &folders)
{
    CountRows rows;
    for (const auto &[folder, counts] : folders)
        rows.emplace(folder.isEmpty() ? QString() : doc.GetFolderName(folder), counts);
    return rows;
}

// Turns a price that is not valid into none, so the report leaves the money cells blank instead of
// showing 0.
std::optional<COleCurrency> PriceOf(const COleCurrency &price)
{
    if (price.GetStatus() != COleCurrency::valid)
        return std::nullopt;
    return price;
}

// One group of a counting report: its title, its price (none: value cells stay blank) and
// its rows.
struct CountGroup
{
    QString title;
    std::optional<COleCurrency> price;
    CountRows rows;
};

// A grouped report over prepared groups of counts.
class CountsReport : public CReportGenerator
{
public:
    CountsReport() : CReportGenerator(true, false, true, true) {}

protected:
    bool MoreGroups() override { return m_next < m_groups.size(); }
    bool NextGroup(QString &title) override
    {
        // Not checked against the end, so MoreGroups must have returned true first. m_current and
        // m_row point into m_groups, which therefore must not change once the first group has been
        // taken; the derived constructors fill it before that.
        m_current = &m_groups[m_next++];
        m_row = m_current->rows.begin();
        title = m_current->title;
        return true;
    }
    // False before the first NextGroup, when there is no current group yet.
    bool MoreRows() override { return m_current && m_row != m_current->rows.end(); }
    // Cells go by position, so the AddColumn calls of the derived reports must keep the order
    // name, ordered, paid. Call only while MoreRows is true, since m_row is read without a check.
    bool FillRow(std::vector<Variant> &cells) override
    {
        cells[0] = Variant(m_row->first);
        cells[1] = Variant(m_row->second.ordered);
        cells[2] = Variant(m_row->second.paid);
        // The price decides, not the column count alone: the group count report has five columns
        // too, but its last two are not money and its groups carry no price.
        if (m_current->price && cells.size() >= 5) {
            // m_cur holds the amount in ten-thousandths, so multiplying by a plain count keeps the
            // scale: 12.50 is 125000, and three copies make 375000, or 37.50.
            const std::int64_t unit = m_current->price->m_cur;
            auto times = [unit](std::int32_t n) -> std::optional<std::int64_t> {
                std::int64_t out = 0;
                // A product beyond 64 bits leaves its cell unset; a wrapped amount would look like
                // a real one.
                if (__builtin_mul_overflow(unit, std::int64_t(n), &out))
                    return std::nullopt;
                return out;
            };
            if (const auto value = times(m_row->second.ordered)) {
                cells[3].SetCy(*value);
            }
            if (const auto received = times(m_row->second.paid)) {
                cells[4].SetCy(*received);
            }
        }
        ++m_row;
        return true;
    }

    std::vector<CountGroup> m_groups;

private:
    std::size_t m_next = 0;
    const CountGroup *m_current = nullptr;
    CountRows::const_iterator m_row;
};

// Counts each subject's order under its home folder and prices the groups from the job's price
// list. The groups come out as packages, portrait packs, composite groups, then traditional
// groups, the first two in code order.
class OrderStatisticsReport : public CountsReport
{
public:
    explicit OrderStatisticsReport(CTheDocument &doc)
    {
        CodeCounts packages, portraitPacks;
        FolderCounts compositeGroups, traditionalGroups;
        const JobOrders &orders = JobOrders::Of(doc);
        const ID_LIST items = doc.GetItemIds();
        for (const QString &item : items.Items()) {
            const QString folder = doc.GetItemHomeFolder(item);
            const bool paid = orders.IsPaid(item);
            // Kept in a local because Entries returns a reference into the order, which has to
            // live as long as the loop.
            const ORDER order = orders.GetOrder(item);
            for (const ORDER::ENTRY &entry : order.Entries()) {
                // An entry with a package counts as one package, and its items are not counted
                // again below. Two packages ordered by one subject are two entries and so add 2.
                if (!entry.package.isEmpty()) {
                    AddCounts(packages[entry.package][folder], 1, paid);
                    continue;
                }
                for (const ITEM &it : entry.items.GetForRead()) {
                    // Packs are grouped by layout alone: "12%X" and "12%Y" both count under "12".
                    // Items of a kind other than these three are left out of the report.
                    if (it.kind == OrderPortraitPack)
                        AddCounts(portraitPacks[it.GetCode(0)][folder], it.copies, paid);
                    else if (it.kind == OrderCompositeGroup)
                        AddCounts(compositeGroups[folder], it.copies, paid);
                    else if (it.kind == OrderTraditionalGroup)
                        AddCounts(traditionalGroups[folder], it.copies, paid);
                }
            }
        }

        const PACKAGES &prices = orders.GetPackages();
        for (const auto &[code, folders] : packages) {
            CountGroup group;
            // A code the price list does not know still gets its group, titled by the code and
            // without a price, so its counts are not lost.
            if (prices.HasPackage(code)) {
                group.title = prices.GetPackageDescription(code);
                group.price = PriceOf(prices.GetPackagePrice(code));
            } else {
                group.title = QStringLiteral("Package ") + code;
            }
            group.rows = RowsOf(doc, folders);
            m_groups.push_back(std::move(group));
        }
        for (const auto &[code, folders] : portraitPacks) {
            CountGroup group;
            group.title = QStringLiteral("Portrait Pack ") + code;
            if (prices.HasPortraitPack(code))
                group.price = PriceOf(prices.GetPortraitPackPrice(code));
            group.rows = RowsOf(doc, folders);
            m_groups.push_back(std::move(group));
        }
        if (!compositeGroups.empty())
            m_groups.push_back({QStringLiteral("Composite Group"), PriceOf(prices.GetCompositeGroupPrice()),
                                RowsOf(doc, compositeGroups)});
        if (!traditionalGroups.empty())
            m_groups.push_back({QStringLiteral("Traditional Group"), PriceOf(prices.GetTraditionalGroupPrice()),
                                RowsOf(doc, traditionalGroups)});

        SetTitle(OrderReportTitle(doc, ID_REPORT_ORDER_STATISTICS));
        // The column types match what FillRow puts in: a text, two 32-bit counts, two currency
        // amounts.
        AddColumn(QStringLiteral("Package") + QLatin1Char('/') + QStringLiteral("Group"), 6, VT_BSTR);
        AddColumn(QStringLiteral("Ordered"), 2, VT_I4);
        AddColumn(QStringLiteral("Paid"), 2, VT_I4);
        AddColumn(QStringLiteral("Value"), 3, VT_CY);
        AddColumn(QStringLiteral("Received"), 3, VT_CY);
    }
};

// Counts group copies only, from the totals JobOrders gives per subject, and sets no price on its
// groups. FillRow therefore leaves the Extra and Comments cells alone.
class GroupCountReport : public CountsReport
{
public:
    explicit GroupCountReport(CTheDocument &doc)
    {
        FolderCounts compositeGroups, traditionalGroups;
        const JobOrders &orders = JobOrders::Of(doc);
        const ID_LIST items = doc.GetItemIds();
        for (const QString &item : items.Items()) {
            const QString folder = doc.GetItemHomeFolder(item);
            const bool paid = orders.IsPaid(item);
            const std::int32_t c = orders.GetOrderCompositeCopies(item);
            const std::int32_t t = orders.GetOrderGroupCopies(item);
            // Tested first because indexing the map creates the folder's entry, which would print
            // a row of zeros for a folder without such groups.
            if (c != 0)
                AddCounts(compositeGroups[folder], c, paid);
            if (t != 0)
                AddCounts(traditionalGroups[folder], t, paid);
        }
        if (!compositeGroups.empty())
            m_groups.push_back({QStringLiteral("Composite Group"), std::nullopt, RowsOf(doc, compositeGroups)});
        if (!traditionalGroups.empty())
            m_groups.push_back({QStringLiteral("Traditional Group"), std::nullopt, RowsOf(doc, traditionalGroups)});

        SetTitle(OrderReportTitle(doc, ID_REPORT_GROUP_COUNT));
        AddColumn(QStringLiteral("Group"), 3, VT_BSTR);
        AddColumn(QStringLiteral("Ordered"), 1, VT_I4);
        AddColumn(QStringLiteral("Paid"), 1, VT_I4);
        AddColumn(QStringLiteral("Extra"), 1, VT_I4);
        AddColumn(QStringLiteral("Comments"), 4, VT_BSTR);
    }
};

} // namespace

ReportCommandTexts GetReportCommandTexts(int command)
{
    const ReportCommandSpec *spec = FindReportCommand(command);
    if (!spec)
        return {};
    return {QString::fromLatin1(spec->menuText), QString::fromLatin1(spec->prompt), QString::fromLatin1(spec->tooltip)};
}

QString ReportName(int command)
{
    const ReportCommandSpec *spec = FindReportCommand(command);
    return spec ? QString::fromLatin1(spec->name) : QString();
}

bool IsReportCommandEnabled(const CTheDocument &document, int command)
{
    return FindReportCommand(command) && document.IsOpen();
}

// Does nothing for an unknown command or a closed document, and stops without printing when the
// dialog is not accepted.
void RunReportCommand(CTheDocument &document, int command, QWidget *mainWindow)
{
    const ReportCommandSpec *spec = FindReportCommand(command);
    if (!spec || !document.IsOpen())
        return;

    // Raised before the dialog opens and before the report reads the document, so changes its
    // listeners make are in the printed counts. It is raised even if the user then cancels.
    PrePrintEvent prePrint;
    document.FireEvent(prePrint);

    REPORT_SETTINGS &settings = GetReportSettings();
    std::unique_ptr<CReportOrderDlg> dialog =
        spec->extraText ? std::make_unique<CReportOrderDlg>(&document, settings.*(spec->extraText), mainWindow)
                        : std::make_unique<CReportOrderDlg>(&document, mainWindow);
    if (dialog->DoModal() != QDialog::Accepted)
        return;
    if (spec->extraText)
        settings.*(spec->extraText) = dialog->GetExtraText();
    // The dialog must be gone before the main window is painted below.
    dialog.reset();

    // The report is built and printed without an event loop: the main window is painted
    // now, alone, so the dialog's picture does not stay on it meanwhile.
    if (mainWindow)
        ui::PaintWindowNow(mainWindow);
    const DocumentScopes::WaitCursor wait(document.App());

    PRINTERDEVICE printer = settings.printer;
    // ValidateDevMode is tried only when there is no DEVMODE yet. The copy made below dereferences
    // GetDevMode and relies on this check having passed.
    if (!printer.GetDevMode() && !printer.ValidateDevMode(nullptr)) {
        // Nothing could be printed on settings the driver does not complete: say so.
        ShowMessageBox(QStringLiteral("Cannot open printer"), QString(), MB_OK);
        return;
    }
    DEVMODE devMode = *printer.GetDevMode();
    // A driver heeds dmOrientation only when its bit is set in dmFields; the bit is added so that
    // the other fields stay in force. The result goes into the local printer object, not into
    // settings.printer.
    devMode.dmFields |= DEVMODE::DM_ORIENTATION;
    devMode.dmOrientation = spec->landscape ? DEVMODE::DMORIENT_LANDSCAPE : DEVMODE::DMORIENT_PORTRAIT;
    printer.SetDevModeBlock(devMode.ToBlock());

    const QString documentName = OrderReportTitle(document, command);
    const std::unique_ptr<CReportGenerator> report = spec->make(document);
    // ErrorShown tells that the user has already seen a message for this failure, so a second one
    // is not put up.
    if (!report->Print(printer, documentName) && !report->ErrorShown()) {
        QString text = QStringLiteral("Print Error");
        if (!report->GetErrorText().isEmpty())
            text += QStringLiteral(": ") + report->GetErrorText();
        ShowMessageBox(text, QString(), MB_OK);
    }
}

// The counts are taken during this call; later changes to the document do not reach the report.
std::unique_ptr<CReportGenerator> MakeOrderStatisticsReport(CTheDocument &document)
{
    return std::make_unique<OrderStatisticsReport>(document);
}

std::unique_ptr<CReportGenerator> MakeGroupCountReport(CTheDocument &document)
{
    return std::make_unique<GroupCountReport>(document);
}
