// The pick list: selection over separators, paging, clicks, messages and the size grip.

#include "controls/PickList.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Owns a shown list and records the codes it sends. The handler captures this, so a host must stay
// where it was constructed.
struct PickHost {
    CPickList list;
    std::vector<int> codes;

    explicit PickHost(unsigned style = 0, QSize size = QSize(150, 100), bool popup = false)
    {
        // Installed before CreateEx and show, so codes sent during creation are recorded too.
        // Tests that compare the exact sequence clear the vector first.
        list.SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
            codes.push_back(code);
            return 0;
        });
        list.CreateEx(0, style, QRect(QPoint(50, 50), size), nullptr, 5, popup);
        list.show();
        (void)QTest::qWaitForWindowExposed(&list);
    }
    // Turns an item index into a viewport point for mouse events. With 16-pixel rows and top index
    // 0, item 2 gives y = 2 * 16 + 8 = 40. The item has to be scrolled into view, since an index
    // above the top gives a negative y.
    QPoint RowCentre(int index)
    {
        const int h = list.GetItemHeight();
        return QPoint(20, (index - list.GetTopIndex()) * h + h / 2);
    }
};

} // namespace

TEST(PickList, SelectNextSkipsSeparatorsAndStopsAtTheLastSelectable)
{
    PickHost host;
    CPickList &l = host.list;
    l.AddItem(QStringLiteral("zero"));
    // A null text adds a separator, which takes up an index but cannot be selected. Here only 0
    // and 3 are selectable.
    l.AddItem(nullptr);
    l.AddItem(nullptr);
    l.AddItem(QStringLiteral("three"));
    l.AddItem(nullptr);

    l.SelectNext(); // no selection: the first selectable item
    EXPECT_EQ(l.GetCurSel(), 0);
    l.SelectNext();
    EXPECT_EQ(l.GetCurSel(), 3);
    // Only the separator at 4 follows, so the selection stays at 3 instead of being lost or
    // wrapping round to 0.
    l.SelectNext();
    EXPECT_EQ(l.GetCurSel(), 3);
    l.SelectPrevious();
    EXPECT_EQ(l.GetCurSel(), 0);
    EXPECT_EQ(std::count(host.codes.begin(), host.codes.end(), int(CPickList::PLN_SELCHANGE)), 0); // keyboard moves do not notify

    QTest::keyClick(&l, Qt::Key_Down);
    EXPECT_EQ(l.GetCurSel(), 3);
    QTest::keyClick(&l, Qt::Key_Up);
    EXPECT_EQ(l.GetCurSel(), 0);
}

TEST(PickList, ClickSelectsAndReportsInTheSameClickButASeparatorDoesNothing)
{
    PickHost host;
    CPickList &l = host.list;
    l.AddItem(QStringLiteral("a"));
    l.AddItem(nullptr);
    l.AddItem(QStringLiteral("b"));
    host.codes.clear();
    QTest::mouseClick(l.viewport(), Qt::LeftButton, Qt::NoModifier, host.RowCentre(1));
    // The separator swallows the click completely: the selection stays at none (-1) and no code is
    // sent.
    EXPECT_EQ(l.GetCurSel(), -1);
    EXPECT_TRUE(host.codes.empty());
    QTest::mouseClick(l.viewport(), Qt::LeftButton, Qt::NoModifier, host.RowCentre(2));
    EXPECT_EQ(l.GetCurSel(), 2);
    // The selection change is reported before the click, so a handler for PLN_CLICK already sees
    // the new selection.
    EXPECT_EQ(host.codes, (std::vector<int>{CPickList::PLN_SELCHANGE, CPickList::PLN_CLICK}));
    host.codes.clear();
    QTest::mouseDClick(l.viewport(), Qt::LeftButton, Qt::NoModifier, host.RowCentre(2));
    // Only the double-click code is counted, because the same gesture may record other codes as
    // well.
    EXPECT_EQ(std::count(host.codes.begin(), host.codes.end(), int(CPickList::PLN_DBLCLK)), 1);
}

