// Variant values: copies, null and empty texts, arrays with bounds, and type changes by the
// automation rules in a fixed locale.
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Pins the default locale to US English, because number and date texts are read and written by it.
// The default is shared by the whole process, so the previous one is saved before each test and
// put back afterwards, even if the test changed it again.
class VariantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// Returns the error code of a refused change, or S_OK if the change went through, so a conversion
// that wrongly succeeds shows up as a code mismatch. The value is taken by copy, which leaves the
// caller's table untouched, and is compared with its earlier state after the throw.
HRESULT ChangeFails(Variant v, VARTYPE to)
{
    const Variant before = v;
    try {
        v.ChangeType(to);
    } catch (const ComError &e) {
        EXPECT_EQ(v, before) << "a failed change leaves the value as it was";
        return e.Error();
    }
    return S_OK;
}

// Takes the raw scaled integer, which counts ten-thousandths: 12345000 stands for 1234.5 and 25000
// for 2.5.
Variant Cy(std::int64_t raw)
{
    Variant v;
    v.SetCy(raw);
    return v;
}

// The number counts days from 30 December 1899 with the time as a fraction, so 37980 is 25
// December 2003 and 37980.5 is noon on that day.
Variant Date(double d)
{
    Variant v;
    v.SetDate(d);
    return v;
}

} // namespace

TEST_F(VariantTest, TextsTellNullFromEmpty)
{
    // Built from an empty but not null QString, since a default QString would be null and might
    // blur the very difference under test.
    const Variant empty(QString(QLatin1String("")));
    const Variant null = Variant::NullBstr();
    EXPECT_EQ(empty.Type(), VT_BSTR);
    EXPECT_EQ(null.Type(), VT_BSTR);
    EXPECT_TRUE(empty.bstrVal().has_value());
    EXPECT_FALSE(null.bstrVal().has_value());
    EXPECT_NE(empty, null);
    // Text() gives the same result for both, so code that has to tell null from empty must look at
    // bstrVal() or compare the variants.
    EXPECT_EQ(empty.Text(), null.Text());
}

TEST_F(VariantTest, CopiesOwnTheirArraysButReferencesShare)
{
    SafeArray a(VT_I4, {SAFEARRAYBOUND{2, 0}});
    Variant original(a);
    Variant copy = original;
    // The lower bound is 0, so index 1 is the second of the two elements. The original still reads
    // 0 there, the value a new array starts with.
    const std::int32_t index[] = {1};
    *copy.parray()->ElementPtr(index) = 9;
    EXPECT_EQ(*original.parray()->ElementPtr(index), 0);
    EXPECT_NE(copy, original);

    // A new array made from a copy of a. The reference variant and its copy share this one, so the
    // 7 written through refCopy is read back through shared.
    auto shared = std::make_shared<SafeArray>(a);
    Variant ref = Variant::ArrayRef(shared);
    EXPECT_EQ(ref.Type(), VT_ARRAY | VT_BYREF | VT_I4);
    Variant refCopy = ref;
    *refCopy.parray()->ElementPtr(index) = 7;
    EXPECT_EQ(*shared->ElementPtr(index), 7);

    Variant moved = std::move(copy);
    EXPECT_TRUE(copy.IsEmpty()); // NOLINT(bugprone-use-after-move): a moved-from value is empty
    EXPECT_EQ(moved.Type(), VT_ARRAY | VT_I4);

    // Clear must let go of the array as well as reset the type, which is why the pointer is
    // checked too.
    moved.Clear();
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_EQ(moved.parray(), nullptr);
}

