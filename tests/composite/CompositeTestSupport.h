#pragma once
// Small helpers shared by the composite tests.
#include "common/SharedContainers.h"

#include <QStringList>

namespace compositetest {

/// The ids of a list as texts, in the list's order.
inline QStringList Texts(const ID_LIST &list)
{
    QStringList out;
    for (const QString &id : list.Items())
        out << id;
    return out;
}

} // namespace compositetest
