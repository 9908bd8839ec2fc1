#include "design/DesignEffectsModel.h"

#include "engine/components/DesignEffects.h"

namespace {

// The engine's defaults are the designer's: one place decides the default lengths per units
// kind, and the model copies them from a fresh component.
template <class Component>
std::shared_ptr<Component> FreshEffect(components::EffectKind kind, const jvqImage::TJvqSize &objectSize)
{
    auto component = std::static_pointer_cast<Component>(components::CreateEffect(kind));
    component->SetDefaults(std::uint32_t(objectSize.units));
    return component;
}

} // namespace

void CDesignEffects::DropShadow::SetDefaults(const jvqImage::TJvqSize &objectSize)
{
    const auto d = FreshEffect<components::DropShadowEffect>(components::EffectKind::DropShadow, objectSize);
    opacity = d->opacity;
    angle = d->angle;
    colour = d->colour;
    units = d->units;
    distance = d->distance;
    size = d->size;
    spread = d->spread;
}

std::shared_ptr<jvqImage::IDesignEffect> CDesignEffects::DropShadow::CreateComponent() const
{
    auto c = std::make_shared<components::DropShadowEffect>();
    c->opacity = opacity;
    c->angle = angle;
    c->colour = colour;
    c->units = units;
    c->distance = distance;
    c->size = size;
    c->spread = spread;
    return c;
}

bool CDesignEffects::DropShadow::LoadComponent(const std::shared_ptr<jvqImage::IDesignEffect> &component)
{
    const auto c = QueryInterface<components::DropShadowEffect>(component);
    if (!c)
        return false;
    opacity = c->opacity;
    angle = c->angle;
    colour = c->colour;
    units = c->units;
    distance = c->distance;
    size = c->size;
    spread = c->spread;
    return true;
}

void CDesignEffects::OuterGlow::SetDefaults(const jvqImage::TJvqSize &objectSize)
{
    const auto d = FreshEffect<components::OuterGlowEffect>(components::EffectKind::OuterGlow, objectSize);
    opacity = d->opacity;
    colour = d->colour;
    units = d->units;
    size = d->size;
    spread = d->spread;
}

std::shared_ptr<jvqImage::IDesignEffect> CDesignEffects::OuterGlow::CreateComponent() const
{
    auto c = std::make_shared<components::OuterGlowEffect>();
    c->opacity = opacity;
    c->colour = colour;
    c->units = units;
    c->size = size;
    c->spread = spread;
    return c;
}

bool CDesignEffects::OuterGlow::LoadComponent(const std::shared_ptr<jvqImage::IDesignEffect> &component)
{
    const auto c = QueryInterface<components::OuterGlowEffect>(component);
    if (!c)
        return false;
    opacity = c->opacity;
    colour = c->colour;
    units = c->units;
    size = c->size;
    spread = c->spread;
    return true;
}

void CDesignEffects::InnerGlow::SetDefaults(const jvqImage::TJvqSize &objectSize)
{
    const auto d = FreshEffect<components::InnerGlowEffect>(components::EffectKind::InnerGlow, objectSize);
    opacity = d->opacity;
    colour = d->colour;
    source = d->source;
    units = d->units;
    size = d->size;
    choke = d->choke;
}

std::shared_ptr<jvqImage::IDesignEffect> CDesignEffects::InnerGlow::CreateComponent() const
{
    auto c = std::make_shared<components::InnerGlowEffect>();
    c->opacity = opacity;
    c->colour = colour;
    c->source = source;
    c->units = units;
    c->size = size;
    c->choke = choke;
    return c;
}

bool CDesignEffects::InnerGlow::LoadComponent(const std::shared_ptr<jvqImage::IDesignEffect> &component)
{
    const auto c = QueryInterface<components::InnerGlowEffect>(component);
    if (!c)
        return false;
    opacity = c->opacity;
    colour = c->colour;
    source = c->source;
    units = c->units;
    size = c->size;
    choke = c->choke;
    return true;
}

void CDesignEffects::Outline::SetDefaults(const jvqImage::TJvqSize &objectSize)
{
    const auto d = FreshEffect<components::OutlineEffect>(components::EffectKind::Outline, objectSize);
    opacity = d->opacity;
    colour = d->colour;
    units = d->units;
    size = d->size;
}

std::shared_ptr<jvqImage::IDesignEffect> CDesignEffects::Outline::CreateComponent() const
{
    auto c = std::make_shared<components::OutlineEffect>();
    c->opacity = opacity;
    c->colour = colour;
    c->units = units;
    c->size = size;
    return c;
}

bool CDesignEffects::Outline::LoadComponent(const std::shared_ptr<jvqImage::IDesignEffect> &component)
{
    const auto c = QueryInterface<components::OutlineEffect>(component);
    if (!c)
        return false;
    opacity = c->opacity;
    colour = c->colour;
    units = c->units;
    size = c->size;
    return true;
}

void CDesignEffects::BevelEmboss::SetDefaults(const jvqImage::TJvqSize &objectSize)
{
    const auto d = FreshEffect<components::BevelEmbossEffect>(components::EffectKind::BevelEmboss, objectSize);
    style = d->style;
    opacity = d->opacity;
    highlightColour = d->colour;
    shadowColour = d->shadowColour;
    direction = d->direction;
    units = d->units;
    depth = d->depth;
    size = d->size;
    soften = d->soften;
}

std::shared_ptr<jvqImage::IDesignEffect> CDesignEffects::BevelEmboss::CreateComponent() const
{
    auto c = std::make_shared<components::BevelEmbossEffect>();
    c->style = style;
    c->opacity = opacity;
    c->colour = highlightColour;
    c->shadowColour = shadowColour;
    c->direction = direction;
    c->units = units;
    c->depth = depth;
    c->size = size;
    c->soften = soften;
    return c;
}

bool CDesignEffects::BevelEmboss::LoadComponent(const std::shared_ptr<jvqImage::IDesignEffect> &component)
{
    const auto c = QueryInterface<components::BevelEmbossEffect>(component);
    if (!c)
        return false;
    style = c->style;
    opacity = c->opacity;
    highlightColour = c->colour;
    shadowColour = c->shadowColour;
    direction = c->direction;
    units = c->units;
    depth = c->depth;
    size = c->size;
    soften = c->soften;
    return true;
}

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
