// Shared control helpers: key codes, mouse flags, colours and notification delivery.

#include "controls/ControlCommon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ControlCommon, VirtualKeysAndFlagsFromQtKeys)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int vk;
        unsigned extended;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, VK_RETURN, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN, KF_EXTENDED},
        {Qt::Key_A, Qt::NoModifier, 'A', 0},
        {Qt::Key_7, Qt::NoModifier, '7', 0},
        {Qt::Key_7, Qt::KeypadModifier, VK_NUMPAD0 + 7, 0},
        {Qt::Key_Period, Qt::KeypadModifier, VK_DECIMAL, 0},
        {Qt::Key_Period, Qt::NoModifier, VK_OEM_PERIOD, 0},
        {Qt::Key_Left, Qt::NoModifier, VK_LEFT, KF_EXTENDED},
        {Qt::Key_F2, Qt::NoModifier, VK_F2, 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB, 0},
        {Qt::Key_PageDown, Qt::NoModifier, VK_NEXT, KF_EXTENDED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vk);
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(VirtualKeyFromEvent(&e), c.vk);
        // Masking with KF_EXTENDED ignores the other bits that KeyFlagsFromEvent may return. The
        // bit separates keys that share a virtual key: both Enter keys give VK_RETURN, but the
        // keypad one is extended.
        EXPECT_EQ(KeyFlagsFromEvent(&e) & KF_EXTENDED, c.extended);
    }
    EXPECT_EQ(MouseFlags(Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier), unsigned(MK_LBUTTON | MK_CONTROL | MK_SHIFT));
    EXPECT_EQ(MouseFlags(Qt::RightButton | Qt::MiddleButton, Qt::NoModifier), unsigned(MK_RBUTTON | MK_MBUTTON));
}

TEST(ControlCommon, ColorRefsAreBlueGreenRed)
{
    // Red is the low byte: 0x12 + (0x34 << 8) + (0x56 << 16) = 0x563412, the reverse of the usual
    // RRGGBB order.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(ColorFromRef(0x00563412u), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(RefFromColor(QColor(1, 2, 3)), RGB(1, 2, 3));
    const QPalette pal = QApplication::palette();
    EXPECT_EQ(ColorFromRef(GetSysColor(COLOR_HIGHLIGHT)), pal.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(ColorFromRef(GetSysColor(COLOR_WINDOW)), pal.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(ColorFromRef(GetSysColor(COLOR_GRAYTEXT)), pal.color(QPalette::Disabled, QPalette::Text));
}

namespace {
// Stands in for a dialog and keeps notifications and commands in separate lists, so that a test
// can check the order and payload of both.
struct Receiver : QWidget, INotifyReceiver {
    std::vector<std::pair<int, int>> notes;
    std::vector<std::pair<int, int>> commands;
    LRESULT OnControlNotify(QWidget *control, int code, void *record) override
    {
        notes.push_back({code, int(static_cast<NMHDR *>(record)->idFrom)});
        (void)control;
        // An arbitrary value, checked below to show that the receiver's result travels back
        // through SendNotifyRecord to the sender.
        return 77;
    }
    void OnControlCommand(QWidget *, int id, int code) override { commands.push_back({id, code}); }
};
struct Sender : QWidget, NotifySender {
    using QWidget::QWidget;
};
} // namespace

TEST(ControlCommon, NotificationsReachTheNearestReceiverAndCommandsAreQueued)
{
    Receiver dialog;
    QWidget panel(&dialog);
    // Allocated on the heap because the test deletes it before its parent goes. The plain panel
    // between it and the dialog is no receiver, so delivery has to climb past it.
    auto *control = new Sender(&panel);
    NMHDR hdr;
    control->SendNotifyRecord(control, -6, &hdr);
    // The id given after a notification went out is the one the next carries.
    SetDlgCtrlID(control, 9);
    // The caller passes hdr without filling it in. The send writes the control and its current id,
    // so the second note carries 9 where the first carried 0.
    EXPECT_EQ(control->SendNotifyRecord(control, -7, &hdr), 77);
    EXPECT_EQ(hdr.hwndFrom, control);
    EXPECT_EQ(dialog.notes, (std::vector<std::pair<int, int>>{{-6, 0}, {-7, 9}}));

    control->PostCommand(control, 0);
    EXPECT_TRUE(dialog.commands.empty());
    QApplication::processEvents();
    EXPECT_EQ(dialog.commands, (std::vector<std::pair<int, int>>{{9, 0}}));

    // A command posted by a control deleted before delivery is dropped.
    control->PostCommand(control, 0);
    delete control;
    QApplication::processEvents();
    EXPECT_EQ(dialog.commands.size(), 1u);

    int handled = 0;
    Sender direct(&dialog);
    // A handler set on the sender itself takes the place of the search for a receiver: the call
    // returns the handler's 1, and the dialog's list stays at two notes.
    direct.SetNotifyHandler([&](QWidget *, int, void *) -> LRESULT { return ++handled; });
    EXPECT_EQ(direct.SendNotifyRecord(&direct, 1, &hdr), 1);
    EXPECT_EQ(dialog.notes.size(), 2u);
}
