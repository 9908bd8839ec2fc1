/*
 * Shows a list of items as a grid of cells and handles their selection, scrolling, sorting and
 * drawing. Items sit in a vector; a map from id to index and a map from selected index to
 * selection number run beside it, and inserting, deleting and sorting keep the three in step.
 * Paint, input and notices go to the owner when there is one, and its default methods call
 * straight back into the control, so an owner overrides just the steps it wants. m_top is the item
 * shown in the first cell; bar, wheel and keys move it through SetTopIndex. Cells whose drawing
 * was put off wait in m_deferred for idle time.
 */
#include "controls/OwnerCellCtl.h"

#include "common/EventGuard.h"
#include "common/AppEvents.h"
#include "common/MyException.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// ---------------------------------------------------------------------------------------------------------
// Owner defaults.

void COwnerCellCtlOwner::OnItemInserted(COwnerCellCtl *ctl, int index, void *data) { ctl->OnItemInserted(index, data); }
void COwnerCellCtlOwner::OnItemReleased(COwnerCellCtl *ctl, void *data) { ctl->OnItemReleased(data); }
// The result counts in a paint with DRAW_MAYDEFER: false there queues the cell for an idle-time
// draw with DRAW_IDLE. Direct draws ignore it.
bool COwnerCellCtlOwner::DrawItem(COwnerCellCtl *ctl, QPainter *dc, int index, const QRect &rcCell,
                                  const QRect &rcClip, int state)
{
    return ctl->DrawItem(dc, index, rcCell, rcClip, state);
}
int COwnerCellCtlOwner::CompareItems(COwnerCellCtl *ctl, int indexA, void *dataA, int indexB, void *dataB)
{
    return ctl->CompareItems(indexA, dataA, indexB, dataB);
}
// Index is -1 when the point lies on no item, so an override must test it before using it.
void COwnerCellCtlOwner::CellLButtonDown(COwnerCellCtl *ctl, int index, const QRect &rc, unsigned flags, int x, int y)
{
    ctl->CellLButtonDown(index, rc, flags, x, y);
}
void COwnerCellCtlOwner::CellLButtonUp(COwnerCellCtl *ctl, int index, const QRect &rc, unsigned flags, int x, int y)
{
    ctl->CellLButtonUp(index, rc, flags, x, y);
}
void COwnerCellCtlOwner::CellLButtonDblClk(COwnerCellCtl *ctl, int index, const QRect &rc, unsigned flags, int x, int y)
{
    ctl->CellLButtonDblClk(index, rc, flags, x, y);
}
void COwnerCellCtlOwner::CellRButtonDown(COwnerCellCtl *ctl, int index, const QRect &rc, unsigned flags, int x, int y)
{
    ctl->CellRButtonDown(index, rc, flags, x, y);
}
void COwnerCellCtlOwner::CellRButtonUp(COwnerCellCtl *ctl, int index, const QRect &rc, unsigned flags, int x, int y)
{
    ctl->CellRButtonUp(index, rc, flags, x, y);
}
void COwnerCellCtlOwner::CellRButtonDblClk(COwnerCellCtl *ctl, int index, const QRect &rc, unsigned flags, int x, int y)
{
    ctl->CellRButtonDblClk(index, rc, flags, x, y);
}
void COwnerCellCtlOwner::CellMouseMove(COwnerCellCtl *ctl, int index, const QRect &rc, unsigned flags, int x, int y)
{
    ctl->CellMouseMove(index, rc, flags, x, y);
}
void COwnerCellCtlOwner::CellWheel(COwnerCellCtl *ctl, int index, const QRect &rc, unsigned flags, int delta, int x,
                                   int y)
{
    ctl->CellWheel(index, rc, flags, delta, x, y);
}
// The default leads to the control's navigation keys; an override that does not pass the key on
// switches them off.
void COwnerCellCtlOwner::CellKeyDown(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags)
{
    ctl->OnCellKeyDown(key, repeatCount, flags);
}
void COwnerCellCtlOwner::CellKeyUp(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags)
{
    ctl->CellKeyUp(key, repeatCount, flags);
}
void COwnerCellCtlOwner::CellChar(COwnerCellCtl *ctl, unsigned character, unsigned repeatCount, unsigned flags)
{
    ctl->CellChar(character, repeatCount, flags);
}
void COwnerCellCtlOwner::ClickSelect(COwnerCellCtl *ctl, unsigned flags, int index) { ctl->ClickSelect(flags, index); }
// Goes through this owner's ClickSelect and not the control's, so an owner that overrides
// ClickSelect gets right clicks as well. ROpenItem and OpenItem are paired in the same way.
void COwnerCellCtlOwner::RClickSelect(COwnerCellCtl *ctl, unsigned flags, int index) { ClickSelect(ctl, flags, index); }
void COwnerCellCtlOwner::OpenItem(COwnerCellCtl *ctl, int index) { ctl->OpenItem(index); }
void COwnerCellCtlOwner::ROpenItem(COwnerCellCtl *ctl, int index) { OpenItem(ctl, index); }
void COwnerCellCtlOwner::SelectionChanged(COwnerCellCtl *ctl, int index) { ctl->SelectionChanged(index); }
void COwnerCellCtlOwner::HoverItem(COwnerCellCtl *ctl, int index) { ctl->HoverItem(index); }
void COwnerCellCtlOwner::TopIndexChanged(COwnerCellCtl *ctl) { ctl->TopIndexChanged(); }
void COwnerCellCtlOwner::UpdateScrollBars(COwnerCellCtl *ctl) { ctl->UpdateScrollBars(); }

// ---------------------------------------------------------------------------------------------------------

COwnerCellCtl::COwnerCellCtl(int cellsAcross, int cellsDown, unsigned styleFlags, COwnerCellCtlOwner *owner,
                             QWidget *parent)
    : COwnerCtl(owner, parent), m_cellOwner(owner), m_flags(styleFlags), m_across(std::max(1, cellsAcross)),
      m_down(std::max(1, cellsDown))
{
    // Fires once for each start; OnPendingTimer starts it again while items are still waiting.
    m_pendingClock.setSingleShot(true);
    QObject::connect(&m_pendingClock, &QTimer::timeout, this, [this] { GuardEvent([this] { OnPendingTimer(); }); });
    // actionTriggered reports what is done to the bar, not that its value was set, so the setValue
    // in UpdateScrollBars does not come back as a scroll.
    QObject::connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
                     [this](int action) { GuardEvent([&] { OnBarAction(Qt::Vertical, action); }); });
    QObject::connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
                     [this](int action) { GuardEvent([&] { OnBarAction(Qt::Horizontal, action); }); });
}

