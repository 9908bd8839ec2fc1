/*
 * Drives an owner-drawn cell list through its public calls and through simulated clicks, wheel
 * turns and keys, and checks both its getters and the callbacks it makes. Most tests build the
 * list with MakeList, act on it, and compare what the RecordingOwner logged with exact expected
 * values. A fresh list numbers its ids from 1, so item i starts with data 100 + i and id i + 1,
 * and many expected numbers rest on that. Tests that send mouse, wheel or key input show the list
 * first, and several clear the owner's log so that a comparison covers only the last step.
 */
#include "controls/OwnerCellCtl.h"

#include "common/AppEvents.h"
#include "common/MyException.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Item data in these tests are small integers smuggled through the pointer.
void *D(intptr_t v) { return reinterpret_cast<void *>(v); }
intptr_t V(void *p) { return reinterpret_cast<intptr_t>(p); }

// One DrawItem call as the owner received it. The painter is left out because it is only usable
// during the call.
struct Draw
{
    int index, state;
    QRect cell, clip;
};

// Owner that logs its callbacks in call order and paints plain colours the tests can read back.
// With all switches at their defaults it accepts each draw and leaves comparison to the base
// class.
class RecordingOwner : public COwnerCellCtlOwner
{
public:
    std::vector<int> selectionChanges;
    std::vector<intptr_t> released;
    std::vector<Draw> draws;
    int topChanges = 0;
    bool declineFirstDraw = false; // answer false at state 1
    bool descending = false;       // compare by data, largest first
    std::function<void()> onDraw;  // called after each draw is recorded

    void SelectionChanged(COwnerCellCtl *, int index) override { selectionChanges.push_back(index); }
    void OnItemReleased(COwnerCellCtl *, void *data) override { released.push_back(V(data)); }
    void TopIndexChanged(COwnerCellCtl *) override { ++topChanges; }
    bool DrawItem(COwnerCellCtl *ctl, QPainter *dc, int index, const QRect &cell, const QRect &clip, int state) override
    {
        // Recorded before anything can return, so a declined draw is logged too, and onDraw
        // already finds this draw in the vector.
        draws.push_back({index, state, cell, clip});
        if (onDraw)
            onDraw();
        // Returning false without painting makes the list queue the cell. The later call comes
        // with DRAW_IDLE, fails this condition and is painted below.
        if (declineFirstDraw && state == COwnerCellCtl::DRAW_MAYDEFER)
            return false;
        // An empty cell arrives with index -1. White against green lets a pixel test tell it from
        // an item.
        dc->fillRect(cell, index < 0 ? Qt::white : Qt::green);
        // The && keeps the -1 of an empty cell from reaching IsItemSelected.
        COwnerCellCtl::DrawCellBorder(dc, cell, index >= 0, index >= 0 && ctl->IsItemSelected(index));
        return true;
    }
    int CompareItems(COwnerCellCtl *ctl, int a, void *da, int b, void *db) override
    {
        if (!descending)
            return COwnerCellCtlOwner::CompareItems(ctl, a, da, b, db);
        // A negative result puts a first, so larger data sort to the front. Equal data must give 0
        // for the order to be consistent.
        return V(da) > V(db) ? -1 : (V(da) < V(db) ? 1 : 0);
    }
};

// Builds a list of 200 x 100 pixels without a parent, holding data 100, 101 and so on. The default
// style asks for a vertical bar; pass 0 for none, or WS_HSCROLL for a horizontal strip. The list
// is not shown here, so tests that need real events call ShowList afterwards.
std::unique_ptr<COwnerCellCtl> MakeList(RecordingOwner &owner, int count, int across, int down, unsigned flags = 0,
                                        unsigned style = COwnerCtl::WS_VSCROLL)
{
    auto ctl = std::make_unique<COwnerCellCtl>(across, down, flags, &owner);
    ctl->Create(style, QRect(0, 0, 200, 100), nullptr, 7);
    std::vector<void *> data;
    for (int i = 0; i < count; ++i)
        data.push_back(D(100 + i));
    EXPECT_EQ(ctl->SetItems(count, data.data()), count);
    return ctl;
}

