/*
 * Checks how a component's settings travel between the object and the application settings. Saving
 * asks the component to write itself into a property bag stored under a group named after its
 * class id, and loading does the reverse. COMPONENT_INFO does the same knowing only a class id: it
 * creates the object through ComponentRegistry for each call, so the tests register fake targets
 * first and count how often they are made.
 */
#include "common/ComponentSettings.h"

#include "common/ComponentRegistry.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

constexpr CLSID kDumpClsid{0x5E0A1001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr CLSID kPlainClsid{0x5E0A1002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
// This id is never registered, so nothing can be created for it.
constexpr CLSID kUnknownClsid{0x5E0A10FF, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// A bitmap-dump target double that keeps one setting: its colour profile.
class FakeDumpTarget : public IPersistPropertyBag, public IBitmapDumpTarget, public IBitmapDumpColorProfile
{
public:
    explicit FakeDumpTarget(CLSID clsid = kDumpClsid) : m_clsid(clsid) {}
    QString profile;
    HRESULT GetClassID(CLSID *clsid) override
    {
        *clsid = m_clsid;
        return S_OK;
    }
    HRESULT Load(IPropertyBag *bag, IErrorLog *log) override
    {
        Variant v;
        // The variant goes in already holding a string. If the read fails, Load returns before it
        // touches the profile, so the old value survives.
        v.SetBstr(QString());
        const HRESULT hr = bag->Read("ColorProfile", &v, log);
        if (FAILED(hr))
            return hr;
        profile = v.Text();
        return S_OK;
    }
    HRESULT Save(IPropertyBag *bag, bool, bool) override
    {
        Variant v(profile);
        return bag->Write("ColorProfile", &v);
    }
    HRESULT GetColorProfile(QString *text) override
    {
        *text = profile;
        return S_OK;
    }
    HRESULT SetColorProfile(const QString &text) override
    {
        profile = text;
        return S_OK;
    }

private:
    CLSID m_clsid;
};

// A target without the colour-profile interface.
class PlainDumpTarget : public IPersistPropertyBag, public IBitmapDumpTarget
{
public:
    HRESULT GetClassID(CLSID *clsid) override
    {
        *clsid = kPlainClsid;
        return S_OK;
    }
    HRESULT Load(IPropertyBag *, IErrorLog *) override { return S_OK; }
    HRESULT Save(IPropertyBag *, bool, bool) override { return S_OK; }
};

// Registers both fakes for the length of one test and takes them out again at the end.
struct Registered
{
    int created = 0;
    Registered()
    {
        // The factory captures this object to count its calls, so it must not outlive it. That is
        // why the destructor unregisters the class.
        ComponentRegistry::Instance().Register(ComponentClass{kDumpClsid, "Test Dump Target", "Test.DumpTarget.1", {}, [this] {
                                                                 ++created;
                                                                 return std::make_shared<FakeDumpTarget>();
                                                             }});
        ComponentRegistry::Instance().Register(
            ComponentClass{kPlainClsid, "Plain Target", "Test.Plain.1", {}, [] { return std::make_shared<PlainDumpTarget>(); }});
    }
    ~Registered()
    {
        ComponentRegistry::Instance().Unregister(kDumpClsid);
        ComponentRegistry::Instance().Unregister(kPlainClsid);
    }
};

} // namespace

TEST(ComponentSettings, LoadWithoutSettingsFailsAndSaveCreatesTheGroup)
{
    // Declared before anything else, since the checks below count on finding no group from earlier
    // runs.
    ScopedAppSettings settings;
    auto component = std::make_shared<FakeDumpTarget>();
    component->profile = "untouched";
    // With no group stored the load reports failure and leaves the component as it was, instead of
    // resetting it to defaults.
    EXPECT_FALSE(LoadComponentSettings("Print\\BmpDump", component));
    EXPECT_EQ(component->profile, "untouched");
    const QString group = "Print\\BmpDump\\" + GuidToString(kDumpClsid);
    // A failed load must not create the group as a side effect.
    EXPECT_FALSE(AppSettings().SectionExists(group));

    component->profile = "Lab.icc";
    EXPECT_TRUE(SaveComponentSettings("Print\\BmpDump", component));
    EXPECT_TRUE(AppSettings().SectionExists(group));
    EXPECT_EQ(AppSettings().String(group, "ColorProfile").value_or(""), "Lab.icc");

    // A new object starts with an empty profile, so "Lab.icc" can only have come from the
    // settings.
    auto fresh = std::make_shared<FakeDumpTarget>();
    EXPECT_TRUE(LoadComponentSettings("Print\\BmpDump", fresh));
    EXPECT_EQ(fresh->profile, "Lab.icc");

    // Something that cannot persist itself.
    EXPECT_FALSE(SaveComponentSettings("Print\\BmpDump", std::make_shared<IUnknown>()));
    // A null component is refused just like one that lacks the persistence interface.
    EXPECT_FALSE(SaveComponentSettings("Print\\BmpDump", nullptr));
}

TEST(ComponentSettings, ColourProfileRoundTripThroughBuiltInClass)
{
    ScopedAppSettings settings;
    Registered reg;
    // Filling in the info reads the name and ProgID from the registry and creates no object, as
    // the count below confirms.
    const COMPONENT_INFO info = COMPONENT_INFO::FromClsid(kDumpClsid);
    EXPECT_EQ(info.filled, 1u);
    EXPECT_EQ(info.name, "Test Dump Target");
    EXPECT_EQ(info.progId, "Test.DumpTarget.1");
    EXPECT_EQ(info.GetColorProfile(), "");
    // The call works on a const info because the value goes to the settings, not into the struct.
    info.SetColorProfile("sRGB Profile.icc");
    EXPECT_EQ(info.GetColorProfile(), "sRGB Profile.icc");
    // One object for each of the three profile calls: get, set, get. None is kept between calls,
    // so the second get has to reload what the set stored.
    EXPECT_EQ(reg.created, 3);

    const COMPONENT_INFO plain = COMPONENT_INFO::FromClsid(kPlainClsid);
    // The class can be created but has no colour-profile interface. The set is dropped without an
    // error, and no group is written for it.
    plain.SetColorProfile("ignored");
    EXPECT_EQ(plain.GetColorProfile(), "");
    EXPECT_FALSE(AppSettings().SectionExists("Print\\BmpDump\\" + GuidToString(kPlainClsid)));
}

TEST(ComponentSettings, UnknownClassIsNeverCreated)
{
    ScopedAppSettings settings;
    Registered reg;
    const COMPONENT_INFO info = COMPONENT_INFO::FromClsid(kUnknownClsid);
    // The info counts as filled even for an unknown class: it keeps the id and leaves the texts
    // empty. Code that needs to know whether the class exists has to look at something other than
    // this field.
    EXPECT_EQ(info.filled, 1u);
    EXPECT_TRUE(info.clsid == kUnknownClsid);
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(info.progId, "");
    EXPECT_EQ(info.GetColorProfile(), "");
    info.SetColorProfile("x.icc");
    EXPECT_FALSE(AppSettings().SectionExists("Print\\BmpDump\\" + GuidToString(kUnknownClsid)));
    // The registered fakes were not made in place of the unknown class.
    EXPECT_EQ(reg.created, 0);
    EXPECT_EQ(ComponentSettingsSection("Print\\BmpDump", kUnknownClsid),
              "Print\\BmpDump\\{5E0A10FF-1111-4222-8333-444455556666}");
}
