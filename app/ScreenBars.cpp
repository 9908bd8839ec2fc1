#include "app/ScreenBars.h"

#include "platform/ui/WindowRegistry.h"
#include "shell/CellLayoutBar.h"

#include <QToolBar>

#include <memory>

void RegisterScreenBars()
{
    // The bars of the screens' own folders register from those folders (RegisterDesignerWindows
    // and the like), which only the application may call; here the bars the screens share.
    ui::RegisterWindow(QStringLiteral("Cell layout bar"), ui::WindowKind::Bar, [] {
        // The match view's ids; the bar is the same in every view that has one.
        const CELL_LAYOUT_COMMANDS ids{33701, 33702, 33703, 33704};
        return ui::BuiltWindow{nullptr, std::unique_ptr<QWidget>(CreateCellLayoutBar(nullptr, QStringLiteral("539"), ids,
                                                                                      [](int) {}))};
    });
}
