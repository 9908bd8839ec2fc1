/*
 * Carries effect settings between the engine's collection and a model that walks its effects
 * through a list of pointers to its own members, which every constructor must build before the
 * list is used.
 */
#include "design/DesignEffectsModel.h"


CDesignEffects::CDesignEffects(const jvqImage::TJvqSize &objectSize) : m_objectSize(objectSize)
{
    ListEffects();
    for (Effect *effect : effects) {
        effect->on = false;
        effect->SetDefaults(m_objectSize);
    }
}

// The list is rebuilt, not copied: copied pointers would lead into other, so Load here would
// change that object, or freed memory once it is gone.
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
    // The pointer list is not assigned, as it already leads to this object's members.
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
            // This call both tests the kind and takes the settings; an outline is refused three
            // times before the fourth effect accepts it.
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
        // Each component is a fresh copy, so later edits to the model reach the collection only
        // through another Apply.
        if (auto component = effect->CreateComponent())
            collection->AddEffect(component);
    }
}
