// The job's report commands through the shell's command layer: enabled while a job is open
// (34502 never), and each one opening the report dialog.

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
    JobShellDocument shellDoc(app);
    const int reports[] = {34501, 34503, 34504, 34505, 35247};
    for (int id : reports)
        EXPECT_FALSE(QueryCommand(shellDoc.Commands(), id).enabled) << id;
    ASSERT_TRUE(shellDoc.NewJob());
    for (int id : reports)
        EXPECT_TRUE(QueryCommand(shellDoc.Commands(), id).enabled) << id;
    EXPECT_FALSE(QueryCommand(shellDoc.Commands(), 34502).enabled);
    EXPECT_FALSE(ExecuteCommand(shellDoc.Commands(), 34502));

    int dialogs = 0;
    const auto previous = CReportOrderDlg::SetModalHook([&](CReportOrderDlg &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    for (int id : reports)
        EXPECT_TRUE(ExecuteCommand(shellDoc.Commands(), id)) << id;
    CReportOrderDlg::SetModalHook(previous);
    EXPECT_EQ(dialogs, 5);
}

} // namespace
