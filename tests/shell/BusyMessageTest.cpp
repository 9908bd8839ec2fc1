/*
 * Checks how nested busy messages choose the text, the window and the moment of display, and how
 * the real dialog draws them. A CBusyMessage registers with a process-wide state when constructed
 * and leaves it when destroyed; that state calls the installed host for the time, the windows and
 * the busy mark. The first group of tests installs a fake host whose clock moves only on request,
 * so waits are exact to the millisecond. The later ones use real Qt windows, either driven
 * directly or through CBusyWindows. A host has to stay installed for as long as messages use it.
 */
#include "shell/BusyMessage.h"

#include "platform/com/ProcessWide.h"

#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// A message window as the state machine sees it: it remembers what it was asked to show and
// becomes visible when the test's clock reaches the wait it was given.
struct BusyFakeWindow : busy::IBusyWindow {
    std::optional<busy::Entry> entry;
    std::uint32_t showAt = 0;
    bool visible = false;
    bool cancelled = false;
    // Borrowed from the host, which sets it on creation; Show reads it for a non-null entry, so it
    // must be set before then.
    std::uint32_t *clock = nullptr;

    void Show(std::uint32_t wait, const busy::Entry *e) override
    {
        // A null entry empties the window and clears the cancel flag, so a later Tick cannot bring
        // it up.
        if (!e) {
            entry.reset();
            visible = false;
            cancelled = false;
            return;
        }
        entry = *e;
        cancelled = e->cancelled;
        // Unsigned addition, so a due time past the 32-bit limit wraps to a small number. A
        // nonzero wait also hides a window that was visible until Tick finds the time reached.
        showAt = *clock + wait;
        visible = wait == 0;
    }
    bool Cancelled() const override { return cancelled; }
    bool IsShown() const override { return visible; }
    void Tick()
    {
        // A plain >= would fail across the wrap: with the clock at 4294967000 and showAt at 500 it
        // would show the window 796 ms early.
        if (entry && !visible && busy::TickAtOrAfter(*clock, showAt))
            visible = true;
    }
};

struct BusyFakeHost : busy::IBusyHost {
    std::uint32_t clock = 0;
    std::unique_ptr<BusyFakeWindow> ui, thread;
    bool threadWindowFails = false;
    std::vector<bool> busyCalls;
    int destroyed = 0;

    std::uint32_t Now() override { return clock; }
    // Makes a window on first demand only. The result is null when none exists and create is
    // false, or when the threaded window is set to fail.
    busy::IBusyWindow *Window(bool threaded, bool create) override
    {
        auto &w = threaded ? thread : ui;
        if (!w && create && !(threaded && threadWindowFails)) {
            w = std::make_unique<BusyFakeWindow>();
            w->clock = &clock;
        }
        return w.get();
    }
    void DestroyWindows() override
    {
        ++destroyed;
        ui.reset();
        thread.reset();
    }
    void SetBusy(bool b) override { busyCalls.push_back(b); }
    // Moves the clock first and then ticks each existing window once, so a large step shows a
    // window at the end of the step, not at its due time.
    void Advance(std::uint32_t ms)
    {
        clock += ms;
        for (auto *w : {ui.get(), thread.get()})
            if (w)
                w->Tick();
    }
    // Also checks that the two windows are never up together. Reading the entry is valid here
    // because a window becomes visible only while it holds one.
    QString VisibleText() const
    {
        EXPECT_FALSE(ui && ui->visible && thread && thread->visible) << "both windows visible";
        if (ui && ui->visible)
            return ui->entry->text;
        if (thread && thread->visible)
            return thread->entry->text;
        return QString();
    }
};

class BusyStateTest : public ::testing::Test
{
protected:
    BusyFakeHost host;
    // Declared after host, so it is destroyed first and the fake is still alive while the
    // installation is undone.
    ScopedProcessWide<busy::IBusyHost *> busyHost{busy::InstallBusyHost, &host};
};

