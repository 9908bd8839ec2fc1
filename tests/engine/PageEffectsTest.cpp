// Effects of page objects: the collection on every object, its copies in a duplicate, the
// designer's defaults, and what each of the five effects paints around or over a shape.
#include "engine/components/DesignEffects.h"
#include "common/Archive.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageRender.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <variant>
#include <vector>

using namespace jvqImage;
using namespace components;

namespace {

// A 4 x 4 in page at 100 pixels per inch, a white square of 2 in at its centre carrying the
// effect.
struct Scene
{
    std::shared_ptr<CompositeImage> page = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 4));
    std::shared_ptr<FillObject> square = CreateFill(RGB(255, 255, 255));

    Scene() { page->Add(square, "square", Frame(UNITS_INCH, 2, 2, 2, 2), Placement{}); }

    QImage Draw(std::int32_t flags = 0) const
    {
        TJvqMapping mapping(RECT{0, 0, 400, 400});
        mapping.SetFrameToRect(Frame(UNITS_INCH, 2, 2, 4, 4), RECT{0, 0, 400, 400});
        return RenderToImage(page, mapping, Frame(), RenderOptions{}, flags);
    }
};

TEST(PageEffects, CollectionCountsAddsClearsAndCopiesWithTheObject)
{
    auto fill = CreateFill(RGB(0, 0, 0));
    EXPECT_EQ(fill->GetEffectCount(), 0);
    auto shadow = std::make_shared<DropShadowEffect>();
    fill->AddEffect(shadow);
    fill->AddEffect(std::make_shared<OutlineEffect>());
    EXPECT_EQ(fill->GetEffectCount(), 2);
    EXPECT_EQ(fill->GetEffect(0), shadow);
    EXPECT_THROW(fill->GetEffect(2), ComError);
    EXPECT_THROW(fill->AddEffect(nullptr), ComError);

    const auto copy = fill->Duplicate();
    const QString dumped = DescribeObject(copy);
    EXPECT_EQ(dumped, DescribeObject(fill));
    EXPECT_NE(dumped.indexOf(QStringLiteral("effect drop-shadow")), -1);
    shadow->distance = 1;
    fill->ClearEffects();
    EXPECT_EQ(fill->GetEffectCount(), 0);
    EXPECT_EQ(DescribeObject(copy), dumped);
    EXPECT_EQ(QueryInterface<IEffects>(copy)->GetEffectCount(), 2);
}

TEST(PageEffects, DefaultsFollowTheObjectsUnits)
{
    struct Row
    {
        std::uint32_t units;
        float length, spread;
    };
    for (const Row &row : {Row{1, 0.1f, 0.2f}, Row{4, 4.0f, 8.0f}, Row{3, 0.16f, 0.16f}, Row{5, 0.16f, 0.16f}}) {
        DropShadowEffect shadow;
        OuterGlowEffect outer;
        InnerGlowEffect inner;
        OutlineEffect outline;
        BevelEmbossEffect bevel;
        shadow.SetDefaults(row.units);
        outer.SetDefaults(row.units);
        inner.SetDefaults(row.units);
        outline.SetDefaults(row.units);
        bevel.SetDefaults(row.units);
        EXPECT_FLOAT_EQ(shadow.distance, row.length);
        EXPECT_FLOAT_EQ(shadow.size, row.length);
        EXPECT_FLOAT_EQ(outer.size, row.length);
        EXPECT_FLOAT_EQ(outer.spread, row.spread);
        EXPECT_FLOAT_EQ(inner.choke, row.spread);
        EXPECT_FLOAT_EQ(outline.size, row.length);
        EXPECT_FLOAT_EQ(bevel.depth, row.length);
        EXPECT_EQ(shadow.units, row.units);
    }
    DropShadowEffect shadow;
    EXPECT_FLOAT_EQ(shadow.opacity, 0.5f);
    EXPECT_FLOAT_EQ(shadow.angle, -0.125f);
    OuterGlowEffect glow;
    EXPECT_EQ(glow.colour, 0xE0FFFFu);
    EXPECT_FLOAT_EQ(glow.opacity, 0.8f);
}

// An effect of the kind with the shared settings and its own.
template <class Settings>
std::shared_ptr<EffectBase> MadeEffect(const EffectSettings &shared, const Settings &own)
{
    auto effect = std::make_shared<DesignEffect<Settings>>();
    static_cast<EffectSettings &>(*effect) = shared;
    static_cast<Settings &>(*effect) = own;
    return effect;
}

