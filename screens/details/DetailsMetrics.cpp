/*
 * Holds one optional override of the template font and works out base units and grid fonts from it
 * at every call, with nothing cached, so a newly set font counts from the next call.
 */
#include "screens/details/DetailsMetrics.h"

#include "controls/ControlCommon.h"

#include <cmath>
#include <optional>

namespace {

std::optional<QFont> &DetailsFontStore()
{
    static std::optional<QFont> font;
    return font;
}

} // namespace

QFont DetailsTemplateFont()
{
    if (DetailsFontStore())
        return *DetailsFontStore();
    QFont font(DefaultControlFaceName());
    font.setPointSize(8);
    return font;
}

void SetDetailsTemplateFont(const QFont &font)
{
    DetailsFontStore() = font;
}

ui::DialogBaseUnits DetailsBaseUnits()
{
    return ui::MeasureDialogBaseUnits(DetailsTemplateFont());
}

QFont DetailsGridFont(double verticalUnits)
{
    QFont font(DefaultControlFaceName());
    // Keeps at least one pixel, since Qt refuses a size of zero; a cy of 13 and 12 units give
    // 19.5, cut to 19.
    font.setPixelSize(std::max(1, int(std::trunc(DetailsBaseUnits().cy * verticalUnits / 8))));
    font.setWeight(QFont::Normal);
    return font;
}
