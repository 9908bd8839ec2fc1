// The details import as the shell serves it: the Details screen's service runs the command,
// the busy indicator shows "Importing file ... please wait." while lines are read and nothing
// after, and Ctrl+I stands for the command in the Details screen's keys.

#include "app/DetailsExchangeSetup.h"
#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"
#include "exchange/DetailsImportCommand.h"
#include "exchange/DetailsImportSettings.h"
#include "platform/com/ProcessWide.h"
#include "platform/ui/DialogSeam.h"
#include "screens/details/DetailsFrame.h"
#include "screens/details/DetailsServices.h"
#include "shell/BusyMessage.h"
#include "shell/MenuResources.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct DisBusyHost : busy::IBusyHost {
    struct Win : busy::IBusyWindow {
        bool shown = false;
        void Show(std::uint32_t, const busy::Entry *e) override { shown = e != nullptr; }
        bool Cancelled() const override { return false; }
        bool IsShown() const override { return shown; }
    };
    std::unique_ptr<Win> ui, thread;
    std::uint32_t Now() override { return 0; }
    // Makes a window only when asked to create one, and otherwise returns null if none exists yet.
    // The host keeps ownership, so the pointer is good only until DestroyWindows.
    busy::IBusyWindow *Window(bool threaded, bool create) override
    {
        auto &w = threaded ? thread : ui;
        if (!w && create)
            w = std::make_unique<Win>();
        return w.get();
    }
    void DestroyWindows() override
    {
        ui.reset();
        thread.reset();
    }
    void SetBusy(bool) override {}
};

struct DisBusySeen : EventSink {
    QStringList texts;
    std::int32_t OnEvent(EventSource *, Event *e) override
    {
        if (IsEventOf<AddItemEvent>(e)) {
            // An empty stack is recorded as an empty string, so an add event without a message
            // shows up as a mismatch in the list.
            const auto &stack = busy::GlobalBusyState().Stack();
            texts << (stack.empty() ? QString() : stack.back().text);
        }
        return 0;
    }
};

TEST(DetailsImportShell, TheServiceImportsWithTheBusyTextAndCtrlIStandsForIt)
{
    const auto exchange = MakeDetailsExchange();
    ASSERT_TRUE(exchange);
    EXPECT_TRUE(exchange->ServesImportTextFile());

    RegisterDetailsResources();
    const std::vector<AccelDef> *keys = FindAcceleratorResource(CDetailsFrame::kMenuId);
    ASSERT_TRUE(keys);
    bool ctrlI = false;
    for (const AccelDef &key : *keys)
        ctrlI |= key.key == Qt::Key_I && key.modifiers == Qt::ControlModifier
                 && key.command == ID_IMPORT_TEXT;
    EXPECT_TRUE(ctrlI);

    QTemporaryDir dir;
    HeadlessJobApplication app;
    app.filesPath = dir.path();
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    CDetailsFields::FIELD field;
    field.id = QStringLiteral("{L}");
    field.name = QStringLiteral("Last Name");
    field.special = DetailRoleLastName;
    doc.ItemFields().RemoveAll();
    doc.ItemFields().Add(field);
    GetDetailsImportSettings() = DetailsImportSettings();
    // The map is keyed by field name, so this text has to match the name of the field added above.
    GetDetailsImportSettings().fieldMap.SetColumn(QStringLiteral("Last Name"), {0, 0, 1});
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    {
        // The inner block destroys the QFile at its end, which flushes and closes it before the
        // import reads the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Abel\nBrown\n");
    }

    DisBusyHost host;
    // Declared after the host it points to, so it is destroyed first.
    ScopedProcessWide busyHost(busy::InstallBusyHost, &host);
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scoped(boxes);
    DisBusySeen seen;
    doc.Attach(&seen);
    QWidget window;
    window.show();
    // Queued ahead of the call because the modal dialog blocks it; the timer then fires inside the
    // dialog's own event loop.
    QTimer::singleShot(0, [path] {
        auto *dlg = dynamic_cast<CDetailsItemsImportOpenDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->selectFile(path);
        dlg->accept();
        // A dialog that refused the file would stay open and hang the test, so it is rejected.
        if (dlg->isVisible())
            dlg->reject();
    });
    exchange->ImportTextFile(doc, &window);
    // The sink is destroyed before the document, so it must be detached first.
    doc.Detach(&seen);
    const bool stackEmpty = busy::GlobalBusyState().Stack().empty();
    GetDetailsImportSettings() = DetailsImportSettings();

    // Two lines in the file give two add events, hence the same text twice.
    EXPECT_EQ(seen.texts, (QStringList{QStringLiteral("Importing file ... please wait."),
                                       QStringLiteral("Importing file ... please wait.")}));
    EXPECT_TRUE(stackEmpty);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(doc.GetItemIds().size(), 2u);
}

} // namespace