// The ASSERT works only in a void function, and a failure leaves this helper but not the calling
// test. The last processEvents delivers what showing has queued, so that it does not mix with the
// events a test provokes.
void ShowList(COwnerCellCtl *ctl)
{
    ctl->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ctl));
    QCoreApplication::processEvents();
}

// v counts visible cells from the top left and is not an item index: with top index 4, cell 1
// holds item 5.
QPoint CellCentre(COwnerCellCtl *ctl, int v)
{
    return ctl->GetCellRect(v).center();
}

// Sends the event straight to the target, so the list has handled it on return. A delta of 120 is
// one notch, and negative values scroll down.
void SendWheel(QWidget *target, int delta)
{
    const QPointF pos(5, 5);
    QWheelEvent ev(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &ev);
}

} // namespace

TEST(OwnerCellCtl, InsertKeepsIdsAndSelectionNumbersWithTheirItems)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 7, 4, 2, COwnerCellCtl::OCS_MULTISELECT);
    // Selected in the opposite order to their positions, so item 5 gets number 1 and item 2 gets
    // number 2. A mix-up of position and selection number would then show.
    ctl->SetItemSelected(5, true);
    ctl->SetItemSelected(2, true);
    const auto id2 = ctl->GetItemId(2), id5 = ctl->GetItemId(5);
    const int n2 = ctl->GetSelectOrder(2), n5 = ctl->GetSelectOrder(5);
    EXPECT_EQ(n5, 1);
    EXPECT_EQ(n2, 2);

    // Ids 1 to 7 are taken, so the new item gets 8. Inserting at 0 moves old items 2 and 5 to 3
    // and 6; ids, numbers and selection must move with them.
    const ITEMHANDLE h = ctl->InsertItem(0, D(1));
    EXPECT_EQ(h, (ITEMHANDLE{0, 8}));
    EXPECT_EQ(ctl->GetSelectedCount(), 2);
    EXPECT_TRUE(ctl->IsItemSelected(3));
    EXPECT_TRUE(ctl->IsItemSelected(6));
    EXPECT_EQ(ctl->GetSelectOrder(3), n2);
    EXPECT_EQ(ctl->GetSelectOrder(6), n5);
    EXPECT_EQ(ctl->GetItemId(3), id2);
    EXPECT_EQ(ctl->GetItemId(6), id5);
    EXPECT_EQ(ctl->FindItemById(id5), 6);
    EXPECT_EQ(ctl->GetItemData(ITEMREF::ById(id5)), D(105));
    // The search includes the start index: 4 and 5 are not selected, so it stops at 6.
    EXPECT_EQ(ctl->GetNextSelected(4), (ITEMHANDLE{6, id5}));

    // Positions outside 0..count fail and leave the list alone, but the id counter has moved on.
    EXPECT_EQ(ctl->InsertItem(99, D(2)), ITEMHANDLE{});
    EXPECT_EQ(ctl->GetItemCount(), 8);
    // Index 8 equals the count and appends. The id is 10 because the refused call used up 9.
    EXPECT_EQ(ctl->InsertItem(8, D(3)).id, 10u);
}

TEST(OwnerCellCtl, DeleteAllReleasesEveryItemAndIdsAreNeverReused)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 3, 2, 2);
    // Id 2 is the item at index 1, with data 101.
    ctl->DeleteItem(ITEMREF::ById(2));
    EXPECT_EQ(owner.released, (std::vector<intptr_t>{101}));
    ctl->DeleteItem(ITEMREF::ById(2)); // gone already: nothing happens
    // An index beyond the end is ignored just as an unknown id is, and nothing is released for it.
    ctl->DeleteItem(57);
    EXPECT_EQ(owner.released.size(), 1u);

    ctl->DeleteAllItems();
    // The two remaining items are released in list order, after the 101 from the single deletion.
    EXPECT_EQ(owner.released, (std::vector<intptr_t>{101, 100, 102}));
    EXPECT_EQ(ctl->GetItemCount(), 0);
    EXPECT_EQ(ctl->GetTopIndex(), 0);
    // Ids continue at 4 although the list is empty, so an old id cannot come to mean a new item.
    EXPECT_EQ(ctl->InsertItem(0, D(9)), (ITEMHANDLE{0, 4}));
}

