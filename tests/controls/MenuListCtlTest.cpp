/*
 * Exercises a drop-down list control through real mouse clicks and key presses, checking its
 * painted pixels, its current key and the notifications it sends. A click that opens a menu has to
 * be answered while that menu is up, so each test arms a polling timer first and then clicks. The
 * timer records the menu's entries, presses the keys and leaves the outcome in a shared record,
 * which most tests read straight after the click. A timer still waiting when a test is done must
 * be stopped, or it could answer a later test's menu.
 */
#include "controls/MenuListCtl.h"
#include "support/Deadline.h"

#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Once a popup menu is up, presses the keys on it (Down n times then Return, or Escape when n < 0).
// Returns a flag that tells afterwards whether a menu appeared, with the texts and check marks it had.
struct MenuSeen
{
    bool shown = false;
    QStringList texts;
    std::vector<bool> checked;
    // A weak pointer, because the timer deletes itself after answering or giving up; it then reads
    // null and Stop() deletes nothing.
    QPointer<QTimer> poll;
    void Stop()
    {
        delete poll.data();
    }
};

std::shared_ptr<MenuSeen> AnswerNextMenu(int downs)
{
    auto seen = std::make_shared<MenuSeen>();
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    auto tries = std::make_shared<int>(0);
    // The lambda shares ownership of the record, so a tick can still write to it if the test has
    // dropped its own copy.
    QObject::connect(poll, &QTimer::timeout, [poll, seen, downs, tries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            // Gives up on the 101st tick without a menu, about half a second at 5 ms a tick.
            if (++*tries > 100)
                poll->deleteLater();
            return;
        }
        // Stopped before any key is sent, so that no further tick can answer the same menu twice.
        poll->stop();
        poll->deleteLater();
        seen->shown = true;
        for (QAction *a : menu->actions()) {
            seen->texts << a->text();
            seen->checked.push_back(a->isChecked());
        }
        if (downs < 0) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        // No entry is highlighted when the menu opens, so the first Down lands on the first entry:
        // 3 picks the third, whichever one is checked.
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    seen->poll = poll;
    poll->start();
    return seen;
}

struct Fixture
{
    static constexpr int kListId = 1042; // the id the dialog gives the list
    QWidget dialog;
    CMenuListCtl *ctl;
    std::vector<int> codes;
    Fixture()
    {
        ctl = new CMenuListCtl(&dialog);
        SetDlgCtrlID(ctl, kListId);
        ctl->setGeometry(10, 10, 120, 24);
        // Each notification must carry the list's id; its code is kept in order of arrival, so
        // tests can count choices as well as check them.
        ctl->SetNotifyHandler([this](QWidget *, int code, void *record) -> LRESULT {
            EXPECT_EQ(static_cast<NMHDR *>(record)->idFrom, kListId);
            codes.push_back(code);
            return 0;
        });
        dialog.resize(200, 60);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    void Click() { QTest::mouseClick(ctl, Qt::LeftButton, {}, QPoint(20, 10)); }
};

QRgb Rgb(COLORREF c) { return ColorFromRef(c).rgb(); }

} // namespace

TEST(MenuListCtl, EmptyControlPaintsFrameAroundWhiteBox)
{
    CMenuListCtl ctl;
    ctl.resize(60, 20);
    QImage img = ctl.grab().toImage();
    EXPECT_EQ(img.pixel(0, 0), Rgb(0x404040));
    // At 60 by 20 the frame takes columns 58 and 59 and rows 18 and 19, but only column 0 and row
    // 0 on the other sides, leaving 1..57 by 1..17 for the box.
    EXPECT_EQ(img.pixel(58, 18), Rgb(0x404040)); // two pixels of frame on the right and bottom
    EXPECT_EQ(img.pixel(59, 19), Rgb(0x404040));
    EXPECT_EQ(img.pixel(1, 1), Rgb(0xFFFFFF));
    EXPECT_EQ(img.pixel(57, 17), Rgb(0xFFFFFF));
    for (int y = 1; y < 18; ++y)
        for (int x = 1; x < 58; ++x)
            ASSERT_EQ(img.pixel(x, y), Rgb(0xFFFFFF)) << x << "," << y; // no text

    ctl.setEnabled(false);
    img = ctl.grab().toImage();
    EXPECT_EQ(img.pixel(30, 10), Rgb(0xC2C2C2));
    EXPECT_EQ(img.pixel(0, 10), Rgb(0x404040));

    ctl.setEnabled(true);
    ctl.AddItem(3, "Wide", true);
    img = ctl.grab().toImage();
    // Counts inside the frame only, since the frame's own grey is below 128 and would pass for
    // text.
    int dark = 0;
    for (int y = 1; y < 18; ++y)
        for (int x = 1; x < 58; ++x)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 5); // the current text is drawn
}

