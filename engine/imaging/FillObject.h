#pragma once
// A fill: the whole frame in one colour, or a fountain from the first colour to the
// second along an angle, at an opacity.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/PageObject.h"

namespace jvqImage {

inline constexpr IID IID_IFillObject{0x305D0C70, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};

enum FillMode : std::int32_t {
    FILL_NORMAL = 0,
    FILL_FOUNTAIN = 1,
};

class FillObject : public FrameObjectBase, public IDescribeContent
{
public:
    FillObject() = default;

    std::int32_t GetMode() const { return m_mode; }
    void SetMode(std::int32_t mode);
    /// 0 transparent to 1 opaque.
    double GetOpacity() const { return m_opacity; }
    void SetOpacity(double opacity);
    /// The fountain's direction in turns: 0 runs left to right, 0.25 top to bottom.
    double GetAngle() const { return m_angle; }
    void SetAngle(double turns);
    COLORREF GetColor(int which) const { return which == 0 ? m_colors[0] : m_colors[1]; }
    void SetColor(int which, COLORREF color);

    QString KindName() const override { return QStringLiteral("fill"); }
    std::vector<QString> DescribeContent() const override;

protected:
    FillObject(const FillObject &other)
        : IUnknown(), IFrameObject(), FrameObjectBase(other), IDescribeContent(), m_mode(other.m_mode),
          m_opacity(other.m_opacity), m_angle(other.m_angle), m_colors{other.m_colors[0], other.m_colors[1]}
    {
    }
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_IFillObject; }

private:
    std::int32_t m_mode = FILL_NORMAL;
    double m_opacity = 1.0;
    double m_angle = 0;
    COLORREF m_colors[2] = {RGB(255, 255, 255), RGB(0, 0, 0)};
};

std::shared_ptr<FillObject> CreateFill(COLORREF color, const TJvqSize &size = TJvqSize(UNITS_PARENT, 1, 1, 0));

} // namespace jvqImage
