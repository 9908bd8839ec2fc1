/*
 * Turns a widget's Qt drag events into calls on an overridable target object. Register installs an
 * event filter on the widget; the filter converts buttons, modifiers and actions to flag bits,
 * calls the matching operation and writes the returned effect back into the Qt event. The base
 * operations refuse everything, so a derived class accepts only what it overrides. The filter
 * object belongs to the target and points back to it.
 */
#include "common/DragDropTarget.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>

namespace {

DROPEFFECT EffectsOf(Qt::DropActions actions)
{
    // Several actions combine: copy and move together give 1 | 2 = 3.
    DROPEFFECT e = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction)
        e |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction)
        e |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction)
        e |= DROPEFFECT_LINK;
    return e;
}

Qt::DropAction ActionOf(DROPEFFECT e)
{
    // Qt takes a single action, so move wins over copy and copy over link: an effect of 3 becomes
    // MoveAction.
    if (e & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (e & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (e & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Answers a drag event with an effect: accepted with that action, or refused for none.
void Answer(QDropEvent *event, DROPEFFECT effect)
{
    const Qt::DropAction action = ActionOf(effect);
    // The scroll bit maps to no action, so DROPEFFECT_SCROLL by itself is refused here.
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

} // namespace

// Watches the registered widget's drag events and hands each to the owner.
class CDragDropTarget::Forwarder : public QObject
{
public:
    explicit Forwarder(CDragDropTarget *owner) : m_owner(owner) {}
    QPointer<QWidget> window;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window)
            return false;
        QWidget *w = window;
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto *e = static_cast<QDragEnterEvent *>(event);
            Answer(e, m_owner->OnDragEnter(w, e->mimeData(), KeyState(e->buttons(), e->modifiers()),
                                           e->position().toPoint()));
            // True ends the event here even when the drag was refused, so the widget's own handler
            // does not run.
            return true;
        }
        case QEvent::DragMove: {
            auto *e = static_cast<QDragMoveEvent *>(event);
            const std::uint32_t keys = KeyState(e->buttons(), e->modifiers());
            // Scrolling is asked first, and its answer stands only with the scroll bit set. To
            // keep the drag accepted while scrolling, it must carry an action too: 0x80000001 is
            // answered as a copy.
            DROPEFFECT effect = m_owner->OnDragScroll(w, keys, e->position().toPoint());
            if (!(effect & DROPEFFECT_SCROLL))
                effect = m_owner->OnDragOver(w, e->mimeData(), keys, e->position().toPoint());
            Answer(e, effect);
            return true;
        }
        case QEvent::DragLeave:
            m_owner->OnDragLeave(w);
            return true;
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            // With no action chosen yet, OnDrop gets every possible one as bits; otherwise just
            // the chosen one.
            const DROPEFFECT effect = EffectsOf(e->dropAction() == Qt::IgnoreAction ? e->possibleActions()
                                                                                      : Qt::DropActions(e->dropAction()));
            if (m_owner->OnDrop(w, e->mimeData(), effect, e->position().toPoint()))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        default: return false;
        }
    }

private:
    CDragDropTarget *m_owner;
};

CDragDropTarget::CDragDropTarget() : m_forwarder(std::make_unique<Forwarder>(this)) {}

CDragDropTarget::~CDragDropTarget()
{
    // The QPointer is null if the widget was destroyed first, and then there is no filter to
    // remove.
    if (m_forwarder->window)
        m_forwarder->window->removeEventFilter(m_forwarder.get());
}

bool CDragDropTarget::OnDrop(QWidget *, const QMimeData *, DROPEFFECT, const QPoint &) { return false; }
DROPEFFECT CDragDropTarget::OnDragEnter(QWidget *, const QMimeData *, std::uint32_t, const QPoint &) { return DROPEFFECT_NONE; }
void CDragDropTarget::OnDragLeave(QWidget *) {}
DROPEFFECT CDragDropTarget::OnDragOver(QWidget *, const QMimeData *, std::uint32_t, const QPoint &) { return DROPEFFECT_NONE; }
// Without the scroll bit, each move goes on to OnDragOver.
DROPEFFECT CDragDropTarget::OnDragScroll(QWidget *, std::uint32_t, const QPoint &) { return DROPEFFECT_NONE; }

bool CDragDropTarget::Register(QWidget *window)
{
    // One object serves one widget: a call with a different widget also returns true but leaves
    // that widget untouched.
    if (m_registered)
        return true;
    if (!window)
        return false;
    window->setAcceptDrops(true);
    window->installEventFilter(m_forwarder.get());
    m_forwarder->window = window;
    m_registered = true;
    return true;
}

std::uint32_t CDragDropTarget::KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // The bits add up: the left button held with Ctrl gives 0x01 | 0x08 = 0x09.
    std::uint32_t k = 0;
    if (buttons & Qt::LeftButton)
        k |= 0x01;
    if (buttons & Qt::RightButton)
        k |= 0x02;
    if (modifiers & Qt::ShiftModifier)
        k |= 0x04;
    if (modifiers & Qt::ControlModifier)
        k |= 0x08;
    if (buttons & Qt::MiddleButton)
        k |= 0x10;
    if (modifiers & Qt::AltModifier)
        k |= 0x20;
    return k;
}