COwnerCellCtl::~COwnerCellCtl()
{
    m_pendingClock.stop();
}

bool COwnerCellCtl::RegisterWindowClass()
{
    return RegisterControlClass(QString::fromLatin1(ClassName));
}

void COwnerCellCtl::ApplyStyle(unsigned style)
{
    COwnerCtl::ApplyStyle(style);
    // A strip scrolls sideways item by item, a grid scrolls by whole rows. The mode is kept apart
    // from the style because UpdateScrollBars may clear the style bit to hide the bar, which must
    // not turn a strip into a grid.
    m_strip = (style & WS_HSCROLL) != 0;
    DoUpdateScrollBars();
}

// ---------------------------------------------------------------------------------------------------------
// Dispatch through the owner.

void COwnerCellCtl::DoSelectionChanged(int index)
{
    // With an owner the notice goes to it alone; the control's own method runs only if the owner
    // passes it on, as the defaults above do. The other Do methods follow the same rule.
    if (m_cellOwner)
        m_cellOwner->SelectionChanged(this, index);
    else
        SelectionChanged(index);
}

void COwnerCellCtl::DoTopIndexChanged()
{
    if (m_cellOwner)
        m_cellOwner->TopIndexChanged(this);
    else
        TopIndexChanged();
}

void COwnerCellCtl::DoUpdateScrollBars()
{
    if (m_cellOwner)
        m_cellOwner->UpdateScrollBars(this);
    else
        UpdateScrollBars();
}

bool COwnerCellCtl::DoDrawItem(QPainter *dc, int index, const QRect &rcCell, const QRect &rcClip, int state)
{
    if (m_cellOwner)
        return m_cellOwner->DrawItem(this, dc, index, rcCell, rcClip, state);
    return DrawItem(dc, index, rcCell, rcClip, state);
}

int COwnerCellCtl::DoCompareItems(int indexA, void *dataA, int indexB, void *dataB)
{
    if (m_cellOwner)
        return m_cellOwner->CompareItems(this, indexA, dataA, indexB, dataB);
    return CompareItems(indexA, dataA, indexB, dataB);
}

void COwnerCellCtl::DoClickSelect(unsigned flags, int index)
{
    if (m_cellOwner)
        m_cellOwner->ClickSelect(this, flags, index);
    else
        ClickSelect(flags, index);
}

// ---------------------------------------------------------------------------------------------------------
// Items.

int COwnerCellCtl::ResolveRef(const ITEMREF &ref) const
{
    // An index is handed back unchecked, so callers test the range themselves. An unknown id or
    // another kind gives -1.
    if (ref.kind == 0)
        return ref.index;
    if (ref.kind == 1)
        return FindItemById(ref.id);
    return -1;
}

// Throws for a reference that names no item, where ResolveRef gives a number to test. The returned
// reference points into the vector, so do not hold it across an insert or a delete.
COwnerCellCtl::ITEMRECORD &COwnerCellCtl::GetItemRecord(const ITEMREF &ref)
{
    if (ref.kind == 0) {
        if (ref.index < 0 || ref.index >= GetItemCount())
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", "OwnerCellCtl", 1112);
        return m_items[size_t(ref.index)];
    }
    if (ref.kind == 1) {
        const int i = FindItemById(ref.id);
        if (i < 0)
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", "OwnerCellCtl", 1118);
        return m_items[size_t(i)];
    }
    throw CMyException(E_INVALIDARG, "E_INVALIDARG", "OwnerCellCtl", 1125);
}

// The same lookup for a const control; the last number differs at each throw and so tells the
// places apart.
const COwnerCellCtl::ITEMRECORD &COwnerCellCtl::GetItemRecord(const ITEMREF &ref) const
{
    if (ref.kind == 0) {
        if (ref.index < 0 || ref.index >= GetItemCount())
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", "OwnerCellCtl", 1135);
        return m_items[size_t(ref.index)];
    }
    if (ref.kind == 1) {
        const int i = FindItemById(ref.id);
        if (i < 0)
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", "OwnerCellCtl", 1141);
        return m_items[size_t(i)];
    }
    throw CMyException(E_INVALIDARG, "E_INVALIDARG", "OwnerCellCtl", 1148);
}

// Null means either that there is no such item or that the item was inserted with null data.
void *COwnerCellCtl::GetItemData(const ITEMREF &ref) const
{
    const int i = ResolveRef(ref);
    return (i >= 0 && i < GetItemCount()) ? m_items[size_t(i)].data : nullptr;
}

std::uint32_t COwnerCellCtl::GetItemId(int index) const
{
    return (index >= 0 && index < GetItemCount()) ? m_items[size_t(index)].id : 0;
}

int COwnerCellCtl::FindItemById(std::uint32_t id) const
{
    const auto it = m_idIndex.find(id);
    return it == m_idIndex.end() ? -1 : it->second;
}

// Moves every selected index at or above `from` by delta, keeping the selection numbers with the items.
static void ShiftSelection(std::map<int, int> &selection, int from, int delta)
{
    auto it = selection.lower_bound(from);
    if (it == selection.end())
        return;
    // Keys of a map can't be changed in place, and moving them one at a time would run into the
    // neighbour: with 3 and 4 selected, 3 moved by +1 lands on 4. Taking the tail out first avoids
    // that. For a delta of -1 the caller must make sure from - 1 is not selected, or the entry
    // moved onto it is lost.
    std::vector<std::pair<int, int>> moved(it, selection.end());
    selection.erase(it, selection.end());
    for (auto &[index, number] : moved)
        selection.emplace_hint(selection.end(), index + delta, number);
}

