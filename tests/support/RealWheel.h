#pragma once
// A mouse-wheel turn delivered as the window system delivers it: a spontaneous event to the
// window under the pointer, which hands it to the widget under the pointer, and the
// application offers it up that widget's parents until one takes it. (A wheel event sent
// straight to a widget reaches only that widget.)
#include <QApplication>
#include <QPoint>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

/// Turns the wheel by `notches` (positive: away from the user) with the pointer over `pos` of
/// `widget`, which must be shown. Answers the widget the window found under the pointer, so a
/// test can check that the turn went where it meant it to.
inline QWidget *TurnWheelOver(QWidget *widget, QPoint pos, int notches,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *top = widget->window();
    QWindow *handle = top->windowHandle();
    if (!handle)
        return nullptr;
    const QPoint global = widget->mapToGlobal(pos);
    const QPoint local = top->mapFromGlobal(global);
    QWheelEvent event(QPointF(local), QPointF(global), QPoint(), QPoint(0, notches * 120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QWidget *under = top->childAt(local);
    // As QTest sends its key and mouse events: marked as the window system's and handed to the
    // application without sendEvent, which would clear the mark (and with it the propagation).
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(handle, &event);
    return under ? under : top;
}

/// The same over the middle of `widget`.
inline QWidget *TurnWheelOver(QWidget *widget, int notches)
{
    return TurnWheelOver(widget, widget->rect().center(), notches);
}

/// Whether the widget a turn reached is `target` or inside it.
inline bool IsOrInside(const QWidget *under, const QWidget *target)
{
    return under && target && (under == target || target->isAncestorOf(under));
}
