// Export definition files read into definitions and types, and the catalogue of categories
// read from the shared "Exports" folder once per run.
#include "export/wizard/ExportCatalogue.h"
#include "export/wizard/ExportDefinitions.h"
#include "export/wizard/ExportTypes.h"

#include "common/PathUtils.h"
#include "platform/registry/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace exportdefinitions {

// Writes small XML export definitions into temporary folders and checks what the reader, the type
// factory and the catalogue make of them. ReadDefinitions serves the first tests: the XML goes to
// a file, through CExportDefinitionReader, and comes back as an HRESULT with the definitions,
// which are checked directly or turned into type objects by MakeExportType. The catalogue tests
// instead fill a folder below a temporary shared folder that their fixture enters in the settings,
// and query the global catalogue functions. That catalogue is kept once read, so the files must be
// written before the first query or the catalogue reset in between.
QString WriteDefinitionFile(const QString &folder, const QString &name, const QByteArray &xml)
{
    // Creates missing parents too and accepts a folder that already exists, so a catalogue test
    // can write its first and its later files in the same way.
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    QFile f(path);
    // An ASSERT would not compile here, because it returns without a value from a function that
    // has to return one.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
    // The file is closed, and so flushed, as the function returns; the caller can open the path at
    // once.
    return path;
}

struct ReadResult
{
    // Starts as a failure code, so that a result nobody filled in cannot pass for a successful
    // read.
    HRESULT hr = E_UNEXPECTED;
    std::vector<EXPORT_DEFINITION> definitions;
};

// The folder and its file are gone when this returns, so the result holds the definitions
// themselves and nothing that still needs the file. The definitions are fetched after a failed
// read as well, which lets the tests check that such a read leaves none behind.
ReadResult ReadDefinitions(const QByteArray &xml)
{
    QTemporaryDir dir;
    const QString path = WriteDefinitionFile(dir.path(), QStringLiteral("def.xml"), xml);
    CExportDefinitionReader reader;
    ReadResult r;
    r.hr = reader.ReadFile(path);
    r.definitions = reader.Definitions();
    return r;
}

// A lab definition with one size and a two-column text file around the given parts.
QByteArray Lab(const QByteArray &images, const QByteArray &textFile = "<TextFile filename=\"i.txt\">"
                                                                       "<Add field=\"firstname\"/><Add field=\"lastname\"/>"
                                                                       "</TextFile>")
{
    // The parts go in verbatim. An empty images part therefore gives an Export without a size,
    // which the reader drops.
    return "<HarrowindExport><Export>" + images + textFile + "</Export></HarrowindExport>";
}

// One row of the table in FileCases. For a rejected file only the name, the XML and the flag
// matter, since the loop moves on before it looks at count or check.
struct DefinitionCase
{
    const char *name;
    QByteArray xml;
    bool rejected;
    size_t count; // definitions accepted (when not rejected)
    // May be null when the count says enough. The checks read element 0, so a row that has one
    // needs a count of at least 1.
    std::function<void(const std::vector<EXPORT_DEFINITION> &)> check;
};

