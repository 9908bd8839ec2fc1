// The bytes of every kind of PDF value, in one table, and their independence of the locale.

#include "PdfTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <locale>

using pdf_test::Serialise;
using NAME = CPdf::NAME;
using REFERENCE = CPdf::REFERENCE;

namespace {

// Each row pairs a function that builds a value with the indent to write it at and the exact bytes
// expected. The rows hold a function and not a ready value, so every user builds the value afresh;
// the locale test relies on this to repeat both building and writing under a second locale. At
// indent 0 a dictionary stays on one line; at indent 1 its entries go on lines of their own behind
// one tab.
struct PdfValueCase {
    const char *name;
    std::function<CPdf::VALUE()> make;
    int indent;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. A failing row is then reported by its name and not as a dump of the struct's raw bytes.
void PrintTo(const PdfValueCase &c, std::ostream *os) { *os << c.name; }

// The nested sample for the nine-line row: a dictionary inside a dictionary, arrays of names and
// of reals, and references.
CPdf::DICTIONARY PdfPageDictionary()
{
    CPdf::DICTIONARY resources;
    resources.Set("ProcSet", CPdf::ARRAY{NAME{"PDF"}, NAME{"Text"}, NAME{"ImageB"}, NAME{"ImageC"}, NAME{"ImageI"}});
    CPdf::DICTIONARY page("Page");
    page.Set("Parent", REFERENCE{1})
        .Set("MediaBox", CPdf::ARRAY{0.0, 0.0, 612.0, 792.0})
        .Set("Resources", resources)
        .Set("Contents", REFERENCE{3});
    return page;
}

// One table for two users, the parameterised suite and the locale test. The static is built on the
// first call, and later calls return the same rows.
const std::vector<PdfValueCase> &PdfValueCases()
{
    // Reals come out with one rounded decimal: 0.66 gives 0.7 and 100.26 gives 100.3. In strings,
    // control bytes without a short escape become three octal digits, so 0x1F gives \037, while
    // bytes such as 0xE9 pass unchanged. The expected literals double each backslash once more for
    // C++.
    static const std::vector<PdfValueCase> cases = {
        {"TypeSubtypeWidthInOrderAndTypeKeepsItsPlace",
         [] {
             // The constructor argument already fills Type as the first entry. Setting Type again
             // replaces its value where it stands, so it is still written before Subtype.
             CPdf::DICTIONARY d("XObject");
             d.Set("Subtype", NAME{"Image"}).Set("Width", 10);
             d.Set("Type", NAME{"Other"});
             return CPdf::VALUE(d);
         },
         0, "<< /Type /Other /Subtype /Image /Width 10 >>"},
        {"MissingKeyLookedUpWritesKeyAndSpace",
         [] {
             CPdf::DICTIONARY d;
             // The lookup alone adds the key with an empty value. That value writes no bytes, so
             // the space after the key and the one before the closing brackets stand side by side.
             d["Key"];
             return CPdf::VALUE(d);
         },
         0, "<< /Key  >>"},
        {"NegativeInteger", [] { return CPdf::VALUE(-5); }, 0, "-5"},
        {"Reference", [] { return CPdf::VALUE(REFERENCE{12}); }, 0, "12 0 R"},
        {"Booleans", [] { return CPdf::VALUE(CPdf::ARRAY{true, false}); }, 0, "[ true false ]"},
        {"Real612", [] { return CPdf::VALUE(612.0); }, 0, "612.0"},
        {"RealZero", [] { return CPdf::VALUE(0.0); }, 0, "0.0"},
        {"RealThird", [] { return CPdf::VALUE(1.0 / 3); }, 0, "0.3"},
        {"RealMinusTwo", [] { return CPdf::VALUE(-2.0); }, 0, "-2.0"},
        {"Real0707", [] { return CPdf::VALUE(0.707); }, 0, "0.7"},
        {"Real066", [] { return CPdf::VALUE(0.66); }, 0, "0.7"},
        {"Real2500", [] { return CPdf::VALUE(2500.0); }, 0, "2500.0"},
        {"Real10026", [] { return CPdf::VALUE(100.26); }, 0, "100.3"},
        {"RealLargeHasNoExponent", [] { return CPdf::VALUE(1e20); }, 0, "100000000000000000000.0"},
        {"TwoBackslashesBecomeFour", [] { return CPdf::VALUE(std::string("\\\\")); }, 0, "(\\\\\\\\)"},
        {"ParenthesesEscaped", [] { return CPdf::VALUE("a(b)c"); }, 0, "(a\\(b\\)c)"},
        {"ControlBytesEscapedHighBytesKept", [] { return CPdf::VALUE(std::string("\x01\x0A\xE9", 3)); }, 0,
         "(\\001\\n\xE9)"},
        {"NamedControlEscapesAndDelete", [] { return CPdf::VALUE(std::string("\r\t\b\f\x7F\x1F", 6)); }, 0,
         "(\\r\\t\\b\\f\\177\\037)"},
        {"OrdinaryPathUnchanged", [] { return CPdf::VALUE("/photos/Zo\xC3\xAB 01.jpg"); }, 0,
         "(/photos/Zo\xC3\xAB 01.jpg)"},
        {"HexString", [] { return CPdf::VALUE(std::vector<std::uint8_t>{0x00, 0x0A, 0xFF}); }, 0, "<000aff>"},
        {"EmptyArray", [] { return CPdf::VALUE(CPdf::ARRAY{}); }, 0, "[ ]"},
        {"OneLineDictionary",
         [] {
             CPdf::DICTIONARY d;
             d.Set("S", NAME{"Transparency"}).Set("CS", NAME{"DeviceRGB"});
             return CPdf::VALUE(d);
         },
         0, "<< /S /Transparency /CS /DeviceRGB >>"},
        {"PageDictionaryNineLines", [] { return CPdf::VALUE(PdfPageDictionary()); }, 1,
         "<<\r\n"
         "\t/Type /Page\r\n"
         "\t/Parent 1 0 R\r\n"
         "\t/MediaBox [ 0.0 0.0 612.0 792.0 ]\r\n"
         "\t/Resources <<\r\n"
         "\t\t/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\r\n"
         "\t>>\r\n"
         "\t/Contents 3 0 R\r\n"
         ">>"},
        {"NestedDictionaryTwoTabsDeepClosedOneDeep",
         [] {
             // The inner entries get one tab more than the outer ones, and the inner closing
             // brackets return to the tab depth of the key that holds them.
             CPdf::DICTIONARY inner;
             inner.Set("A", 1).Set("B", 2);
             CPdf::DICTIONARY outer;
             outer.Set("Inner", inner);
             return CPdf::VALUE(outer);
         },
         1, "<<\r\n\t/Inner <<\r\n\t\t/A 1\r\n\t\t/B 2\r\n\t>>\r\n>>"},
        {"DictionaryInArrayStaysOnOneLine",
         [] {
             // An array is written on one line, and this carries over to a dictionary inside it,
             // even though the outer dictionary is broken into lines.
             CPdf::DICTIONARY spec("Filespec");
             spec.Set("F", "a.jpg");
             CPdf::DICTIONARY outer;
             outer.Set("List", CPdf::ARRAY{spec, 1});
             return CPdf::VALUE(outer);
         },
         1, "<<\r\n\t/List [ << /Type /Filespec /F (a.jpg) >> 1 ]\r\n>>"},
        {"EmptyDictionaryIndent0", [] { return CPdf::VALUE(CPdf::DICTIONARY()); }, 0, "<< >>"},
        {"EmptyDictionaryIndent1", [] { return CPdf::VALUE(CPdf::DICTIONARY()); }, 1, "<<\r\n>>"},
        {"EmptyValueWritesNothing", [] { return CPdf::VALUE(); }, 1, ""},
    };
    return cases;
}

class PdfValueBytes : public ::testing::TestWithParam<PdfValueCase> {};

TEST_P(PdfValueBytes, WritesExactBytes)
{
    const PdfValueCase &c = GetParam();
    EXPECT_EQ(Serialise(c.make(), c.indent), c.expected);
}

// The row name becomes the end of the test name, as in
// Table/PdfValueBytes.WritesExactBytes/NegativeInteger. GoogleTest therefore needs the names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, PdfValueBytes, ::testing::ValuesIn(PdfValueCases()),
                         [](const ::testing::TestParamInfo<PdfValueCase> &info) { return std::string(info.param.name); });

// A C++ locale whose numbers use a decimal comma and group thousands with a dot.
struct PdfCommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds the byte 3, not the digit: groups of three, so that 1234.5 would be
    // streamed as 1.234,5.
    std::string do_grouping() const override { return "\3"; }
};

