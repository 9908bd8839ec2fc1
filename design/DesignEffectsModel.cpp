#include "design/DesignEffectsModel.h"

#include "engine/components/DesignEffects.h"

namespace {

// Each effect's settings, listed once, beside the component fields that keep them: copy(the
// model's setting, the component's field) is called for every pair.
template <class Model, class Copy>
void EachSetting(Model &m, components::DropShadowEffect &c, Copy copy)
{
    copy(m.opacity, c.opacity);
    copy(m.angle, c.angle);
    copy(m.colour, c.colour);
    copy(m.units, c.units);
    copy(m.distance, c.distance);
    copy(m.size, c.size);
    copy(m.spread, c.spread);
}

template <class Model, class Copy>
void EachSetting(Model &m, components::OuterGlowEffect &c, Copy copy)
{
    copy(m.opacity, c.opacity);
    copy(m.colour, c.colour);
    copy(m.units, c.units);
    copy(m.size, c.size);
    copy(m.spread, c.spread);
}

template <class Model, class Copy>
void EachSetting(Model &m, components::InnerGlowEffect &c, Copy copy)
{
    copy(m.opacity, c.opacity);
    copy(m.colour, c.colour);
    copy(m.source, c.source);
    copy(m.units, c.units);
    copy(m.size, c.size);
    copy(m.choke, c.choke);
}

template <class Model, class Copy>
void EachSetting(Model &m, components::OutlineEffect &c, Copy copy)
{
    copy(m.opacity, c.opacity);
    copy(m.colour, c.colour);
    copy(m.units, c.units);
    copy(m.size, c.size);
}

template <class Model, class Copy>
void EachSetting(Model &m, components::BevelEmbossEffect &c, Copy copy)
{
    copy(m.style, c.style);
    copy(m.opacity, c.opacity);
    copy(m.highlightColour, c.colour);
    copy(m.shadowColour, c.shadowColour);
    copy(m.direction, c.direction);
    copy(m.units, c.units);
    copy(m.depth, c.depth);
    copy(m.size, c.size);
    copy(m.soften, c.soften);
}

const auto kIntoModel = [](auto &setting, const auto &field) { setting = field; };
const auto kIntoComponent = [](const auto &setting, auto &field) { field = setting; };

// The engine's defaults are the designer's: one place decides the default lengths per units
// kind, and the model copies them from a fresh component.
template <class Component, class Model>
void TakeDefaults(Model &model, components::EffectKind kind, const jvqImage::TJvqSize &objectSize)
{
    auto component = std::static_pointer_cast<Component>(components::CreateEffect(kind));
    component->SetDefaults(std::uint32_t(objectSize.units));
    EachSetting(model, *component, kIntoModel);
}

template <class Component, class Model>
std::shared_ptr<jvqImage::IDesignEffect> MakeComponent(const Model &model)
{
    auto component = std::make_shared<Component>();
    EachSetting(model, *component, kIntoComponent);
    return component;
}

template <class Component, class Model>
bool TakeComponent(Model &model, const std::shared_ptr<jvqImage::IDesignEffect> &component)
{
    const auto c = QueryInterface<Component>(component);
    if (!c)
        return false;
    EachSetting(model, *c, kIntoModel);
    return true;
}

} // namespace

template <class Self, class Component, components::EffectKind Kind>
void CDesignEffects::EffectOf<Self, Component, Kind>::SetDefaults(const jvqImage::TJvqSize &objectSize)
{
    TakeDefaults<Component>(static_cast<Self &>(*this), Kind, objectSize);
}

template <class Self, class Component, components::EffectKind Kind>
std::shared_ptr<jvqImage::IDesignEffect> CDesignEffects::EffectOf<Self, Component, Kind>::CreateComponent() const
{
    return MakeComponent<Component>(static_cast<const Self &>(*this));
}

template <class Self, class Component, components::EffectKind Kind>
bool CDesignEffects::EffectOf<Self, Component, Kind>::LoadComponent(const std::shared_ptr<jvqImage::IDesignEffect> &component)
{
    return TakeComponent<Component>(static_cast<Self &>(*this), component);
}

template class CDesignEffects::EffectOf<CDesignEffects::DropShadow, components::DropShadowEffect,
                                       components::EffectKind::DropShadow>;
template class CDesignEffects::EffectOf<CDesignEffects::OuterGlow, components::OuterGlowEffect,
                                       components::EffectKind::OuterGlow>;
template class CDesignEffects::EffectOf<CDesignEffects::InnerGlow, components::InnerGlowEffect,
                                       components::EffectKind::InnerGlow>;
template class CDesignEffects::EffectOf<CDesignEffects::Outline, components::OutlineEffect,
                                       components::EffectKind::Outline>;
template class CDesignEffects::EffectOf<CDesignEffects::BevelEmboss, components::BevelEmbossEffect,
                                       components::EffectKind::BevelEmboss>;

CDesignEffects::CDesignEffects(const jvqImage::TJvqSize &objectSize) : m_objectSize(objectSize)
{
    ListEffects();
    for (Effect *effect : effects) {
        effect->on = false;
        effect->SetDefaults(m_objectSize);
    }
}

CDesignEffects::CDesignEffects(const CDesignEffects &other)
    : dropShadow(other.dropShadow), outerGlow(other.outerGlow), innerGlow(other.innerGlow), outline(other.outline),
      bevelEmboss(other.bevelEmboss), m_objectSize(other.m_objectSize)
{
    ListEffects();
}

CDesignEffects &CDesignEffects::operator=(const CDesignEffects &other)
{
    dropShadow = other.dropShadow;
    outerGlow = other.outerGlow;
    innerGlow = other.innerGlow;
    outline = other.outline;
    bevelEmboss = other.bevelEmboss;
    m_objectSize = other.m_objectSize;
    return *this;
}

void CDesignEffects::ListEffects()
{
    effects = {&dropShadow, &outerGlow, &innerGlow, &outline, &bevelEmboss};
}

void CDesignEffects::Load(const std::shared_ptr<jvqImage::IEffects> &collection)
{
    if (!collection)
        return;
    for (Effect *effect : effects)
        effect->on = false;
    const int count = collection->GetEffectCount();
    for (int i = 0; i < count; ++i) {
        const auto item = collection->GetEffect(i);
        for (Effect *effect : effects) {
            if (effect->LoadComponent(item)) {
                effect->on = true;
                break;
            }
        }
    }
}

void CDesignEffects::Apply(const std::shared_ptr<jvqImage::IEffects> &collection) const
{
    if (!collection)
        return;
    collection->ClearEffects();
    for (const Effect *effect : effects) {
        if (!effect->on)
            continue;
        if (auto component = effect->CreateComponent())
            collection->AddEffect(component);
    }
}
