/*
 * Checks how jvq::PropertyBagReg turns Variants into stored settings and back. Tests write through
 * the bag and look at the SettingsStore behind it, or plant a value in the store and read it
 * through the bag. The type the caller leaves in the Variant before Read decides the type that
 * comes back, so many reads preset one first. The fixture gives its tests a fresh in-memory store
 * and a bag already opened on it, while the open tests build their own bags to cover closed bags,
 * missing sections and an ini file.
 */
#include "common/PropertyBag.h"

#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// The first doubled backslash is one separator, so the section lies two levels below "Software".
// Section() has to spell the same path, or the direct store lookups would miss what the bag wrote.
constexpr const char *kSection = "Components\\{11111111-2222-3333-4444-555555555555}";

class PropertyBag : public ::testing::Test
{
protected:
    std::shared_ptr<SettingsStore> store = MakeMemorySettingsStore();
    jvq::PropertyBagReg bag;
    // A failed ASSERT here keeps the test body from running on a closed bag. KEY_SET_VALUE creates
    // the section when it is absent, and the tests rely on Read working under it as well.
    void SetUp() override { ASSERT_EQ(bag.Open(store, "Software", kSection, jvq::KEY_SET_VALUE), S_OK); }
    QString Section() const { return QString("Software\\") + kSection; }
};

TEST_F(PropertyBag, IntegersKeepTheirSignThroughDwordOrText)
{
    // A DWORD carries no sign, so a negative number is stored as the text "-5" while 5 below goes
    // in as a DWORD.
    Variant minus5(std::int32_t(-5));
    EXPECT_EQ(bag.Write("Offset", &minus5), S_OK);
    EXPECT_EQ(store->Value(Section(), "Offset"), SettingValue::String("-5"));

    Variant five(std::int32_t(5));
    EXPECT_EQ(bag.Write("Count", &five), S_OK);
    EXPECT_EQ(store->Value(Section(), "Count"), SettingValue::DWord(5));

    Variant in;
    // The preset VT_I4 makes Read convert the stored text back to a number; 0 differs from the
    // expected -5, so a Read that changed nothing would show.
    in.SetI4(0);
    EXPECT_EQ(bag.Read("Offset", &in, nullptr), S_OK);
    EXPECT_EQ(in.Type(), VT_I4);
    EXPECT_EQ(in.lVal(), -5);

    // A DWORD read with a signed preset comes back signed; with none, as VT_UI4.
    store->SetDWord(Section(), "Wide", 0xFFFFFFFFu);
    Variant signedPreset;
    signedPreset.SetI4(0);
    EXPECT_EQ(bag.Read("Wide", &signedPreset, nullptr), S_OK);
    EXPECT_EQ(signedPreset.lVal(), -1);
    Variant noPreset;
    EXPECT_EQ(bag.Read("Count", &noPreset, nullptr), S_OK);
    EXPECT_EQ(noPreset.Type(), VT_UI4);
    EXPECT_EQ(noPreset.ulVal(), 5u);
}

