#pragma once
// Where the class photo's portraits are and how close a drawn colour must be, shared by the
// page image and page rendering tests.
#include "common/geometry/JvqFrame.h"

#include <QColor>

#include <cstdlib>

namespace pageprobes {

inline bool Near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

/// The centre of a subject's portrait, in the units of its block's frame: the block template's
/// hole (0.1, 0.05, 0.8 x 0.9 of a 1 x 1.25 block) placed in the block's cell.
inline jvqImage::TJvqPoint PortraitCentre(const jvqImage::Frame &block)
{
    const double left = block.cx - block.width / 2, top = block.cy - block.height / 2;
    return jvqImage::TJvqPoint(block.units, left + 0.5 * block.width, top + (0.05 + 0.45) / 1.25 * block.height);
}

} // namespace pageprobes