// Tells three outcomes apart: the whole file is rejected with an error, a single incomplete
// definition is dropped while the read still succeeds, or the definition is kept and its values
// are checked.
TEST(ExportDefinitions, FileCases)
{
    const auto columns = [](const char *want) {
        // Captures the bare pointer, which stays valid because the rows pass string literals.
        return [want](const std::vector<EXPORT_DEFINITION> &d) { EXPECT_EQ(d[0].columns, QString::fromUtf8(want)); };
    };
    const auto size = [](int w, int h) {
        return [w, h](const std::vector<EXPORT_DEFINITION> &d) {
            EXPECT_EQ(d[0].width, w);
            EXPECT_EQ(d[0].height, h);
        };
    };
    // Many rows carry size="1 1" only because an Export without a size would be dropped before the
    // rule under test could show. An Export-PSPA needs neither a size nor a text file, so the rows
    // about XML syntax and folders mostly use that.
    const std::vector<DefinitionCase> cases = {
        {"other root: no types, no error",
         "<Other><Export><Images size=\"1 1\"/><TextFile filename=\"a\"><Add "
         "field=\"id\"/></TextFile></Export></Other>",
         false, 0, nullptr},
        {"version 1 reads", "<HarrowindExport version=\"1\"><Export-PSPA/></HarrowindExport>", false, 1, nullptr},
        {"version 2 rejects the file", "<HarrowindExport version=\"2\"><Export-PSPA/></HarrowindExport>", true, 0,
         nullptr},
        {"an error in the third definition discards the first two",
         "<HarrowindExport><Export-PSPA/><Export-PSPA/><Export-PSPA><Images bits=\"16\"/></Export-PSPA>"
         "</HarrowindExport>",
         true, 0, nullptr},
        {"Export without TextFile: dropped",
         "<HarrowindExport><Export><Images size=\"10 10\"/></Export></HarrowindExport>", false, 0, nullptr},
        {"Export whose TextFile has no Add field: dropped",
         Lab("<Images size=\"10 10\"/>", "<TextFile filename=\"a.txt\"><Add/></TextFile>"), false, 0, nullptr},
        {"Export without size: dropped", Lab(""), false, 0, nullptr},
        {"Export with a large size only is kept", Lab("<Images size-large=\"8 9\"/>"), false, 1, nullptr},
        {"bare Export-PSPA", "<HarrowindExport><Export-PSPA/></HarrowindExport>", false, 1,
         [](const std::vector<EXPORT_DEFINITION> &d) {
             // The element has no attributes, so these values are the defaults that apply when the
             // file says nothing.
             EXPECT_EQ(d[0].kind, 2);
             EXPECT_EQ(d[0].width, 320);
             EXPECT_EQ(d[0].height, 400);
             EXPECT_EQ(d[0].dpi, 300);
             EXPECT_EQ(d[0].format, jvqImage::FormatJpeg);
             EXPECT_EQ(d[0].bits, 24);
             // Nine column codes, each followed by ^. The last ^ opens a tenth column that stays
             // empty until an extra field fills it.
             EXPECT_EQ(PspaColumnTemplate(d[0]), QStringLiteral(":^/^@^G^l^f^h^p^t^"));
         }},
        {"format gif keeps the format", Lab("<Images size=\"1 1\" format=\"png\"/><Images format=\"gif\"/>"), false, 1,
         [](const std::vector<EXPORT_DEFINITION> &d) { EXPECT_EQ(d[0].format, jvqImage::FormatPng); }},
        {"format keywords ignore case", Lab("<Images size=\"1 1\" format=\"TIFF/CMYK\"/>"), false, 1,
         [](const std::vector<EXPORT_DEFINITION> &d) { EXPECT_EQ(d[0].format, jvqImage::FormatCmykTiff); }},
        {"bits 16 rejects", Lab("<Images size=\"1 1\" bits=\"16\"/>"), true, 0, nullptr},
        {"bits greyscale sets the flag, keeps the bits", Lab("<Images size=\"1 1\" bits=\"GreyScale\"/>"), false, 1,
         [](const std::vector<EXPORT_DEFINITION> &d) {
             EXPECT_TRUE(d[0].greyscale);
             EXPECT_EQ(d[0].bits, 24);
         }},
        {"delimiter tab",
         Lab("<Images size=\"1 1\"/>", "<TextFile filename=\"a\" delimiter=\"TAB\"><Add field=\"f"
                                       "irstname\"/><Add field=\"lastname\"/></TextFile>"),
         false, 1, columns("f^l")},
        {"delimiter ;",
         Lab("<Images size=\"1 1\"/>", "<TextFile filename=\"a\" delimiter=\";\"><Add field=\"firs"
                                       "tname\"/><Add field=\"lastname\"/></TextFile>"),
         false, 1, columns("f;l")},
        {"delimiter ab rejects",
         Lab("<Images size=\"1 1\"/>", "<TextFile filename=\"a\" delimiter=\"ab\"><Add field=\"id\"/></TextFile>"),
         true, 0, nullptr},
        {"quoted yes",
         Lab("<Images size=\"1 1\"/>", "<TextFile filename=\"a\" quoted=\"yes\"><Add field=\"firstnam"
                                       "e\"/><Add field=\"lastname\"/></TextFile>"),
         false, 1, columns("'f','l'")},
        {"quoted maybe rejects",
         Lab("<Images size=\"1 1\"/>", "<TextFile filename=\"a\" quoted=\"maybe\"><Add field=\"id\"/></TextFile>"),
         true, 0, nullptr},
        {"a detail field keyword",
         Lab("<Images size=\"1 1\"/>", "<TextFile filename=\"a\"><Add field=\"@Student Number\"/></TextFile>"), false,
         1, columns("=Student Number\t")},
        {"@ alone rejects", Lab("<Images size=\"1 1\"/>", "<TextFile filename=\"a\"><Add field=\"@\"/></TextFile>"),
         true, 0, nullptr},
        {"a group column", Lab("<Images size=\"1 1\"/>", "<TextFile filename=\"a\"><Add field=\"Group\"/></TextFile>"),
         false, 1, [](const std::vector<EXPORT_DEFINITION> &d) { EXPECT_TRUE(d[0].usesGroup); }},
        {"size 320x400", Lab("<Images size=\"320x400\"/>"), false, 1, size(320, 400)},
        {"size 320 400", Lab("<Images size=\"320 400\"/>"), false, 1, size(320, 400)},
        {"size 320,400", Lab("<Images size=\"320,400\"/>"), false, 1, size(320, 400)},
        {"size with one number rejects", Lab("<Images size=\"320\"/>"), true, 0, nullptr},
        {"negative dpi rejects", Lab("<Images size=\"1 1\" dpi=\"-3\"/>"), true, 0, nullptr},
        {"text between elements rejects", "<HarrowindExport>words<Export-PSPA/></HarrowindExport>", true, 0, nullptr},
        {"CDATA rejects", "<HarrowindExport><![CDATA[ ]]><Export-PSPA/></HarrowindExport>", true, 0, nullptr},
        {"a namespace prefix rejects", "<HarrowindExport xmlns:q=\"urn:q\"><q:Export-PSPA/></HarrowindExport>", true, 0,
         nullptr},
        {"a default namespace rejects", "<HarrowindExport xmlns=\"urn:q\"><Export-PSPA/></HarrowindExport>", true, 0,
         nullptr},
        {"a prefixed attribute rejects",
         "<HarrowindExport xmlns:q=\"urn:q\"><Export-PSPA q:folder=\"x\"/></HarrowindExport>", true, 0, nullptr},
        {"DOCTYPE rejects", "<!DOCTYPE HarrowindExport><HarrowindExport><Export-PSPA/></HarrowindExport>", true, 0,
         nullptr},
        {"folder ../x rejects", "<HarrowindExport><Export-PSPA folder=\"../x\"/></HarrowindExport>", true, 0, nullptr},
        {"folder /x rejects", "<HarrowindExport><Export-PSPA folder=\"/x\"/></HarrowindExport>", true, 0, nullptr},
        {"folder C:\\x rejects", "<HarrowindExport><Export-PSPA folder=\"C:\\x\"/></HarrowindExport>", true, 0,
         nullptr},
        {"images folder a\\..\\b rejects", Lab("<Images size=\"1 1\" folder=\"a\\..\\b\"/>"), true, 0, nullptr},
        {"text file name ../i.txt rejects",
         Lab("<Images size=\"1 1\"/>", "<TextFile filename=\"../i.txt\"><Add field=\"id\"/></TextFile>"), true, 0,
         nullptr},
        {"a folder with dots in names reads", "<HarrowindExport><Export-PSPA folder=\"a..b/c.d\"/></HarrowindExport>",
         false, 1, nullptr},
        {"an unknown element in Images is skipped with its content",
         Lab("<Images size=\"5 6\"><Frame><Export/><Add field=\"bogus\"/></Frame></Images>"), false, 1, size(5, 6)},
        {"comments and processing instructions are ignored",
         "<?xml version=\"1.0\"?><!-- c --><HarrowindExport><?pi data?><!-- c --><Export-PSPA/></HarrowindExport>",
         false, 1, nullptr},
        {"not well formed", "<HarrowindExport><Export-PSPA></HarrowindExport>", true, 0, nullptr},
        {"extra fields",
         "<HarrowindExport><Export-PSPA><ExtraFields><Add field=\"id\" name=\"Student\"/>"
         "<Add field=\"@Locker\" name=\"Locker No\"/></ExtraFields></Export-PSPA></HarrowindExport>",
         false, 1,
         [](const std::vector<EXPORT_DEFINITION> &d) {
             EXPECT_EQ(d[0].extraCount, 2);
             // Each extra column brings its own leading ^: id gives ^i, and @Locker gives ^=Locker
             // with a closing tab. The full template ends in t^ before the extras, yet only one ^
             // stands between t and i once they are joined.
             EXPECT_EQ(d[0].extraColumns, QStringLiteral("^i^=Locker\t"));
             // The names are joined with ^ in the order of the columns, so that the two lists can
             // be matched by position.
             EXPECT_EQ(d[0].extraNames, QStringLiteral("Student^Locker No"));
             EXPECT_TRUE(d[0].extraIncludesId);
             // The first extra field stands in column 10, "Track"; README names the rest.
             EXPECT_EQ(PspaColumnTemplate(d[0]), QStringLiteral(":^/^@^G^l^f^h^p^t^i^=Locker\t"));
             EXPECT_EQ(PspaReadmeExtraNames(d[0]), QStringLiteral("Locker No"));
             // Nine fixed columns plus two extras. The first extra uses the tenth column, which
             // exists anyway, so only the second one raises the count from 10 to 11.
             EXPECT_EQ(PspaFieldCount(d[0]), 11);
         }},
        {"an extra field without a name rejects",
         "<HarrowindExport><Export-PSPA><ExtraFields><Add field=\"id\"/></ExtraFields></Export-PSPA></HarrowindExport>",
         true, 0, nullptr},
        {"an extra Add without attributes rejects",
         "<HarrowindExport><Export-PSPA><ExtraFields><Add/></ExtraFields></Export-PSPA></HarrowindExport>", true, 0,
         nullptr},
        {"values are converted from UTF-8",
         "<HarrowindExport><Export-PSPA product=\"Caf\xC3\xA9\" subtype=\"SimplePhoto\"/></HarrowindExport>", false, 1,
         [](const std::vector<EXPORT_DEFINITION> &d) {
             // The last two bytes are one character in UTF-8. Read as Latin-1 the name would have
             // five characters instead of four and the comparison would fail.
             EXPECT_EQ(d[0].product, QString::fromUtf8("Caf\xC3\xA9"));
             // The keyword is matched without regard to case: it is SimplePhoto here and
             // simplephoto in DefinitionsBecomeTypes.
             EXPECT_EQ(d[0].subtype, 1);
         }},
        {"an unknown subtype rejects", "<HarrowindExport><Export-PSPA subtype=\"cd\"/></HarrowindExport>", true, 0,
         nullptr},
    };
    for (const DefinitionCase &c : cases) {
        // The rows share the same assertions, so a failure could not be traced to its row without
        // the name.
        SCOPED_TRACE(c.name);
        const ReadResult r = ReadDefinitions(c.xml);
        if (c.rejected) {
            // Broken XML and a broken rule of the format give the same code. A file that cannot be
            // opened gives the system's error instead, see MissingFileGivesTheSystemError.
            EXPECT_EQ(r.hr, E_FILE_INVALID);
            // Not even the definitions read before the broken rule are handed out.
            EXPECT_TRUE(r.definitions.empty()) << r.definitions.size();
            continue;
        }
        EXPECT_TRUE(SUCCEEDED(r.hr)) << std::hex << r.hr;
        // Fatal, because the check below indexes the vector. A wrong count therefore ends the
        // test, and the rows after it do not run.
        ASSERT_EQ(r.definitions.size(), c.count);
        // Calling an empty std::function would throw std::bad_function_call.
        if (c.check)
            c.check(r.definitions);
    }
}