// Each kind keeps its settings in one order, in its bytes and in its description, and Load reads
// back what Save wrote. Every setting holds a value of its own, so two settings that changed places
// would show.
TEST(PageEffects, EachKindStoresAndDescribesItsSettingsInOneOrder)
{
    using Stored = std::variant<float, std::uint32_t, std::int16_t>;
    struct Row {
        std::shared_ptr<EffectBase> effect;
        std::vector<Stored> bytes; // the settings as the byte form holds them, in its order
        const char *description;
    };
    const std::int16_t one = 1, two = 2;
    const Row rows[] = {
        {MadeEffect<DropShadowSettings>({.opacity = 0.25f, .colour = 0x123456, .units = 4},
                                        {.angle = 0.5f, .distance = 1.5f, .size = 2.5f, .spread = 3.5f}),
         {0.25f, 0.5f, 0x123456u, 4u, 1.5f, 2.5f, 3.5f},
         "drop-shadow opacity0.25 angle0.5 colour 00123456 units4 distance1.5 size2.5 spread3.5"},
        {MadeEffect<OuterGlowSettings>({.opacity = 0.75f, .colour = 0xABCDEF, .units = 2},
                                       {.size = 4.5f, .spread = 5.5f}),
         {0.75f, 0xABCDEFu, 2u, 4.5f, 5.5f},
         "outer-glow opacity0.75 colour 00abcdef units2 size4.5 spread5.5"},
        {MadeEffect<InnerGlowSettings>({.opacity = 0.125f, .colour = 0x010203, .units = 5},
                                       {.source = 1, .size = 6.5f, .choke = 7.5f}),
         {0.125f, 0x010203u, one, 5u, 6.5f, 7.5f},
         "inner-glow opacity0.125 colour 00010203 source1 units5 size6.5 choke7.5"},
        {MadeEffect<OutlineSettings>({.opacity = 0.375f, .colour = 0xFF0000, .units = 0}, {.size = 8.5f}),
         {0.375f, 0xFF0000u, 0u, 8.5f},
         "outline opacity0.375 colour 00ff0000 units0 size8.5"},
        {MadeEffect<BevelEmbossSettings>(
             {.opacity = 0.625f, .colour = 0x00FF00, .units = 1},
             {.style = 1, .shadowColour = 0x0000FF, .direction = 2, .depth = 9.5f, .size = 10.5f, .soften = 11.5f}),
         {one, 0.625f, 0x00FF00u, 0x0000FFu, two, 1u, 9.5f, 10.5f, 11.5f},
         "bevel style1 opacity0.625 highlight 0000ff00 shadow 000000ff direction2 units1 depth9.5 size10.5 "
         "soften11.5"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        jvq::TArchiveMemory expected;
        for (const Stored &value : row.bytes)
            std::visit(
                [&expected](auto v) {
                    if constexpr (std::is_same_v<decltype(v), float>)
                        expected.WriteFloat(v);
                    else if constexpr (std::is_same_v<decltype(v), std::uint32_t>)
                        expected.WriteUInt32(v);
                    else
                        expected.WriteInt16(v);
                },
                value);
        jvq::TArchiveMemory saved;
        row.effect->Save(saved);
        EXPECT_EQ(saved.ToByteArray(), expected.ToByteArray());
        EXPECT_EQ(row.effect->DescribeEffect(), QString::fromLatin1(row.description));

        const std::shared_ptr<EffectBase> loaded = CreateEffect(row.effect->Kind());
        jvq::TArchiveMemory reading(saved.ToByteArray());
        loaded->Load(reading);
        EXPECT_EQ(loaded->DescribeEffect(), QString::fromLatin1(row.description));
    }
}

TEST(PageEffects, DropShadowFallsAlongItsAngle)
{
    Scene scene;
    auto shadow = std::make_shared<DropShadowEffect>();
    shadow->opacity = 1;
    shadow->distance = 0.3f; // 30 pixels down and right at -45 degrees
    shadow->size = 0;
    scene.square->AddEffect(shadow);
    const QImage image = scene.Draw();
    EXPECT_EQ(image.pixel(200, 200), 0xFFFFFFFFu); // the square itself stays on top
    // Beyond the square's lower right corner (300, 300) lies shadow; beyond its upper left, none.
    EXPECT_EQ(image.pixel(310, 310), 0xFF000000u);
    EXPECT_EQ(qAlpha(image.pixel(92, 92)), 0);
    EXPECT_EQ(qAlpha(image.pixel(315, 105)), 0); // the shadow starts lower down

    // Mirrored, the whole drawing turns over: the shadow falls down and to the left.
    const QImage mirrored = scene.Draw(RENDER_MIRROR);
    EXPECT_EQ(mirrored.pixel(90, 310), 0xFF000000u);
    EXPECT_EQ(qAlpha(mirrored.pixel(310, 310)), 0);

    shadow->angle = 0.25f; // straight up
    const QImage up = scene.Draw();
    EXPECT_EQ(up.pixel(200, 80), 0xFF000000u);
    EXPECT_EQ(qAlpha(up.pixel(200, 310)), 0);
}

TEST(PageEffects, GlowsAndOutlinePaintWhereTheyBelong)
{
    {
        Scene scene;
        auto outline = std::make_shared<OutlineEffect>();
        outline->colour = RGB(255, 0, 0);
        outline->size = 0.1f;
        scene.square->AddEffect(outline);
        const QImage image = scene.Draw();
        EXPECT_EQ(image.pixel(95, 200), 0xFFFF0000u);   // 5 px outside the left edge
        EXPECT_EQ(qAlpha(image.pixel(85, 200)), 0);     // beyond the 10 px band
        EXPECT_EQ(image.pixel(105, 200), 0xFFFFFFFFu);  // inside stays the object's own
    }
    {
        Scene scene;
        auto glow = std::make_shared<OuterGlowEffect>();
        glow->colour = RGB(0, 0, 255);
        glow->opacity = 1;
        scene.square->AddEffect(glow);
        const QImage image = scene.Draw();
        EXPECT_GT(qAlpha(image.pixel(95, 200)), 200);
        EXPECT_GT(qBlue(image.pixel(95, 200)), 200);
        EXPECT_LT(qAlpha(image.pixel(60, 200)), qAlpha(image.pixel(90, 200))); // fading outwards
        EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);
    }
    {
        Scene scene;
        auto glow = std::make_shared<InnerGlowEffect>();
        glow->colour = RGB(0, 0, 0);
        glow->opacity = 1;
        glow->size = 0.1f;
        glow->choke = 0;
        scene.square->AddEffect(glow);
        const QImage image = scene.Draw();
        EXPECT_LT(qRed(image.pixel(101, 200)), 200);      // dark at the inner edge
        EXPECT_EQ(image.pixel(200, 200), 0xFFFFFFFFu);    // untouched in the middle
        EXPECT_EQ(qAlpha(image.pixel(90, 200)), 0);       // nothing outside
    }
}