TEST(OwnerCellCtl, ClickingTheOnlySelectedItemAgainDoesNothing)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 20, 4, 2);
    ShowList(ctl.get());
    QTest::mouseClick(ctl->viewport(), Qt::LeftButton, {}, CellCentre(ctl.get(), 5));
    EXPECT_EQ(owner.selectionChanges, (std::vector<int>{5}));
    EXPECT_EQ(ctl->GetFocusItem(), 5);
    // Scrolls by one row so that item 5 moves from cell 5 to cell 1. The counter is read after
    // this call, so only a scroll caused by the click could change it.
    ctl->SetTopIndex(4);
    const int topChanges = owner.topChanges;
    QTest::mouseClick(ctl->viewport(), Qt::LeftButton, {}, CellCentre(ctl.get(), 1)); // item 5 again
    EXPECT_EQ(owner.selectionChanges, (std::vector<int>{5}));
    EXPECT_EQ(ctl->GetTopIndex(), 4);
    EXPECT_EQ(owner.topChanges, topChanges);
}

TEST(OwnerCellCtl, ShiftAndCtrlClicksInMultipleSelection)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 8, 4, 2, COwnerCellCtl::OCS_MULTISELECT);
    ShowList(ctl.get());
    // A plain click sets the anchor from which both Shift-clicks below extend.
    QTest::mouseClick(ctl->viewport(), Qt::LeftButton, {}, CellCentre(ctl.get(), 3));
    EXPECT_EQ(ctl->GetAnchor(), 3);
    owner.selectionChanges.clear();

    QTest::mouseClick(ctl->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(ctl.get(), 7));
    // The range is 3 to 7, but item 3 was selected already, and only items whose state changes are
    // reported.
    EXPECT_EQ(owner.selectionChanges, (std::vector<int>{4, 5, 6, 7}));
    owner.selectionChanges.clear();
    QTest::mouseClick(ctl->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(ctl.get(), 5));
    // The range shrinks to 3 to 5 around the same anchor, so just the two items that lose their
    // selection are reported.
    EXPECT_EQ(owner.selectionChanges, (std::vector<int>{6, 7}));
    std::vector<int> selected;
    // GetNextSelected includes its start index, so the loop must continue at index + 1 or it would
    // find the same item for ever. An index of -1 ends it.
    for (ITEMHANDLE h = ctl->GetFirstSelected(); h.index != -1; h = ctl->GetNextSelected(h.index + 1))
        selected.push_back(h.index);
    EXPECT_EQ(selected, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ctl->GetAnchor(), 3);
    EXPECT_EQ(ctl->GetFocusItem(), 5);
    // Numbers rise outwards from the anchor.
    EXPECT_LT(ctl->GetSelectOrder(3), ctl->GetSelectOrder(4));
    EXPECT_LT(ctl->GetSelectOrder(4), ctl->GetSelectOrder(5));

    // Ctrl-click on the only selected item deselects it and keeps the anchor.
    ctl->SelectItem(2, false);
    // SelectItem above may have reported changes of its own; they must not count for the click.
    owner.selectionChanges.clear();
    QTest::mouseClick(ctl->viewport(), Qt::LeftButton, Qt::ControlModifier, CellCentre(ctl.get(), 2));
    // The deselection is reported with the item's own index, not with -1.
    EXPECT_EQ(owner.selectionChanges, (std::vector<int>{2}));
    EXPECT_EQ(ctl->GetSelectedCount(), 0);
    EXPECT_EQ(ctl->GetAnchor(), 2);
}