TEST(ExportDefinitions, MissingFileGivesTheSystemError)
{
    QTemporaryDir dir;
    CExportDefinitionReader reader;
    // Code 2 is the system's "file not found", passed on as an HRESULT.
    EXPECT_EQ(reader.ReadFile(dir.filePath(QStringLiteral("none.xml"))), HRESULT_FROM_WIN32(2));
    // A folder given as the file must fail too, but which error it gives is left open.
    EXPECT_TRUE(FAILED(reader.ReadFile(dir.path())));
}

// Four definitions, one for each class that comes out: MSP, STANDARD, YEARBOOK and SIMPLEPHOTO.
// The element and its subtype choose the class; the attributes are spread so that each definition
// also shows a different default or precedence.
TEST(ExportDefinitions, DefinitionsBecomeTypes)
{
    const ReadResult r = ReadDefinitions(
        "<HarrowindExport>"
        "<Export product=\"Studio\" company=\"Lab\" comment=\"Fast\" folder=\"out/\" subtype=\"msp\">"
        "<Images size=\"100 200\" size-large=\"300 400\" dpi=\"0\" dpi-large=\"250\" folder=\"img/\" reference=\"ID\"/>"
        "<TextFile filename=\"index.txt\"><Add field=\"id\"/><Add field=\"group\"/></TextFile></Export>"
        "<Export company=\"Lab\" comment=\"Plain\"><Images size=\"10 20\"/>"
        "<TextFile filename=\"i.txt\"><Add field=\"id\"/></TextFile></Export>"
        "<Export-PSPA comment=\"Book\" folder=\"CD\\\" bits=\"greyscale\">"
        "<Images size-large=\"640 800\" dpi-large=\"600\" bits=\"greyscale\"/></Export-PSPA>"
        "<Export-PSPA subtype=\"simplephoto\" product=\"Photo\"><Images size-large=\"50 60\"/>"
        "<ExtraFields><Add field=\"lastname\" name=\"Last\"/></ExtraFields></Export-PSPA>"
        "</HarrowindExport>");
    // Both checks are fatal, since the rest indexes elements 0 to 3.
    ASSERT_TRUE(SUCCEEDED(r.hr));
    ASSERT_EQ(r.definitions.size(), 4u);

    // The name is built from product, company and comment. Without a product the company takes its
    // place and loses the brackets; with neither, the comment stands alone.
    EXPECT_EQ(MakeExportTypeName(r.definitions[0]), QStringLiteral("Studio (Lab) - Fast"));
    EXPECT_EQ(MakeExportTypeName(r.definitions[1]), QStringLiteral("Lab - Plain"));
    EXPECT_EQ(MakeExportTypeName(r.definitions[2]), QStringLiteral("Book"));

    // The cast gives null for another class, so the assertion below checks the choice of class and
    // also guards the member reads.
    const auto msp = std::dynamic_pointer_cast<MSP>(MakeExportType(r.definitions[0]));
    ASSERT_TRUE(msp);
    // For an Export the large size wins when both are given: 300 x 400 over 100 x 200. An
    // Export-PSPA keeps the two apart, as the book below shows.
    EXPECT_EQ(msp->m_width, 300);
    EXPECT_EQ(msp->m_height, 400);
    // The large resolution goes with the large size. The dpi="0" beside it does not make the
    // reader reject the file, whereas a negative value does.
    EXPECT_EQ(msp->m_dpi, 250);
    EXPECT_EQ(msp->m_reference, 1);
    // The images folder is joined to the export's own, and the trailing slashes in the file do not
    // double up: out/ and img/ become out/img.
    EXPECT_EQ(msp->m_imagesFolder, QStringLiteral("out/img"));
    EXPECT_EQ(msp->m_textFilePath, QStringLiteral("out/index.txt"));
    // No delimiter is given, so a comma separates the columns. The G comes from the group field,
    // which is also why the type needs grouping.
    EXPECT_EQ(msp->m_columns, QStringLiteral("i,G"));
    EXPECT_TRUE(msp->NeedsGrouping());

    const auto standard = MakeExportType(r.definitions[1]);
    ASSERT_TRUE(std::dynamic_pointer_cast<STANDARD>(standard));
    // The cast above would also succeed for a class derived from STANDARD, so MSP has to be ruled
    // out separately.
    EXPECT_FALSE(std::dynamic_pointer_cast<MSP>(standard));
    EXPECT_FALSE(standard->NeedsGrouping());
    EXPECT_EQ(std::static_pointer_cast<STANDARD>(standard)->m_imagesFolder, QString());
    // An Export without dpi falls back to 72, an Export-PSPA to 300.
    EXPECT_EQ(std::static_pointer_cast<STANDARD>(standard)->m_dpi, 72);

    const auto book = std::dynamic_pointer_cast<YEARBOOK>(MakeExportType(r.definitions[2]));
    ASSERT_TRUE(book);
    EXPECT_FALSE(std::dynamic_pointer_cast<SIMPLEPHOTO>(book));
    // A trailing backslash is removed just like a slash.
    EXPECT_EQ(book->m_folder, QStringLiteral("CD"));
    // The large size does not replace the normal one here: 320 x 400 at 300 dpi stays, and 640 x
    // 800 at 600 dpi is held beside it.
    EXPECT_EQ(book->m_width, 320);
    EXPECT_EQ(book->m_dpi, 300);
    EXPECT_EQ(book->m_largeWidth, 640);
    EXPECT_EQ(book->m_largeHeight, 800);
    EXPECT_EQ(book->m_largeDpi, 600);
    EXPECT_TRUE(book->IsBlackAndWhite());
    // True because 640 x 800 exceeds the normal 320 x 400; the photo below has a large size of 50
    // x 60 and gets false.
    EXPECT_TRUE(book->AllowsLarger());
    EXPECT_FALSE(book->UsesSubjectId());
    EXPECT_EQ(book->m_fieldCount, 10);
    EXPECT_EQ(book->m_columns, QStringLiteral(":^/^@^G^l^f^h^p^t^"));

    const auto photo = std::dynamic_pointer_cast<SIMPLEPHOTO>(MakeExportType(r.definitions[3]));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->m_width, 320); // the PSPA size wins over the large one
    EXPECT_EQ(photo->m_height, 400);
    // The 50 x 60 from the file is below the normal size, so the large width comes out as the
    // normal width, not as 50.
    EXPECT_EQ(photo->m_largeWidth, 320);
    EXPECT_FALSE(photo->AllowsLarger());
    // The single extra field fills the empty tenth column, so the count stays at 10. It also
    // leaves m_extraNames empty, because the names listed there begin with the second extra.
    EXPECT_EQ(photo->m_fieldCount, 10);
    EXPECT_TRUE(photo->m_extraNames.isEmpty());
    EXPECT_EQ(photo->m_columns, QStringLiteral(":^/^@^G^l^f^h^p^t^l"));
    EXPECT_TRUE(photo->UsesSubjectId());
}

