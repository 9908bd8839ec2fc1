#include "common/AppEvents.h"

EventSource &AppEventSource()
{
    // Never destroyed: controls living in static storage may still detach from it at exit.
    static EventSource *source = new EventSource;
    return *source;
}

bool RaiseIdleTimeEvent()
{
    IdleTimeEvent event;
    AppEventSource().Fire(&event);
    return event.moreIdle != 0;
}
