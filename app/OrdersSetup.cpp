#include "app/OrdersSetup.h"

#include "app/Options.h"
#include "app/OptionsDlg.h"
#include "document/Document.h"
#include "document/JobServices.h"
#include "common/MyException.h"
#include "images/import/ImportMatching.h"
#include "platform/com/HResult.h"
#include "orders/JobOrders.h"
#include "orders/OrderCodeDlg.h"
#include "orders/Packages.h"
#include "orders/PackagesDlg.h"
#include "orders/Payments.h"
#include "screens/details/DetailsServices.h"

#include <memory>

namespace {

// The Details screen's view of the job's orders and payments.
class DocumentDetailsOrders : public IDetailsOrders
{
public:
    explicit DocumentDetailsOrders(CTheDocument &doc) : m_doc(doc) {}
    bool Serves(const CTheDocument &doc) const { return &m_doc == &doc; }

    bool HasOrder(const QString &item) override { return JobOrders::Of(m_doc).HasOrder(item); }
    QString FormatOrder(const QString &item) override { return JobOrders::Of(m_doc).FormatOrder(item); }
    COleCurrency GetOrderTotal(const QString &item) override { return JobOrders::Of(m_doc).GetOrderTotal(item); }
    bool AppendOrderText(const QString &item, const QString &text) override
    {
        return JobOrders::Of(m_doc).AppendOrderText(item, text);
    }
    void RemoveOrder(const QString &item) override { JobOrders::Of(m_doc).RemoveOrder(item); }
    bool IsPaymentAssumed() override { return JobOrders::Of(m_doc).IsPaymentAssumed(); }
    void SetPaymentAssumed(bool assumed) override { JobOrders::Of(m_doc).SetPaymentAssumed(assumed); }
    bool IsPaid(const QString &item) override { return JobOrders::Of(m_doc).IsPaid(item); }
    void SetPaid(const QString &item, bool paid) override { JobOrders::Of(m_doc).SetPaid(item, paid); }
    QString GetPaymentComment(const QString &item) override { return JobOrders::Of(m_doc).GetPaymentComment(item); }
    void SetPaymentComment(const QString &item, const QString &text) override
    {
        JobOrders::Of(m_doc).SetPaymentComment(item, text);
    }
    bool HasPackages() override { return JobOrders::Of(m_doc).GetPackages().BeginPackages().IsValid(); }
    bool EnterOrder(bool hasPackages, QWidget *parent, QString &text) override
    {
        COrderCodeDlg dialog(hasPackages, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.GetOrderCode();
        return true;
    }

private:
    CTheDocument &m_doc;
};

// The order directives of imported images' keys.
class DocumentImportOrders : public IImportOrders
{
public:
    explicit DocumentImportOrders(CTheDocument &doc) : m_doc(doc) {}
    bool Serves(const CTheDocument &doc) const { return &m_doc == &doc; }

    void AppendOrderText(const QString &subjectId, const QString &orderText) override
    {
        if (!JobOrders::Of(m_doc).AppendOrderText(subjectId, orderText))
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", "ImportOrders", 1);
    }
    void RemoveOrder(const QString &subjectId) override { JobOrders::Of(m_doc).RemoveOrder(subjectId); }

private:
    CTheDocument &m_doc;
};

} // namespace

void RegisterOrdersServices()
{
    RegisterOrdersJobParts();
    InstallPackagesDialog();
    DefaultPackagesServices packages;
    packages.edit = [](QWidget *parent) { EditDefaultPackages(parent); };
    packages.takeFrom = [](CTheDocument &job) { return SetDefaultPackages(JobOrders::Of(job).GetPackages()); };
    InstallDefaultPackagesServices(std::move(packages));
}

void InstallOrdersOnDocument(CTheDocument &doc)
{
    doc.SetHasOrderedOptions([] {
        const COptions &options = GetOptions();
        HAS_ORDERED_OPTIONS answer;
        answer.hasOrderedOrder = options.hasOrderedOrder;
        answer.pack = options.hasOrderedOrderPack;
        answer.packIgnore = options.hasOrderedOrderPackIgnore;
        answer.composite = options.hasOrderedOrderComposite;
        answer.group = options.hasOrderedOrderGroup;
        return answer;
    });
    GetImportMatchingServices().orders = std::make_shared<DocumentImportOrders>(doc);
    DetailsServices services = GetDetailsServices();
    services.orders = std::make_shared<DocumentDetailsOrders>(doc);
    SetDetailsServices(std::move(services));
}

void RemoveOrdersFromDocument(CTheDocument &doc)
{
    auto &import = GetImportMatchingServices().orders;
    if (auto *mine = dynamic_cast<DocumentImportOrders *>(import.get()); mine && mine->Serves(doc))
        import.reset();
    DetailsServices services = GetDetailsServices();
    if (auto *mine = dynamic_cast<DocumentDetailsOrders *>(services.orders.get()); mine && mine->Serves(doc)) {
        services.orders.reset();
        SetDetailsServices(std::move(services));
    }
}
