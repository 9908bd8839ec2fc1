#pragma once
// Whether a list placed in a dialog shows where it is when it has no rows: its left and bottom
// edges stand out from the dialog's background in the dialog painted whole.
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

inline void ExpectListOutlineDrawn(QWidget &dialog, QWidget &list)
{
    const QImage painted = dialog.grab().toImage();
    const QRect r(list.mapTo(&dialog, QPoint(0, 0)), list.size());
    const QRgb background = painted.pixel(r.left() - 2, r.center().y());
    int differing = 0;
    for (int y = r.top() + 4; y < r.bottom() - 4; ++y)
        differing += painted.pixel(r.left(), y) != background;
    EXPECT_GT(differing, (r.height() - 8) * 9 / 10) << "the list's left edge is drawn";
    differing = 0;
    for (int x = r.left() + 4; x < r.right() - 4; ++x)
        differing += painted.pixel(x, r.bottom()) != background;
    EXPECT_GT(differing, (r.width() - 8) * 9 / 10) << "the list's bottom edge is drawn";
}
