#pragma once
// Carrying matched objects or image numbers from row to row of the match table, for the
// Match mode's Move and Slide and for matching onto a row that is taken. A shift runs until
// a gap (a row without the carried part) takes the last carried value; a locked row keeps
// what it holds, so the value gets a new row of its own there. No value is ever lost.
//
// The shifts work on a table and a context that the document supplies (its events, its
// modified flag and fresh ids), so they can be driven by a recording context in tests.
#include "document/MatchTable.h"

#include <QString>

class Event;

class MatchShiftContext
{
public:
    virtual ~MatchShiftContext() = default;
    virtual void FireMatchEvent(Event &event) = 0;
    virtual void MarkModified() = 0;
    virtual QString NewRowId() = 0;
};

class CMatchShifts
{
public:
    CMatchShifts(CMatchTable &table, MatchShiftContext &context) : m_table(table), m_context(context) {}

    void ShiftMatchesForward(CMatchTable::ITERATOR position, const CMatchTable::MATCHED_WITH &with);
    void ShiftMatchesBack(CMatchTable::ITERATOR position, const CMatchTable::MATCHED_WITH &with);
    void ShiftImagesRight(CMatchTable::ITERATOR position, std::int32_t number);

    bool CanMoveMatchesRightAt(const CMatchTable::ITERATOR &position);
    bool CanMoveMatchesLeftAt(const CMatchTable::ITERATOR &position);
    bool MoveMatchesRightAt(const CMatchTable::ITERATOR &position);
    bool MoveMatchesLeftAt(const CMatchTable::ITERATOR &position);

    // A row id, or empty for the position after the last row.
    bool MoveMatchesRightFrom(const QString &rowId);
    bool MoveMatchesLeftFrom(const QString &rowId);
    bool SlideMatchesRight(const QString &rowId);
    bool SlideMatchesLeft(const QString &rowId);
    bool CanMoveMatchesRightFrom(const QString &rowId);
    bool CanMoveMatchesLeftFrom(const QString &rowId);
    bool CanSlideMatchesRight(const QString &rowId);
    bool CanSlideMatchesLeft(const QString &rowId);

private:
    /// The walk behind the three shifts: from p towards the end (forward) or the beginning, the
    /// value in field moves one holding row along, up to the first free or locked row.
    template <class Value>
    void Shift(CMatchTable::ITERATOR p, bool forward, Value carried, Value CMatchTable::MATCH::*field,
               bool (*holds)(const CMatchTable::MATCH &));
    CMatchTable::ITERATOR PositionOf(const QString &rowId);
    CMatchTable::ITERATOR SlideRightStart(const QString &rowId);
    CMatchTable::ITERATOR SlideLeftStart(const QString &rowId);
    CMatchTable::MATCH NewRow(std::int32_t number, const CMatchTable::MATCHED_WITH &with);
    void Changed(const CMatchTable::MATCH &row);

    CMatchTable &m_table;
    MatchShiftContext &m_context;
};