// Takes positions 0 to the count, the count meaning append. An id is used up even when the insert
// is refused, so a later item never gets the id of a failed one. Failure returns an empty handle,
// which SetItems recognises by its negative index.
ITEMHANDLE COwnerCellCtl::InsertItem(const ITEMREF &ref, void *data)
{
    const int p = ResolveRef(ref);
    const std::uint32_t id = ++m_lastId;
    if (p < 0 || p > GetItemCount())
        return {};
    const bool append = p == GetItemCount();
    try {
        m_items.insert(m_items.begin() + p, ITEMRECORD{id, data});
    } catch (const std::bad_alloc &) {
        return {};
    }
    if (!append) {
        // Only the items behind the new one move: renumbering them alone keeps inserting
        // in front of the last item (the usual case) cheap in lists of thousands.
        for (std::size_t i = std::size_t(p) + 1; i < m_items.size(); ++i)
            ++m_idIndex[m_items[i].id];
        // Selected items from p on keep their numbers under their new index, and p itself is free,
        // so the new item starts unselected.
        ShiftSelection(m_selection, p, +1);
    }
    try {
        m_idIndex.emplace_hint(m_idIndex.end(), id, p);
    } catch (const std::bad_alloc &) {
        // Undoes the steps above: the item goes, the items behind it count down again, and the
        // selection moves back from p + 1, where the entry that was at p now stands. The list is
        // then as it was before the call.
        m_items.erase(m_items.begin() + p);
        if (!append) {
            for (std::size_t i = std::size_t(p); i < m_items.size(); ++i)
                --m_idIndex[m_items[i].id];
            ShiftSelection(m_selection, p + 1, -1);
        }
        return {};
    }
    OnItemInserted(p, data);
    // While redrawing is off both steps are left out; SetRedraw(true) makes up for them with one
    // full redraw and one bar update.
    if (m_redrawOn) {
        InvalidateFrom(p);
        DoUpdateScrollBars();
    }
    return {p, id};
}

// Binary search for the place, so the items must already be in the order of DoCompareItems. On an
// equal item the new one goes in front of the one the search hit, which need not be the first of
// several equals.
ITEMHANDLE COwnerCellCtl::InsertSorted(void *data)
{
    int lower = 0, upper = GetItemCount();
    const int count = GetItemCount();
    while (lower != upper) {
        const int middle = lower + (upper - lower) / 2;
        // The new item is not in the list yet, so it is compared under the index it would have at
        // the end, the count.
        const int r = DoCompareItems(middle, m_items[size_t(middle)].data, count, data);
        if (r < 0)
            lower = middle + 1;
        else if (r > 0)
            upper = middle;
        else
            return InsertItem(middle, data);
    }
    return InsertItem(lower, data);
}

// Replaces the whole list and returns how many items went in, stopping at the first that fails.
// Null data gives count items without data; a count of 0 or less just empties the list.
int COwnerCellCtl::SetItems(int count, void *const *data)
{
    // Without this each insert would invalidate cells and reset the bar. The former state is put
    // back at the end instead of plain true, so a caller that had switched redrawing off keeps it
    // off.
    const bool previous = SetRedraw(false);
    DeleteAllItems();
    if (count > 0 && data)
        m_items.reserve(size_t(count));
    int inserted = 0;
    for (int i = 0; i < count; ++i) {
        if (InsertItem(i, data ? data[i] : nullptr).index < 0)
            break;
        ++inserted;
    }
    SetRedraw(previous);
    return inserted;
}

void COwnerCellCtl::DeleteItem(const ITEMREF &ref)
{
    const int i = ResolveRef(ref);
    ITEMRECORD record;
    try {
        // A reference that names no item ends here quietly: ResolveRef gives -1 or an index out of
        // range, GetItemRecord throws, and nothing has been changed yet.
        record = GetItemRecord(ITEMREF(i));
    } catch (const CMyException &) {
        return;
    }
    // The release is told while the item is still in the list, so indices and ids the owner asks
    // for in that call still count it.
    if (m_cellOwner)
        m_cellOwner->OnItemReleased(this, record.data);
    else
        OnItemReleased(record.data);
    m_idIndex.erase(record.id);
    // Has to come before the shift below, which may move the entry of i + 1 onto this key.
    m_selection.erase(i);
    m_items.erase(m_items.begin() + i);
    for (std::size_t k = std::size_t(i); k < m_items.size(); ++k)
        --m_idIndex[m_items[k].id];
    ShiftSelection(m_selection, i + 1, -1);
    // The first shown item is gone, so the view steps back one row. With 3 across, m_top 6 and 7
    // items, deleting one leaves 6, and the top goes to 3.
    if (m_top >= GetItemCount())
        SetTopIndex(m_top - m_across);
    // An anchor or focus at or behind the deleted item is dropped, not shifted. The next Shift
    // selection then starts afresh through SelectItem, and the right arrow key starts at item 0,
    // since -1 + 1 is 0.
    if (m_anchor >= i)
        m_anchor = -1;
    if (m_focus >= i)
        m_focus = -1;
    if (m_redrawOn) {
        const int page = GetPageSize();
        // Runs to the end of the page and not just to the last item, because the cell the last
        // item has left must be redrawn as empty. If the item lay before m_top, the whole page
        // moves up and is redrawn.
        for (int v = std::max(0, i - m_top); v < page; ++v)
            viewport()->update(GetCellRect(v));
    }
    DoUpdateScrollBars();
}

// Releases the items in list order while the list is still whole, then resets the view. Neither a
// selection notice nor a top-index notice is sent.
void COwnerCellCtl::DeleteAllItems()
{
    for (const ITEMRECORD &record : m_items) {
        if (m_cellOwner)
            m_cellOwner->OnItemReleased(this, record.data);
        else
            OnItemReleased(record.data);
    }
    m_idIndex.clear();
    m_selection.clear();
    m_items.clear();
    m_top = 0;
    m_anchor = -1;
    m_focus = -1;
    // Redraw also drops the queued single-cell draws, whose indices meant the old items.
    Redraw();
    DoUpdateScrollBars();
}