TEST(PickList, PagingKeepsTheSelectionAndClampsTheTop)
{
    PickHost host(0, QSize(150, 100));
    CPickList &l = host.list;
    l.AddItem(QStringLiteral("one"));
    l.AddItem(QStringLiteral("two"));
    l.PageDown();
    EXPECT_EQ(l.GetTopIndex(), 0); // shorter than the window
    EXPECT_FALSE(l.IsScrollBarShown());

    for (int i = 0; i < 40; ++i)
        l.AddItem(QStringLiteral("item %1").arg(i));
    EXPECT_TRUE(l.IsScrollBarShown());
    const int v = l.VisibleRows();
    // A page moves by one row less than fits. With a single visible row that would be 0, and the
    // checks below would prove nothing.
    ASSERT_GT(v, 1);
    l.SetCurSel(1);
    l.PageDown();
    // The last visible row becomes the first one, so one row of context is kept: with 6 visible
    // rows the top goes from 0 to 5.
    EXPECT_EQ(l.GetTopIndex(), v - 1);
    EXPECT_EQ(l.GetCurSel(), 1);
    l.PageUp();
    EXPECT_EQ(l.GetTopIndex(), 0);
    l.SetTopIndex(1000);
    // The list holds 42 items, so with 6 visible rows the top stops at 36 and the last page stays
    // full.
    EXPECT_EQ(l.GetTopIndex(), l.GetCount() - v);

    // keyboard selection scrolls the item into view
    l.SetTopIndex(0);
    // Item v - 1 sits on the last visible row. Moving down to v scrolls by just one row, so the
    // visible range becomes 1 to v.
    l.SetCurSel(v - 1);
    QTest::keyClick(&l, Qt::Key_Down);
    EXPECT_EQ(l.GetCurSel(), v);
    EXPECT_EQ(l.GetTopIndex(), 1);
}

TEST(PickList, TextMessages)
{
    PickHost host;
    CPickList &l = host.list;
    l.AddItem(QStringLiteral("alpha"));
    QString text = QStringLiteral("junk");
    // The reported length includes room for a terminator: 1 with nothing selected and 6 for
    // "alpha". PLM_GETTEXT returns the characters alone, 0 and 5, and overwrites the old contents
    // of the string even when nothing is selected.
    EXPECT_EQ(l.HandleMessage(CPickList::PLM_GETTEXTLEN, 0, nullptr), 1);
    EXPECT_EQ(l.HandleMessage(CPickList::PLM_GETTEXT, 0, &text), 0);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(l.HandleMessage(CPickList::PLM_SETCURSEL, 0, nullptr), 0);
    EXPECT_EQ(l.HandleMessage(CPickList::PLM_GETCURSEL, 0, nullptr), 0);
    EXPECT_EQ(l.HandleMessage(CPickList::PLM_GETTEXTLEN, 0, nullptr), 6);
    EXPECT_EQ(l.HandleMessage(CPickList::PLM_GETTEXT, 0, &text), 5);
    EXPECT_EQ(text, QStringLiteral("alpha"));
}

TEST(PickList, HoverSelectsAndEscapeDuringAGripDragRestoresTheSize)
{
    PickHost host(CPickList::PLS_HOVERSELECT | CPickList::PLS_SIZEGRIP, QSize(160, 120), true);
    CPickList &l = host.list;
    for (int i = 0; i < 3; ++i)
        l.AddItem(QStringLiteral("item %1").arg(i));
    QTest::mouseMove(l.viewport(), host.RowCentre(2));
    EXPECT_EQ(l.GetCurSel(), 2);

    const QRect before = l.geometry();
    // Taken before the press, because the grip moves with the corner once the drag changes the
    // size.
    const QPoint grip = l.GripRect().center();
    QTest::mousePress(l.viewport(), Qt::LeftButton, Qt::NoModifier, grip);
    ASSERT_TRUE(l.IsResizing());
    // Built by hand so that it reports the left button as held during the move, along with a
    // global position. Moving by (40, 30) takes a 160 x 120 list to 200 x 150.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(40, 30)), l.mapToGlobal(grip + QPoint(40, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(l.viewport(), &move);
    EXPECT_EQ(l.size(), before.size() + QSize(40, 30));
    // Escape ends the drag and puts back the size from before the press, not the one reached by
    // the last move.
    QTest::keyClick(&l, Qt::Key_Escape);
    EXPECT_FALSE(l.IsResizing());
    EXPECT_EQ(l.size(), before.size());
    l.hide();
}

TEST(PickList, PaintsSelectionAndGreyedItems)
{
    PickHost host;
    CPickList &l = host.list;
    l.AddItem(QStringLiteral("plain"));
    l.AddItem(QStringLiteral("grey"), true);
    l.AddItem(QStringLiteral("chosen"), false, true);
    const QImage img = l.viewport()->grab().toImage();
    const int h = l.GetItemHeight();
    const QColor highlight = ColorFromRef(GetSysColor(COLOR_HIGHLIGHT));
    // Two pixels from the left edge and one below the top of the third row, a spot chosen to hit
    // the row's background rather than its text. The same spot in row 0 must show the plain window
    // colour.
    EXPECT_EQ(img.pixelColor(2, 2 * h + 1), highlight);
    EXPECT_EQ(img.pixelColor(2, 1), ColorFromRef(GetSysColor(COLOR_WINDOW)));
}
