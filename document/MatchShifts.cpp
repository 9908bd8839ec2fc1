/*
 * Moves matches or image numbers along the rows of a match table, one row at a time, while the
 * rows keep their order. The Move and Slide calls turn a row id into a position, check that the
 * row whose match would leave is there and not locked, and then start the one shared walk with an
 * empty match, which is what opens the gap. The Can calls make the same position search and check
 * without the walk, so they answer for the same start row.
 */
#include "document/MatchShifts.h"

#include "document/MatchEvents.h"

CMatchTable::MATCH CMatchShifts::NewRow(std::int32_t number, const CMatchTable::MATCHED_WITH &with)
{
    CMatchTable::MATCH row;
    row.id = m_context.NewRowId();
    row.number = number;
    row.with = with;
    return row;
}

void CMatchShifts::Changed(const CMatchTable::MATCH &row)
{
    MatchChangedEvent event(row.id);
    m_context.FireMatchEvent(event);
}

namespace {

bool HoldsMatch(const CMatchTable::MATCH &row)
{
    return row.IsMatched();
}
bool HoldsImage(const CMatchTable::MATCH &row)
{
    return row.number != 0;
}

} // namespace

// Changed rows are reported one by one between the moving and the moved event. With matches x, y
// and none in rows 1 to 3, a forward walk from row 1 carrying an empty match leaves none, x, y. An
// invalid p skips the loop, so the value goes straight into a new row.
template <class Value>
void CMatchShifts::Shift(CMatchTable::ITERATOR p, bool forward, Value carried, Value CMatchTable::MATCH::*field,
                         bool (*holds)(const CMatchTable::MATCH &))
{
    MatchMovingEvent moving;
    m_context.FireMatchEvent(moving);
    // Every row on the way that holds a value and is not locked takes the one carried in and
    // hands its own on.
    while (p.valid) {
        // The row is changed as a copy, because SetAt compares it with the stored row to see which
        // index entries to renew. A change made in place through GetAt would leave the old entries
        // standing.
        CMatchTable::MATCH row = m_table.GetAt(p);
        if (!holds(row) || row.IsLocked())
            break;
        std::swap(row.*field, carried);
        m_table.SetAt(p, row);
        Changed(row);
        p = forward ? m_table.Next(p) : m_table.Prev(p);
    }
    if (p.valid && !holds(m_table.GetAt(p))) {
        // The first free row takes the last value carried.
        CMatchTable::MATCH row = m_table.GetAt(p);
        row.*field = carried;
        m_table.SetAt(p, row);
        Changed(row);
    } else {
        // Else a new row takes it where the walk stopped: in front of the row that stopped it
        // going forward (at the end when the walk ran off the table), behind it going back (at
        // the beginning).
        CMatchTable::MATCH added = NewRow(0, CMatchTable::MATCHED_WITH());
        added.*field = carried;
        // Going back, a walk stopped by row 2 has row 3 as before, so the new row lands between
        // them. In an empty table Begin is invalid too, and the row is appended.
        const CMatchTable::ITERATOR before = forward ? p : (p.valid ? m_table.Next(p) : m_table.Begin());
        QString beforeId;
        if (before.valid) {
            beforeId = m_table.GetAt(before).id;
            m_table.InsertBefore(before, added);
        } else {
            m_table.Add(added);
        }
        MatchAddedEvent event(added.id, beforeId);
        m_context.FireMatchEvent(event);
    }
    MatchMovedEvent moved;
    m_context.FireMatchEvent(moved);
    m_context.MarkModified();
}

void CMatchShifts::ShiftMatchesForward(CMatchTable::ITERATOR p, const CMatchTable::MATCHED_WITH &with)
{
    Shift(p, true, with, &CMatchTable::MATCH::with, HoldsMatch);
}

void CMatchShifts::ShiftMatchesBack(CMatchTable::ITERATOR p, const CMatchTable::MATCHED_WITH &with)
{
    // The walk starts at the row in front of p, or at the last row when p is the end.
    Shift(m_table.Prev(p), false, with, &CMatchTable::MATCH::with, HoldsMatch);
}