void COwnerCellCtl::SortItems()
{
    const int count = GetItemCount();
    // A list put in order as it was filled (a job's images just listed) is left as it is: one
    // look at each neighbour instead of the sort's passes over all of them.
    bool inOrder = true;
    // Equal neighbours count as in order, so a list with duplicates can pass too.
    for (int i = 1; i < count && inOrder; ++i)
        inOrder = DoCompareItems(i - 1, m_items[size_t(i - 1)].data, i, m_items[size_t(i)].data) <= 0;
    if (inOrder)
        return;
    // A Shell sort: items a gap apart are put in order and the gap halves down to 1, so 5 items
    // are passed with gaps 2 and 1. It is not stable, so equal items may change places. The
    // compare method gets current indices and must not change the list.
    for (int gap = count / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < count; ++i) {
            for (int j = i, k = i - gap; k >= 0; j = k, k -= gap) {
                if (DoCompareItems(k, m_items[size_t(k)].data, j, m_items[size_t(j)].data) <= 0)
                    break;
                std::swap(m_items[size_t(k)], m_items[size_t(j)]);
                // Both numbers are read before either entry is erased, 0 standing for not selected
                // as in GetSelectOrder. The records are already swapped, so the number from j
                // belongs at k now and the one from k at j.
                const auto sk = m_selection.find(k);
                const auto sj = m_selection.find(j);
                const int nk = sk == m_selection.end() ? 0 : sk->second;
                const int nj = sj == m_selection.end() ? 0 : sj->second;
                m_selection.erase(k);
                m_selection.erase(j);
                if (nj)
                    m_selection[k] = nj;
                if (nk)
                    m_selection[j] = nk;
                // The records have changed places, so each id is looked up at its new position and
                // entered with it.
                m_idIndex[m_items[size_t(k)].id] = k;
                m_idIndex[m_items[size_t(j)].id] = j;
                InvalidateItem(k);
                InvalidateItem(j);
            }
        }
    }
}

