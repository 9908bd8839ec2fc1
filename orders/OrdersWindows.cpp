/*
 * Registers three order dialogs under their names, each with a function that builds a fresh
 * dialog, and the data it needs, when it is called.
 */
#include "orders/OrdersWindows.h"

#include "orders/OrderCodeDlg.h"
#include "orders/Packages.h"
#include "orders/PackagesDlg.h"
#include "orders/ReportDlg.h"
#include "platform/ui/WindowRegistry.h"

void RegisterOrdersWindows()
{
    using ui::BuiltWindow;
    using ui::WindowKind;
    ui::RegisterWindow(QStringLiteral("Packages"), WindowKind::Dialog, [] {
        // The dialog works on this table by reference, so the table travels in the BuiltWindow
        // with it.
        auto table = std::make_shared<PACKAGES>();
        table->AddPackage(QStringLiteral("A"), QStringLiteral("Basic"), COleCurrency(20, 0));
        table->AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
        return BuiltWindow{table, std::make_unique<CPackagesDlg>(*table)};
    });
    ui::RegisterWindow(QStringLiteral("Order code"), WindowKind::Dialog,
                       [] { return BuiltWindow{nullptr, std::make_unique<COrderCodeDlg>(true)}; });
    ui::RegisterWindow(QStringLiteral("Orders report"), WindowKind::Dialog,
                       [] { return BuiltWindow{nullptr, std::make_unique<CReportOrderDlg>(nullptr, nullptr)}; });
}
