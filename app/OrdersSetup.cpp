/*
 * Registers the orders' job-file parts and gives a document a callback for its "has ordered"
 * options.
 */
#include "app/OrdersSetup.h"

#include "app/Options.h"
#include "document/Document.h"
#include "document/JobServices.h"
#include "orders/JobOrders.h"

void RegisterOrdersServices()
{
    RegisterOrdersJobParts();
}

void InstallOrdersOnDocument(CTheDocument &doc)
{
    doc.SetHasOrderedOptions([] {
        // The options are read each time the callback runs, so later changes count without
        // installing it again.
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
