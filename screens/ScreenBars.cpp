#include "screens/ScreenBars.h"

#include "platform/ui/WindowRegistry.h"

void RegisterScreenBars()
{
    // Each bar: ui::RegisterWindow(QStringLiteral("<caption> bar"), ui::WindowKind::Bar,
    //     [] { return ui::BuiltWindow{context, std::make_unique<Bar>(...)}; });
}
