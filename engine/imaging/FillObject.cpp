/*
 * Holds the settings of a fill and checks them as they are set. Each setter tests its value before
 * storing it and then announces the change. CreateFill goes through the same setters, so a new
 * fill keeps the defaults for whatever it does not set.
 */
#include "engine/imaging/FillObject.h"

#include <cmath>

namespace jvqImage {

std::shared_ptr<FillObject> CreateFill(COLORREF color, const TJvqSize &size)
{
    auto fill = std::make_shared<FillObject>();
    fill->SetSize(size);
    fill->SetColor(0, color);
    return fill;
}

void FillObject::SetMode(std::int32_t mode)
{
    if (mode != FILL_NORMAL && mode != FILL_FOUNTAIN)
        Fail(E_INVALIDARG, QStringLiteral("Invalid fill mode"));
    m_mode = mode;
    FireChanged();
}

void FillObject::SetOpacity(double opacity)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(opacity >= 0 && opacity <= 1))
        Fail(E_INVALIDARG, QStringLiteral("Opacity outside 0 to 1"));
    m_opacity = opacity;
    FireChanged();
}

void FillObject::SetAngle(double turns)
{
    if (!std::isfinite(turns))
        Fail(E_INVALIDARG, QStringLiteral("Invalid angle"));
    // Stored as given, not wrapped: 1.25 turns stays 1.25.
    m_angle = turns;
    FireChanged();
}

void FillObject::SetColor(int which, COLORREF color)
{
    if (which != 0 && which != 1)
        Fail(E_INVALIDARG, QStringLiteral("A fill has two colours"));
    // Drops the top byte: 0xFF123456 is kept as 0x00123456.
    m_colors[which] = color & 0x00FFFFFF;
    FireChanged();
}

std::vector<QString> FillObject::DescribeContent() const
{
    return {QStringLiteral("fill mode%1 opacity%2 angle%3 colours %4 %5")
                .arg(m_mode)
                .arg(m_opacity, 0, 'g', 10)
                .arg(m_angle, 0, 'g', 10)
                .arg(m_colors[0], 6, 16, QLatin1Char('0'))
                .arg(m_colors[1], 6, 16, QLatin1Char('0'))};
}

std::shared_ptr<FrameObjectBase> FillObject::CloneInto(CloneMap &) const
{
    // The map is not needed, as the fields added here are plain values.
    return std::shared_ptr<FillObject>(new FillObject(*this));
}

} // namespace jvqImage
