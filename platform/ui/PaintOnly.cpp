/*
 * Paints a single window from inside a long operation, without returning to the event loop.
 * PaintWindowNow waits, if it must, for the window system to expose the window, pumping events
 * with a gate installed as an application-wide filter, and then repaints. Input, exposures,
 * repaints and deletions that the gate kept back are posted or requested again once it has been
 * removed. Separately, ProgressPoint runs the painters held in one process-wide list, which
 * registration and removal edit by id.
 */
#include "platform/ui/PaintOnly.h"

#include "platform/ui/UiThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

namespace ui {

namespace {

bool IsInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    // Close is grouped with input, so a request to close a window is held during the wait too.
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// While one window waits for its exposure: that window's own events go through; input, the
// other windows' exposures and paints, timers, socket activity and deferred deletions are
// held and given back afterwards, so nothing but the waiting window is served meanwhile.
class ExposureGate : public QObject
{
public:
    explicit ExposureGate(QWidget *window) : m_window(window), m_handle(window->windowHandle()) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Input is tested before ownership, so even the waiting window's own input is held. The
        // event belongs to its sender and may be gone after this call, hence the clone, which the
        // gate owns until Release.
        if (IsInputEvent(type)) {
            m_held.push_back({QPointer<QObject>(watched), event->clone()});
            return true;
        }
        if (IsOwn(watched))
            return false;
        switch (type) {
        case QEvent::Expose:
            m_held.push_back({QPointer<QObject>(watched), event->clone()});
            return true;
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
            // Only the target is kept: the paint event itself is dropped, and Release asks for a
            // fresh repaint.
            m_repaint.emplace_back(watched);
            return true;
        case QEvent::Timer:
        case QEvent::ZeroTimerEvent:
        case QEvent::SockAct:
        case QEvent::SockClose:
            // Timers fire again after their interval and sockets stay readable: nothing is
            // lost by not serving them now.
            return true;
        case QEvent::DeferredDelete:
            m_deletes.emplace_back(watched);
            return true;
        default:
            return false;
        }
    }

    // Call it after the filter is removed, or events handed back could be caught again. Held
    // events go back in the order they arrived; postEvent takes ownership of each clone, and one
    // whose receiver has died is deleted here.
    void Release()
    {
        for (auto &[receiver, event] : m_held) {
            if (receiver)
                QCoreApplication::postEvent(receiver, event);
            else
                delete event;
        }
        m_held.clear();
        for (const QPointer<QObject> &target : m_repaint) {
            if (auto *widget = qobject_cast<QWidget *>(target.data()))
                widget->update();
            else if (auto *window = qobject_cast<QWindow *>(target.data()))
                window->requestUpdate();
        }
        m_repaint.clear();
        for (const QPointer<QObject> &target : m_deletes) {
            if (target)
                target->deleteLater();
        }
        m_deletes.clear();
    }

private:
    bool IsOwn(QObject *watched) const
    {
        if (m_handle && watched == m_handle.data())
            return true;
        auto *widget = qobject_cast<QWidget *>(watched);
        // isAncestorOf stops at window boundaries, so a dialog parented to this window is not
        // counted as its own.
        return widget && m_window && (widget == m_window.data() || m_window->isAncestorOf(widget));
    }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    std::vector<std::pair<QPointer<QObject>, QEvent *>> m_held;
    std::vector<QPointer<QObject>> m_repaint;
    std::vector<QPointer<QObject>> m_deletes;
};

bool WaitForExposure(QWidget *window, int waitMs)
{
    QWindow *handle = window->windowHandle();
    if (!handle)
        return false;
    if (handle->isExposed())
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    ExposureGate gate(window);
    app->installEventFilter(&gate);
    const QDeadlineTimer deadline(waitMs);
    // These flags keep events from being fetched at all; the gate deals with those that are
    // delivered anyway, such as ones already posted.
    const QEventLoop::ProcessEventsFlags flags =
        QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    try {
        // The deadline is tested after a pass, so even a wait of 0 ms processes events once.
        // Hiding the window ends the loop early.
        while (window->isVisible() && !handle->isExposed()) {
            QCoreApplication::processEvents(flags);
            if (handle->isExposed() || deadline.hasExpired())
                break;
            // A short sleep keeps the loop from spinning at full load until the exposure arrives.
            QThread::msleep(1);
        }
    } catch (...) {
        // Without this the held clones would leak and their input would be lost when an exception
        // leaves the loop.
        app->removeEventFilter(&gate);
        gate.Release();
        throw;
    }
    app->removeEventFilter(&gate);
    gate.Release();
    return handle->isExposed();
}

struct Painters {
    // Ids count up and are not handed out again after a removal, so removing an id twice finds
    // nothing the second time.
    int nextId = 1;
    bool running = false;
    std::vector<std::pair<int, ProgressPainter>> list;
};

Painters &ThePainters()
{
    static Painters painters;
    return painters;
}

} // namespace

bool PaintWindowNow(QWidget *widget, int exposeWaitMs)
{
    if (!widget || !IsUiThread())
        return false;
    QWidget *window = widget->window();
    if (!window->isVisible())
        return false;
    if (!WaitForExposure(window, exposeWaitMs))
        return false;
    // repaint() draws before it returns, whereas update() would only queue a paint for an event
    // loop that is not running.
    window->repaint();
    return true;
}

int AddProgressPainter(ProgressPainter painter)
{
    Painters &painters = ThePainters();
    const int id = painters.nextId++;
    painters.list.emplace_back(id, std::move(painter));
    return id;
}

void RemoveProgressPainter(int id)
{
    auto &list = ThePainters().list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == id) {
            list.erase(it);
            return;
        }
    }
}

void ProgressPoint()
{
    Painters &painters = ThePainters();
    // The running flag turns a ProgressPoint reached from within a painter into a no-op, which
    // prevents recursion.
    if (painters.running || !IsUiThread() || !QCoreApplication::instance())
        return;
    painters.running = true;
    // By id: a painter may remove itself (or another) while it runs; one removed is skipped.
    std::vector<int> ids;
    // A painter added during the run is not in this snapshot and first runs at the next progress
    // point.
    for (const auto &entry : painters.list)
        ids.push_back(entry.first);
    try {
        for (const int id : ids) {
            // The callable is copied out of the list because a painter that removes itself, or
            // adds another and makes the vector reallocate, would otherwise destroy the function
            // being executed.
            ProgressPainter painter;
            for (const auto &entry : painters.list) {
                if (entry.first == id)
                    painter = entry.second;
            }
            if (painter)
                painter();
        }
    } catch (...) {
        // If the flag stayed set, later progress points would do nothing. The exception also skips
        // the painters still to come in this run.
        painters.running = false;
        throw;
    }
    painters.running = false;
}

} // namespace ui
