#pragma once
// The visual effects of one design object as the designer edits them: drop shadow, outer glow,
// inner glow, outline and bevel and emboss, each switched on or off with its own settings.
// The object keeps them as a collection of effect components; the model is loaded from that
// collection, edited by the effects dialog and applied back. An effect switched off keeps its
// settings, so switching it on again brings them back.

#include "common/geometry/JvqFrame.h"
#include "engine/components/DesignEffects.h"
#include "engine/imaging/Effects.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDesignEffects
{
public:
    class Effect
    {
    public:
        virtual ~Effect() = default;
        /// The settings the designer starts with for an object of this size's units kind; the
        /// on flag stays as it is.
        virtual void SetDefaults(const jvqImage::TJvqSize &objectSize) = 0;
        /// A new component holding the settings.
        virtual std::shared_ptr<jvqImage::IDesignEffect> CreateComponent() const = 0;
        /// Takes the settings of a component of this kind and answers true; any other kind
        /// answers false and leaves the effect as it was.
        virtual bool LoadComponent(const std::shared_ptr<jvqImage::IDesignEffect> &component) = 0;

        bool on = false;
    };

    /// An effect whose settings are the fields of Self, kept by a component of class Component:
    /// the three members copy them through the one list that pairs each setting with its field
    /// (defined, and instantiated for the five effects, in DesignEffectsModel.cpp).
    template <class Self, class Component, components::EffectKind Kind>
    class EffectOf : public Effect
    {
    public:
        void SetDefaults(const jvqImage::TJvqSize &objectSize) override;
        std::shared_ptr<jvqImage::IDesignEffect> CreateComponent() const override;
        bool LoadComponent(const std::shared_ptr<jvqImage::IDesignEffect> &component) override;
    };

    class DropShadow : public EffectOf<DropShadow, components::DropShadowEffect, components::EffectKind::DropShadow>
    {
    public:
        float opacity = 0.5f;
        float angle = -0.125f; // turns
        std::uint32_t colour = 0;
        std::uint32_t units = 3;
        float distance = 0;
        float size = 0;
        float spread = 0;
    };

    class OuterGlow : public EffectOf<OuterGlow, components::OuterGlowEffect, components::EffectKind::OuterGlow>
    {
    public:
        float opacity = 0.8f;
        std::uint32_t colour = 0xE0FFFF;
        std::uint32_t units = 3;
        float size = 0;
        float spread = 0;
    };

    class InnerGlow : public EffectOf<InnerGlow, components::InnerGlowEffect, components::EffectKind::InnerGlow>
    {
    public:
        float opacity = 0.8f;
        std::uint32_t colour = 0xE0FFFF;
        std::int16_t source = 0; // carried for the component, which gives it its meaning
        std::uint32_t units = 3;
        float size = 0;
        float choke = 0;
    };

    class Outline : public EffectOf<Outline, components::OutlineEffect, components::EffectKind::Outline>
    {
    public:
        float opacity = 1.0f;
        std::uint32_t colour = 0xE0FFFF;
        std::uint32_t units = 3;
        float size = 0;
    };

    class BevelEmboss : public EffectOf<BevelEmboss, components::BevelEmbossEffect, components::EffectKind::BevelEmboss>
    {
    public:
        std::int16_t style = 0;
        float opacity = 0.8f;
        std::uint32_t highlightColour = 0xFFFFFF;
        std::uint32_t shadowColour = 0;
        std::int16_t direction = 0; // carried for the component
        std::uint32_t units = 3;
        float depth = 0;
        float size = 0;
        float soften = 0;
    };

    /// Every effect off, with the defaults for the object's units kind.
    explicit CDesignEffects(const jvqImage::TJvqSize &objectSize);
    CDesignEffects(const CDesignEffects &other);
    CDesignEffects &operator=(const CDesignEffects &other);

    /// Switches every effect off, then switches on each effect the collection holds (a later
    /// component of a kind overwriting an earlier one's settings); components of no known kind
    /// are passed over. Nothing happens for a null collection.
    void Load(const std::shared_ptr<jvqImage::IEffects> &effects);
    /// Replaces the collection by one component per effect that is on, in the model's order.
    /// Nothing happens for a null collection.
    void Apply(const std::shared_ptr<jvqImage::IEffects> &effects) const;

    const jvqImage::TJvqSize &ObjectSize() const { return m_objectSize; }

    DropShadow dropShadow;
    OuterGlow outerGlow;
    InnerGlow innerGlow;
    Outline outline;
    BevelEmboss bevelEmboss;
    /// The five effects in the order of loading, applying and resetting.
    std::vector<Effect *> effects;

private:
    void ListEffects();

    jvqImage::TJvqSize m_objectSize;
};
