// The job's report commands through the shell's command layer: enabled while a job is open
// (ID_REPORT_UNUSED never), and each one opening the report dialog.

#include "tests/document/FakeJobApplication.h"

#include "orders/OrderReports.h"
#include "orders/ReportDlg.h"
#include "shell/CommandTarget.h"
#include "shell/ShellDocument.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportCommandsShell, EnabledWhileAJobIsOpenAndOpeningTheDialog)
{
    FakeJobApplication app;
    app.mainWindow = false;
    JobShellDocument shellDoc(app, PrintServices());
    const int reports[] = {ID_REPORT_ORDER_STATISTICS, ID_REPORT_COMMENTS_UNPAID, ID_REPORT_CHECKED_DELIVERED,
                           ID_REPORT_GROUP_COUNT, ID_REPORT_UNPHOTOGRAPHED};
    // With no job open yet, the query must report these reports as disabled; the same loop after
    // NewJob expects the opposite.
    for (int id : reports)
        EXPECT_FALSE(QueryCommand(shellDoc.Commands(), id).enabled) << id;
    ASSERT_TRUE(shellDoc.NewJob());
    for (int id : reports)
        EXPECT_TRUE(QueryCommand(shellDoc.Commands(), id).enabled) << id;
    // This id stays disabled even with a job open, and executing it is refused with false rather
    // than opening a dialog.
    EXPECT_FALSE(QueryCommand(shellDoc.Commands(), ID_REPORT_UNUSED).enabled);
    EXPECT_FALSE(ExecuteCommand(shellDoc.Commands(), ID_REPORT_UNUSED));

    int dialogs = 0;
    // The hook takes the place of the modal run and answers Rejected at once, so no dialog waits
    // for a user.
    const auto previous = CReportOrderDlg::SetModalHook([&](CReportOrderDlg &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    for (int id : reports)
        EXPECT_TRUE(ExecuteCommand(shellDoc.Commands(), id)) << id;
    // The hook holds a reference to the local counter, so the previous hook must be back before
    // the test returns.
    CReportOrderDlg::SetModalHook(previous);
    EXPECT_EQ(dialogs, 5);
}

} // namespace
