#pragma once
// The font and dialog base units the Details screen lays its panes, grids and dialogs out
// in. The screen's template font is the program's default control face at 8 points; the
// application (or a test) may set another, and every size below follows it.
//
// UI thread only.

#include "platform/ui/DialogUnits.h"

#include <QFont>

/// The template font of the Details screen.
QFont DetailsTemplateFont();
/// Replaces the template font (for the rest of the run).
void SetDetailsTemplateFont(const QFont &font);
/// The dialog base units measured from the template font.
ui::DialogBaseUnits DetailsBaseUnits();
/// A font of the program's default face with its pixel height from vertical dialog units
/// (base unit x units / 8, truncated).
QFont DetailsGridFont(double verticalUnits);
