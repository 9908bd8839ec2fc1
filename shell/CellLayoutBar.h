#pragma once
// The small layout bar along the bottom of the owner-drawn cell views: one cell, a grid, the
// columns-by-rows picker and the cell-size lock. Every such view keeps its layout in a
// VIEW_ARRANGE and sizes its grid from its cell list's client area, so the bar's commands and
// their updates are written once here.
//
// UI thread only.
#include "common/Utilities.h"
#include "shell/CommandTarget.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class COwnerCellCtl;
class QToolBar;
class QWidget;

/// The command ids of one view's layout bar.
struct CELL_LAYOUT_COMMANDS {
    int arrangeOff = 0;
    int arrangeOn = 0;
    int cellSize = 0;
    int lockSize = 0;
};

/// Where the columns-by-rows picker opens: a screen point, and the window that owns it.
struct CELL_PICKER_PLACE {
    std::function<QPoint()> screenPoint;
    QWidget *owner = nullptr;
};

/// Enters the arrange, picker and lock commands into the target. The lock takes its cell
/// size from listClient (the cell list's client area, not the whole view, so a locked size
/// is the size the cells really had); relayout recomputes the grid. The picker opens at the
/// place with the present grid chosen; 1 × 1 turns Arrange off, any other choice becomes
/// the grid with Arrange on. It is disabled while the cell size is locked.
void RegisterCellLayoutCommands(CCmdTarget &target, const CELL_LAYOUT_COMMANDS &ids, VIEW_ARRANGE &arrange,
                                std::function<QRect()> listClient, std::function<void()> relayout,
                                CELL_PICKER_PLACE picker);

/// The largest grid a view lays out: what the columns-by-rows picker offers on this screen.
QSize LargestCellGrid();

/// Makes a view's cell list window (visible, with a vertical scroll bar) under the view and
/// names it; false when the window cannot be made.
bool CreateCellList(COwnerCellCtl &list, QWidget *view, const QString &objectName);
/// Gives the list the grid the arrangement asks for in its client area, within the largest
/// grid.
void ArrangeCellGrid(COwnerCellCtl &list, VIEW_ARRANGE &arrange);

/// The bar with its four buttons (12 × 12, a separator after the second); run sends a
/// button's command. Button states are refreshed by UpdateCellLayoutBar.
QToolBar *CreateCellLayoutBar(QWidget *parent, const QString &objectName, const CELL_LAYOUT_COMMANDS &ids,
                              std::function<void(int)> run);

/// Sets each button's enabled and checked state from the target's updates.
void UpdateCellLayoutBar(QToolBar *bar, CCmdTarget &target);