// Selecting an id that does not exist clears the selection either way. The owner is told, with
// index -1, only if OCS_NOTIFYEMPTYSELECTION is set; item 1 losing its selection is not reported
// by itself.
TEST(OwnerCellCtl, SelectingAnUnknownIdNotifiesOnlyWithFlag8)
{
    for (unsigned flags : {0u, unsigned(COwnerCellCtl::OCS_NOTIFYEMPTYSELECTION)}) {
        RecordingOwner owner;
        auto ctl = MakeList(owner, 5, 2, 2, flags);
        ctl->SelectItem(1, false);
        owner.selectionChanges.clear();
        ctl->SelectItem(ITEMREF::ById(999), true);
        EXPECT_EQ(ctl->GetSelectedCount(), 0) << flags;
        EXPECT_EQ(owner.selectionChanges, flags ? std::vector<int>{-1} : std::vector<int>{}) << flags;
    }
}

TEST(OwnerCellCtl, SortedInsertionAndSortingKeepIdsAndNumbers)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 3, 2, 2);
    EXPECT_EQ(ctl->InsertSorted(D(1)).index, 3); // default comparison appends

    owner.descending = true;
    ctl->SelectItem(ITEMREF::ById(2), false); // data 101
    const int number = ctl->GetSelectOrder(ITEMREF::ById(2));
    // Ids travel with the data: 102 keeps id 3, 101 keeps id 2, and 1, inserted fourth, keeps id
    // 4.
    ctl->SortItems(); // 102, 101, 100, 1
    std::vector<intptr_t> order;
    for (int i = 0; i < ctl->GetItemCount(); ++i)
        order.push_back(V(ctl->GetItemData(i)));
    EXPECT_EQ(order, (std::vector<intptr_t>{102, 101, 100, 1}));
    EXPECT_EQ(ctl->GetItemId(0), 3u);
    EXPECT_EQ(ctl->GetItemId(3), 4u);
    EXPECT_EQ(ctl->FindItemById(2), 1);
    EXPECT_EQ(ctl->GetSelectOrder(1), number);
    // The new 101 lands in front of the equal item already at index 1. The list is now 102, 101,
    // 101, 100, 1, which is why 50 goes to index 4 next.
    EXPECT_EQ(ctl->InsertSorted(D(101)).index, 1); // binary search with the owner's comparison
    EXPECT_EQ(ctl->InsertSorted(D(50)).index, 4);
}

// A failed lookup must raise E_INVALIDARG with a message naming a number that differs by kind of
// failure and between the const and non-const overloads. These numbers are literal parts of the
// expected text, so the messages must keep them wherever the code moves.
TEST(OwnerCellCtl, MissingItemRaisesInvalidArgWithItsLine)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 2, 2, 2);
    ITEMREF badKind;
    badKind.kind = 5;
    struct Case
    {
        ITEMREF ref;
        int line, constLine;
    } cases[] = {{ITEMREF(2), 1112, 1135}, {ITEMREF(-1), 1112, 1135}, {ITEMREF::ById(77), 1118, 1141}, {badKind, 1125, 1148}};
    for (const Case &c : cases) {
        for (bool readOnly : {false, true}) {
            try {
                // The cast picks the const overload, which has its own set of numbers.
                if (readOnly)
                    static_cast<const COwnerCellCtl &>(*ctl).GetItemRecord(c.ref);
                else
                    ctl->GetItemRecord(c.ref);
                ADD_FAILURE() << "no exception for line " << c.line;
            } catch (const CMyException &e) {
                EXPECT_EQ(e.hr(), E_INVALIDARG);
                const QString text = e.message();
                const int line = readOnly ? c.constLine : c.line;
                EXPECT_TRUE(text.contains(QStringLiteral("OwnerCellCtl(%1)").arg(line))) << text.toStdString();
            }
        }
    }
    EXPECT_EQ(ctl->GetItemRecord(ITEMREF::ById(2)).data, D(101));
}

