/*
 * Builds three printed subject lists. Each constructor picks its subjects from the document and
 * sorts their ids into maps, so the choice is fixed when the report is made, while cell contents
 * are looked up row by row in FillRow. One report is flat and walks a single map; the other two
 * share a base that walks folders and the subjects inside each. The document is held by reference
 * and must outlive the report. The walk is not rewound at its end, so a report object serves one
 * pass.
 */
#include "orders/SubjectReports.h"

#include "document/Document.h"
#include "document/TextOrder.h"
#include "orders/OrderReports.h"
#include "orders/ReportGenerator.h"
#include "orders/ReportSettings.h"
#include "common/SharedContainers.h"
#include "orders/JobOrders.h"

#include <map>

namespace {

using SubjectRows = std::multimap<QString, QString, NoCaseAsciiLess>; // name key -> subject

QString PrintedSubjectName(const CTheDocument &doc, const QString &item)
{
    return doc.GetItemLastName(item) + QStringLiteral(", ") + doc.GetItemFirstName(item);
}

QString ReportTitle(const CTheDocument &doc, int command)
{
    return doc.GetDisplayTitle() + QStringLiteral(" - ") + ReportName(command);
}

// Flat list of the subjects that have a payment comment or an unpaid order, in the order of their
// name keys.
class CommentsUnpaidReport : public CReportGenerator
{
public:
    explicit CommentsUnpaidReport(CTheDocument &doc) : CReportGenerator(false, false, false, false), m_doc(doc)
    {
        const JobOrders &orders = JobOrders::Of(doc);
        const ID_LIST items = doc.GetItemIds();
        for (const QString &item : items.Items()) {
            // A comment is enough even without an order. A paid order with no comment gives false
            // || (true && false) and is left out.
            const bool listed =
                !orders.GetPaymentComment(item).isEmpty() || (orders.HasOrder(item) && !orders.IsPaid(item));
            // Subjects that share a name key are all kept, in the order the document lists them.
            if (listed)
                m_rows.emplace(doc.GetItemNameKey(item), item);
        }
        // Taken only after the loop: begin() of the still empty map would be its end, and MoreRows
        // would report no rows.
        m_row = m_rows.begin();
        SetTitle(ReportTitle(doc, ID_REPORT_COMMENTS_UNPAID));
        SetExtraText(GetReportSettings().CommentsExtra);
        // The order of these calls fixes the cell indexes used in FillRow; a column moved here
        // must be moved there too.
        AddColumn(QStringLiteral("Name"), 5, VT_BSTR);
        AddColumn(QStringLiteral("ID"), 2, VT_BSTR);
        AddColumn(QStringLiteral("Group"), 2, VT_BSTR);
        AddColumn(QStringLiteral("Ordered"), 3, VT_BSTR);
        AddColumn(QStringLiteral("Value"), 2, VT_CY);
        AddColumn(QStringLiteral("Paid"), 1, VT_BOOL);
        AddColumn(QStringLiteral("Comments"), 8, VT_BSTR);
    }

protected:
    bool MoreRows() override { return m_row != m_rows.end(); }
    bool FillRow(std::vector<Variant> &cells) override
    {
        // Valid only after MoreRows returned true, since the iterator is dereferenced unchecked.
        const QString item = m_row->second;
        const QString home = m_doc.GetItemHomeFolder(item);
        cells[0] = Variant(PrintedSubjectName(m_doc, item));
        cells[1] = Variant(m_doc.GetItemUniqueId(item));
        cells[2] = Variant(home.isEmpty() ? QString() : m_doc.GetFolderName(home));
        cells[3] = Variant(JobOrders::Of(m_doc).DescribeOrder(item));
        const COleCurrency total = JobOrders::Of(m_doc).GetOrderTotal(item);
        // Without a valid total the cell stays empty, as it was on entry, instead of holding an
        // amount of zero.
        if (total.GetStatus() == COleCurrency::valid)
            cells[4] = Variant(total);
        cells[5] = Variant(JobOrders::Of(m_doc).IsPaid(item));
        cells[6] = Variant(JobOrders::Of(m_doc).GetPaymentComment(item));
        ++m_row;
        return true;
    }

private:
    CTheDocument &m_doc;
    SubjectRows m_rows;
    SubjectRows::const_iterator m_row;
};

// Subjects grouped by home folder: the folders in byte order of their names, subjects
// without a home folder first, each group's subjects by name key.
class FolderListReport : public CReportGenerator
{
public:
    // Subjects are first collected under their home folder's id, then the folders in use are
    // ordered by name. Collecting by id keeps two folders of the same name apart. The filter is a
    // plain function pointer, so the lambdas passed in cannot capture anything.
    FolderListReport(CTheDocument &doc, bool pagePerGroup, bool (*listed)(CTheDocument &, const QString &))
        : CReportGenerator(true, pagePerGroup, false, false), m_doc(doc)
    {
        const ID_LIST items = doc.GetItemIds();
        for (const QString &item : items.Items())
            if (listed(doc, item))
                m_folders[doc.GetItemHomeFolder(item)].emplace(doc.GetItemNameKey(item), item);
        // An empty name sorts before all others, and being inserted first keeps this group ahead
        // of a folder whose own name is empty.
        if (m_folders.count(QString()))
            m_groupList.emplace(QString(), QString());
        const ID_LIST folderIds = doc.GetFolderIds();
        // A folder without a listed subject gets no group, so no empty headings are handed out.
        for (const QString &folder : folderIds.Items())
            if (!folder.isEmpty() && m_folders.count(folder))
                m_groupList.emplace(doc.GetFolderName(folder), folder);
        m_group = m_groupList.begin();
    }

protected:
    bool MoreGroups() override { return m_group != m_groupList.end(); }
    bool NextGroup(QString &title) override
    {
        const QString folder = m_group->second;
        const auto it = m_folders.find(folder);
        if (it == m_folders.end())
            return false;
        // Points into m_folders, which is not changed after construction, so the pointer and the
        // row iterator stay valid.
        m_rows = &it->second;
        m_row = m_rows->begin();
        ++m_group;
        title = folder.isEmpty() ? QString() : m_doc.GetFolderName(folder);
        return true;
    }
    // m_rows is null until the first NextGroup; the test keeps the unset row iterator from being
    // compared.
    bool MoreRows() override { return m_rows && m_row != m_rows->end(); }
    // Returns the current id and steps past it, so FillRow must call it exactly once per row and
    // only when MoreRows is true.
    QString NextSubject() { return (m_row++)->second; }

