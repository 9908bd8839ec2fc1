#pragma once
// The window fit checks read the column headings of the program's own grid (CGridCtrl) as
// they read a header view's: the text of each fixed row's cell against its column's width.
// Header-only, for the test programs that link the controls library.
#include "controls/GridCtrl.h"
#include "support/WindowFit.h"

#include <QFontMetrics>

inline bool ReadGridHeadings(QWidget *control, std::vector<ColumnHeading> &headings)
{
    auto *grid = qobject_cast<CGridCtrl *>(control);
    if (!grid)
        return false;
    const std::vector<QPixmap> *images = grid->GetImageList();
    for (int row = 0; row < grid->GetFixedRowCount(); ++row) {
        for (int col = 0; col < grid->GetColumnCount(); ++col) {
            ColumnHeading heading;
            heading.text = grid->GetItemText(row, col);
            heading.width = grid->GetColumnWidth(col);
            // A fixed cell draws its text inside its raised edge (a pixel each side) and the
            // grid's margin, after its picture.
            heading.needed = QFontMetrics(grid->GetItemFont(row, col)).horizontalAdvance(heading.text) +
                             2 * grid->GetMargin() + 2;
            const int image = grid->GetItemImage(row, col);
            if (images && image >= 0 && image < int(images->size()))
                heading.needed += (*images)[size_t(image)].width() + grid->GetMargin();
            headings.push_back(heading);
        }
    }
    return true;
}

/// Lets the window fit checks read grid headings from now on (once per run is enough).
inline void CheckGridHeadings()
{
    static const bool added = [] {
        AddHeadingReader(ReadGridHeadings);
        return true;
    }();
    (void)added;
}
