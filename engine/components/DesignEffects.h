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
#include <memory>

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
struct EffectSettings {
    float opacity = 1;
    std::uint32_t colour = 0; // COLORREF; the top byte is ignored when drawing
    std::uint32_t units = 3;
};

class EffectBase : public jvqImage::IDesignEffect, public EffectSettings
{
public:
    virtual EffectKind Kind() const = 0;
    /// The settings in their order, for the collection's byte form.
    virtual void Save(jvq::Archive &ar) const = 0;
    /// Reads what Save wrote; EndOfFile when the bytes run out.
    virtual void Load(jvq::Archive &ar) = 0;
    /// The designer's defaults for an object measured in `units`.
    virtual void SetDefaults(std::uint32_t units) = 0;

    /// A length of this effect in device pixels.
    double Pixels(float length, const jvqImage::EffectScale &scale) const;
};

/// The settings of each kind beyond the shared ones.
struct DropShadowSettings {
    static constexpr EffectKind kKind = EffectKind::DropShadow;
    float angle = -0.125f; // turns, counter-clockwise from the right; the shadow moves that way
    float distance = 0.16f;
    float size = 0.16f;
    float spread = 0;
};

struct OuterGlowSettings {
    static constexpr EffectKind kKind = EffectKind::OuterGlow;
    float size = 0.16f;
    float spread = 0.16f;
};

struct InnerGlowSettings {
    static constexpr EffectKind kKind = EffectKind::InnerGlow;
    std::int16_t source = 0; // 0 glows in from the edges, 1 out from the centre
    float size = 0.16f;
    float choke = 0.16f;
};

struct OutlineSettings {
    static constexpr EffectKind kKind = EffectKind::Outline;
    float size = 0.16f;
};

struct BevelEmbossSettings {
    static constexpr EffectKind kKind = EffectKind::BevelEmboss;
    std::int16_t style = 0; // 0 inner bevel, 1 emboss (also lights the outside edge)
    std::uint32_t shadowColour = 0;
    std::int16_t direction = 0; // 0 raised (lit from the upper left), 1 sunk
    float depth = 0.16f;
    float size = 0.16f;
    float soften = 0;
    // The shared `colour` is the highlight colour.
};

/// The effect of the kind whose own settings are Settings. Each kind's defaults, byte form,
/// description, reach and painting are in DesignEffects.cpp, which instantiates the five kinds.
template <class Settings>
class DesignEffect final : public EffectBase, public Settings
{
public:
    DesignEffect() { SetDefaults(3); }

    EffectKind Kind() const override { return Settings::kKind; }
    void SetDefaults(std::uint32_t units) override;
    void Save(jvq::Archive &ar) const override;
    void Load(jvq::Archive &ar) override;
    std::shared_ptr<jvqImage::IDesignEffect> CloneEffect() const override
    {
        return std::make_shared<DesignEffect>(*this);
    }
    QString DescribeEffect() const override;
    double Reach(const jvqImage::EffectScale &scale) const override;
    void RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin, const jvqImage::EffectScale &scale,
                      bool over) const override;
};

extern template class DesignEffect<DropShadowSettings>;
extern template class DesignEffect<OuterGlowSettings>;
extern template class DesignEffect<InnerGlowSettings>;
extern template class DesignEffect<OutlineSettings>;
extern template class DesignEffect<BevelEmbossSettings>;

using DropShadowEffect = DesignEffect<DropShadowSettings>;
using OuterGlowEffect = DesignEffect<OuterGlowSettings>;
using InnerGlowEffect = DesignEffect<InnerGlowSettings>;
using OutlineEffect = DesignEffect<OutlineSettings>;
using BevelEmbossEffect = DesignEffect<BevelEmbossSettings>;

/// A new effect of the kind with its defaults, null for an unknown kind.
std::shared_ptr<EffectBase> CreateEffect(EffectKind kind);

} // namespace components