void CMatchShifts::ShiftImagesRight(CMatchTable::ITERATOR p, std::int32_t number)
{
    Shift(p, true, number, &CMatchTable::MATCH::number, HoldsImage);
}

bool CMatchShifts::CanMoveMatchesRightAt(const CMatchTable::ITERATOR &position)
{
    // The end is refused here, although ShiftMatchesForward itself would append a row there.
    return position.valid && !m_table.GetAt(position).IsLocked();
}

// Tests the row in front, since ShiftMatchesBack starts there: for row 3 it is row 2 that gives up
// its match, and the first row has nothing in front and answers false.
bool CMatchShifts::CanMoveMatchesLeftAt(const CMatchTable::ITERATOR &position)
{
    const CMatchTable::ITERATOR before = m_table.Prev(position);
    return before.valid && !m_table.GetAt(before).IsLocked();
}

bool CMatchShifts::MoveMatchesRightAt(const CMatchTable::ITERATOR &position)
{
    if (!CanMoveMatchesRightAt(position))
        return false;
    ShiftMatchesForward(position, CMatchTable::MATCHED_WITH());
    return true;
}

bool CMatchShifts::MoveMatchesLeftAt(const CMatchTable::ITERATOR &position)
{
    if (!CanMoveMatchesLeftAt(position))
        return false;
    ShiftMatchesBack(position, CMatchTable::MATCHED_WITH());
    return true;
}

CMatchTable::ITERATOR CMatchShifts::PositionOf(const QString &rowId)
{
    // An id that is not in the table gives the end as well, so it acts like an empty one.
    return rowId.isEmpty() ? m_table.End() : m_table.Find(rowId);
}

// Goes back over the unbroken run of matched, unlocked rows in front of the given row and returns
// the first of them, so that the whole run moves. The given row itself is not tested, and is the
// start when there is no such run.
CMatchTable::ITERATOR CMatchShifts::SlideRightStart(const QString &rowId)
{
    CMatchTable::ITERATOR p = PositionOf(rowId);
    for (;;) {
        const CMatchTable::ITERATOR before = m_table.Prev(p);
        if (!before.valid)
            return p;
        const CMatchTable::MATCH &row = m_table.GetAt(before);
        if (!row.IsMatched() || row.IsLocked())
            return p;
        p = before;
    }
}

// Goes forward to the first unmatched or locked row, or to the end; the move then begins at the
// row in front of it, the last of the run. With rows none, x, y, none and the second row given,
// this returns the fourth, and the move leaves x, y, none, none.
CMatchTable::ITERATOR CMatchShifts::SlideLeftStart(const QString &rowId)
{
    CMatchTable::ITERATOR p = PositionOf(rowId);
    while (p.valid) {
        const CMatchTable::MATCH &row = m_table.GetAt(p);
        if (!row.IsMatched() || row.IsLocked())
            break;
        p = m_table.Next(p);
    }
    return p;
}

bool CMatchShifts::MoveMatchesRightFrom(const QString &rowId)
{
    return MoveMatchesRightAt(PositionOf(rowId));
}

bool CMatchShifts::MoveMatchesLeftFrom(const QString &rowId)
{
    return MoveMatchesLeftAt(PositionOf(rowId));
}

bool CMatchShifts::SlideMatchesRight(const QString &rowId)
{
    return MoveMatchesRightAt(SlideRightStart(rowId));
}

bool CMatchShifts::SlideMatchesLeft(const QString &rowId)
{
    return MoveMatchesLeftAt(SlideLeftStart(rowId));
}

bool CMatchShifts::CanMoveMatchesRightFrom(const QString &rowId)
{
    return CanMoveMatchesRightAt(PositionOf(rowId));
}

bool CMatchShifts::CanMoveMatchesLeftFrom(const QString &rowId)
{
    return CanMoveMatchesLeftAt(PositionOf(rowId));
}

bool CMatchShifts::CanSlideMatchesRight(const QString &rowId)
{
    return CanMoveMatchesRightAt(SlideRightStart(rowId));
}

bool CMatchShifts::CanSlideMatchesLeft(const QString &rowId)
{
    return CanMoveMatchesLeftAt(SlideLeftStart(rowId));
}
