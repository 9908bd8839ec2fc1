/*
 * Drives the busy text calls of ShellJobApplication against a recording host and compares the
 * stack of GlobalBusyState with what the window was told to show. The host makes a window only on
 * request, keeps it until DestroyWindows, and logs each SetBusy call in order.
 */
#include "app/ShellJobApplication.h"
#include "platform/com/ProcessWide.h"
#include "shell/BusyMessage.h"

#include <gtest/gtest.h>

namespace {

// The document announces each nested busy text and, when a scope ends, the text around it
// again; each level is one busy message, shown by the screen-centred window.
struct BusyTextHost : busy::IBusyHost {
    struct FakeWin : busy::IBusyWindow {
        QString text;
        bool shown = false;
        bool cancelled = false;
        void Show(std::uint32_t, const busy::Entry *e) override
        {
            // A null entry hides the window and empties its text, so no earlier text lingers.
            shown = e != nullptr;
            text = e ? e->text : QString();
        }
        bool Cancelled() const override { return cancelled; }
        bool IsShown() const override { return shown; }
    };
    std::unique_ptr<FakeWin> ui, thread;
    std::vector<bool> busy;
    std::uint32_t Now() override { return 0; }
    busy::IBusyWindow *Window(bool threaded, bool create) override
    {
        auto &w = threaded ? thread : ui;
        if (!w && create)
            w = std::make_unique<FakeWin>();
        return w.get();
    }
    void DestroyWindows() override
    {
        ui.reset();
        thread.reset();
    }
    void SetBusy(bool b) override { busy.push_back(b); }
};

TEST(ShellBusyText, NestedDocumentTextsBecomeNestedBusyMessages)
{
    // Declared before the guard that installs it, so the host outlives its installation; the
    // application ends earlier still, in the inner scope.
    BusyTextHost host;
    ScopedProcessWide busyHost(busy::InstallBusyHost, &host);
    {
        ShellJobApplication app([](const QString &) {}, [] { return false; }, {});
        app.SetBusyText(QStringLiteral("Merging"));
        ASSERT_TRUE(host.thread);
        EXPECT_EQ(host.thread->text, QStringLiteral("Merging"));
        app.SetBusyText(QStringLiteral("Merging a.vqk"));
        EXPECT_EQ(host.thread->text, QStringLiteral("Merging a.vqk"));
        EXPECT_EQ(busy::GlobalBusyState().Stack().size(), 2u);
        host.thread->cancelled = true;
        EXPECT_TRUE(app.BusyCancelled());
        // This text is already on the stack below the file's, so the depth drops from 2 to 1
        // instead of growing to 3.
        app.SetBusyText(QStringLiteral("Merging")); // the file's scope ended
        EXPECT_EQ(busy::GlobalBusyState().Stack().size(), 1u);
        EXPECT_EQ(host.thread->text, QStringLiteral("Merging"));
        app.ClearBusyText();
        EXPECT_TRUE(busy::GlobalBusyState().Stack().empty());
        // The window is gone by now, so host.thread must not be followed past this point.
        EXPECT_FALSE(host.thread);
        EXPECT_FALSE(app.BusyCancelled());
        EXPECT_EQ(host.busy, (std::vector<bool>{true, true, false}));
    }
}

} // namespace
