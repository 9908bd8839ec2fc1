#pragma once
// The small layout bar along the bottom of the owner-drawn cell views: one cell, a grid, the
// columns-by-rows picker and the cell-size lock. Every such view keeps its layout in a
// VIEW_ARRANGE and sizes its grid from its cell list's client area, so the bar's commands and
// their updates are written once here.
//
// UI thread only.
#include "common/Utilities.h"
#include "shell/CommandTarget.h"

#include <QRect>

#include <functional>

class QToolBar;
class QWidget;

/// The command ids of one view's layout bar.
struct CELL_LAYOUT_COMMANDS {
    int arrangeOff = 0;
    int arrangeOn = 0;
    int cellSize = 0;
    int lockSize = 0;
};

/// Enters the arrange and lock commands into the target. The lock takes its cell size from
/// listClient (the cell list's client area, not the whole view, so a locked size is the size
/// the cells really had); relayout recomputes the grid. The picker command is left out: the
/// columns-by-rows picker is not part of the views yet, so its button shows disabled.
void RegisterCellLayoutCommands(CCmdTarget &target, const CELL_LAYOUT_COMMANDS &ids, VIEW_ARRANGE &arrange,
                                std::function<QRect()> listClient, std::function<void()> relayout);

/// The bar with its four buttons (12 × 12, a separator after the second); run sends a
/// button's command. Button states are refreshed by UpdateCellLayoutBar.
QToolBar *CreateCellLayoutBar(QWidget *parent, const QString &objectName, const CELL_LAYOUT_COMMANDS &ids,
                              std::function<void(int)> run);

/// Sets each button's enabled and checked state from the target's updates.
void UpdateCellLayoutBar(QToolBar *bar, CCmdTarget &target);