// In the row layout the bar counts rows and its maximum is count / across: 10 / 4 and 8 / 4 both
// give 2. The highest top index is (max - page + 1) * across, here (2 - 2 + 1) * 4 = 4. In the
// strip the bar counts items, giving 10 - 4 + 1 = 7. An empty list has maximum -1 and stays at 0.
TEST(OwnerCellCtl, TopIndexClampAndScrollRange)
{
    struct Case
    {
        int count, across, down;
        bool strip;
        int maxTop, barMax, barPage;
    } cases[] = {
        {10, 4, 2, false, 4, 2, 2}, // rows 4-7 and 8-9
        {8, 4, 2, false, 4, 2, 2},  // an empty last row stays reachable
        {10, 4, 1, true, 7, 10, 4}, // items 7-9 and one empty cell
        {0, 4, 2, false, 0, -1, 2},
    };
    for (const Case &c : cases) {
        RecordingOwner owner;
        auto ctl = MakeList(owner, c.count, c.across, c.down, 0, c.strip ? COwnerCtl::WS_HSCROLL : COwnerCtl::WS_VSCROLL);
        // Far beyond any valid position, so the getter returns the clamped maximum.
        ctl->SetTopIndex(1000);
        EXPECT_EQ(ctl->GetTopIndex(), c.maxTop) << c.count;
        const auto info = ctl->GetBarInfo();
        EXPECT_EQ(info.bar, c.strip ? COwnerCellCtl::SB_HORZ : COwnerCellCtl::SB_VERT);
        EXPECT_EQ(info.max, c.barMax) << c.count;
        EXPECT_EQ(info.page, c.barPage) << c.count;
        ctl->SetTopIndex(-5);
        EXPECT_EQ(ctl->GetTopIndex(), 0);
    }
}

// 100 pixels do not divide by 3, so the cells are 33, 33 and 34 wide: the last one takes the
// remainder and no gap is left at the edge. The rectangles exist although the list has no items.
TEST(OwnerCellCtl, CellsTileTheClientArea)
{
    RecordingOwner owner;
    COwnerCellCtl ctl(3, 1, 0, &owner);
    ctl.Create(0, QRect(0, 0, 100, 20), nullptr, 1);
    EXPECT_EQ(ctl.GetCellRect(0), QRect(0, 0, 33, 20));
    EXPECT_EQ(ctl.GetCellRect(1), QRect(33, 0, 33, 20));
    EXPECT_EQ(ctl.GetCellRect(2), QRect(66, 0, 34, 20));
}

TEST(OwnerCellCtl, WheelScrollsWholeNotchesOnlyWithABar)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 40, 4, 2);
    ShowList(ctl.get());
    // Half a notch up and half a notch down: neither may move the list.
    SendWheel(ctl->viewport(), 60);
    SendWheel(ctl->viewport(), -60);
    EXPECT_EQ(ctl->GetTopIndex(), 0);
    // Two notches down move two rows of four items, to index 8. One notch up then returns to 4.
    SendWheel(ctl->viewport(), -240);
    EXPECT_EQ(ctl->GetTopIndex(), 8);
    SendWheel(ctl->viewport(), 120);
    EXPECT_EQ(ctl->GetTopIndex(), 4);

    RecordingOwner owner2;
    auto bare = MakeList(owner2, 40, 4, 2, 0, 0); // row layout, no vertical bar
    ShowList(bare.get());
    SendWheel(bare->viewport(), -240);
    EXPECT_EQ(bare->GetTopIndex(), 0);
    // A line step needs the bar, just as the wheel does, while the page step below moves two rows
    // of four without one.
    bare->HandleScroll(COwnerCellCtl::SB_LINEDOWN, 0);
    EXPECT_EQ(bare->GetTopIndex(), 0);
    bare->HandleScroll(COwnerCellCtl::SB_PAGEDOWN, 0); // paging still works
    EXPECT_EQ(bare->GetTopIndex(), 8);
}

TEST(OwnerCellCtl, AutoHiddenBarCountsAsAbsent)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 4, 4, 2, COwnerCellCtl::OCS_AUTOHIDESCROLL);
    ShowList(ctl.get());
    // Four items fit into the eight cells, so the style bit is removed. The list remembers which
    // bar it had in order to bring the same one back.
    EXPECT_FALSE(ctl->GetStyle() & COwnerCtl::WS_VSCROLL);
    EXPECT_EQ(ctl->GetRememberedScrollBar(), COwnerCellCtl::SB_VERT);
    // 24 items make six rows for two visible ones, so the bar returns and the wheel works again.
    for (int i = 0; i < 20; ++i)
        ctl->InsertItem(ctl->GetItemCount(), D(i));
    EXPECT_TRUE(ctl->GetStyle() & COwnerCtl::WS_VSCROLL);
    SendWheel(ctl->viewport(), -120);
    EXPECT_EQ(ctl->GetTopIndex(), 4);
}