// Compares by index alone. SortItems therefore finds the list in order and leaves it, and
// InsertSorted appends: with 3 items its search goes from 0 to 2 to 3.
int COwnerCellCtl::CompareItems(int indexA, void *, int indexB, void *)
{
    return indexA < indexB ? -1 : (indexA > indexB ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------------------
// Selection.

void COwnerCellCtl::SelectItem(const ITEMREF &ref, bool ensureVisible)
{
    int i = ResolveRef(ref);
    if (i < -1 || i >= GetItemCount())
        i = -1; // an index that names no item selects nothing rather than a phantom item
    // The item is already the whole selection, so there is no notice, no redraw and no scrolling,
    // even with ensureVisible set.
    if (m_selection.size() == 1 && m_selection.begin()->first == i)
        return;
    const auto own = m_selection.find(i);
    const bool wasSelected = own != m_selection.end();
    // An item that was already selected keeps its number. With 2 and 5 selected, selecting 5 drops
    // 2 and leaves the number of 5 as it was.
    const int number = wasSelected ? own->second : 0;
    std::vector<int> others;
    for (const auto &entry : m_selection)
        if (entry.first != i)
            others.push_back(entry.first);
    m_selection.clear();
    if (i != -1) {
        m_anchor = i;
        m_focus = i;
        m_selection[i] = wasSelected ? number : ++m_lastSelectionNumber;
    }
    for (int o : others)
        InvalidateItem(o);
    const bool changed = (i != -1 && !wasSelected) || !others.empty();
    // A change is a newly selected item or others dropped. Clearing the selection is reported,
    // with index -1, only under OCS_NOTIFYEMPTYSELECTION.
    if (changed && (i != -1 || (m_flags & OCS_NOTIFYEMPTYSELECTION))) {
        DoSelectionChanged(i);
        InvalidateItem(i);
    }
    if (ensureVisible && i != -1 && !IsItemVisible(i))
        EnsureVisible(i);
}

// Changes one item and leaves the rest of the selection alone. Each newly selected item gets the
// next number, so numbers follow the order of picking; asking for the state an item already has
// does nothing.
void COwnerCellCtl::SetItemSelected(const ITEMREF &ref, bool selected)
{
    const int i = ResolveRef(ref);
    if (i < 0 || i >= GetItemCount())
        return;
    const bool isSelected = m_selection.count(i) != 0;
    if (selected == isSelected)
        return;
    if (selected)
        m_selection[i] = ++m_lastSelectionNumber;
    else
        m_selection.erase(i);
    DoSelectionChanged(i);
    InvalidateItem(i);
    // A single item left over becomes the anchor, so a following Shift selection stretches from
    // it.
    if (m_selection.size() == 1)
        m_anchor = m_selection.begin()->first;
}

void COwnerCellCtl::ExtendSelection(int t)
{
    // With no anchor there is no range to stretch, so this becomes a plain selection that also
    // sets the anchor.
    if (m_anchor == -1) {
        SelectItem(t, true);
        return;
    }
    if (t < 0 || t >= GetItemCount())
        return;
    m_focus = t;
    // Kept in a local because SetItemSelected may set m_anchor on the way through the loops below.
    const int anchor = m_anchor;
    const int low = std::min(anchor, t), high = std::max(anchor, t);
    // Collected first because SetItemSelected erases from the map that is being walked.
    std::vector<int> outside;
    for (const auto &entry : m_selection)
        if (entry.first < low || entry.first > high)
            outside.push_back(entry.first);
    for (int o : outside)
        SetItemSelected(o, false);
    // Walks from the anchor towards t, so new numbers grow away from the anchor: with anchor 5 and
    // t 3 the items are taken as 5, 4, 3.
    const int step = t >= anchor ? 1 : -1;
    for (int i = anchor;; i += step) {
        SetItemSelected(i, true);
        if (i == t)
            break;
    }
    if (m_selection.size() == 1)
        m_anchor = m_selection.begin()->first;
}

// Returns the stored number, not a rank, and 0 for an item that is not selected. Deselecting an
// item leaves a gap, so compare the numbers and don't use them as positions.
int COwnerCellCtl::GetSelectOrder(const ITEMREF &ref) const
{
    const auto it = m_selection.find(ResolveRef(ref));
    return it == m_selection.end() ? 0 : it->second;
}

// First by index, not by the order of picking.
ITEMHANDLE COwnerCellCtl::GetFirstSelected() const
{
    if (m_selection.empty())
        return {};
    const int i = m_selection.begin()->first;
    return {i, GetItemId(i)};
}

// The search includes the given item itself, so to walk the selection pass the index found plus 1.
// A reference by an id no longer in the list ends the walk, while a negative index starts at the
// first selected item.
ITEMHANDLE COwnerCellCtl::GetNextSelected(const ITEMREF &ref) const
{
    const int from = ResolveRef(ref);
    if (ref.kind == 1 && from < 0)
        return {};
    const auto it = m_selection.lower_bound(from);
    if (it == m_selection.end())
        return {};
    return {it->first, GetItemId(it->first)};
}

void COwnerCellCtl::ClickSelect(unsigned flags, int index)
{
    // Ctrl is tested first, so with both keys held the click toggles one item. Without
    // OCS_MULTISELECT the keys are ignored and the click selects that item alone.
    if ((m_flags & OCS_MULTISELECT) && (flags & MK_CONTROL))
        SetItemSelected(index, !IsItemSelected(index));
    else if ((m_flags & OCS_MULTISELECT) && (flags & MK_SHIFT))
        ExtendSelection(index);
    else
        SelectItem(index, true);
}

// ---------------------------------------------------------------------------------------------------------
// Layout and scrolling.

QRect COwnerCellCtl::GetCellRect(int v) const
{
    const QRect rc = GetClientRect();
    const int l = rc.left(), t = rc.top(), w = rc.width(), h = rc.height();
    const int row = v / m_across, column = v % m_across;
    // Each edge is worked out from the full width, so neighbours share their edge and the rounding
    // leaves no gap. A width of 100 with 3 across gives edges 0, 33, 66 and 100, so the last cell
    // is 34 wide.
    const int left = l + w * column / m_across, right = l + w * (column + 1) / m_across;
    const int top = t + h * row / m_down, bottom = t + h * (row + 1) / m_down;
    return QRect(left, top, right - left, bottom - top);
}

// Returns the item under the point, or -1. In that case rcCell is set to the cell just behind the
// last item, which can lie outside the client area when the page is full. rcCell is always written
// and must not be null.
int COwnerCellCtl::HitTest(int x, int y, QRect *rcCell) const
{
    const int count = GetItemCount();
    const int page = GetPageSize();
    for (int v = 0; v < page && m_top + v < count; ++v) {
        const QRect rc = GetCellRect(v);
        if (rc.contains(x, y)) {
            *rcCell = rc;
            return m_top + v;
        }
    }
    *rcCell = GetCellRect(count - m_top);
    return -1;
}

void COwnerCellCtl::SetTopIndex(const ITEMREF &ref)
{
    const int count = GetItemCount();
    const int page = GetPageSize();
    int c = ResolveRef(ref);
    if (c < 1)
        c = 0;
    if (c >= count - 1)
        c = count - 1;
    // Limits the top so that at least one free cell stays behind the last item. A strip of 10
    // items with a page of 4 stops at 7, showing 7 to 9 and one empty cell.
    if (m_strip) {
        if (c >= count + 1 - page)
            c = count + 1 - page;
    } else {
        // The same limit in whole rows: 10 items, 3 across and a page of 9 give 10 + 3 - 1 - 9 =
        // 3, so the last row holds item 9 and two free cells.
        const int e = count % m_across;
        if (c >= count + m_across - e - page)
            c = count + m_across - e - page;
    }
    // Must come after the limits above, which go below zero for an empty list or one shorter than
    // the page.
    if (c < 0)
        c = 0;
    // An unchanged top ends here, so asking for the current position causes neither a notice nor a
    // redraw.
    if (c != m_top) {
        m_top = c;
        DoTopIndexChanged();
        Redraw();
        DoUpdateScrollBars();
    }
}

void COwnerCellCtl::EnsureVisible(const ITEMREF &ref)
{
    const int i = ResolveRef(ref);
    if (IsItemVisible(i))
        return;
    int target;
    // A strip moves just far enough: an item past the right end becomes the last cell, one before
    // the top becomes the first. With a page of 4 and top 0, item 6 gives top 3. A grid puts the
    // item's row at the top, so item 7 with 3 across gives 6. The double modulo rounds negative
    // indices down too, which the key handler can pass in; SetTopIndex then limits the result.
    if (m_strip)
        target = i >= m_top + GetPageSize() ? i + 1 - GetPageSize() : i;
    else
        target = i - ((i % m_across) + m_across) % m_across;
    if (target != m_top)
        SetTopIndex(target);
}

void COwnerCellCtl::PageDown()
{
    const int page = GetPageSize();
    const int count = GetItemCount();
    // Moves a full page while another one follows, otherwise goes to the end. With 10 items, 3
    // across and a page of 6, top 0 gives 10 + 3 - 6 = 7, rounded down to the row start 6. A short
    // list can make this negative, hence the double modulo and the limit in SetTopIndex.
    int target = m_top + 2 * page < count ? m_top + page : count + m_across - page;
    target -= ((target % m_across) + m_across) % m_across;
    SetTopIndex(target);
}

void COwnerCellCtl::PageUp()
{
    if (m_top < 1)
        return;
    // Held at 0 before rounding, so a plain modulo is enough here.
    int target = std::max(0, m_top - GetPageSize());
    target -= target % m_across;
    SetTopIndex(target);
}

void COwnerCellCtl::SetLayout(int across, int down)
{
    across = std::max(1, across);
    down = std::max(1, down);
    if (across == m_across && down == m_down)
        return;
    m_across = across;
    m_down = down;
    const int page = GetPageSize();
    // Shows the page the focused item falls on when pages are counted from item 0: focus 14 in a
    // layout of 3 by 3 gives top 9. The top is set directly, without the limits of SetTopIndex, so
    // the last page may end in several empty cells.
    const int top = m_focus >= 0 ? (m_focus / page) * page : m_top;
    if (top != m_top) {
        m_top = top;
        DoTopIndexChanged();
    }
    Redraw();
    DoUpdateScrollBars();
}

// Returns the former state so that a caller can put it back. Switching on redraws and updates the
// bar even if redrawing was on already.
bool COwnerCellCtl::SetRedraw(bool on)
{
    const bool previous = m_redrawOn;
    m_redrawOn = on;
    if (on) {
        Redraw();
        DoUpdateScrollBars();
    }
    return previous;
}

void COwnerCellCtl::UpdateScrollBars()
{
    if (!m_redrawOn)
        return;
    const int count = GetItemCount();
    const int page = GetPageSize();
    int bar, max, position, pageSize;
    // A strip counts in items, a grid in rows. The ranges agree with the limits in SetTopIndex: a
    // strip of 10 items, 4 across and 1 down, gets 0 to 7, and a grid of 10 items, 3 by 3, gets 0
    // to 1, which is top item 3.
    if (m_strip) {
        bar = SB_HORZ;
        max = page > 1 ? count : count - 1;
        position = m_top;
        pageSize = m_across;
    } else {
        // Hiding the bar clears the style bit below, so the remembered bar is used to find it
        // again when the list grows.
        bar = (GetStyle() & WS_VSCROLL) ? SB_VERT : m_rememberedBar;
        max = page > 1 ? count / m_across : count / m_across - 1;
        position = m_top / m_across;
        pageSize = m_down;
    }
    if (count == 0)
        max = -1;
    if (m_flags & OCS_AUTOHIDESCROLL)
        m_rememberedBar = bar;
    // The control has no bar to set.
    if (bar == -1)
        return;
    m_barInfo = BARINFO{bar, max, pageSize, position};
    QScrollBar *sb = bar == SB_HORZ ? horizontalScrollBar() : verticalScrollBar();
    // Windows-style range: positions 0..max with a page of pageSize, so the last position is max - page + 1.
    const bool fits = max + 1 <= pageSize;
    // OnBarAction ignores whatever the bar reports while the control itself is setting it.
    m_settingBar = true;
    sb->setRange(0, std::max(0, max - pageSize + 1));
    sb->setPageStep(pageSize);
    sb->setSingleStep(1);
    sb->setValue(position);
    sb->setEnabled(!fits);
    m_settingBar = false;
    if (m_flags & OCS_AUTOHIDESCROLL) {
        // A bar that is not needed disappears, and with it the window's scroll style.
        const unsigned bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
        if (fits)
            m_style &= ~bit;
        else
            m_style |= bit;
        const auto policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
        if (bar == SB_HORZ)
            setHorizontalScrollBarPolicy(policy);
        else
            setVerticalScrollBarPolicy(policy);
    }
}

void COwnerCellCtl::OnBarAction(Qt::Orientation orientation, int action)
{
    if (m_settingBar)
        return;
    QScrollBar *sb = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: HandleScroll(SB_LINEUP, 0); break;
    case QAbstractSlider::SliderSingleStepAdd: HandleScroll(SB_LINEDOWN, 0); break;
    case QAbstractSlider::SliderPageStepSub: HandleScroll(SB_PAGEUP, 0); break;
    case QAbstractSlider::SliderPageStepAdd: HandleScroll(SB_PAGEDOWN, 0); break;
    // Takes the slider's position and not its value, because Qt sends this signal before the value
    // follows the slider.
    case QAbstractSlider::SliderMove: HandleScroll(SB_THUMBTRACK, sb->sliderPosition()); break;
    case QAbstractSlider::SliderToMinimum: HandleScroll(SB_THUMBPOSITION, 0); break;
    case QAbstractSlider::SliderToMaximum: HandleScroll(SB_THUMBPOSITION, sb->maximum()); break;
    default: return;
    }
    // The control decides where the bar stands.
    const int position = m_strip ? m_top : m_top / m_across;
    // Qt takes over the slider position after this signal returns, so setting it here decides
    // where the bar ends up, for example back at the old place when the scroll was refused or
    // limited.
    sb->setSliderPosition(position);
}

void COwnerCellCtl::HandleScroll(int code, int position)
{
    const int count = GetItemCount();
    // A line step that would leave the list is dropped, not cut to the end.
    auto line = [&](int target, bool up) {
        if (up ? target < 0 : target >= count)
            return;
        SetTopIndex(target);
    };
    // A grid without the vertical scroll style ignores line steps, including those from the wheel;
    // page and thumb moves still work.
    const bool lines = m_strip || (GetStyle() & WS_VSCROLL);
    switch (code) {
    case SB_LINEUP:
        if (lines)
            line(m_strip ? m_top - 1 : m_top - m_across, true);
        break;
    case SB_LINEDOWN:
        if (lines)
            line(m_strip ? m_top + 1 : m_top + m_across, false);
        break;
    case SB_PAGEUP: PageUp(); break;
    case SB_PAGEDOWN: PageDown(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        if (m_strip) {
            SetTopIndex(position);
        } else {
            // The bar counts rows in a grid, so the position is turned into the index of the row's
            // first item.
            int target = position * m_across;
            target -= ((target % m_across) + m_across) % m_across;
            SetTopIndex(target);
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Drawing.

void COwnerCellCtl::InvalidateItem(const ITEMREF &ref)
{
    const int i = ResolveRef(ref);
    // Items out of view, an index of -1 and redrawing switched off are all passed over, so callers
    // need not test first.
    if (m_redrawOn && i >= 0 && IsItemVisible(i))
        viewport()->update(GetCellRect(i - m_top));
}

void COwnerCellCtl::InvalidateFrom(int index)
{
    const int page = GetPageSize();
    const int count = GetItemCount();
    // An insert moves the items from this index on, so cells before it and the empty ones behind
    // the last item stay as they are.
    for (int v = std::max(0, index - m_top); v < page && m_top + v < count; ++v)
        viewport()->update(GetCellRect(v));
}

void COwnerCellCtl::DrawCellBorder(QPainter *dc, const QRect &rect, bool hasItem, bool selected)
{
    // The three greys have equal colour parts, so the byte order of a COLORREF makes no difference
    // to them.
    const COLORREF ref = !hasItem ? 0xC4C4C4u : (selected ? 0x808080u : 0xA0A0A0u);
    const QColor c = ColorFromRef(ref);
    if (rect.isEmpty())
        return;
    dc->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), c);
    // QRect's bottom and right are the last pixels inside the rectangle, so the lines stay within
    // the cell.
    dc->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), c);
    dc->fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), c);
    dc->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), c);
}

