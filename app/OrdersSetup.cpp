#include "app/OrdersSetup.h"

#include "app/Options.h"
#include "app/OptionsDlg.h"
#include "document/Document.h"
#include "document/JobServices.h"
#include "orders/JobOrders.h"
#include "orders/Packages.h"
#include "orders/PackagesDlg.h"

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
}
