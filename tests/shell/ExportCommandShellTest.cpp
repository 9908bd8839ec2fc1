// The export wizard's command ID_EXPORT through the shell's command layer: in the application's
// File menu, enabled only while a job is open, and opening the wizard over the job.

#include "tests/document/FakeJobApplication.h"

#include "document/Document.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportWizard.h"
#include "export/wizard/ExportWizardCommand.h"
#include "shell/CommandTarget.h"
#include "shell/MenuResources.h"
#include "shell/ShellDocument.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

bool MenuHoldsCommand(const MenuItemDef &item, int id)
{
    if (!item.isPopup)
        return item.id == id;
    for (const MenuItemDef &child : item.items) {
        if (MenuHoldsCommand(child, id))
            return true;
    }
    return false;
}

TEST(ExportCommandShell, InTheFileMenuEnabledWithAJobAndOpeningTheWizard)
{
    EXPECT_TRUE(MenuHoldsCommand(ApplicationFileMenu(), ID_EXPORT));
    FakeJobApplication app;
    app.mainWindow = false;
    JobShellDocument shellDoc(app, PrintServices());
    EXPECT_FALSE(QueryCommand(shellDoc.Commands(), ID_EXPORT).enabled);
    ASSERT_TRUE(shellDoc.NewJob());
    EXPECT_TRUE(QueryCommand(shellDoc.Commands(), ID_EXPORT).enabled);

    int wizards = 0;
    QTimer::singleShot(0, [&wizards] {
        if (auto *sheet = dynamic_cast<CExportWizard *>(QApplication::activeModalWidget())) {
            ++wizards;
            EXPECT_EQ(sheet->GetActivePage()->GetTemplateId(), 711);
            sheet->reject();
        }
    });
    EXPECT_TRUE(ExecuteCommand(shellDoc.Commands(), ID_EXPORT));
    EXPECT_EQ(wizards, 1);
}

} // namespace
