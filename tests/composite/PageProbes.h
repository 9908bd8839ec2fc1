#pragma once
// Where the class photo's portraits are and how close a drawn colour must be, shared by the
// page image and page rendering tests.
#include "common/geometry/JvqFrame.h"

#include <QColor>

#include <algorithm>
#include <cstdlib>

namespace pageprobes {

inline bool Near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

/// The centre of a subject's portrait, in the units of its block's frame: the block template's
/// hole (0.3, 0.2, 2.4 x 3.6 of the abstract 3 x 5 block) in the block scaled to fit its cell,
/// centred: 0.1 of the fitted height above the cell's centre.
inline jvqImage::TJvqPoint PortraitCentre(const jvqImage::Frame &block)
{
    const double scale = std::min(block.width / 3, block.height / 5);
    return jvqImage::TJvqPoint(block.units, block.cx, block.cy - 0.1 * 5 * scale);
}

} // namespace pageprobes