TEST_F(BusyStateTest, ShortOperationShowsNoWindowButMarksBusy)
{
    {
        CBusyMessage message(QStringLiteral("Saving file ... please wait."), 1);
        host.Advance(500);
        EXPECT_EQ(host.VisibleText(), QString());
        EXPECT_EQ(busy::GlobalBusyState().Depth(), 1);
    }
    // The busy mark does not wait for the window: it is set at the start and taken back at the
    // end, though 500 ms is short of the 1000 ms wait.
    EXPECT_EQ(host.busyCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(busy::GlobalBusyState().Stack().empty());
    EXPECT_EQ(host.destroyed, 1);
    EXPECT_FALSE(host.ui);
}

TEST_F(BusyStateTest, NestedMessageEarlierDueTimeWinsAndOuterTextReturns)
{
    // Outer is due at 3000 ms. Inner starts at 1000 ms with a one-second wait, which brings the
    // common due time forward to 2000 ms.
    auto outer = std::make_unique<CBusyMessage>(QStringLiteral("outer"), 3);
    host.Advance(1000);
    auto inner = std::make_unique<CBusyMessage>(QStringLiteral("inner"), 1);
    host.Advance(999);
    EXPECT_EQ(host.VisibleText(), QString()) << "at 1999 ms";
    host.Advance(1);
    EXPECT_EQ(host.VisibleText(), QStringLiteral("inner")) << "at 2000 ms";
    inner.reset();
    // Outer's text appears at once, at 2000 ms, although its own wait would have run until 3000
    // ms.
    EXPECT_EQ(host.VisibleText(), QStringLiteral("outer"));
    outer.reset();
    EXPECT_FALSE(host.ui);
    EXPECT_EQ(host.busyCalls.back(), false);
}

TEST_F(BusyStateTest, OuterEndedFirstStaysEmptiedUntilInnerEnds)
{
    auto outer = std::make_unique<CBusyMessage>(QStringLiteral("outer"), 0);
    auto inner = std::make_unique<CBusyMessage>(QStringLiteral("inner"), 0);
    outer.reset();
    // Ending outer empties its entry but does not remove it, so inner keeps its place in the
    // stack. Depth counts live messages and has already dropped to 1; the stack is cleared and the
    // windows destroyed when inner ends.
    ASSERT_EQ(busy::GlobalBusyState().Stack().size(), 2u);
    EXPECT_TRUE(busy::GlobalBusyState().Stack()[0].text.isEmpty());
    EXPECT_EQ(host.VisibleText(), QStringLiteral("inner"));
    EXPECT_EQ(host.destroyed, 0);
    EXPECT_EQ(busy::GlobalBusyState().Depth(), 1);
    inner.reset();
    EXPECT_TRUE(busy::GlobalBusyState().Stack().empty());
    EXPECT_EQ(host.destroyed, 1);
    EXPECT_EQ(host.busyCalls, (std::vector<bool>{true, true, false}));
}

TEST_F(BusyStateTest, TextlessMessageInsideThreadedOneMovesTextToUiWindow)
{
    CBusyMessage saving(QStringLiteral("Saving"), 0, true);
    ASSERT_TRUE(host.thread && host.thread->visible);
    {
        // A message without text borrows the text beneath it. Under a threaded message it still
        // needs an entry of its own, because the display has to move from the thread window to the
        // UI window and back again when it ends.
        CBusyMessage plain(QString(), 0);
        ASSERT_TRUE(host.ui);
        EXPECT_TRUE(host.ui->visible);
        EXPECT_EQ(host.ui->entry->text, QStringLiteral("Saving"));
        EXPECT_FALSE(host.ui->entry->threaded);
        EXPECT_FALSE(host.thread->visible);
        EXPECT_EQ(host.VisibleText(), QStringLiteral("Saving"));
    }
    EXPECT_TRUE(host.thread->visible);
    EXPECT_FALSE(host.ui->visible);
    EXPECT_EQ(host.VisibleText(), QStringLiteral("Saving"));
}

TEST_F(BusyStateTest, TextlessMessageInsideUiMessagePushesNothing)
{
    CBusyMessage outer(QStringLiteral("outer"), 0);
    CBusyMessage plain(QString(), 0);
    // Position 0 means that no entry was pushed: the UI window already shows the right text, so
    // only the depth grows.
    EXPECT_EQ(plain.Position(), 0u);
    EXPECT_EQ(busy::GlobalBusyState().Stack().size(), 1u);
    EXPECT_EQ(busy::GlobalBusyState().Depth(), 2);
}

TEST_F(BusyStateTest, TickWrapNeitherEarlyNorLate)
{
    // This is 500 below 2^32, so adding the 1000 ms wait wraps the due time to 500.
    host.clock = 4294966796u;
    CBusyMessage outer(QStringLiteral("outer"), 1);
    EXPECT_EQ(busy::GlobalBusyState().DueTime(), 500u);
    host.Advance(204); // 4294967000
    ASSERT_EQ(host.clock, 4294967000u);
    CBusyMessage inner(QStringLiteral("inner"), 1);
    // Inner alone would be due at 704, but the earlier time of 500 stands. From 4294967000 that
    // leaves 296 ms to the wrap and 500 after it, 796 in all.
    EXPECT_EQ(host.ui->showAt, 500u) << "waits 796 ms";
    host.Advance(795);
    EXPECT_EQ(host.VisibleText(), QString()) << "clock " << host.clock;
    host.Advance(1);
    EXPECT_EQ(host.clock, 500u);
    EXPECT_EQ(host.VisibleText(), QStringLiteral("inner"));
}

TEST_F(BusyStateTest, ThreadWindowThatCannotBeMadeLeavesPositionZeroButBusy)
{
    host.threadWindowFails = true;
    {
        CBusyMessage message(QStringLiteral("Saving"), 1, true);
        // With no window there is no entry either, yet the message still marks busy and must take
        // the mark back when it ends.
        EXPECT_EQ(message.Position(), 0u);
        EXPECT_FALSE(message.IsCancelled());
        EXPECT_TRUE(busy::GlobalBusyState().Stack().empty());
        EXPECT_EQ(host.busyCalls, (std::vector<bool>{true}));
    }
    EXPECT_EQ(host.busyCalls, (std::vector<bool>{true, false}));
}

TEST_F(BusyStateTest, CancelIsAnsweredByTopWindowAndBelowByTopEntry)
{
    CBusyMessage outer(QStringLiteral("outer"), 0, false, true);
    EXPECT_FALSE(outer.IsCancelled());
    host.ui->cancelled = true; // pressed while outer is shown
    EXPECT_TRUE(outer.IsCancelled());
    // Showing inner overwrites the window's cancel flag with inner's own, so outer's press has to
    // be saved in its entry first or it would be lost.
    CBusyMessage inner(QStringLiteral("inner"), 0, false, true);
    // The outer entry took the window's flag when inner was pushed; below the top the answer
    // is the top entry's flag, which is the inner's own (not cancelled).
    EXPECT_TRUE(busy::GlobalBusyState().Stack()[0].cancelled);
    EXPECT_FALSE(inner.IsCancelled());
    EXPECT_FALSE(outer.IsCancelled());
}

// The real window: laid out in base units of 8 x 16 pixels.
TEST(BusyDlgTest, SizesCancelAndEscapeAndCentring)
{
    QMainWindow main;
    main.setGeometry(100, 100, 800, 600);
    main.show();
    // The fixed base units keep the sizes below independent of the font. The dialog is declared
    // after its parent, so it is destroyed first and the parent never tries to delete it.
    CBusyDlg dlg(&main, 8, 16);
    busy::Entry cancelable{QStringLiteral("Compacting"), true, false, false};
    dlg.Show(0, &cancelable);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.size(), QSize(372, 102));
    EXPECT_EQ(dlg.Text()->text(), QStringLiteral("Compacting"));
    EXPECT_TRUE(dlg.CancelButton()->isEnabled());
    // Centred over the main window, to the pixel that odd sizes round to.
    const QPoint offset = dlg.geometry().center() - main.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    EXPECT_FALSE(dlg.isActiveWindow());

    // Cancelling only records the request and disables the button; the window stays up until its
    // owner hides it.
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.Cancelled());
    EXPECT_FALSE(dlg.CancelButton()->isEnabled());
    EXPECT_TRUE(dlg.isVisible());

    busy::Entry plain{QStringLiteral("Saving"), false, false, false};
    dlg.Show(0, &plain);
    EXPECT_EQ(dlg.size(), QSize(372, 60));
    EXPECT_FALSE(dlg.CancelButton()->isEnabled());
    // No button below the window's edge: a plain message has none.
    EXPECT_FALSE(dlg.CancelButton()->isVisible());

    dlg.Show(0, &cancelable);
    EXPECT_TRUE(dlg.CancelButton()->isVisible());
    // Escape acts like the button and leaves the window visible, where a plain QDialog would
    // close.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.Cancelled());
    EXPECT_FALSE(dlg.CancelButton()->isEnabled());
    EXPECT_TRUE(dlg.isVisible());

    // What is painted: the text inside the frame, the button below it only when cancelable.
    const QImage image = dlg.grab().toImage();
    // grab() returns device pixels, so this equality assumes a pixel ratio of 1.
    EXPECT_EQ(image.size(), QSize(372, 102));
    dlg.Show(0, nullptr);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Cancelled());
}