TEST(OwnerCellCtl, KeyboardNavigation)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 10, 4, 2);
    ShowList(ctl.get());
    QTest::keyClick(ctl.get(), Qt::Key_Down); // no focus: Down selects across - 1
    EXPECT_EQ(ctl->GetFirstSelected().index, 3);

    RecordingOwner owner2;
    auto ctl2 = MakeList(owner2, 10, 4, 2);
    ShowList(ctl2.get());
    QTest::keyClick(ctl2.get(), Qt::Key_Right); // no focus: Right selects 0
    EXPECT_EQ(ctl2->GetFirstSelected().index, 0);
    // One row down is 0 + 4. Item 4 is in the second visible row, so nothing scrolls.
    QTest::keyClick(ctl2.get(), Qt::Key_Down);
    EXPECT_EQ(ctl2->GetFocusItem(), 4);
    EXPECT_EQ(ctl2->GetTopIndex(), 0);
    // Item 8's row would start the view at 8, but ten items in 4 x 2 allow a top index of at most
    // 4.
    QTest::keyClick(ctl2.get(), Qt::Key_Down); // off the last visible row: its row becomes the first (clamped)
    EXPECT_EQ(ctl2->GetFocusItem(), 8);
    EXPECT_EQ(ctl2->GetTopIndex(), 4);
    // 8 + 4 = 12 is past the last item, so the focus stays where it is.
    QTest::keyClick(ctl2.get(), Qt::Key_Down); // beyond the list: selection stays, scrolling is clamped
    EXPECT_EQ(ctl2->GetFocusItem(), 8);
    EXPECT_EQ(ctl2->GetTopIndex(), 4);
    QTest::keyClick(ctl2.get(), Qt::Key_Home);
    EXPECT_EQ(ctl2->GetFocusItem(), 0);
    EXPECT_EQ(ctl2->GetTopIndex(), 0);
    QTest::keyClick(ctl2.get(), Qt::Key_End);
    EXPECT_EQ(ctl2->GetFocusItem(), 9);
    EXPECT_EQ(ctl2->GetTopIndex(), 4);
}

TEST(OwnerCellCtl, DeferredItemsAreDrawnAtIdleOnePerEvent)
{
    RecordingOwner owner;
    owner.declineFirstDraw = true;
    auto ctl = MakeList(owner, 20, 4, 2, COwnerCellCtl::OCS_DEFERDRAW);
    ShowList(ctl.get());
    // Every draw of this pass is declined, which queues all eight visible cells.
    ctl->PaintNow();
    ASSERT_EQ(ctl->GetDeferredDraws().size(), 8u);
    for (const auto &[index, clip] : ctl->GetDeferredDraws())
        EXPECT_EQ(clip, ctl->GetCellRect(index));

    owner.draws.clear();
    for (int expected = 0; expected < 8; ++expected) {
        // Each idle event draws one queued item, lowest index first, and returns true, the eighth
        // included. Only the call that finds an empty queue returns false.
        EXPECT_TRUE(RaiseIdleTimeEvent()) << expected;
        ASSERT_EQ(owner.draws.size(), size_t(expected + 1));
        EXPECT_EQ(owner.draws.back().index, expected);
        EXPECT_EQ(owner.draws.back().state, COwnerCellCtl::DRAW_IDLE);
        EXPECT_EQ(owner.draws.back().clip, owner.draws.back().cell);
    }
    EXPECT_FALSE(RaiseIdleTimeEvent()); // nothing left: no more idle time asked for
    EXPECT_EQ(owner.draws.size(), 8u);

    // Scrolling before the idle time drops what was queued.
    ctl->PaintNow();
    EXPECT_FALSE(ctl->GetDeferredDraws().empty());
    // The queued clips belong to the cells of the old position, so they are useless once the view
    // has moved.
    ctl->SetTopIndex(8);
    EXPECT_TRUE(ctl->GetDeferredDraws().empty());
    owner.draws.clear();
    EXPECT_FALSE(RaiseIdleTimeEvent());
    EXPECT_TRUE(owner.draws.empty());
}