// The catalogue over a temporary shared folder, read afresh for each test.
class ExportCatalogueTest : public ::testing::Test
{
protected:
    // The folder is entered in the settings before the reset, so the next query reads from this
    // test's folder and not from what an earlier test left in the catalogue.
    void SetUp() override
    {
        m_settings.store().SetString(kSharedFolderSection, kCommonFilesValue, m_dir.path());
        ResetExportCatalogueForTests();
    }
    // Without this, a catalogue read from the temporary folder would remain for later tests in the
    // same process.
    void TearDown() override { ResetExportCatalogueForTests(); }

    // Only writes the file. A catalogue that has already been read does not notice it until
    // ResetExportCatalogueForTests is called.
    void Add(const char *name, const QByteArray &definitions)
    {
        WriteDefinitionFile(GetExportDefinitionsFolder(), QString::fromUtf8(name),
                            "<HarrowindExport>" + definitions + "</HarrowindExport>");
    }
    // The texts go into the attributes unescaped, so they must not contain quotes, ampersands or
    // angle brackets.
    static QByteArray Pspa(const char *category, const char *product)
    {
        return QByteArray("<Export-PSPA category=\"") + category + "\" product=\"" + product + "\"/>";
    }
    // Flattens the catalogue to one string per category, such as "Labs:A1,A2,B1", so that a single
    // comparison covers the categories, their types and both orders. The first call after a reset
    // is what reads the files.
    static QStringList Names()
    {
        QStringList out;
        for (const CATEGORY &c : GetExportCatalogue()) {
            QStringList types;
            for (int i = 0; i < c.GetCount(); ++i)
                types << c.GetType(i)->GetName();
            out << c.GetName() + u':' + types.join(u',');
        }
        return out;
    }