void COwnerCellCtl::Paint(QPainter *dc, const QRect &, const QRect &rcClient)
{
    const int page = GetPageSize();
    const int count = GetItemCount();
    for (int v = 0; v < page; ++v) {
        const QRect rcCell = GetCellRect(v);
        const QRect rcClip = rcCell.intersected(rcClient);
        if (rcClip.isEmpty())
            continue;
        // Cells behind the last item are drawn as well, with index -1.
        const int i = m_top + v < count ? m_top + v : -1;
        // Empty cells are drawn at once: the queue is keyed by item index and has no place for
        // them.
        if ((m_flags & OCS_DEFERDRAW) && i != -1) {
            if (!DoDrawItem(dc, i, rcCell, rcClip, DRAW_MAYDEFER))
                QueueDeferred(i, rcClip);
        } else {
            DoDrawItem(dc, i, rcCell, rcClip, DRAW_NORMAL);
        }
    }
}

void COwnerCellCtl::QueueDeferred(int index, const QRect &clip)
{
    const auto it = m_deferred.find(index);
    if (it == m_deferred.end())
        m_deferred.emplace(index, clip);
    else
        it->second = it->second.intersected(clip);
}

// Empties both queues, the idle draws and the timed ones. m_pendingTimer only marks that the clock
// is running.
void COwnerCellCtl::DropQueuedDraws()
{
    m_deferred.clear();
    m_pending.clear();
    if (m_pendingTimer) {
        m_pendingClock.stop();
        m_pendingTimer = 0;
    }
}