// Calls arriving within the delay are collected: each one restarts the wait, and then the items
// are drawn one by one in index order, whatever order they were asked for in.
TEST(OwnerCellCtl, RedrawItemLaterWaitsForTheLastCallThenSpacesDraws)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 8, 4, 2);
    ShowList(ctl.get());
    // Shared with a timer that may outlive a failed test.
    struct Seen {
        QElapsedTimer clock;
        std::vector<qint64> times; // when each draw happened
        std::size_t drawsWhenTheCheckFired = 0;
        bool checkFired = false;
    };
    const auto seen = std::make_shared<Seen>();
    seen->clock.start();
    ctl->RedrawItemLater(5, 200);
    ctl->RedrawItemLater(1, 200);
    ctl->RedrawItemLater(3, 200);
    // Taken after the last call, since the delay runs from there.
    const qint64 lastCall = seen->clock.elapsed();
    owner.draws.clear();
    // At the first draw a check starts that fires well before the delay could pass again:
    // the other draws must come first, each on its own short timer, not after the delay.
    owner.onDraw = [&owner, seen] {
        seen->times.push_back(seen->clock.elapsed());
        // The check comes 150 ms after the first draw, sooner than the 200 ms delay. If each item
        // waited for the full delay, only one draw would be recorded by then, not three.
        if (seen->times.size() == 1)
            QTimer::singleShot(150, Qt::PreciseTimer, [&owner, seen] {
                seen->checkFired = true;
                seen->drawsWhenTheCheckFired = owner.draws.size();
            });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen->checkFired; }, 30000));
    // Removes the hook so that later draws no longer write to the shared record.
    owner.onDraw = nullptr;
    EXPECT_EQ(seen->drawsWhenTheCheckFired, 3u);
    ASSERT_EQ(owner.draws.size(), 3u);
    EXPECT_EQ(owner.draws[0].index, 1);
    EXPECT_EQ(owner.draws[1].index, 3);
    EXPECT_EQ(owner.draws[2].index, 5);
    for (const Draw &d : owner.draws)
        EXPECT_EQ(d.state, COwnerCellCtl::DRAW_NORMAL);
    // Lower bounds only: a busy machine makes timers late, and a coarse timer is never more
    // than 5% early.
    ASSERT_EQ(seen->times.size(), 3u);
    // 5% early would be 190 ms, so 180 leaves some room for rounding in the clock readings.
    EXPECT_GE(seen->times[0] - lastCall, 180);
    EXPECT_GE(seen->times[1] - seen->times[0], 5);
    EXPECT_GE(seen->times[2] - seen->times[1], 5);
    // The timer id returns to 0 once the last item is drawn.
    EXPECT_EQ(ctl->GetPendingRedrawTimer(), 0u);
}