TEST(BusyDlgTest, RealWindowsFollowTheStackAndAreDestroyedAtTheEnd)
{
    QMainWindow main;
    main.resize(640, 480);
    main.show();
    std::vector<bool> busyCalls;
    CBusyWindows::Setup setup;
    setup.mainWindow = [&]() -> QWidget * { return &main; };
    setup.setBusy = [&](bool b) { busyCalls.push_back(b); };
    setup.baseX = 8;
    setup.baseY = 16;
    CBusyWindows windows(setup);
    // Held in an optional so that the host can be uninstalled before the end of the test, ahead of
    // the part that drives a dialog directly.
    std::optional<ScopedProcessWide<busy::IBusyHost *>> busyHost;
    busyHost.emplace(busy::InstallBusyHost, &windows);
    {
        CBusyMessage saving(QStringLiteral("Saving file ... please wait."), 0, true);
        ASSERT_TRUE(windows.ThreadWindow());
        EXPECT_TRUE(windows.ThreadWindow()->isVisible());
        EXPECT_EQ(windows.ThreadWindow()->parentWidget(), nullptr);
        {
            CBusyMessage plain(QString(), 0);
            ASSERT_TRUE(windows.UiWindow());
            EXPECT_EQ(windows.UiWindow()->parentWidget(), &main);
            EXPECT_TRUE(windows.UiWindow()->isVisible());
            EXPECT_FALSE(windows.ThreadWindow()->isVisible());
        }
        EXPECT_TRUE(windows.ThreadWindow()->isVisible());
        EXPECT_FALSE(windows.UiWindow()->isVisible());
    }
    EXPECT_FALSE(windows.UiWindow());
    EXPECT_FALSE(windows.ThreadWindow());
    // Each message that starts reports true, but only the end of the last one reports false.
    EXPECT_EQ(busyCalls, (std::vector<bool>{true, true, false}));

    busyHost.reset();

    // A wait above 0 shows the window only when timer 1 runs out.
    CBusyDlg dlg(nullptr, 8, 16);
    busy::Entry entry{QStringLiteral("Importing"), false, false, true};
    dlg.Show(30, &entry);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.Timer()->isActive());
    EXPECT_TRUE(WaitUntil([&] { return dlg.isVisible(); }, std::chrono::seconds(5)));
}

} // namespace

