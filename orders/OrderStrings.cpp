/*
 * Turns an order string id into its fixed text with a single switch, so a new id in the enum needs
 * a matching case here before it shows any text.
 */
#include "orders/OrderStrings.h"

QString OrderString(int id)
{
    switch (id) {
    case OrderStr::PackagesCaption:
        return QStringLiteral("Packages");
    case OrderStr::OrderCaption:
        return QStringLiteral("Order");
    case OrderStr::DuplicateCodes:
        return QStringLiteral("Duplicate codes not allowed.");
    case OrderStr::IllegalCost:
        return QStringLiteral("Illegal cost value.");
    case OrderStr::CompositeGroup:
        return QStringLiteral("Composite Group");
    case OrderStr::TraditionalGroup:
        return QStringLiteral("Traditional Group");
    case OrderStr::Package:
        return QStringLiteral("Package");
    case OrderStr::PortraitPack:
        return QStringLiteral("Portrait Pack");
    default:
        // A null QString, for which isEmpty() is true.
        return QString();
    }
}