TEST_F(VariantTest, ArrayShapeAndIndexing)
{
    // Dimension 1 is contiguous: (i, j) lies at (i - 1) + 3 * (j + 1).
    SafeArray a(VT_I2, {SAFEARRAYBOUND{3, 1}, SAFEARRAYBOUND{2, -1}});
    EXPECT_EQ(a.ElementCount(), 6u);
    EXPECT_EQ(a.Data().size(), 12u);
    // Offsets are in bytes, and a VT_I2 element takes two. For (3, 0) the position is (3 - 1) + 3
    // * (0 + 1) = 5, which gives offset 10, the last element of the 12 bytes.
    struct Case {
        std::int32_t i, j;
        std::size_t offset;
    } cases[] = {{1, -1, 0}, {3, -1, 4}, {1, 0, 6}, {3, 0, 10}};
    for (const Case &c : cases) {
        const std::int32_t index[] = {c.i, c.j};
        EXPECT_EQ(a.OffsetOf(index), c.offset);
    }
    // The first index may run from 1 to 3 and the second from -1 to 0. The bad ones are below the
    // first range, above it, above the second range, and one index for two dimensions.
    for (auto bad : {std::vector<std::int32_t>{0, -1}, std::vector<std::int32_t>{4, 0}, std::vector<std::int32_t>{1, 1},
                     std::vector<std::int32_t>{1}}) {
        try {
            a.OffsetOf(bad);
            ADD_FAILURE() << "index accepted";
        } catch (const ComError &e) {
            EXPECT_EQ(e.Error(), DISP_E_BADINDEX);
        }
    }

    // Gives the code thrown by the constructor, or S_OK if the array was made, so good and bad
    // shapes can be checked in the same way.
    const auto creationFails = [](VARTYPE type, std::vector<SAFEARRAYBOUND> bounds) {
        try {
            SafeArray(type, std::move(bounds));
        } catch (const ComError &e) {
            return e.Error();
        }
        return S_OK;
    };
    EXPECT_EQ(creationFails(VT_I2, {}), E_INVALIDARG);
    // No dimensions at all and nine of them are both invalid arguments, as is an element type of
    // VT_EMPTY.
    EXPECT_EQ(creationFails(VT_I2, std::vector<SAFEARRAYBOUND>(9, SAFEARRAYBOUND{1, 0})), E_INVALIDARG);
    EXPECT_EQ(creationFails(VT_EMPTY, {SAFEARRAYBOUND{1, 0}}), E_INVALIDARG);
    EXPECT_EQ(creationFails(VT_UI1, {SAFEARRAYBOUND{0xFFFFFFFF, 0}}), E_OUTOFMEMORY);
    // 65536 * 65536 is 2^32, which a 32-bit product would wrap to 0. The refusal shows that the
    // size is worked out without that wrap.
    EXPECT_EQ(creationFails(VT_UI1, {SAFEARRAYBOUND{65536, 0}, SAFEARRAYBOUND{65536, 0}}), E_OUTOFMEMORY);
    EXPECT_EQ(creationFails(VT_BSTR, {SAFEARRAYBOUND{4, 0}}), S_OK);
    // Arrays of texts keep their bounds but have no element bytes, so code must not expect Data()
    // to hold anything for them.
    EXPECT_TRUE(SafeArray(VT_BSTR, {SAFEARRAYBOUND{4, 0}}).Data().empty()) << "shape only";
}

