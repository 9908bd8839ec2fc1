/*
 * Ties one view's arrangement record to four commands and to the buttons that send them. Handlers
 * change the record and, except for the lock, call relayout after a change, while the updaters
 * read the same record to say what is enabled or checked. A click passes the button's id to run;
 * states come back through UpdateCellLayoutBar, which asks the target about each button.
 * ArrangeCellGrid turns the record into the list's columns and rows.
 */
#include "shell/CellLayoutBar.h"

#include "shell/ToolPictures.h"

#include "controls/CellSizeCtl.h"
#include "controls/OwnerCellCtl.h"

#include <QAction>
#include <QPointer>
#include <QToolBar>

#include <algorithm>
#include <memory>

void RegisterCellLayoutCommands(CCmdTarget &target, const CELL_LAYOUT_COMMANDS &ids, VIEW_ARRANGE &arrange,
                                std::function<QRect()> listClient, std::function<void()> relayout,
                                CELL_PICKER_PLACE picker)
{
    // The entries keep this pointer, so the arrangement must outlive them in the target.
    VIEW_ARRANGE *a = &arrange;
    target.OnCommand(
        ids.arrangeOff,
        [a, relayout] {
            a->arrange = 0;
            relayout();
        },
        [a](CmdUI &ui) { ui.checked = a->arrange == 0; });
    target.OnCommand(
        ids.arrangeOn,
        [a, relayout] {
            a->arrange = 1;
            relayout();
        },
        [a](CmdUI &ui) { ui.checked = a->arrange == 1; });
    target.OnCommand(
        ids.cellSize,
        [a, listClient, relayout, picker] {
            // Brings NoAcross and NoDown up to date for the list (a locked size gives them)
            // so the picker opens on the grid the operator sees.
            const QSize largest = LargestCellGrid();
            a->GetAcrossDown(listClient(), largest.width(), largest.height());
            // On the heap, owned by the view while it runs: should the view go while the
            // picker's loop runs, the picker goes with it and nothing here is touched again.
            QPointer<CCellSizeCtl> running = new CCellSizeCtl;
            running->m_columns = a->across;
            running->m_rows = a->down;
            const bool shown = running->TrackPopup(picker.screenPoint ? picker.screenPoint() : QPoint(), picker.owner);
            if (!running)
                return;
            // Ownership is taken only once the popup's loop has returned and the picker is known
            // to exist, so each return below deletes it once.
            const std::unique_ptr<CCellSizeCtl> owned(running.data());
            const CCellSizeCtl &popup = *owned;
            // Escape is no choice: the layout stays as it was (Arrange included).
            if (!shown || !popup.IsChosen())
                return;
            // One cell leaves across and down alone: after a 3 by 2 grid, picking 1 by 1 only
            // clears arrange here and keeps 3 and 2 in the record.
            if (popup.m_columns == 1 && popup.m_rows == 1) {
                a->arrange = 0;
            } else {
                a->across = popup.m_columns;
                a->down = popup.m_rows;
                a->arrange = 1;
            }
            relayout();
        },
        [a](CmdUI &ui) { ui.enabled = !a->locked; });
    target.OnCommand(
        ids.lockSize,
        [a, listClient] {
            a->locked = a->locked ? 0 : 1;
            if (a->locked) {
                const QRect client = listClient();
                // Whole-pixel division: 800 by 600 at 3 across and 2 down locks 266 by 300. The
                // minimum of 1 keeps a zero count from dividing by zero.
                a->lockedWidth = client.width() / std::max(1, a->across);
                a->lockedHeight = client.height() / std::max(1, a->down);
            }
        },
        [a, listClient](CmdUI &ui) {
            // Unlocking stays possible whatever the list's size, but locking needs a client area
            // with pixels to divide.
            ui.enabled = a->locked || !listClient().isEmpty();
            ui.checked = a->locked != 0;
        });
}

QToolBar *CreateCellLayoutBar(QWidget *parent, const QString &objectName, const CELL_LAYOUT_COMMANDS &ids,
                              std::function<void(int)> run)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(objectName);
    bar->setIconSize(QSize(12, 12));
    int role = 0;
    // role can be held by reference because add runs only inside this function; the connected
    // lambda lives on and so copies run and id.
    auto add = [bar, run, &role](int id, const QString &text) {
        QAction *action = bar->addAction(CellLayoutPicture(role++), text);
        action->setData(id);
        action->setCheckable(true);
        // triggered comes from a click and not from setChecked, so refreshing the states runs no
        // command.
        QObject::connect(action, &QAction::triggered, bar, [run, id] { run(id); });
    };
    add(ids.arrangeOff, QStringLiteral("One Cell"));
    add(ids.arrangeOn, QStringLiteral("Arrange Cells"));
    bar->addSeparator();
    add(ids.cellSize, QStringLiteral("Cell Size"));
    add(ids.lockSize, QStringLiteral("Lock Cell Size"));
    return bar;
}

void UpdateCellLayoutBar(QToolBar *bar, CCmdTarget &target)
{
    if (!bar)
        return;
    for (QAction *action : bar->actions()) {
        // A separator is an action too, but carries no command id.
        if (action->isSeparator())
            continue;
        const CmdUI ui = QueryCommand(target, action->data().toInt());
        action->setEnabled(ui.enabled);
        action->setChecked(ui.checked);
    }
}

QSize LargestCellGrid()
{
    return CCellSizeCtl::LargestGrid();
}

bool CreateCellList(COwnerCellCtl &list, QWidget *view, const QString &objectName)
{
    if (!list.Create(COwnerCtl::WS_VISIBLE | COwnerCtl::WS_VSCROLL, QRect(), view, 0xFFFF))
        return false;
    list.setObjectName(objectName);
    return true;
}

void ArrangeCellGrid(COwnerCellCtl &list, VIEW_ARRANGE &arrange)
{
    const QSize largest = LargestCellGrid();
    const QSize grid = arrange.GetAcrossDown(list.GetClientRect(), largest.width(), largest.height());
    list.SetLayout(grid.width(), grid.height());
}