// A redraw of the whole control covers the single cells still waiting, so they are dropped first.
// PaintNow and RedrawAfter do the same.
void COwnerCellCtl::Redraw()
{
    DropQueuedDraws();
    COwnerCtl::Redraw();
}

void COwnerCellCtl::PaintNow()
{
    DropQueuedDraws();
    COwnerCtl::PaintNow();
}

unsigned COwnerCellCtl::RedrawAfter(int milliseconds)
{
    DropQueuedDraws();
    return COwnerCtl::RedrawAfter(milliseconds);
}

void COwnerCellCtl::DirectDraw(int index, const QRect &clip, int state, bool ownerGetsCell)
{
    // repaint() runs paintEvent before it returns, and the request is how paintEvent learns what
    // to draw. It is cleared afterwards as well, because a hidden widget gets no paint event and
    // the next ordinary paint would be taken for this one.
    m_direct = DirectRequest{true, index, clip, state, ownerGetsCell};
    viewport()->repaint(GetCellRect(index - m_top));
    m_direct = DirectRequest{};
}

void COwnerCellCtl::paintEvent(QPaintEvent *e)
try {
    if (!m_direct.active) {
        COwnerCtl::paintEvent(e);
        return;
    }
    // Copied and switched off before any drawing, so a paint event that arrives meanwhile is
    // handled as an ordinary one.
    const DirectRequest request = m_direct;
    m_direct.active = false;
    const QRect rcCell = GetCellRect(request.index - m_top);
    if (!rcCell.contains(e->region().boundingRect())) {
        // Other invalid areas were flushed with this cell: give them an ordinary paint first.
        COwnerCtl::paintEvent(e);
    }
    QPainter painter(viewport());
    painter.setClipRect(rcCell);
    // With ownerGetsCell, as in idle draws, the owner gets the whole cell as its clip instead of
    // the queued part.
    if (m_cellOwner)
        m_cellOwner->DrawItem(this, &painter, request.index, rcCell, request.ownerGetsCell ? rcCell : request.clip,
                              request.state);
    else
        DrawItem(&painter, request.index, rcCell, request.clip, request.state);
    // The cell is now drawn. The ordinary paint above may have queued this very item a moment ago,
    // so the entry is removed last.
    m_deferred.erase(request.index);
} catch (...) {
    // Qt does not support exceptions leaving an event handler, so they end here.
    EndFailedPaint();
}

void COwnerCellCtl::DrawItemNow(const ITEMREF &ref)
{
    const int i = ResolveRef(ref);
    if (i < 0 || i >= GetItemCount() || !IsItemVisible(i))
        return;
    DirectDraw(i, GetCellRect(i - m_top), DRAW_NORMAL, false);
    // Needed as well as the erase in paintEvent, which is not reached when the widget gets no
    // paint event.
    m_deferred.erase(i);
}

// Each call restarts the clock for all waiting items, so a quick run of calls draws nothing until
// they pause for the given time. The item is stored by index, even when it was named by id; a
// reference to no item is stored too and passed over by DrawItemNow.
void COwnerCellCtl::RedrawItemLater(const ITEMREF &ref, int milliseconds)
{
    if (m_pendingTimer) {
        m_pendingClock.stop();
        m_pendingTimer = 0;
    }
    m_pending.insert(ResolveRef(ref));
    m_pendingClock.start(std::max(0, milliseconds));
    m_pendingTimer = 1;
}

void COwnerCellCtl::OnPendingTimer()
{
    m_pendingTimer = 0;
    if (m_pending.empty())
        return;
    // Copied out because drawing calls the owner, which may empty the queue with a redraw; erasing
    // by value then does no harm.
    const int index = *m_pending.begin();
    DrawItemNow(index);
    m_pending.erase(index);
    if (!m_pending.empty()) {
        // One item is drawn per tick, with 10 ms between them, so other events get their turn.
        m_pendingClock.start(10);
        m_pendingTimer = 1;
    }
}

void COwnerCellCtl::Timer(int id)
{
    COwnerCtl::Timer(id);
}

int32_t COwnerCellCtl::OnEvent(EventSource *, Event *event)
{
    IdleTimeEvent *idle = EventAs<IdleTimeEvent>(event);
    if (!idle || m_deferred.empty())
        return 0;
    const auto first = m_deferred.begin();
    const int index = first->first;
    const QRect clip = first->second;
    // Removed before the draw, which may itself change the queue and would make the iterator
    // invalid.
    m_deferred.erase(first);
    // The item may have been deleted or scrolled away since it was queued; it is then dropped
    // undrawn.
    if (index < GetItemCount() && IsItemVisible(index))
        DirectDraw(index, clip, DRAW_IDLE, true);
    // Draws one cell per idle event and asks for another. After the last cell one more event
    // comes, finds the queue empty and leaves this flag alone, which ends the run.
    idle->moreIdle = 1;
    return 0;
}

void COwnerCellCtl::resizeEvent(QResizeEvent *e)
try {
    COwnerCtl::resizeEvent(e);
    // The queued clips were cut from cells of the old size.
    m_deferred.clear();
    DoUpdateScrollBars();
} catch (...) {
    ReportEventFailure();
}

void COwnerCellCtl::showEvent(QShowEvent *e)
{
    COwnerCtl::showEvent(e);
    DoUpdateScrollBars();
}

void COwnerCellCtl::AfterSubclass()
{
    DoUpdateScrollBars();
}