TEST(OwnerCellCtl, PaintedCellsAndBorderColours)
{
    RecordingOwner owner;
    // Style 0 means no scroll bar takes space from the client area. The grab renders the list
    // without showing it.
    auto ctl = MakeList(owner, 3, 2, 2, 0, 0);
    ctl->SelectItem(1, false);
    const QImage img = ctl->grab().toImage();
    // 200 x 100 client: cells of 100 x 50.
    EXPECT_EQ(img.pixelColor(50, 25), QColor(Qt::green));
    EXPECT_EQ(img.pixelColor(150, 75), QColor(Qt::white)); // the empty fourth cell is drawn with index -1
    // The three corners show the three border colours: item 0 not selected, item 1 selected, and
    // the empty fourth cell.
    EXPECT_EQ(img.pixel(0, 0), qRgb(0xA0, 0xA0, 0xA0));
    EXPECT_EQ(img.pixel(100, 0), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(img.pixel(199, 99), qRgb(0xC4, 0xC4, 0xC4));
    bool sawEmpty = false;
    for (const Draw &d : owner.draws)
        sawEmpty |= d.index == -1 && d.state == COwnerCellCtl::DRAW_NORMAL;
    EXPECT_TRUE(sawEmpty);
}

TEST(OwnerCellCtl, DeletionAndLayoutChangesKeepTheViewValid)
{
    RecordingOwner owner;
    auto ctl = MakeList(owner, 20, 4, 2);
    ctl->SelectItem(13, false);
    ctl->SetItemSelected(2, false); // not selected: nothing
    // The new page holds four items, so 13 / 4 * 4 = 12 becomes the top index and keeps the
    // focused item in view.
    ctl->SetLayout(2, 2);           // the focus's page: 13 / 4 * 4
    EXPECT_EQ(ctl->GetTopIndex(), 12);
    EXPECT_GE(owner.topChanges, 1);

    ctl->DeleteItem(5); // below the focus: anchor and focus reset, the selection moves down
    EXPECT_EQ(ctl->GetAnchor(), -1);
    EXPECT_EQ(ctl->GetFocusItem(), -1);
    EXPECT_TRUE(ctl->IsItemSelected(12));
    // Id 14 belongs to the item that stood at index 13 before the deletion.
    EXPECT_EQ(ctl->FindItemById(14), 12);

    ctl->SetTopIndex(16); // 19 items in 2 x 2: the last page starts at 16
    EXPECT_EQ(ctl->GetTopIndex(), 16);
    // Deletes from the end until 15 items are left. The old top index 16 would then lie past the
    // last item.
    for (int i = 0; i < 4; ++i)
        ctl->DeleteItem(ctl->GetItemCount() - 1);
    EXPECT_EQ(ctl->GetItemCount(), 15);
    EXPECT_LT(ctl->GetTopIndex(), ctl->GetItemCount()); // scrolled back onto the items
    // Scrolling back must still land on the start of a row, a multiple of the two columns.
    EXPECT_EQ(ctl->GetTopIndex() % 2, 0);

    // While redraw is off the scroll bar is left alone; turning it on brings it up to date.
    const bool previous = ctl->SetRedraw(false);
    EXPECT_TRUE(previous);
    for (int i = 0; i < 10; ++i)
        ctl->InsertItem(0, D(i));
    // The list holds 25 items here, but the bar still shows the 15 it knew before redraw was
    // turned off.
    EXPECT_EQ(ctl->GetBarInfo().max, 15 / 2);
    ctl->SetRedraw(true);
    EXPECT_EQ(ctl->GetBarInfo().max, 25 / 2);
}

// The image lists' focus marker: a cross on white beside the list, shown while the list has
// the keyboard focus and hidden when the focus moves on.
TEST(OwnerCellCtl, FocusMarkerFollowsTheKeyboardFocus)
{
    QWidget window;
    window.resize(240, 160);
    RecordingOwner owner;
    auto *list = new COwnerCellCtl(2, 2, 0, &owner);
    list->Create(COwnerCtl::WS_VISIBLE, QRect(0, 0, 200, 100), &window, 7);
    list->setFocusPolicy(Qt::StrongFocus);
    auto *other = new QLineEdit(&window);
    other->setGeometry(0, 120, 100, 20);
    QWidget *marker = list->CreateFocusMarker(&window);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->objectName(), QString::number(COwnerCellCtl::IDC_FOCUS_MARKER));
    EXPECT_EQ(marker->parentWidget(), &window);
    // With 11 x 11 pixels the centre is exactly (5, 5), the point checked below.
    marker->setGeometry(224, 144, 11, 11);
    const QImage cross = marker->grab().toImage();
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(cross.pixel(5, 5) & 0xFFFFFFu, 0u) << "black at the centre";
    EXPECT_EQ(cross.pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu) << "white in the corner";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Focus changes take effect only in the active window. The processEvents calls let them reach
    // the marker before it is checked.
    window.activateWindow();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(marker->isVisible());
    list->setFocus();
    QApplication::processEvents();
    // Without real focus the visibility check that follows would prove nothing.
    ASSERT_TRUE(list->hasFocus());
    EXPECT_TRUE(marker->isVisible());
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(marker->isVisible());
}
