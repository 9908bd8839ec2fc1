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

void CMatchShifts::ShiftMatchesForward(CMatchTable::ITERATOR p, const CMatchTable::MATCHED_WITH &with)
{
    MatchMovingEvent moving;
    m_context.FireMatchEvent(moving);
    CMatchTable::MATCHED_WITH carried = with;
    while (p.valid) {
        CMatchTable::MATCH row = m_table.GetAt(p);
        if (!row.IsMatched() || row.IsLocked())
            break;
        std::swap(row.with, carried);
        m_table.SetAt(p, row);
        Changed(row);
        p = m_table.Next(p);
    }
    if (p.valid) {
        CMatchTable::MATCH row = m_table.GetAt(p);
        if (!row.IsMatched()) {
            row.with = carried;
            m_table.SetAt(p, row);
            Changed(row);
        } else {
            const CMatchTable::MATCH added = NewRow(0, carried);
            m_table.InsertBefore(p, added);
            MatchAddedEvent event(added.id, row.id);
            m_context.FireMatchEvent(event);
        }
    } else {
        const CMatchTable::MATCH added = NewRow(0, carried);
        m_table.Add(added);
        MatchAddedEvent event(added.id, QString());
        m_context.FireMatchEvent(event);
    }
    MatchMovedEvent moved;
    m_context.FireMatchEvent(moved);
    m_context.MarkModified();
}

void CMatchShifts::ShiftMatchesBack(CMatchTable::ITERATOR p, const CMatchTable::MATCHED_WITH &with)
{
    p = m_table.Prev(p);
    MatchMovingEvent moving;
    m_context.FireMatchEvent(moving);
    CMatchTable::MATCHED_WITH carried = with;
    while (p.valid) {
        CMatchTable::MATCH row = m_table.GetAt(p);
        if (!row.IsMatched() || row.IsLocked())
            break;
        std::swap(row.with, carried);
        m_table.SetAt(p, row);
        Changed(row);
        p = m_table.Prev(p);
    }
    if (p.valid) {
        CMatchTable::MATCH row = m_table.GetAt(p);
        if (!row.IsMatched()) {
            row.with = carried;
            m_table.SetAt(p, row);
            Changed(row);
        } else {
            const CMatchTable::MATCH added = NewRow(0, carried);
            const CMatchTable::ITERATOR behind = m_table.Next(p);
            QString beforeId;
            if (behind.valid) {
                beforeId = m_table.GetAt(behind).id;
                m_table.InsertBefore(behind, added);
            } else {
                m_table.Add(added);
            }
            MatchAddedEvent event(added.id, beforeId);
            m_context.FireMatchEvent(event);
        }
    } else {
        const CMatchTable::MATCH added = NewRow(0, carried);
        const CMatchTable::ITERATOR first = m_table.Begin();
        QString beforeId;
        if (first.valid) {
            beforeId = m_table.GetAt(first).id;
            m_table.InsertBefore(first, added);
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

void CMatchShifts::ShiftImagesRight(CMatchTable::ITERATOR p, std::int32_t number)
{
    MatchMovingEvent moving;
    m_context.FireMatchEvent(moving);
    std::int32_t carried = number;
    while (p.valid) {
        CMatchTable::MATCH row = m_table.GetAt(p);
        if (row.number == 0 || row.IsLocked())
            break;
        std::swap(row.number, carried);
        m_table.SetAt(p, row);
        Changed(row);
        p = m_table.Next(p);
    }
    if (p.valid) {
        CMatchTable::MATCH row = m_table.GetAt(p);
        if (row.number == 0) {
            row.number = carried;
            m_table.SetAt(p, row);
            Changed(row);
        } else {
            const CMatchTable::MATCH added = NewRow(carried, CMatchTable::MATCHED_WITH());
            m_table.InsertBefore(p, added);
            MatchAddedEvent event(added.id, row.id);
            m_context.FireMatchEvent(event);
        }
    } else {
        const CMatchTable::MATCH added = NewRow(carried, CMatchTable::MATCHED_WITH());
        m_table.Add(added);
        MatchAddedEvent event(added.id, QString());
        m_context.FireMatchEvent(event);
    }
    MatchMovedEvent moved;
    m_context.FireMatchEvent(moved);
    m_context.MarkModified();
}

bool CMatchShifts::CanMoveMatchesRightAt(const CMatchTable::ITERATOR &position)
{
    return position.valid && !m_table.GetAt(position).IsLocked();
}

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
    return rowId.isEmpty() ? m_table.End() : m_table.Find(rowId);
}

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
