#pragma once
// The application's own event source and the idle-time event raised on it.
//
// The application object raises every application-wide event through AppEventSource(); controls that do
// deferred work (the owner-drawn cell list drawing slow thumbnails) attach to it when they are built.
// UI thread only, like every event source.

#include "common/Events.h"

#include <QString>

#include <cstdint>

/// Raised on the application's source when the message loop goes idle, and again by the main frame's idle
/// timer. A listener that still has idle work sets moreIdle; while someone does, the application keeps
/// raising the event.
class IdleTimeEvent : public Event
{
public:
    std::uint8_t moreIdle = 0;
};

/// Raised on the application's source when a screen is added or removed or another one becomes the primary
/// screen, so views that size themselves by the monitors (the Poses images list) can lay out again.
class MonitorChangeEvent : public Event
{
};

/// A barcode scan read by the keyboard wedge, by its letter; the payload is the text after
/// the letter. Fired on the application's source by the
/// shell's wedge; screens and the job exchange listen.
class BCEvent : public Event
{
public:
    explicit BCEvent(QString payload) : text(std::move(payload)) {}
    QString text;
};
class BCSubjectEvent : public BCEvent
{
public:
    using BCEvent::BCEvent;
};
class BCImageEvent : public BCEvent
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
class BCPoseEvent : public BCEvent
{
public:
    using BCEvent::BCEvent;
};
class BCCommandEvent : public BCEvent
{
public:
    using BCEvent::BCEvent;
};
class BCTicketEvent : public BCEvent
{
public:
    using BCEvent::BCEvent;
};

/// The event source of the application object: one per process, alive for the whole run.
EventSource &AppEventSource();

/// Raises one IdleTimeEvent on the application's source; returns whether a listener asked for more.
bool RaiseIdleTimeEvent();
