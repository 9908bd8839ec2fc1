/*
 * Fires an exit event and returns its veto flag inverted.
 */
#include "shell/ShellEvents.h"

#include "common/AppEvents.h"

bool QueryExit()
{
    ExitingEvent event;
    AppEventSource().Fire(&event);
    return !event.veto;
}