    // Declared before m_settings and so destroyed after it: the folder outlives the settings that
    // name it.
    QTemporaryDir m_dir;
    ScopedAppSettings m_settings;
};

// The files are written as b, A, c but read by name, so Labs from A.xml comes before labs from
// b.xml: its spelling names the merged category and its types stand first. In a plain byte order
// Labs would come before beta, because capitals sort below small letters.
TEST_F(ExportCatalogueTest, CategoriesMergeIgnoringCaseAndSortByName)
{
    EXPECT_EQ(GetExportDefinitionsFolder(), m_dir.path() + QStringLiteral("/Harrowind Shared/Exports/"));
    Add("b.xml", Pspa("labs", "B1") + Pspa("zeta", "Z1"));
    Add("A.xml", Pspa("Labs", "A1") + Pspa("beta", "Y1") + Pspa("Labs", "A2"));
    Add("c.xml", Pspa("Alpha", "X1"));
    EXPECT_EQ(Names(), (QStringList{"Alpha:X1", "beta:Y1", "Labs:A1,A2,B1", "zeta:Z1"}));
    EXPECT_EQ(GetExportCategoryCount(), 4);
    // The index counts from zero in the sorted order: Alpha, beta, Labs, zeta.
    EXPECT_EQ(GetExportCategory(2).GetName(), QStringLiteral("Labs"));
}

