/*
 * Moves the report settings between one shared object and the program's profile, with the printer
 * in a section of its own. Load and Save must use the same section and key names, because a key
 * renamed in only one of them no longer carries its value to the next run.
 */
#include "orders/ReportSettings.h"

#include "platform/registry/Profile.h"

namespace {

const QString kReportSection = QStringLiteral("Report");
const QString kReportPrinterSection = QStringLiteral("Report\\Printer");

} // namespace

void REPORT_SETTINGS::Load()
{
    printer.Load(kReportPrinterSection, QString());
    // The fallbacks 4 and 12 repeat the member initialisers in the class, so Load on an empty
    // profile and Reset() agree only while both places are kept the same.
    GroupNamesRows = GetProfileInt(kReportSection, QStringLiteral("GroupNamesRows"), 4);
    GroupNamesCols = GetProfileInt(kReportSection, QStringLiteral("GroupNamesCols"), 12);
    GroupNamesExtra = GetProfileString(kReportSection, QStringLiteral("GroupNamesExtra"));
    GroupNamesExtraCheck = GetProfileString(kReportSection, QStringLiteral("GroupNamesExtraCheck"));
    OrdersExtra = GetProfileString(kReportSection, QStringLiteral("OrdersExtra"));
    CommentsExtra = GetProfileString(kReportSection, QStringLiteral("CommentsExtra"));
    CheckedDeliveredExtra = GetProfileString(kReportSection, QStringLiteral("CheckedDeliveredExtra"));
    JobSendExtra = GetProfileString(kReportSection, QStringLiteral("JobSendExtra"));
}

void REPORT_SETTINGS::Save() const
{
    printer.Save(kReportPrinterSection, QString());
    WriteProfileInt(kReportSection, QStringLiteral("GroupNamesRows"), GroupNamesRows);
    WriteProfileInt(kReportSection, QStringLiteral("GroupNamesCols"), GroupNamesCols);
    WriteProfileString(kReportSection, QStringLiteral("GroupNamesExtra"), GroupNamesExtra);
    WriteProfileString(kReportSection, QStringLiteral("GroupNamesExtraCheck"), GroupNamesExtraCheck);
    WriteProfileString(kReportSection, QStringLiteral("CommentsExtra"), CommentsExtra);
    WriteProfileString(kReportSection, QStringLiteral("CheckedDeliveredExtra"), CheckedDeliveredExtra);
    WriteProfileString(kReportSection, QStringLiteral("JobSendExtra"), JobSendExtra);
}

REPORT_SETTINGS &GetReportSettings()
{
    // Built on the first call and shared by reference; it holds the member defaults until Load
    // runs.
    static REPORT_SETTINGS settings;
    return settings;
}
