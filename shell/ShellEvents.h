#pragma once
// Events the application raises on its own source (AppEventSource): the exit query and the
// command-line switches. Idle time is common/AppEvents.h's IdleTimeEvent.

#include "common/Events.h"

#include <QString>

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