TEST(PageEffects, BevelLightsTheUpperLeftAndShadesTheLowerRight)
{
    Scene scene;
    scene.square->SetColor(0, RGB(128, 128, 128));
    auto bevel = std::make_shared<BevelEmbossEffect>();
    bevel->colour = RGB(255, 255, 255);
    bevel->shadowColour = RGB(0, 0, 0);
    bevel->opacity = 1;
    bevel->size = 0.1f;
    bevel->depth = 0.2f;
    scene.square->AddEffect(bevel);
    const QImage image = scene.Draw();
    EXPECT_GT(qRed(image.pixel(103, 200)), 160);  // left edge lit
    EXPECT_LT(qRed(image.pixel(297, 200)), 96);   // right edge shaded
    EXPECT_EQ(qRed(image.pixel(200, 200)), 128);  // flat middle unchanged
    EXPECT_EQ(qAlpha(image.pixel(90, 200)), 0);   // a bevel stays inside

    bevel->direction = 1; // sunk: the other way round
    const QImage sunk = scene.Draw();
    EXPECT_LT(qRed(sunk.pixel(103, 200)), 96);
    EXPECT_GT(qRed(sunk.pixel(297, 200)), 160);
}

TEST(PageEffects, AGroupsEffectFollowsEverythingInIt)
{
    Scene scene;
    auto group = CreateCompositeImage(TJvqSize(UNITS_INCH, 1, 1));
    group->Add(CreateFill(RGB(0, 255, 0)), "a", Frame(UNITS_PARENT, 0.25, 0.5, 0.5, 1), Placement{});
    group->Add(CreateFill(RGB(0, 0, 255)), "b", Frame(UNITS_PARENT, 0.75, 0.5, 0.5, 1), Placement{});
    auto outline = std::make_shared<OutlineEffect>();
    outline->colour = RGB(255, 0, 0);
    outline->size = 0.05f;
    group->AddEffect(outline);
    scene.page->Add(group, "group", Frame(UNITS_INCH, 2, 0.75, 1, 1), Placement{});
    const QImage image = scene.Draw();
    EXPECT_EQ(image.pixel(147, 75), 0xFFFF0000u); // left of the group
    EXPECT_EQ(image.pixel(253, 75), 0xFFFF0000u); // right of the group
    EXPECT_EQ(image.pixel(175, 75), 0xFF00FF00u);
    EXPECT_EQ(image.pixel(225, 75), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(200, 75) & 0xFFFF0000u, 0xFF000000u); // no outline between the two fills
}

} // namespace