TEST_F(ExportCatalogueTest, ABrokenFileAddsNothingAndTheOthersStillRead)
{
    Add("1.xml", Pspa("Labs", "Kept"));
    // The first two definitions are valid by themselves; the bits value in the third one discards
    // them with it.
    Add("2.xml", Pspa("Labs", "Lost1") + Pspa("Labs", "Lost2") + "<Export-PSPA><Images bits=\"16\"/></Export-PSPA>");
    // A folder whose name looks like a definition file must be passed over without disturbing the
    // files after it.
    QDir().mkpath(GetExportDefinitionsFolder() + QStringLiteral("3-folder.xml"));
    Add("4.txt", Pspa("Labs", "Any extension"));
    Add("5.xml", "not xml");
    // Types keep the order in which their files are read and are not sorted by name, otherwise
    // "Any extension" would come first.
    EXPECT_EQ(Names(), (QStringList{"Labs:Kept,Any extension"}));
}

TEST_F(ExportCatalogueTest, ReadOnceUntilReset)
{
    EXPECT_EQ(GetExportCategoryCount(), 0); // no folder at all: no types, no error
    Add("late.xml", Pspa("Labs", "Late"));
    // An empty result is kept as well: the file now exists, but the catalogue counts as read.
    EXPECT_EQ(GetExportCategoryCount(), 0);
    ResetExportCatalogueForTests();
    EXPECT_EQ(Names(), (QStringList{"Labs:Late"}));
}

TEST_F(ExportCatalogueTest, IndexesOutsideTheCatalogueThrow)
{
    Add("a.xml", Pspa("Labs", "One"));
    // With one category holding one type, 0 is the only valid index, and these are its two
    // neighbours.
    for (const int index : {-1, 1}) {
        try {
            GetExportCategory(index);
            // Reached only when nothing was thrown. It is not fatal, so the other index is still
            // tried.
            ADD_FAILURE() << "no exception for " << index;
        } catch (const std::out_of_range &e) {
            // The text is checked along with the exception class, so changing the wording breaks
            // this test.
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
        }
        EXPECT_THROW(GetExportCategory(0).GetType(index), std::out_of_range);
    }
}

} // namespace exportdefinitions
