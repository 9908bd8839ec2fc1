#pragma once
// The job's report commands and the two reports that count orders. Every command raises
// PrePrintEvent, asks for the printer (and, for two reports, the extra text) in the report
// dialog, turns a copy of the report printer's settings to the report's orientation, and
// prints the report with the report generator. A failed print is shown once: "Cannot open
// printer" when the printer cannot be opened or its settings cannot be completed, else
// "Print Error" with the reason when it is known.
//
// UI thread only.

#include <QString>

#include <memory>

class CReportGenerator;
class CTheDocument;
class QWidget;

enum ReportCommandId : int {
    ID_REPORT_ORDER_STATISTICS = 34501,
    ID_REPORT_UNUSED = 34502, // no menu entry; always disabled
    ID_REPORT_COMMENTS_UNPAID = 34503,
    ID_REPORT_CHECKED_DELIVERED = 34504,
    ID_REPORT_GROUP_COUNT = 34505,
    ID_REPORT_UNPHOTOGRAPHED = 35247,
};

/// What menus and the status bar show for a report command: the menu text, and the
/// command's string (status-bar prompt, a newline, tooltip). Empty for any other id.
struct ReportCommandTexts
{
    QString menuText;
    QString prompt;
    QString tooltip;
    QString CommandString() const { return prompt.isEmpty() ? QString() : prompt + QLatin1Char('\n') + tooltip; }
};
ReportCommandTexts GetReportCommandTexts(int command);

/// The report's name ("Order Statistics Report" ...); empty for any other id.
QString ReportName(int command);
/// Whether the command may run: a job is open (34502 never).
bool IsReportCommandEnabled(const CTheDocument &document, int command);
/// Runs the report command with the main window as the dialog's parent.
void RunReportCommand(CTheDocument &document, int command, QWidget *mainWindow);

/// The reports, built on the job as it is now (their data is a snapshot).
std::unique_ptr<CReportGenerator> MakeOrderStatisticsReport(CTheDocument &document);
std::unique_ptr<CReportGenerator> MakeGroupCountReport(CTheDocument &document);
