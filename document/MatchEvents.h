#pragma once
// Events of the match table. The row events carry the row id; a sink tells them apart by
// their exact class, so each is fired as itself and never stands for its base.
#include "common/Events.h"

#include <QString>

#include <cstdint>

class MatchEvent : public Event
{
public:
    explicit MatchEvent(const QString &rowId = QString()) : id(rowId) {}
    QString id;
};

// A row was created; before is the row it went in front of, empty when it was appended.
class MatchAddedEvent : public MatchEvent
{
public:
    MatchAddedEvent(const QString &rowId, const QString &beforeId) : MatchEvent(rowId), before(beforeId) {}
    QString before;
};

class MatchChangedEvent : public MatchEvent
{
public:
    using MatchEvent::MatchEvent;
};

// Raised after the row is gone.
class MatchRemovedEvent : public MatchEvent
{
public:
    using MatchEvent::MatchEvent;
};

class MatchedWithEvent : public MatchEvent
{
public:
    using MatchEvent::MatchEvent;
};

// Raised before the row's match is cleared.
class UnmatchingWithEvent : public MatchEvent
{
public:
    using MatchEvent::MatchEvent;
};

class MatchImageAddedEvent : public Event
{
public:
    explicit MatchImageAddedEvent(std::int32_t imageNumber) : number(imageNumber) {}
    std::int32_t number;
};

// Around every shift of matches or images.
class MatchMovingEvent : public Event
{
};

class MatchMovedEvent : public Event
{
};

// Around bulk changes, so that views refresh once.
class MatchMultipleBeginEvent : public Event
{
};

class MatchMultipleEndEvent : public Event
{
};

class MatchTableLockEvent : public Event
{
};

// The find-and-match bar asks the match view for its selected row: the view writes the row
// id (empty for the append cell) and sets answered. Nobody answers when no view is open.
class MatchSelectionRequestEvent : public Event
{
public:
    bool answered = false;
    QString id;
};

// Asks the match view to select a row (an empty id: the append cell) and announce it.
class MatchSelectEvent : public MatchEvent
{
public:
    using MatchEvent::MatchEvent;
};
