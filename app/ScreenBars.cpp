#include "app/ScreenBars.h"

#include "platform/ui/WindowRegistry.h"
#include "screens/match/MatchView.h"
#include "shell/CellLayoutBar.h"

#include <QToolBar>

#include <memory>

void RegisterScreenBars()
{
    // The bars of the screens' own folders register from those folders (RegisterDesignerWindows
    // and the like), which only the application may call; here the bars the screens share.
    ui::RegisterWindow(QStringLiteral("Cell layout bar"), ui::WindowKind::Bar, [] {
        // The match view's ids; the bar is the same in every view that has one.
        const CELL_LAYOUT_COMMANDS ids{CMatchView::ID_ARRANGE_OFF, CMatchView::ID_ARRANGE_ON, CMatchView::ID_CELL_SIZE,
                                      CMatchView::ID_LOCK_CELL_SIZE};
        return ui::BuiltWindow{nullptr, std::unique_ptr<QWidget>(CreateCellLayoutBar(nullptr, QStringLiteral("539"), ids,
                                                                                      [](int) {}))};
    });
}
