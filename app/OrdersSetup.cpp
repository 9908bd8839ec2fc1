#include "app/OrdersSetup.h"

#include "app/Options.h"
#include "app/OptionsDlg.h"
#include "document/Document.h"
#include "document/JobServices.h"
#include "common/MyException.h"
#include "images/import/ImportMatching.h"
#include "platform/com/HResult.h"
#include "orders/JobOrders.h"
#include "orders/Packages.h"
#include "orders/PackagesDlg.h"
#include "orders/Payments.h"

#include <memory>

namespace {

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
}

void RemoveOrdersFromDocument(CTheDocument &doc)
{
    auto &import = GetImportMatchingServices().orders;
    if (auto *mine = dynamic_cast<DocumentImportOrders *>(import.get()); mine && mine->Serves(doc))
        import.reset();
}