    CTheDocument &m_doc;

private:
    std::map<QString, SubjectRows, ObjectIDLess> m_folders;
    std::multimap<QString, QString> m_groupList; // folder name (byte order) -> folder id
    std::multimap<QString, QString>::const_iterator m_group;
    const SubjectRows *m_rows = nullptr;
    SubjectRows::const_iterator m_row;
};

// Lists the subjects with an order, paid or not, starting a page for each home folder.
class CheckedDeliveredReport : public FolderListReport
{
public:
    explicit CheckedDeliveredReport(CTheDocument &doc)
        : FolderListReport(doc, true,
                           [](CTheDocument &d, const QString &item) { return JobOrders::Of(d).HasOrder(item); })
    {
        SetTitle(ReportTitle(doc, ID_REPORT_CHECKED_DELIVERED));
        SetExtraText(GetReportSettings().CheckedDeliveredExtra);
        AddColumn(QStringLiteral("Name"), 5, VT_BSTR);
        AddColumn(QStringLiteral("Ordered"), 3, VT_BSTR);
        AddColumn(QStringLiteral("Paid"), 1, VT_BOOL);
        AddColumn(QStringLiteral("Checked"), 1, VT_BOOL);
        AddColumn(QStringLiteral("Delivered"), 1, VT_BOOL);
    }

protected:
    bool FillRow(std::vector<Variant> &cells) override
    {
        const QString item = NextSubject();
        cells[0] = Variant(PrintedSubjectName(m_doc, item));
        cells[1] = Variant(JobOrders::Of(m_doc).DescribeOrder(item));
        cells[2] = Variant(JobOrders::Of(m_doc).IsPaid(item));
        // These two boxes start unticked for every subject, to be marked by hand; the document is
        // not asked.
        cells[3] = Variant(false);
        cells[4] = Variant(false);
        return true;
    }
};

// Lists the subjects without images by home folder, without asking for a page per group.
class UnphotographedReport : public FolderListReport
{
public:
    explicit UnphotographedReport(CTheDocument &doc)
        : FolderListReport(doc, false, [](CTheDocument &d, const QString &item) { return !d.ItemHasImages(item); })
    {
        SetTitle(ReportTitle(doc, ID_REPORT_UNPHOTOGRAPHED));
        AddColumn(QStringLiteral("Name"), 4, VT_BSTR);
        AddColumn(QStringLiteral("Comments"), 8, VT_BSTR);
        AddColumn(QStringLiteral("Checked"), 1, VT_BOOL);
    }

protected:
    bool FillRow(std::vector<Variant> &cells) override
    {
        const QString item = NextSubject();
        cells[0] = Variant(PrintedSubjectName(m_doc, item));
        // Cell 1, the comments column, is not written and keeps its empty value.
        cells[2] = Variant(false);
        return true;
    }
};

} // namespace

std::unique_ptr<CReportGenerator> MakeCommentsUnpaidReport(CTheDocument &document)
{
    return std::make_unique<CommentsUnpaidReport>(document);
}

std::unique_ptr<CReportGenerator> MakeCheckedDeliveredReport(CTheDocument &document)
{
    return std::make_unique<CheckedDeliveredReport>(document);
}

std::unique_ptr<CReportGenerator> MakeUnphotographedReport(CTheDocument &document)
{
    return std::make_unique<UnphotographedReport>(document);
}
