#pragma once
// Painting one window while the UI thread is busy. A long operation on the UI thread pumps no
// messages, and Qt draws widgets only on that thread, so a window that must stay current
// meanwhile (the busy message, the printing progress) is painted at the operation's progress
// points: that window alone is repainted, and nothing else runs. Timers, socket notifiers,
// input and the paints of other windows wait for the event loop.
//
// A window the window system has not exposed yet cannot be drawn at all; the first paint
// after it is shown waits for its exposure, letting through nothing but the window's own
// exposure and paint events (input and the other windows' paints are held back and delivered
// afterwards, timers and sockets are not served).
//
// Long operations call ProgressPoint(); windows that want painting there register a painter.
//
// UI thread only.

#include <functional>

class QWidget;

namespace ui {

/// Repaints the top-level window of `widget` (and its children) at once, on screen. A window
/// not yet exposed is first given its exposure, waiting at most `exposeWaitMs`. False when
/// the window is hidden or could not be exposed (then nothing was drawn).
bool PaintWindowNow(QWidget *widget, int exposeWaitMs = 500);

/// What a window does at a progress point (typically: show itself when due, then
/// PaintWindowNow when its contents changed).
using ProgressPainter = std::function<void()>;
/// Registers a painter; returns its id for RemoveProgressPainter.
int AddProgressPainter(ProgressPainter painter);
void RemoveProgressPainter(int id);

/// A progress point of a long operation on the UI thread: runs every registered painter, in
/// the order they were added. Off the UI thread, and inside a painter, it does nothing.
void ProgressPoint();

} // namespace ui
