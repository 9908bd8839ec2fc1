// The designer's effects model: defaults per units kind, loading an object's collection of
// effect components and applying the model back to it.
#include "design/DesignEffectsModel.h"

#include "common/Archive.h"
#include "engine/components/DesignEffects.h"
#include "engine/imaging/FillObject.h"

#include <gtest/gtest.h>

using namespace jvqImage;

namespace {

// Comparing saved bytes covers every field that Save writes, so the tests below need no
// field-by-field list when they check that an effect came through unchanged.
QByteArray BytesOf(const components::EffectBase &effect)
{
    jvq::TArchiveMemory ar;
    effect.Save(ar);
    return ar.ToByteArray();
}

TEST(DesignEffectsModel, DefaultsFollowTheObjectsUnitsAndStartOff)
{
    struct Row
    {
        std::int32_t units;
        float d, s;
    };
    // In each row d is the default for distances, sizes and the bevel's depth, and s the one for
    // the outer glow's spread and the inner glow's choke. Units 1 and 4 have their own pairs,
    // while 3 and 5 share 0.16 for both.
    for (const Row &row : {Row{1, 0.1f, 0.2f}, Row{4, 4.0f, 8.0f}, Row{3, 0.16f, 0.16f}, Row{5, 0.16f, 0.16f}}) {
        SCOPED_TRACE(row.units);
        const CDesignEffects model(TJvqSize(row.units, 2, 3));
        for (const CDesignEffects::Effect *effect : model.effects)
            EXPECT_FALSE(effect->on);
        EXPECT_FLOAT_EQ(model.dropShadow.distance, row.d);
        EXPECT_FLOAT_EQ(model.dropShadow.size, row.d);
        // The shadow's spread starts at 0 whatever the units, unlike the outer glow's spread.
        EXPECT_FLOAT_EQ(model.dropShadow.spread, 0);
        EXPECT_EQ(model.dropShadow.units, std::uint32_t(row.units));
        EXPECT_FLOAT_EQ(model.outerGlow.size, row.d);
        EXPECT_FLOAT_EQ(model.outerGlow.spread, row.s);
        EXPECT_FLOAT_EQ(model.innerGlow.size, row.d);
        EXPECT_FLOAT_EQ(model.innerGlow.choke, row.s);
        EXPECT_FLOAT_EQ(model.outline.size, row.d);
        EXPECT_FLOAT_EQ(model.bevelEmboss.depth, row.d);
        EXPECT_FLOAT_EQ(model.bevelEmboss.size, row.d);
    }
    const CDesignEffects model(TJvqSize(UNITS_INCH, 2, 3));
    EXPECT_FLOAT_EQ(model.dropShadow.opacity, 0.5f);
    EXPECT_FLOAT_EQ(model.dropShadow.angle, -0.125f);
    EXPECT_EQ(model.outerGlow.colour, 0xE0FFFFu);
    EXPECT_FLOAT_EQ(model.outline.opacity, 1.0f);
    EXPECT_EQ(model.bevelEmboss.colour, 0xFFFFFFu);
    ASSERT_EQ(model.effects.size(), 5u);
    // The list holds pointers to the model's own members, and its order is fixed: drop shadow,
    // outer glow, inner glow, outline, bevel. Apply writes the effects in this order.
    EXPECT_EQ(model.effects[0], &model.dropShadow);
    EXPECT_EQ(model.effects[4], &model.bevelEmboss);

    // A copy lists its own effects, not the original's.
    const CDesignEffects copy(model);
    // A plain memberwise copy would leave these pointers aimed at the source model, so changes
    // made through the list would reach the wrong object, or a destroyed one. Copying therefore
    // has to set them up afresh.
    EXPECT_EQ(copy.effects[0], &copy.dropShadow);
    CDesignEffects assigned(TJvqSize(UNITS_MM, 1, 1));
    // Assignment must carry over the settings but keep the target's own pointers, which is why
    // both an address and a value are checked afterwards.
    assigned = model;
    EXPECT_EQ(assigned.effects[3], &assigned.outline);
    EXPECT_FLOAT_EQ(assigned.outline.size, 0.16f);
}

TEST(DesignEffectsModel, LoadTakesTheLastOfAKindAndIgnoresForeignEffects)
{
    // An effect the model does not know: a component answering only the common interface.
    struct Foreign : IDesignEffect
    {
        // Foreign implements IDesignEffect directly and not components::EffectBase, so it matches
        // none of the five kinds the model looks for.
        std::shared_ptr<IDesignEffect> CloneEffect() const override { return std::make_shared<Foreign>(); }
        QString DescribeEffect() const override { return QStringLiteral("foreign"); }
        double Reach(const EffectScale &) const override { return 0; }
        void RenderEffect(QPainter &, const QImage &, const QPoint &, const EffectScale &, bool) const override {}
    };
    auto fill = CreateFill(jvqImage::RGB(10, 20, 30));
    auto first = std::make_shared<components::DropShadowEffect>();
    first->distance = 0.5f;
    first->opacity = 0.3f;
    // A second shadow, added after the first one and the foreign effect. Its distance of 0.7 has
    // to win over the first one's 0.5.
    auto second = std::make_shared<components::DropShadowEffect>();
    second->distance = 0.7f;
    second->angle = 0.25f;
    fill->AddEffect(first);
    fill->AddEffect(std::make_shared<Foreign>());
    fill->AddEffect(second);

    CDesignEffects model(TJvqSize(UNITS_INCH, 2, 2));
    model.outline.on = true; // switched off by the load: the object has no outline
    model.outline.size = 0.3f;
    model.Load(QueryInterface<IEffects>(fill));
    EXPECT_TRUE(model.dropShadow.on);
    EXPECT_FLOAT_EQ(model.dropShadow.distance, 0.7f);
    EXPECT_FLOAT_EQ(model.dropShadow.angle, 0.25f);
    // The second shadow never sets its opacity, so this also shows that the first one's 0.3 was
    // not mixed in: the last effect replaces the earlier one as a whole.
    EXPECT_FLOAT_EQ(model.dropShadow.opacity, second->opacity);
    EXPECT_FALSE(model.outline.on);
    EXPECT_FLOAT_EQ(model.outline.size, 0.3f); // settings kept while off
    EXPECT_FALSE(model.outerGlow.on);

    // Apply replaces the contents of the collection instead of adding to it: three effects go in,
    // and only the one kind that is switched on comes out.
    model.Apply(QueryInterface<IEffects>(fill));
    ASSERT_EQ(fill->GetEffectCount(), 1); // one shadow, the foreign effect gone
    const auto applied = QueryInterface<components::DropShadowEffect>(fill->GetEffect(0));
    ASSERT_TRUE(applied);
    EXPECT_EQ(BytesOf(*applied), BytesOf(*second));

    // The list points into the model, so this switches off all five effects, and the next Apply
    // empties the collection.
    for (CDesignEffects::Effect *effect : model.effects)
        effect->on = false;
    model.Apply(QueryInterface<IEffects>(fill));
    EXPECT_EQ(fill->GetEffectCount(), 0);

    // A null collection is left alone either way.
    model.Load(nullptr);
    model.Apply(nullptr);
}

TEST(DesignEffectsModel, EveryEffectRoundTripsUnchangedInTheModelsOrder)
{
    auto fill = CreateFill(jvqImage::RGB(0, 0, 0));
    auto bevel = std::make_shared<components::BevelEmbossEffect>();
    bevel->style = 1;
    bevel->direction = 1;
    bevel->shadowColour = 0x123456;
    bevel->colour = 0x654321;
    bevel->depth = 0.33f;
    bevel->soften = 0.05f;
    // These units differ from those of the inch model used below, so the round trip must keep the
    // effect's own units and not impose the model's.
    bevel->units = 4;
    auto inner = std::make_shared<components::InnerGlowEffect>();
    inner->source = 1;
    inner->choke = 0.07f;
    auto outline = std::make_shared<components::OutlineEffect>();
    outline->colour = 0xFF;
    auto outer = std::make_shared<components::OuterGlowEffect>();
    outer->spread = 0.4f;
    // Stored out of the model's order; applied back in it.
    fill->AddEffect(bevel);
    fill->AddEffect(outline);
    fill->AddEffect(inner);
    fill->AddEffect(outer);
    // The expected bytes are taken before Load and Apply, so nothing those calls do to the objects
    // can influence them.
    const QByteArray bevelBytes = BytesOf(*bevel), innerBytes = BytesOf(*inner), outlineBytes = BytesOf(*outline),
                     outerBytes = BytesOf(*outer);

    CDesignEffects model(TJvqSize(UNITS_INCH, 1, 1));
    model.Load(QueryInterface<IEffects>(fill));
    model.Apply(QueryInterface<IEffects>(fill));
    // Bevel, outline, inner, outer went in; outer, inner, outline, bevel come out. No shadow was
    // loaded, so that kind stays off and leaves no gap at the front.
    ASSERT_EQ(fill->GetEffectCount(), 4);
    const auto bytesAt = [&](int i) {
        // GetEffect returns the common interface, which has no Save, so the cast goes back to the
        // component base. The count asserted above keeps the index in range.
        return BytesOf(*std::dynamic_pointer_cast<components::EffectBase>(fill->GetEffect(i)));
    };
    EXPECT_EQ(bytesAt(0), outerBytes);
    EXPECT_EQ(bytesAt(1), innerBytes);
    EXPECT_EQ(bytesAt(2), outlineBytes);
    EXPECT_EQ(bytesAt(3), bevelBytes);
}

} // namespace