TEST_F(PropertyBag, StoredFormOfEachWritableType)
{
    struct Case
    {
        const char *name;
        Variant value;
        // std::nullopt stands for "no such value in the store", which is what a refused write has
        // to leave behind.
        std::optional<SettingValue> stored;
        HRESULT result;
    };
    Variant i2;
    i2.SetI2(-7);
    Variant ui2;
    // 65535 is the largest 16-bit unsigned value; it must stay a positive DWORD and not turn into
    // the text "-1".
    ui2.SetUI2(65535);
    Variant i1;
    i1.SetI1(3);
    // A null BSTR is still a text and is stored as an empty one, unlike Variant::Null(), which
    // deletes the value.
    Variant nullText = Variant::NullBstr();
    Variant date;
    date.SetDate(1.5);
    const Case cases[] = {
        {"BoolTrue", Variant(true), SettingValue::DWord(1), S_OK},
        {"BoolFalse", Variant(false), SettingValue::DWord(0), S_OK},
        {"I2Negative", i2, SettingValue::String("-7"), S_OK},
        {"I1", i1, SettingValue::DWord(3), S_OK},
        {"UI2", ui2, SettingValue::DWord(65535), S_OK},
        {"UI1", Variant(std::uint8_t(200)), SettingValue::DWord(200), S_OK},
        {"Text", Variant(QString("hello")), SettingValue::String("hello"), S_OK},
        {"NullText", nullText, SettingValue::String(""), S_OK},
        {"Real", Variant(2.5), std::nullopt, E_FAIL},
        {"Date", date, std::nullopt, E_FAIL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Write takes a non-const pointer and can clear the caller's Variant, as the array test
        // shows, so each row is written from a copy.
        Variant v = c.value;
        EXPECT_EQ(bag.Write(c.name, &v), c.result);
        // Names differ from row to row, so nothing an earlier row stored can be mistaken for this
        // row's result.
        EXPECT_EQ(store->Value(Section(), c.name), c.stored);
    }
}

TEST_F(PropertyBag, BoolRoundTripsAsDword)
{
    Variant t(true);
    ASSERT_EQ(bag.Write("Enabled", &t), S_OK);
    Variant in;
    // VARIANT_TRUE is -1 but the stored DWORD is 1, so Read has to map the number to a VT_BOOL and
    // cannot just copy its bits.
    in.SetBool(false);
    EXPECT_EQ(bag.Read("Enabled", &in, nullptr), S_OK);
    EXPECT_EQ(in.Type(), VT_BOOL);
    EXPECT_EQ(in.boolVal(), VARIANT_TRUE);
}

TEST_F(PropertyBag, EmptyDeletesAndMissingReadFailsCleared)
{
    Variant empty;
    // Deleting a value that was never there counts as success.
    EXPECT_EQ(bag.Write("NeverThere", &empty), S_OK);

    Variant text(QString("x"));
    ASSERT_EQ(bag.Write("Name", &text), S_OK);
    Variant nullValue = Variant::Null();
    EXPECT_EQ(bag.Write("Name", &nullValue), S_OK);
    EXPECT_EQ(store->Value(Section(), "Name"), std::nullopt);

    // The 9 makes the clearing visible: a missing value empties the Variant, whereas a failed
    // conversion leaves it alone.
    Variant in(std::int32_t(9));
    EXPECT_EQ(bag.Read("Name", &in, nullptr), E_INVALIDARG);
    EXPECT_TRUE(in.IsEmpty());
}

TEST_F(PropertyBag, LongTextAndConversionToPresetType)
{
    const QString longText(200, QLatin1Char('q'));
    Variant v(longText);
    ASSERT_EQ(bag.Write("Long", &v), S_OK);
    Variant in;
    ASSERT_EQ(bag.Read("Long", &in, nullptr), S_OK);
    EXPECT_EQ(in.Type(), VT_BSTR);
    EXPECT_EQ(in.Text(), longText);

    // A text that does not convert returns the conversion's code and leaves the value.
    Variant asNumber;
    asNumber.SetI4(11);
    EXPECT_EQ(bag.Read("Long", &asNumber, nullptr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(asNumber.Type(), VT_I4);
    EXPECT_EQ(asNumber.lVal(), 11);

    store->SetString(Section(), "Digits", "42");
    // The preset VT_R8 turns the text "42" into 42.0, so a real can be read even though Write
    // refuses to store one.
    Variant asR8(0.0);
    EXPECT_EQ(bag.Read("Digits", &asR8, nullptr), S_OK);
    EXPECT_EQ(asR8.dblVal(), 42.0);
}

TEST_F(PropertyBag, BinaryValueIsRefusedAndTooLargeTypeIsCleared)
{
    store->SetBinary(Section(), "Blob", QByteArray("ab"));
    // Binary data is refused even with a numeric preset. The code is E_FAIL, so callers can tell
    // it from a missing value, which gives E_INVALIDARG.
    Variant in(std::int32_t(1));
    EXPECT_EQ(bag.Read("Blob", &in, nullptr), E_FAIL);
    EXPECT_TRUE(in.IsEmpty());

    // VT_ARRAY is far above the last storable type: the caller's value is cleared.
    SafeArray array(VT_UI1, {SAFEARRAYBOUND{2, 0}});
    Variant arr(array);
    EXPECT_EQ(bag.Write("Array", &arr), E_FAIL);
    EXPECT_TRUE(arr.IsEmpty());
    EXPECT_EQ(store->Value(Section(), "Array"), std::nullopt);
}

TEST(PropertyBagOpen, ReadAccessNeedsExistingSectionAndOpenOnlyOnce)
{
    auto store = MakeMemorySettingsStore();
    // On a bag that was never opened, Read answers as for a missing value and clears the Variant,
    // while Write reports E_FAIL.
    jvq::PropertyBagReg closed;
    Variant v(std::int32_t(1));
    EXPECT_EQ(closed.Read("x", &v, nullptr), E_INVALIDARG);
    EXPECT_TRUE(v.IsEmpty());
    Variant w(std::int32_t(1));
    EXPECT_EQ(closed.Write("x", &w), E_FAIL);

    jvq::PropertyBagReg reader;
    // 0x80070002 is the HRESULT form of the Win32 code 2, file not found. Query access does not
    // create the section.
    EXPECT_EQ(reader.Open(store, "Software", "Missing", jvq::KEY_QUERY_VALUE), HRESULT(0x80070002u));
    EXPECT_FALSE(reader.IsOpen());

    jvq::PropertyBagReg writer;
    ASSERT_EQ(writer.Open(store, "Software", "Made", jvq::KEY_SET_VALUE), S_OK);
    // Section lookup ignores case: "Software\Made" is found under its lower-case spelling.
    EXPECT_TRUE(store->SectionExists("software\\made"));
    EXPECT_EQ(writer.Open(store, "Software", "Made", jvq::KEY_SET_VALUE), E_UNEXPECTED);
    // The earlier failed Open left this bag closed, so it does not count as the one Open a bag
    // accepts.
    EXPECT_EQ(reader.Open(store, "Software", "Made", jvq::KEY_READ), S_OK);
}

TEST(PropertyBagOpen, SavedSettingsLoadAfterRestart)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quorvantelle.ini";
    {
        jvq::PropertyBagReg bag;
        // The store is passed as a temporary, so the test itself keeps no hold on it once the bag
        // goes at the end of this scope. The second store below then has only the file to load
        // from.
        ASSERT_EQ(bag.Open(MakeIniSettingsStore(file), "Controls", "Effect", jvq::KEY_SET_VALUE), S_OK);
        Variant a(std::int32_t(-5)), b(std::int32_t(5)), c(true), d(QString("text"));
        bag.Write("A", &a);
        bag.Write("B", &b);
        bag.Write("C", &c);
        bag.Write("D", &d);
    }
    jvq::PropertyBagReg bag;
    ASSERT_EQ(bag.Open(MakeIniSettingsStore(file), "controls", "effect", jvq::KEY_QUERY_VALUE), S_OK);
    Variant a, b, c, d;
    // Only a and c get a preset. The others come back in their stored form, so b, written as a
    // signed 5, returns as VT_UI4.
    a.SetI4(0);
    c.SetBool(false);
    EXPECT_EQ(bag.Read("A", &a, nullptr), S_OK);
    EXPECT_EQ(a.lVal(), -5);
    EXPECT_EQ(bag.Read("B", &b, nullptr), S_OK);
    EXPECT_EQ(b.Type(), VT_UI4);
    EXPECT_EQ(bag.Read("C", &c, nullptr), S_OK);
    EXPECT_EQ(c.boolVal(), VARIANT_TRUE);
    EXPECT_EQ(bag.Read("D", &d, nullptr), S_OK);
    EXPECT_EQ(d.Text(), QString("text"));
}

TEST(PropertyBagOpen, AnswersItsInterfaces)
{
    auto bag = std::make_shared<jvq::PropertyBagReg>();
    // Seen through IUnknown, the static type says nothing about IPropertyBag, so the answer must
    // come from the object at run time.
    std::shared_ptr<IUnknown> unknown = bag;
    EXPECT_TRUE(QueryInterface<IPropertyBag>(unknown));
    EXPECT_FALSE(QueryInterface<IErrorLog>(unknown));
}

} // namespace
