#include "platform/ui/WheelFocus.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

constexpr char kWheelNeedsFocus[] = "qvWheelNeedsFocus";

bool HasFocusWithin(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// The widget of the program's window `window`: the one Qt hands the window's input to.
QWidget *WidgetOfWindow(const QWindow *window)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

// Before Qt delivers a wheel turn it gives the focus to the first widget under the pointer
// whose policy takes the focus from the wheel (spin boxes and combo boxes do); that widget
// would then count as focused and take the turn. The wheel never moves the focus here, so
// the policies of the widgets under the pointer lose the wheel: clicks and Tab still focus.
void KeepFocusFromWheel(const QWindow *window, const QWheelEvent &wheel)
{
    QWidget *root = WidgetOfWindow(window);
    if (!root)
        return;
    QWidget *under = root->childAt(root->mapFromGlobal(wheel.globalPosition().toPoint()));
    for (QWidget *w = under ? under : root; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if ((w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
}

class WheelFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        if (!watched->isWidgetType()) {
            // The window's own turn, before Qt picks the widget under the pointer.
            if (auto *window = qobject_cast<QWindow *>(watched))
                KeepFocusFromWheel(window, *static_cast<QWheelEvent *>(event));
            return false;
        }
        auto *widget = static_cast<QWidget *>(watched);
        if (!IsWheelField(widget) || HasFocusWithin(widget))
            return false;
        // Passed over: delivered but not taken, so the application offers the turn to the
        // field's parent, and so on up to the window.
        event->ignore();
        return true;
    }
};

} // namespace

void SetWheelNeedsFocus(QWidget *field)
{
    if (field)
        field->setProperty(kWheelNeedsFocus, true);
}

bool IsWheelField(const QWidget *widget)
{
    if (!widget)
        return false;
    if (widget->property(kWheelNeedsFocus).toBool())
        return true;
    if (qobject_cast<const QAbstractSlider *>(widget))
        return !qobject_cast<const QScrollBar *>(widget);
    return qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QTabBar *>(widget);
}

void InstallWheelFollowsFocus()
{
    static WheelFilter *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new WheelFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace ui
