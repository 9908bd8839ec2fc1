#pragma once
// Keeps the program responsive during long work on the UI thread (a merge, a print run):
// everything waiting in the event queue is handled, user input included, so a busy
// message's Cancel button stays live; then the application's idle processing runs as the
// message loop would run it between messages. Callers make sure the main window is
// disabled meanwhile (the busy message does), or input would start other commands.
//
// UI thread only.

#include <functional>

/// The application's idle processing: called with a count that grows from 0; true asks
/// for another call.
using IdleHook = std::function<bool(int count)>;

/// Installs the idle processing that PumpMessagesAndIdle runs (the application object does
/// this at start-up); an empty hook means there is none. Returns the hook it replaced.
IdleHook SetIdleHook(IdleHook hook);

/// Handles every waiting event, then calls the idle hook with 0, 1, 2 ... until it answers
/// false.
void PumpMessagesAndIdle();