TEST(MenuListCtl, ChoosingNotifiesEvenForTheCurrentItem)
{
    Fixture f;
    f.ctl->AddItem(10, "Ten", false);
    f.ctl->AddItem(20, "Twenty", true);
    f.ctl->AddItem(30, "Thirty", false);

    auto seen = AnswerNextMenu(3); // the third entry
    f.Click();
    EXPECT_TRUE(seen->shown);
    EXPECT_EQ(seen->texts, (QStringList{"Ten", "Twenty", "Thirty"}));
    EXPECT_EQ(seen->checked, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(f.ctl->GetCurrentKey(), 30);
    EXPECT_EQ(f.codes, (std::vector<int>{1}));

    seen = AnswerNextMenu(3); // the current one again
    f.Click();
    EXPECT_EQ(f.ctl->GetCurrentKey(), 30);
    EXPECT_EQ(f.codes, (std::vector<int>{1, 1}));

    seen = AnswerNextMenu(-1); // dismissed
    f.Click();
    EXPECT_TRUE(seen->shown);
    EXPECT_EQ(f.ctl->GetCurrentKey(), 30);
    EXPECT_EQ(f.codes.size(), 2u);
}

TEST(MenuListCtl, SingleCurrentItemIgnoresClicks)
{
    Fixture f;
    f.ctl->AddItem(5, "Only", false);
    auto seen = AnswerNextMenu(-1);
    f.Click();
    EXPECT_TRUE(seen->shown); // one item that is not current still opens the menu

    f.ctl->SelectKey(5);
    seen = AnswerNextMenu(-1);
    f.Click();
    // Gives the 5 ms poll time to look for a menu; without it, a false flag would prove nothing.
    ASSERT_TRUE(LetTimersDueWithinFire(50));
    EXPECT_FALSE(seen->shown);
    seen->Stop();
    EXPECT_TRUE(f.codes.empty());
}

TEST(MenuListCtl, DuplicateKeysResolveToTheFirstItem)
{
    Fixture f;
    f.ctl->AddItem(7, "First", false);
    f.ctl->AddItem(7, "Second", false);
    // Picks the second entry, yet the key is all that is kept: 7 resolves to "First", which then
    // has the only check mark.
    auto seen = AnswerNextMenu(2);
    f.Click();
    EXPECT_EQ(f.ctl->GetCurrentKey(), 7);
    EXPECT_EQ(f.ctl->GetItemText(7), "First");
    seen = AnswerNextMenu(-1);
    f.Click();
    EXPECT_EQ(seen->checked, (std::vector<bool>{true, false}));
}

TEST(MenuListCtl, SelectKeyAndDataExchange)
{
    Fixture f;
    f.ctl->AddItem(1, "One", true);
    f.ctl->AddItem(2, "Two", false);
    // An unknown key leaves the current item alone, whereas -1 clears it.
    f.ctl->SelectKey(99);
    EXPECT_EQ(f.ctl->GetCurrentKey(), 1);
    EXPECT_EQ(f.ctl->GetItemText(99), QString());
    f.ctl->SelectKey(-1);
    EXPECT_EQ(f.ctl->GetCurrentKey(), -1);

    int key = 2;
    DDX_MenuList(false, &f.dialog, Fixture::kListId, key);
    EXPECT_EQ(f.ctl->GetCurrentKey(), 2);
    // Cleared so that the 2 read back can only have come from the control: false writes the key to
    // it, true reads it.
    key = 0;
    DDX_MenuList(true, &f.dialog, Fixture::kListId, key);
    EXPECT_EQ(key, 2);

    QTest::keyClick(f.ctl, Qt::Key_Down); // arrows are swallowed
    EXPECT_EQ(f.ctl->GetCurrentKey(), 2);
    f.ctl->RemoveAllItems();
    EXPECT_EQ(f.ctl->GetCurrentKey(), -1);
    EXPECT_EQ(f.ctl->GetItemCount(), 0);
}

TEST(MenuListCtl, ClickOnAnEmptyControlChangesNothing)
{
    Fixture f;
    // Should a menu open after all, Escape closes it and the test does not hang.
    auto seen = AnswerNextMenu(-1);
    f.Click();
    seen->Stop();
    EXPECT_EQ(f.ctl->GetCurrentKey(), -1);
    EXPECT_TRUE(f.codes.empty());
}