// An import disables the main window, and with it the message window it owns: the message is
// still drawn in the normal text colour, not the disabled grey.
TEST(BusyDlgTest, TheTextKeepsTheNormalTextColourUnderADisabledMainWindow)
{
    QMainWindow main;
    main.setGeometry(100, 100, 800, 600);
    main.show();
    CBusyDlg dlg(&main, 8, 16);
    main.setEnabled(false);
    busy::Entry importing{QStringLiteral("Importing file ... please wait."), false, false, false};
    dlg.Show(0, &importing);
    ASSERT_TRUE(dlg.isVisible());
    ASSERT_FALSE(dlg.isEnabled()) << "the owner's state reaches the window";
    const QImage image = dlg.grab().toImage();
    const QRect label = dlg.Text()->geometry();
    // Smoothed glyph edges blend into the background, so the darkest pixel inside the label is the
    // closest to the pen colour. This relies on text darker than its background.
    QColor darkest(Qt::white);
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qGray(c.rgb()) < qGray(darkest.rgb()))
                darkest = c;
        }
    const QColor normal = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    // Without a clear gap the test could not tell the colours apart. Text in the disabled grey
    // would be more than 40 levels from normal and so miss the limit of 24.
    ASSERT_GT(std::abs(qGray(normal.rgb()) - qGray(disabled.rgb())), 40) << "the two colours differ";
    EXPECT_LE(std::abs(qGray(darkest.rgb()) - qGray(normal.rgb())), 24)
        << "text drawn in " << qPrintable(darkest.name()) << ", normal text is " << qPrintable(normal.name());
    main.setEnabled(true);
}
