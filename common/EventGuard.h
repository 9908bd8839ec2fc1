#pragma once
// Guards for Qt event handlers. An exception must never leave a handler: the framework's
// frames between the handler and the event loop are not made to be unwound, and an
// exception that reaches the loop ends the program with whatever the user had not saved.
// A handler becomes a function-try-block:
//
//     void CView::mousePressEvent(QMouseEvent *e)
//     try {
//         ...
//     } catch (...) {
//         ReportEventFailure();
//     }
//
// UI thread only, like the handlers.

#include "common/MyException.h"

// Input, resize, focus and timer handlers: shows the exception being handled in the
// program's error box, as a command's failure would be. Only inside a catch block.
inline void ReportEventFailure() noexcept
{
    ReportExceptions([] { throw; });
}

// Paint handlers end the paint without a box: a box over the window would uncover it and
// ask for the same paint again. The failing source shows its error when the user acts on
// it. Only inside a catch block.
inline void EndFailedPaint() noexcept {}

// Slots and callbacks that are not handlers of their own: runs work, shows what it throws.
template <class Work>
bool GuardEvent(Work &&work) noexcept
{
    return ReportExceptions(static_cast<Work &&>(work));
}
