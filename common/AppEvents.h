#pragma once
// The application's own event source and the idle-time event raised on it.
//
// The application object raises every application-wide event through AppEventSource(); controls that do
// deferred work (the owner-drawn cell list drawing slow thumbnails) attach to it when they are built.
// UI thread only, like every event source.

#include "common/Events.h"

#include <cstdint>

/// Raised on the application's source when the message loop goes idle, and again by the main frame's idle
/// timer. A listener that still has idle work sets moreIdle; while someone does, the application keeps
/// raising the event.
class IdleTimeEvent : public Event
{
public:
    std::uint8_t moreIdle = 0;
};

/// The event source of the application object: one per process, alive for the whole run.
EventSource &AppEventSource();

/// Raises one IdleTimeEvent on the application's source; returns whether a listener asked for more.
bool RaiseIdleTimeEvent();
