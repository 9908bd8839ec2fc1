#include "common/PumpMessagesAndIdle.h"

#include <QCoreApplication>

namespace {

IdleHook &CurrentIdleHook()
{
    static IdleHook hook;
    return hook;
}

} // namespace

IdleHook SetIdleHook(IdleHook hook)
{
    IdleHook previous = std::move(CurrentIdleHook());
    CurrentIdleHook() = std::move(hook);
    return previous;
}

void PumpMessagesAndIdle()
{
    // Unlike the save progress pump, input is not held back: the operations that pump here
    // rely on the busy message having disabled the main window.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A copy, so an idle step that installs another hook does not pull this one from under
    // the running call.
    const IdleHook hook = CurrentIdleHook();
    if (!hook)
        return;
    for (int count = 0; hook(count); ++count) {
    }
}