// ---------------------------------------------------------------------------------------------------------
// Input.

#define QV_CELL_MOUSE(Op, CellOp, Then)                                                                           \
    void COwnerCellCtl::Op(unsigned flags, int x, int y)                                                            \
    {                                                                                                               \
        QRect rc;                                                                                                   \
        const int index = HitTest(x, y, &rc);                                                                       \
        if (m_cellOwner)                                                                                            \
            m_cellOwner->CellOp(this, index, rc, flags, x, y);                                                      \
        else                                                                                                        \
            CellOp(index, rc, flags, x, y);                                                                         \
        if (index != -1) {                                                                                          \
            Then;                                                                                                   \
        }                                                                                                           \
    }

// The cell handler runs first, also off the items with index -1; the third argument follows only
// on an item. On a left press CellLButtonDown therefore still sees the old selection, and button
// releases do nothing further.
QV_CELL_MOUSE(LButtonDown, CellLButtonDown, DoClickSelect(flags, index))
QV_CELL_MOUSE(LButtonUp, CellLButtonUp, (void)0)
QV_CELL_MOUSE(RButtonUp, CellRButtonUp, (void)0)
QV_CELL_MOUSE(RButtonDown, CellRButtonDown,
              m_cellOwner ? m_cellOwner->RClickSelect(this, flags, index) : RClickSelect(flags, index))
QV_CELL_MOUSE(LButtonDblClk, CellLButtonDblClk, m_cellOwner ? m_cellOwner->OpenItem(this, index) : OpenItem(index))
QV_CELL_MOUSE(RButtonDblClk, CellRButtonDblClk, m_cellOwner ? m_cellOwner->ROpenItem(this, index) : ROpenItem(index))
QV_CELL_MOUSE(MouseMove, CellMouseMove, m_cellOwner ? m_cellOwner->HoverItem(this, index) : HoverItem(index))

#undef QV_CELL_MOUSE

void COwnerCellCtl::MouseWheel(unsigned flags, int delta, int x, int y)
{
    QRect rc;
    const int index = HitTest(x, y, &rc);
    if (m_cellOwner)
        m_cellOwner->CellWheel(this, index, rc, flags, delta, x, y);
    else
        CellWheel(index, rc, flags, delta, x, y);
}

void COwnerCellCtl::CellWheel(int, const QRect &, unsigned, int delta, int, int)
{
    // Qt reports 120 for one notch of a common wheel, and each full notch scrolls one line. The
    // rest is dropped: 300 gives 2 lines, 90 gives none.
    const int lines = std::abs(delta / 120);
    for (int n = 0; n < lines; ++n)
        HandleScroll(delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
}

void COwnerCellCtl::KeyDown(unsigned key, unsigned repeatCount, unsigned flags)
{
    if (m_cellOwner)
        m_cellOwner->CellKeyDown(this, key, repeatCount, flags);
    else
        OnCellKeyDown(key, repeatCount, flags);
}

void COwnerCellCtl::KeyUp(unsigned key, unsigned repeatCount, unsigned flags)
{
    if (m_cellOwner)
        m_cellOwner->CellKeyUp(this, key, repeatCount, flags);
    else
        CellKeyUp(key, repeatCount, flags);
}

void COwnerCellCtl::Char(unsigned character, unsigned repeatCount, unsigned flags)
{
    if (m_cellOwner)
        m_cellOwner->CellChar(this, character, repeatCount, flags);
    else
        CellChar(character, repeatCount, flags);
}

void COwnerCellCtl::OnCellKeyDown(unsigned key, unsigned, unsigned)
{
    const bool shift = m_keyModifiers.testFlag(Qt::ShiftModifier);
    const int f = m_focus;
    const int page = GetPageSize();
    const int count = GetItemCount();
    int target;
    switch (key) {
    case VK_PRIOR:
        // The view turns a page first and the focus then moves by the same number of items. A page
        // of one cell just steps to the neighbour, like the left and right keys.
        if (page > 1) {
            PageUp();
            target = f - page;
        } else {
            target = f - 1;
        }
        break;
    case VK_NEXT:
        if (page > 1) {
            PageDown();
            target = f + page;
        } else {
            target = f + 1;
        }
        break;
    case VK_END: target = count - 1; break;
    case VK_HOME: target = 0; break;
    case VK_LEFT: target = f - 1; break;
    case VK_RIGHT: target = f + 1; break;
    case VK_UP: target = f - m_across; break;
    case VK_DOWN: target = f + m_across; break;
    default: return;
    }
    // A target outside the list leaves selection and focus alone. With no focus yet, f is -1, so
    // the right arrow key selects item 0.
    if (target >= 0 && target < count) {
        if ((m_flags & OCS_MULTISELECT) && shift)
            ExtendSelection(target);
        else
            SelectItem(target, true);
    }
    // Also runs for a target outside the list; SetTopIndex limits the result, so the view goes at
    // most to the start or the end.
    EnsureVisible(target);
}

// Makes a small cross that is shown while the control has the focus. The label belongs to the
// parent given, as usual in Qt.
QWidget *COwnerCellCtl::CreateFocusMarker(QWidget *parent)
{
    auto *marker = new QLabel(parent);
    marker->setObjectName(QString::number(IDC_FOCUS_MARKER));
    QImage cross(11, 11, QImage::Format_RGB32);
    cross.fill(Qt::white);
    // Two black lines of 7 pixels, 2 to 8, crossing at 5, which leaves a white edge 2 pixels wide
    // on every side.
    for (int i = 2; i < 9; ++i)
        cross.setPixel(i, 5, 0), cross.setPixel(5, i, 0);
    marker->setPixmap(QPixmap::fromImage(cross));
    SetFocusMarker(marker);
    return marker;
}

void COwnerCellCtl::SetFocusMarker(QWidget *marker)
{
    m_focusMarker = marker;
    // Brings a marker set late into line with the current focus at once, without waiting for the
    // next focus change.
    if (marker)
        marker->setVisible(hasFocus());
}

void COwnerCellCtl::SetFocus(QWidget *)
{
    if (m_focusMarker)
        m_focusMarker->show();
}

void COwnerCellCtl::KillFocus(QWidget *)
{
    if (m_focusMarker)
        m_focusMarker->hide();
}
