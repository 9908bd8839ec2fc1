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

    /// An effect whose settings are those of the engine's component of its kind: the shared
    /// ones (opacity, colour, units) and Settings; for bevel and emboss the shared colour is
    /// the highlight colour.
    template <class Settings>
    class EffectOf : public Effect, public components::EffectSettings, public Settings
    {
    public:
        using Component = components::DesignEffect<Settings>;

        /// The engine's defaults are the designer's: one place decides the default lengths
        /// per units kind, and the model takes them from a component.
        void SetDefaults(const jvqImage::TJvqSize &objectSize) override
        {
            Component defaults;
            defaults.SetDefaults(std::uint32_t(objectSize.units));
            TakeSettings(defaults);
        }
        std::shared_ptr<jvqImage::IDesignEffect> CreateComponent() const override
        {
            auto component = std::make_shared<Component>();
            static_cast<components::EffectSettings &>(*component) = *this;
            static_cast<Settings &>(*component) = *this;
            return component;
        }
        bool LoadComponent(const std::shared_ptr<jvqImage::IDesignEffect> &component) override
        {
            const auto c = QueryInterface<Component>(component);
            if (!c)
                return false;
            TakeSettings(*c);
            return true;
        }

    private:
        void TakeSettings(const Component &c)
        {
            static_cast<components::EffectSettings &>(*this) = c;
            static_cast<Settings &>(*this) = c;
        }
    };

    using DropShadow = EffectOf<components::DropShadowSettings>;
    using OuterGlow = EffectOf<components::OuterGlowSettings>;
    using InnerGlow = EffectOf<components::InnerGlowSettings>;
    using Outline = EffectOf<components::OutlineSettings>;
    using BevelEmboss = EffectOf<components::BevelEmbossSettings>;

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
