#pragma once
// The document's own record of the services its tokens, subject order and "has ordered"
// test use. Private to the document's token, merge and order sources.
#include "document/Document.h"
#include "document/JobServices.h"

#include <QStringList>

struct CTheDocument::TokenServices
{
    std::function<QDateTime()> clock;
    std::shared_ptr<IJobGraphics> graphics;
    std::shared_ptr<IJobOrders> orders;
    std::function<HAS_ORDERED_OPTIONS()> hasOrderedOptions;

    // The portrait-pack codes that do not count, kept while the option text stays the same.
    QString ignoreText;
    QStringList ignoreCodes;
    bool ignoreBuilt = false;
};