TEST(PdfValueBytes, DecimalCommaLocaleChangesNoByte)
{
    std::vector<std::string> plain;
    for (const PdfValueCase &c : PdfValueCases())
        plain.push_back(Serialise(c.make(), c.indent));
    std::string contentPlain;
    {
        CPdf::PAGE_CONTENT content(612, 792);
        // 1234.5 is large enough to be grouped and has a fraction, so either locale setting would
        // show in the text.
        content.Transform(1234.5, 0.25, 0.5, 2, 0.1);
        contentPlain = content.Text();
    }

    // The locale takes ownership of the facet, so nothing here deletes it. The call returns the
    // locale that was in force, kept for restoring.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new PdfCommaNumpunct));
    std::vector<std::string> comma;
    for (const PdfValueCase &c : PdfValueCases())
        comma.push_back(Serialise(c.make(), c.indent));
    // A new content object, so that whatever it takes from the global locale when constructed
    // comes from the comma locale too.
    CPdf::PAGE_CONTENT content(612, 792);
    content.Transform(1234.5, 0.25, 0.5, 2, 0.1);
    const std::string contentComma = content.Text();
    // The global locale belongs to the whole process, so it is put back before the checks and
    // before other tests run.
    std::locale::global(previous);

    EXPECT_EQ(comma, plain);
    EXPECT_EQ(contentComma, contentPlain);
    // Equality alone would also hold if both texts had commas; this rules that out.
    EXPECT_EQ(contentPlain.find(','), std::string::npos);
}

TEST(PdfDictionary, CopyInsideValueKeepsOrderAndSetChains)
{
    CPdf::DICTIONARY d("Catalog");
    d.Set("Pages", REFERENCE{1}).Set("Z", 1).Set("A", 2);
    // Replaces the 1 stored under Z without moving it: the size stays 4, with Type, Pages, Z, A in
    // the order they were first set, not sorted.
    d.Set("Z", 3);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d.Find("Z")->Integer(), 3);
    EXPECT_EQ(d.Find("Missing"), nullptr);
    const CPdf::VALUE v(d);
    ASSERT_EQ(v.Entries().size(), 4u);
    EXPECT_EQ(v.Entries()[1].first, "Pages");
    EXPECT_EQ(v.Entries()[2].first, "Z");
    EXPECT_EQ(v.Entries()[3].first, "A");
    // Storing a value taken from the dictionary itself under a new key.
    d.Set("Copy", *d.Find("Pages"));
    // The value passed to that Set belongs to the dictionary being extended, and it must still
    // arrive whole as 1 0 R.
    EXPECT_EQ(Serialise(d, 0), "<< /Type /Catalog /Pages 1 0 R /Z 3 /A 2 /Copy 1 0 R >>");
}

} // namespace
