#pragma once
// The orders' entries of the program's string table, keyed by their resource ids.

#include <QString>

namespace OrderStr {
enum : int {
    PackagesCaption = 690,
    OrderCaption = 737,
    DuplicateCodes = 1648,
    IllegalCost = 1649,
    CompositeGroup = 1664,
    TraditionalGroup = 1665,
    Package = 1666,
    PortraitPack = 1667,
};
}

/// The text of one of the ids above; empty for another id.
QString OrderString(int id);