TEST_F(VariantTest, ChangeTypeSucceeds)
{
    Variant boolTrue(true);
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, for currency as well as for
    // doubles. 1.23456 becomes 12345.6 ten-thousandths and so 12346. True counts as -1, hence "-1"
    // as text and 255 as an unsigned byte, although a plain -1 is refused for that type in
    // ChangeTypeRefusals.
    struct Case {
        const char *name;
        Variant from;
        VARTYPE to;
        Variant expected;
    } cases[] = {
        {"empty to i4", Variant(), VT_I4, Variant(0)},
        {"empty to text", Variant(), VT_BSTR, Variant(QString(QLatin1String("")))},
        {"empty to bool", Variant(), VT_BOOL, Variant(false)},
        {"empty to r8", Variant(), VT_R8, Variant(0.0)},
        {"empty to null", Variant(), VT_NULL, Variant::Null()},
        {"anything to empty", Variant(5), VT_EMPTY, Variant()},
        {"i4 to text", Variant(5), VT_BSTR, Variant("5")},
        {"negative i4 to text", Variant(-7), VT_BSTR, Variant("-7")},
        {"true to i4", boolTrue, VT_I4, Variant(-1)},
        {"true to text", boolTrue, VT_BSTR, Variant("-1")},
        {"true to ui1", boolTrue, VT_UI1, Variant(std::uint8_t(255))},
        {"zero to bool", Variant(0), VT_BOOL, Variant(false)},
        {"two to bool", Variant(2), VT_BOOL, Variant(true)},
        {"2.5 rounds to even", Variant(2.5), VT_I4, Variant(2)},
        {"3.5 rounds to even", Variant(3.5), VT_I4, Variant(4)},
        {"-2.5 rounds to even", Variant(-2.5), VT_I2, Variant(std::int16_t(-2))},
        {"2.6 to i4", Variant(2.6), VT_I4, Variant(3)},
        {"r8 to text", Variant(1.5), VT_BSTR, Variant("1.5")},
        {"r8 tenth to text", Variant(0.1), VT_BSTR, Variant("0.1")},
        {"large r8 to text", Variant(1e20), VT_BSTR, Variant("1E+20")},
        {"r4 to text", Variant(0.1f), VT_BSTR, Variant("0.1")},
        {"grouped text to r8", Variant("1,234.5"), VT_R8, Variant(1234.5)},
        {"padded text to i4", Variant(" 42 "), VT_I4, Variant(42)},
        {"decimal text to i4", Variant("2.5"), VT_I4, Variant(2)},
        {"True to bool", Variant("True"), VT_BOOL, Variant(true)},
        {"false to bool", Variant("false"), VT_BOOL, Variant(false)},
        {"digit text to bool", Variant("0"), VT_BOOL, Variant(false)},
        {"currency to text", Cy(12345000), VT_BSTR, Variant("1234.5")},
        {"negative currency to text", Cy(-5000), VT_BSTR, Variant("-0.5")},
        {"currency 2.5 to i4", Cy(25000), VT_I4, Variant(2)},
        {"currency 3.5 to i4", Cy(35000), VT_I4, Variant(4)},
        {"currency -2.5 to i4", Cy(-25000), VT_I4, Variant(-2)},
        {"i4 to currency", Variant(5), VT_CY, Cy(50000)},
        {"r8 to currency rounds", Variant(1.23456), VT_CY, Cy(12346)},
        {"text to currency", Variant("12.34"), VT_CY, Cy(123400)},
        {"r8 to date", Variant(37980.5), VT_DATE, Date(37980.5)},
        {"date to r8", Date(-1.25), VT_R8, Variant(-1.25)},
        {"iso text to date", Variant("2003-12-25"), VT_DATE, Date(37980)},
        {"iso text with time to date", Variant("2003-12-25T12:00:00"), VT_DATE, Date(37980.5)},
        {"local short date to date", Variant("12/25/03"), VT_DATE, Date(37980)},
        {"local date with four-digit year", Variant("12/25/2003"), VT_DATE, Date(37980)},
        {"date to text", Date(37980), VT_BSTR, Variant("12/25/2003")},
        {"i4 to i2", Variant(-300), VT_I2, Variant(std::int16_t(-300))},
        {"ui1 to r4", Variant(std::uint8_t(200)), VT_R4, Variant(200.0f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // ChangeType works in place, so it gets a copy. The table's value has to stay as it was
        // for the ChangedType call at the end of the loop, which must reach the same result by
        // returning a new value.
        Variant v = c.from;
        ASSERT_NO_THROW(v.ChangeType(c.to));
        // Checked apart from the value so that a wrong type is reported as such.
        EXPECT_EQ(v.Type(), c.expected.Type());
        EXPECT_EQ(v, c.expected) << v.Text().toStdString();
        EXPECT_EQ(c.from.ChangedType(c.to), c.expected);
    }
}

TEST_F(VariantTest, ChangeTypeRefusals)
{
    Variant error = Variant::Error(E_FAIL);
    // Three kinds of refusal are kept apart. Content or types that cannot be converted give a type
    // mismatch, and type codes that are not valid give DISP_E_BADVARTYPE. A number outside the
    // target's range gives an overflow, even when it comes from a text: "300" is read as a number
    // first and then exceeds 255. 1e20 is too large for currency because its scaled value does not
    // fit in 64 bits.
    struct Case {
        const char *name;
        Variant from;
        VARTYPE to;
        HRESULT hr;
    } cases[] = {
        {"text not a number", Variant("abc"), VT_I4, DISP_E_TYPEMISMATCH},
        {"empty text to number", Variant(""), VT_R8, DISP_E_TYPEMISMATCH},
        {"text not a boolean", Variant("yes please"), VT_BOOL, DISP_E_TYPEMISMATCH},
        {"text not a date", Variant("the day after"), VT_DATE, DISP_E_TYPEMISMATCH},
        {"300 to ui1", Variant(300), VT_UI1, DISP_E_OVERFLOW},
        {"-1 to ui1", Variant(-1), VT_UI1, DISP_E_OVERFLOW},
        {"70000 to i2", Variant(70000), VT_I2, DISP_E_OVERFLOW},
        {"text 300 to ui1", Variant("300"), VT_UI1, DISP_E_OVERFLOW},
        {"1e10 to i4", Variant(1e10), VT_I4, DISP_E_OVERFLOW},
        {"nan to i4", Variant(std::numeric_limits<double>::quiet_NaN()), VT_I4, DISP_E_OVERFLOW},
        {"1e300 to r4", Variant(1e300), VT_R4, DISP_E_OVERFLOW},
        {"1e20 to currency", Variant(1e20), VT_CY, DISP_E_OVERFLOW},
        {"1e8 to date", Variant(1e8), VT_DATE, DISP_E_OVERFLOW},
        {"null to i4", Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH},
        {"null to text", Variant::Null(), VT_BSTR, DISP_E_TYPEMISMATCH},
        {"error to i4", error, VT_I4, DISP_E_TYPEMISMATCH},
        {"i4 to error", Variant(5), VT_ERROR, DISP_E_TYPEMISMATCH},
        {"i4 to null", Variant(5), VT_NULL, DISP_E_TYPEMISMATCH},
        {"i4 to dispatch", Variant(5), VT_DISPATCH, DISP_E_TYPEMISMATCH},
        {"i4 to array", Variant(5), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH},
        {"array to text", Variant(SafeArray(VT_I4, {SAFEARRAYBOUND{1, 0}})), VT_BSTR, DISP_E_TYPEMISMATCH},
        {"object to i4", Variant::Object(VT_UNKNOWN, nullptr), VT_I4, DISP_E_TYPEMISMATCH},
        {"unknown type code", Variant(5), 99, DISP_E_BADVARTYPE},
        {"flag bits", Variant(5), 0x1003, DISP_E_BADVARTYPE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // ChangeFails also checks that the value survived, so each row tests both the code and the
        // unchanged value.
        EXPECT_EQ(ChangeFails(c.from, c.to), c.hr);
    }
}

TEST_F(VariantTest, TextsAreReadInTheUsersLocale)
{
    // Replaces the US locale set by the fixture. TearDown restores the locale saved before that,
    // so the change does not reach other tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // In German the point groups digits and the comma marks decimals, so this text is 1234.5. Read
    // by US rules, the two signs would swap their roles.
    EXPECT_EQ(Variant("1.234,5").ChangedType(VT_R8), Variant(1234.5));
    EXPECT_EQ(Variant(1.5).ChangedType(VT_BSTR), Variant("1,5"));
    // The raw 12345 is 1.2345, so all four currency decimals are kept and only the separator
    // follows the locale.
    EXPECT_EQ(Cy(12345).ChangedType(VT_BSTR), Variant("1,2345"));
    EXPECT_EQ(Variant("25.12.2003").ChangedType(VT_DATE), Date(37980));
}

// Every kind of payload (scalar, text, null text, odd byte string, array by value and by
// reference, object) copied and moved over every other: each copy holds what its source
// holds, a moved-from value is empty, and nothing of the value it replaced is left behind.
TEST_F(VariantTest, CopiesAndMovesOverEveryOtherKindKeepTheirPayload)
{
    SafeArray numbers(VT_I4, {SAFEARRAYBOUND{3, 0}});
    // Points at the last of three elements. The 42 is written before shared is made from numbers,
    // so the array by value and the one by reference both hold it and one check in the loop serves
    // both.
    const std::int32_t index[] = {2};
    *numbers.ElementPtr(index) = 42;
    const auto shared = std::make_shared<SafeArray>(numbers);
    const auto object = std::make_shared<int>(5);
    // Three bytes do not fill whole 16-bit characters. The odd length has to be remembered apart
    // from the text, and RawBits() is 1 for it.
    Variant odd = Variant::ByteBstr(QByteArray("abc", 3));
    const std::vector<Variant> kinds = {
        Variant(),
        Variant::Null(),
        Variant(std::int32_t(-7)),
        Variant(2.5),
        Variant(QStringLiteral("Smith")),
        Variant(QString(QLatin1String(""))),
        Variant::NullBstr(),
        odd,
        Variant(numbers),
        Variant::ArrayRef(shared),
        Variant::Object(VT_UNKNOWN, object),
    };
    EXPECT_EQ(odd.RawBits(), 1u) << "an odd byte string keeps its mark";
    EXPECT_EQ(odd.BstrBytes(), QByteArray("abc", 3));
    EXPECT_EQ(Variant(QStringLiteral("Smith")).RawBits(), 0u);
    EXPECT_EQ(Variant::Object(VT_UNKNOWN, object).RawBits(), 0u);

    // Runs all 11 * 11 pairs, including a kind over itself, because assignment must release what
    // the target held before it takes the new payload.
    for (std::size_t from = 0; from < kinds.size(); ++from) {
        for (std::size_t to = 0; to < kinds.size(); ++to) {
            SCOPED_TRACE(testing::Message() << "from " << from << " over " << to);
            const Variant &source = kinds[from];
            Variant copied = kinds[to];
            copied = source;
            Variant moved = kinds[to];
            // The move is made from a copy, since moving from the table itself would empty an
            // entry that later rounds still need.
            Variant taken = source;
            moved = std::move(taken);
            for (const Variant *v : {&copied, &moved}) {
                EXPECT_EQ(*v, source);
                EXPECT_EQ(v->Type(), source.Type());
                EXPECT_EQ(v->RawBits(), source.RawBits());
                EXPECT_EQ(v->bstrVal(), source.bstrVal());
                EXPECT_EQ(v->Text(), source.Text());
                // Objects are shared on copying, so the pointers must be equal. Arrays by value
                // are duplicated, so for them the next check asks only whether there is an array,
                // and the 42 confirms the content.
                EXPECT_EQ(v->ObjectPtr(), source.ObjectPtr());
                EXPECT_EQ(v->parray() != nullptr, source.parray() != nullptr);
                if (source.parray()) {
                    EXPECT_EQ(*v->parray()->ElementPtr(index), 42);
                }
            }
            EXPECT_TRUE(taken.IsEmpty()); // NOLINT(bugprone-use-after-move): a moved-from value is empty
            // An empty type alone would not show that the payload is gone, so text, array and
            // object are checked one by one.
            EXPECT_FALSE(taken.bstrVal().has_value());
            EXPECT_EQ(taken.parray(), nullptr);
            EXPECT_EQ(taken.ObjectPtr(), nullptr);
        }
    }
    // One owner is the local pointer and the other the table entry. A copy or move in the loop
    // that failed to release its object would leave the count above 2.
    EXPECT_EQ(object.use_count(), 2) << "only the table's object value holds the object";
    EXPECT_EQ(shared.use_count(), 2) << "only the table's array reference holds the array";
}
