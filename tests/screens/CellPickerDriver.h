#pragma once
// Drives the columns-by-rows picker of a view's layout bar with the mouse: a click on the bar's
// button opens it; while its loop runs, the pointer moves over its squares and a click takes
// the choice (or Escape leaves it).
#include "controls/CellSizeCtl.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>

namespace cellpicker {

inline QWidget *ButtonOf(QToolBar *bar, int id)
{
    for (QAction *action : bar->actions())
        if (action->data().isValid() && action->data().toInt() == id)
            return bar->widgetForAction(action);
    ADD_FAILURE() << "no button " << id;
    return nullptr;
}

/// The pointer moved to a screen point over the open picker.
inline void MoveTo(CCellSizeCtl &picker, const QPoint &screen)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(picker.mapFromGlobal(screen)), QPointF(screen), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&picker, &move);
}

/// Moves the pointer so that the selection grows by dc columns and dr rows (each at least 1),
/// whichever corner the picker grows from; the point it moved to.
inline QPoint GrowBy(CCellSizeCtl &picker, int dc, int dr)
{
    const QRect sel = picker.GetSelectionRect();
    const int pitchX = picker.GetCellWidth() + picker.GetGapWidth();
    const int pitchY = picker.GetCellHeight() + picker.GetGapHeight();
    const bool left = picker.GetGrowthCorner() & 1, up = picker.GetGrowthCorner() & 2;
    const int edgeX = left ? sel.left() : sel.left() + sel.width();
    const int edgeY = up ? sel.top() : sel.top() + sel.height();
    const int x = edgeX + (left ? -1 : 1) * ((dc - 1) * pitchX + pitchX / 2);
    const int y = edgeY + (up ? -1 : 1) * ((dr - 1) * pitchY + pitchY / 2);
    MoveTo(picker, QPoint(x, y));
    return QPoint(x, y);
}

/// Moves the pointer so that the selection shrinks to 1 × 1; the point it moved to.
inline QPoint ShrinkToOne(CCellSizeCtl &picker)
{
    const QRect sel = picker.GetSelectionRect();
    const bool left = picker.GetGrowthCorner() & 1, up = picker.GetGrowthCorner() & 2;
    // Just inside the moving edges first (that crosses them), then deep inside at the anchor.
    const QPoint moving(left ? sel.left() + 2 : sel.left() + sel.width() - 2, up ? sel.top() + 2 : sel.top() + sel.height() - 2);
    MoveTo(picker, moving);
    const QPoint anchor(left ? sel.left() + sel.width() - 2 : sel.left() + 2, up ? sel.top() + sel.height() - 2 : sel.top() + 2);
    MoveTo(picker, anchor);
    return anchor;
}

/// Clicks the button; `during` runs inside the picker's loop with the open picker and must
/// close it (Click or Escape). False when no picker opened.
inline bool Pick(QToolBar *bar, int id, const std::function<void(CCellSizeCtl &)> &during)
{
    QWidget *button = ButtonOf(bar, id);
    if (!button)
        return false;
    bool opened = false;
    // A timer of this call's own, so nothing is left queued when no picker opens.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *picker = dynamic_cast<CCellSizeCtl *>(QApplication::activePopupWidget());
        if (!picker || !picker->IsOpen())
            return;
        opened = true;
        during(*picker);
        if (picker->IsOpen()) {
            ADD_FAILURE() << "picker left open";
            QTest::keyClick(picker, Qt::Key_Escape);
        }
    });
    timer.start(0);
    QTest::mouseClick(button, Qt::LeftButton);
    return opened;
}

/// A click where the pointer is (a screen point), which takes the choice.
inline void Click(CCellSizeCtl &picker, const QPoint &screen)
{
    const QPoint inside = picker.mapFromGlobal(screen);
    QTest::mousePress(&picker, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, inside);
}

} // namespace cellpicker
