#pragma once
// The five design-effect components: drop shadow, outer glow, inner glow, outline, and bevel
// and emboss. Each keeps its settings in the order the designer writes and reads them and
// paints itself from the shape of the object it belongs to (see engine/imaging/Effects.h).
// Lengths are in the effect's own units kind: 0 device pixels, 1 or 2 fractions of the
// object's larger side, 3 inches, 4 millimetres, 5 twips.

#include "common/Archive.h"
#include "common/geometry/JvqFrame.h"
#include "engine/imaging/Effects.h"

#include <cstdint>

namespace components {

inline constexpr IID IID_IDropShadowEffect{0x3B7D1A50, 0x5C21, 0x4E0B, {0x9A, 0x61, 0x0E, 0x52, 0x7F, 0x11, 0x20, 0x01}};
inline constexpr IID IID_IOuterGlowEffect{0x3B7D1A51, 0x5C21, 0x4E0B, {0x9A, 0x61, 0x0E, 0x52, 0x7F, 0x11, 0x20, 0x01}};
inline constexpr IID IID_IInnerGlowEffect{0x3B7D1A52, 0x5C21, 0x4E0B, {0x9A, 0x61, 0x0E, 0x52, 0x7F, 0x11, 0x20, 0x01}};
inline constexpr IID IID_IOutlineEffect{0x3B7D1A53, 0x5C21, 0x4E0B, {0x9A, 0x61, 0x0E, 0x52, 0x7F, 0x11, 0x20, 0x01}};
inline constexpr IID IID_IBevelEmbossEffect{0x3B7D1A54, 0x5C21, 0x4E0B, {0x9A, 0x61, 0x0E, 0x52, 0x7F, 0x11, 0x20, 0x01}};

/// The kind codes the collection's byte form stores effects under.
enum class EffectKind : std::uint16_t {
    DropShadow = 1,
    OuterGlow = 2,
    InnerGlow = 3,
    Outline = 4,
    BevelEmboss = 5,
};

/// What the five effects share: opacity, colour and the units of their lengths.
class EffectBase : public jvqImage::IDesignEffect
{
public:
    virtual EffectKind Kind() const = 0;
    /// The settings in their order, for the collection's byte form.
    virtual void Save(jvq::Archive &ar) const = 0;
    /// Reads what Save wrote; EndOfFile when the bytes run out.
    virtual void Load(jvq::Archive &ar) = 0;
    /// The designer's defaults for an object measured in `units`.
    virtual void SetDefaults(std::uint32_t units) = 0;

    float opacity = 1;
    std::uint32_t colour = 0; // COLORREF; the top byte is ignored when drawing
    std::uint32_t units = 3;

protected:
    /// A length of this effect in device pixels.
    double Pixels(float length, const jvqImage::EffectScale &scale) const;
    static float DefaultLength(std::uint32_t units);  // the distances and sizes
    static float DefaultSpread(std::uint32_t units);  // glow spread and choke
};

class DropShadowEffect : public EffectBase
{
public:
    DropShadowEffect() { SetDefaults(3); }
    float angle = -0.125f; // turns, counter-clockwise from the right; the shadow moves that way
    float distance = 0.16f;
    float size = 0.16f;
    float spread = 0;

    EffectKind Kind() const override { return EffectKind::DropShadow; }
    void SetDefaults(std::uint32_t units) override;
    void Save(jvq::Archive &ar) const override;
    void Load(jvq::Archive &ar) override;
    std::shared_ptr<jvqImage::IDesignEffect> CloneEffect() const override;
    QString DescribeEffect() const override;
    double Reach(const jvqImage::EffectScale &scale) const override;
    void RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin, const jvqImage::EffectScale &scale,
                      bool over) const override;
};

class OuterGlowEffect : public EffectBase
{
public:
    OuterGlowEffect() { SetDefaults(3); }
    float size = 0.16f;
    float spread = 0.16f;

    EffectKind Kind() const override { return EffectKind::OuterGlow; }
    void SetDefaults(std::uint32_t units) override;
    void Save(jvq::Archive &ar) const override;
    void Load(jvq::Archive &ar) override;
    std::shared_ptr<jvqImage::IDesignEffect> CloneEffect() const override;
    QString DescribeEffect() const override;
    double Reach(const jvqImage::EffectScale &scale) const override;
    void RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin, const jvqImage::EffectScale &scale,
                      bool over) const override;
};

class InnerGlowEffect : public EffectBase
{
public:
    InnerGlowEffect() { SetDefaults(3); }
    std::int16_t source = 0; // 0 glows in from the edges, 1 out from the centre
    float size = 0.16f;
    float choke = 0.16f;

    EffectKind Kind() const override { return EffectKind::InnerGlow; }
    void SetDefaults(std::uint32_t units) override;
    void Save(jvq::Archive &ar) const override;
    void Load(jvq::Archive &ar) override;
    std::shared_ptr<jvqImage::IDesignEffect> CloneEffect() const override;
    QString DescribeEffect() const override;
    double Reach(const jvqImage::EffectScale &scale) const override;
    void RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin, const jvqImage::EffectScale &scale,
                      bool over) const override;
};

class OutlineEffect : public EffectBase
{
public:
    OutlineEffect() { SetDefaults(3); }
    float size = 0.16f;

    EffectKind Kind() const override { return EffectKind::Outline; }
    void SetDefaults(std::uint32_t units) override;
    void Save(jvq::Archive &ar) const override;
    void Load(jvq::Archive &ar) override;
    std::shared_ptr<jvqImage::IDesignEffect> CloneEffect() const override;
    QString DescribeEffect() const override;
    double Reach(const jvqImage::EffectScale &scale) const override;
    void RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin, const jvqImage::EffectScale &scale,
                      bool over) const override;
};

class BevelEmbossEffect : public EffectBase
{
public:
    BevelEmbossEffect() { SetDefaults(3); }
    std::int16_t style = 0;     // 0 inner bevel, 1 emboss (also lights the outside edge)
    std::uint32_t shadowColour = 0;
    std::int16_t direction = 0; // 0 raised (lit from the upper left), 1 sunk
    float depth = 0.16f;
    float size = 0.16f;
    float soften = 0;
    // `colour` is the highlight colour.

    EffectKind Kind() const override { return EffectKind::BevelEmboss; }
    void SetDefaults(std::uint32_t units) override;
    void Save(jvq::Archive &ar) const override;
    void Load(jvq::Archive &ar) override;
    std::shared_ptr<jvqImage::IDesignEffect> CloneEffect() const override;
    QString DescribeEffect() const override;
    double Reach(const jvqImage::EffectScale &scale) const override;
    void RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin, const jvqImage::EffectScale &scale,
                      bool over) const override;
};

/// A new effect of the kind with its defaults, null for an unknown kind.
std::shared_ptr<EffectBase> CreateEffect(EffectKind kind);

} // namespace components
