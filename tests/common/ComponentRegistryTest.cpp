// The registry of built-in component classes: lookups by class id, ProgID and category,
// replacement on re-registration, and objects made by the registered factories.
#include "common/ComponentRegistry.h"

#include <gtest/gtest.h>

namespace {

// An interface of the test's own, so that QueryInterface has something more specific than IUnknown
// to find on the created object.
class ISettingsTarget : public IUnknown {
public:
    virtual int Apply() = 0;
};

class Lut : public ISettingsTarget {
public:
    int Apply() override { return 7; }
};

// The two ids differ only in their last byte, so a lookup that compared less than the whole id
// would confuse them.
const CLSID kLut{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};
const CLSID kKey{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x78}};
const GUID kDumpCategory{0xCA7E0000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

class ComponentRegistryTest : public ::testing::Test {
protected:
    // The registry is one shared instance, so classes left behind would show up in later tests.
    // Unregistering an id that is already gone just returns false, which lets this run after any
    // test.
    void TearDown() override
    {
        registry.Unregister(kLut);
        registry.Unregister(kKey);
    }
    ComponentRegistry &registry = ComponentRegistry::Instance();
};

} // namespace

TEST_F(ComponentRegistryTest, LooksUpAndCreates)
{
    // One class has a category and a factory, the other has neither, so both outcomes of
    // InCategory and Create can be checked.
    registry.Register({kLut, QStringLiteral("Look-up Table"), QStringLiteral("Harrowind.Lut.1"), {kDumpCategory},
                       [] { return std::make_shared<Lut>(); }});
    registry.Register({kKey, QStringLiteral("Chroma Key"), QStringLiteral("Harrowind.Key.1"), {}, {}});

    EXPECT_EQ(registry.FindByClsid(kLut)->progId, QStringLiteral("Harrowind.Lut.1"));
    // ProgIDs match without regard to case.
    EXPECT_EQ(registry.FindByProgId(QStringLiteral("HARROWIND.KEY.1"))->clsid, kKey);
    EXPECT_FALSE(registry.FindByProgId(QString()));
    EXPECT_FALSE(registry.FindByClsid(GUID_NULL));

    const auto inCategory = registry.InCategory(kDumpCategory);
    ASSERT_EQ(inCategory.size(), 1u);
    EXPECT_EQ(inCategory[0].clsid, kLut);

    const auto object = registry.Create(kLut);
    // Create hands back a general object; the cast to the wanted interface is a separate step that
    // gives null if the object lacks it.
    const auto target = QueryInterface<ISettingsTarget>(object);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Apply(), 7);
    // The first object is still held here, so the second cannot reuse its address and the pointers
    // are bound to differ.
    EXPECT_NE(registry.Create(kLut), object) << "each call makes a new object";
    EXPECT_EQ(registry.Create(kKey), nullptr) << "no factory";
    EXPECT_EQ(registry.Create(GUID_NULL), nullptr);

    // The source may be a ProgID or the text form of a class id; one that matches neither gives an
    // empty name.
    EXPECT_EQ(registry.DisplayNameForSource(QStringLiteral("harrowind.lut.1")), QStringLiteral("Look-up Table"));
    EXPECT_EQ(registry.DisplayNameForSource(GuidToString(kKey)), QStringLiteral("Chroma Key"));
    EXPECT_EQ(registry.DisplayNameForSource(QStringLiteral("Nobody.Here")), QString());
}

TEST_F(ComponentRegistryTest, ReRegistrationReplacesAndUnregisterRemoves)
{
    registry.Register({kLut, QStringLiteral("Old"), QStringLiteral("Harrowind.Lut.1"), {}, {}});
    // The second registration has the same class id but another ProgID. The old entry must go as a
    // whole, or the old ProgID would still find the class.
    registry.Register({kLut, QStringLiteral("New"), QStringLiteral("Harrowind.Lut.2"), {}, {}});
    EXPECT_EQ(registry.FindByClsid(kLut)->name, QStringLiteral("New"));
    EXPECT_FALSE(registry.FindByProgId(QStringLiteral("Harrowind.Lut.1")));
    const auto all = registry.All();
    // Only entries with this id are counted, since the shared registry may hold other classes too.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const ComponentClass &c) { return c.clsid == kLut; }), 1);

    EXPECT_TRUE(registry.Unregister(kLut));
    EXPECT_FALSE(registry.Unregister(kLut));
    EXPECT_FALSE(registry.FindByClsid(kLut));
}
