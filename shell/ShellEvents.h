#pragma once
// Events the application raises on its own source (AppEventSource): the exit query and the
// command-line switches. Idle time is common/AppEvents.h's IdleTimeEvent.

#include "common/Events.h"
#include "common/SharedContainers.h"

#include <QString>

#include <cstdint>

/// Raised when the main window is asked to close; a listener sets veto to refuse.
class ExitingEvent : public Event
{
public:
    bool veto = false;
};

/// Raised once for every switch on the command line, without its leading "/" or "-".
class CmdLineParamEvent : public Event
{
public:
    explicit CmdLineParamEvent(QString text) : param(std::move(text)) {}
    QString param;
};

/// Raises ExitingEvent on the application's source; true when nobody vetoed.
bool QueryExit();

// ---- Selections and barcode scans the screens share ----

/// A screen made one subject current; the other screens follow it. Shaped as
/// ImageSelectEvent: form 0 names one subject by id, form 1 a list of them.
class ItemSelectEvent : public Event
{
public:
    enum : std::int32_t { Single = 0, List = 1 };
    ItemSelectEvent(std::int32_t selectForm, const QString &itemId, const ID_LIST &itemIds)
        : form(selectForm), id(itemId), ids(itemIds)
    {
    }
    std::int32_t form;
    QString id;
    ID_LIST ids;
};

/// Barcode scans, raised on the application's source with the scanned text.
class BCEvent : public Event
{
public:
    explicit BCEvent(QString scanned) : text(std::move(scanned)) {}
    QString text;
};
class BCSubjectEvent : public BCEvent
{
public:
    using BCEvent::BCEvent;
};
class BCOrderEvent : public BCEvent
{
public:
    using BCEvent::BCEvent;
};
class BCRetouchEvent : public BCEvent
{
public:
    using BCEvent::BCEvent;
};
class BCDetailsEvent : public BCEvent
{
public:
    using BCEvent::BCEvent;
};
