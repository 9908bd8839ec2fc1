// The PSPA CD texts: README.TXT and INDEX.TXT read line by line, and the export's writer of
// README.TXT read back by the reader (its INDEX.TXT lines: tests/export).
#include "common/MyException.h"
#include "exchange/pspa/PspaFormat.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// The tests here hand the PSPA readers whole files as byte strings through an in-memory device,
// and compare the parsed keys, values, columns and line numbers with literals. The writer's tests
// go the other way: sample values are turned into the README.TXT bytes, checked exactly, and then
// parsed again by the same reader, so a change on one side shows up against the other. No file on
// disk is touched, and each test builds its own input, so the order of the tests does not matter.
PSPA_README ReadmeOf(const QByteArray &bytes)
{
    // QBuffer works on a byte array it does not own and takes it by non-const pointer. The copy is
    // declared before the buffer so that it also outlives it.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadPspaReadme(buffer);
}

std::vector<PSPA_INDEX_ROW> IndexOf(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadPspaIndex(buffer);
}

// Every text here is ASCII, so the written file needs no UTF-8 mark and can be compared byte for
// byte. The two extra names become columns 11 and 12, behind the ten fixed ones. Image size,
// colour mode, version and license are not set here because the writer supplies them itself.
PSPA_README_VALUES SampleReadmeValues()
{
    PSPA_README_VALUES v;
    v.schoolName = QStringLiteral("Lakeside High");
    v.extraFieldNames = {QStringLiteral("Nickname"), QStringLiteral("Student Id")};
    v.labName = QStringLiteral("Lab One");
    v.labLocation = QStringLiteral("Springfield");
    v.labContactName = QStringLiteral("Ann Lee");
    v.labContactEmail = QStringLiteral("ann@example.com");
    v.labContactPhone = QStringLiteral("555-0100");
    v.photoJobNumber = QStringLiteral("job.vqk");
    v.dateCreated = QStringLiteral("3/4/2026");
    v.comments = QStringLiteral("Retakes in May");
    return v;
}

} // namespace

// Each case is a complete one-line file. Blanks around the line, the key and the value go, while
// blanks inside the value stay: "  Lakeside  High  " gives "Lakeside  High" with both inner
// spaces. A run of equals signs and blanks counts as one separator, and a key without any still
// makes a field with an empty value. The key keeps its letter case, and without a mark the byte E9
// is read as "é".
TEST(PspaReadme, LinesGiveKeysAndValuesAsTheFormatReadsThem)
{
    struct Case {
        const char *name;
        QByteArray text;
        QString key;
        QString value;
    };
    const Case cases[] = {
        {"spacesAroundAndEqualsWithoutSpaces", "   [School Name]=  Lakeside  High  \r\n", "School Name",
         "Lakeside  High"},
        {"keyOnly", "[Comments]\n", "Comments", ""},
        {"tabsAndEqualsRuns", "\t[Lab Name] == \t Lab One\t\r\n", "Lab Name", "Lab One"},
        {"keyKeptExactly", "[lab name] = x", "lab name", "x"},
        {"windows1252Byte", "[School Name] = Caf\xe9\n", "School Name", QStringLiteral("Caf\u00e9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PSPA_README readme = ReadmeOf(c.text);
        // An assertion rather than an expectation, because the lines below index the first field
        // and must not run on an empty list.
        ASSERT_EQ(readme.jobFields.size(), 1u);
        EXPECT_EQ(readme.jobFields[0].key, c.key);
        EXPECT_EQ(readme.jobFields[0].value, c.value);
        EXPECT_EQ(readme.jobFields[0].line, 1);
    }
}

// A key counts only when its bracket is the first thing on the line, is closed and holds some
// text. The field count is recognised whatever its letter case and is not kept as a job field; a
// definition without a name is dropped as well.
TEST(PspaReadme, IgnoredLinesMakeNothing)
{
    const PSPA_README readme = ReadmeOf("no bracket\r\n"
                                        "x [Not a key] = 1\r\n"
                                        "[Unclosed = 2\r\n"
                                        "[] = empty key\r\n"
                                        "[# fields] = 12\r\n"
                                        "[Field Definition #12] =\r\n"
                                        "\r\n");
    EXPECT_TRUE(readme.jobFields.empty());
    EXPECT_TRUE(readme.definitions.empty());
}

// Columns 1 to 10 have fixed meanings, so the definitions for 3, 7 and 10 are dropped and 11 is
// the first number kept. The number is read leniently: "# +12x" gives 12, while "-14" and a
// missing number give nothing. For a repeated number the first name wins, so 11 stays "Notes" and
// "Later" is lost without an error. Two columns may share one name, as 11 and 13 do.
TEST(PspaReadme, DefinitionsNameOnlyColumnsPastTheReadersOwn)
{
    const PSPA_README readme = ReadmeOf("[Field Definition #7] = Room\r\n"
                                        "[Field Definition #10] = Extra\r\n"
                                        "[Field Definition #3] = Whatever\r\n"
                                        "[field definition # +12x] = Nickname\r\n"
                                        "[Field Definition #11] = Notes\r\n"
                                        "[Field Definition #13] = Notes\r\n"
                                        "[Field Definition #11] = Later\r\n"
                                        "[Field Definition #-14] = Negative\r\n"
                                        "[Field Definition #] = NoDigits\r\n");
    const std::map<int, QString> expected{
        {11, QStringLiteral("Notes")}, {12, QStringLiteral("Nickname")}, {13, QStringLiteral("Notes")}};
    EXPECT_EQ(readme.definitions, expected);
    // A dropped definition must not turn up as a job field instead.
    EXPECT_TRUE(readme.jobFields.empty());
}

TEST(PspaReadme, RepeatedKeyNamesTheFileTheLineAndTheKey)
{
    try {
        ReadmeOf("[School Name] = A\r\n[Lab Name] = B\r\n\r\n[SCHOOL NAME] = C\r\n");
        FAIL() << "a repeated key was taken";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_INVALIDARG);
        EXPECT_EQ(e.message(), QStringLiteral("README.TXT, line 4: the key \"SCHOOL NAME\" appears more than once."));
    }
}

TEST(PspaReadmeWriter, WritesTheSixteenKindsOfLineInOrder)
{
    const QByteArray text = PspaReadmeText(SampleReadmeValues());
    // The count of 12 is the ten fixed columns plus the two extra names, which continue the
    // numbering at 11. The comparison covers order, spacing and the CR LF after every line, the
    // last one included.
    const QByteArray expected =
        "[Image Size] = Small\r\n"
        "[Color Mode] = RGB\r\n"
        "[School Name] = Lakeside High\r\n"
        "[# Fields] = 12\r\n"
        "[Field Definition #1] = Volume Name\r\n"
        "[Field Definition #2] = Image Folder\r\n"
        "[Field Definition #3] = Image File Name\r\n"
        "[Field Definition #4] = Grade\r\n"
        "[Field Definition #5] = Last Name\r\n"
        "[Field Definition #6] = First Name\r\n"
        "[Field Definition #7] = Home Room\r\n"
        "[Field Definition #8] = Period\r\n"
        "[Field Definition #9] = Teacher Name\r\n"
        "[Field Definition #10] = Track\r\n"
        "[Field Definition #11] = Nickname\r\n"
        "[Field Definition #12] = Student Id\r\n"
        "[Lab Name] = Lab One\r\n"
        "[Lab Location] = Springfield\r\n"
        "[Lab Contact Name] = Ann Lee\r\n"
        "[Lab Contact Email] = ann@example.com\r\n"
        "[Lab Contact Phone] = 555-0100\r\n"
        "[Photo Job Number] = job.vqk\r\n"
        "[Date Created] = 3/4/2026\r\n"
        "[PSPA Version] = 2009-2010\r\n"
        "[License] = The images on this CD are solely for the use of publishing yearbooks. You do not have "
        "permission to make copies for sale or for any purpose that circumvents the sales of these images by the "
        "photographer.\r\n"
        "[Comments] = Retakes in May\r\n";
    EXPECT_EQ(text, expected);
}

TEST(PspaReadmeWriter, LineBreakingCharactersAndForeignCharactersStayOnTheLine)
{
    // The lab details, job number and date stay empty, yet their lines are still written: 13 job
    // lines, the count, ten fixed definitions and one extra make the 25 expected below.
    PSPA_README_VALUES v;
    v.schoolName = QStringLiteral("North\tSouth\r\nEast\u00e9\u4e2d");
    v.comments = QStringLiteral("a\nb");
    v.extraFieldNames = {QStringLiteral("Nick\tname")};
    const QStringList lines = PspaReadmeLines(v);
    EXPECT_EQ(lines.size(), 25);
    // Each breaking character becomes one space, so the tab gives one and CR LF gives two. Without
    // this a value would spill into a new line, which the reader would drop or take for another
    // key.
    EXPECT_EQ(lines[2], QStringLiteral("[School Name] = North South  East\u00e9\u4e2d"));
    // Index 14 is the first extra column: three job lines, the count and ten fixed definitions
    // come before it.
    EXPECT_EQ(lines[14], QStringLiteral("[Field Definition #11] = Nick name"));
    // "中" is not in Windows-1252: the whole file is UTF-8 behind the mark, "é" too.
    const QByteArray bytes = PspaReadmeText(v);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[Image Size] = Small\r\n"));
    EXPECT_TRUE(bytes.contains("[School Name] = North South  East\xC3\xA9\xE4\xB8\xAD\r\n"));
    EXPECT_EQ(ReadmeOf(bytes).jobFields[2].value, QStringLiteral("North South  East\u00e9\u4e2d"));
    EXPECT_TRUE(bytes.endsWith("[Comments] = a b\r\n"));
    // One line feed for each of the 25 lines shows that no value brought in a break of its own.
    EXPECT_EQ(bytes.count('\n'), 25);
}

// The reader returns less than was written: the count line and all twelve definition lines are not
// job fields, and only definitions 11 and 12 come back separately. Line breaks do not survive the
// trip either, so the CR LF in the comments returns as two spaces.
TEST(PspaReadmeWriter, ReadsBackAsTheThirteenJobFieldsAndTheExtraColumns)
{
    PSPA_README_VALUES v = SampleReadmeValues();
    v.comments = QStringLiteral("two\r\nlines");
    const PSPA_README readme = ReadmeOf(PspaReadmeText(v));
    const std::vector<std::pair<QString, QString>> expected{
        {"Image Size", "Small"},
        {"Color Mode", "RGB"},
        {"School Name", "Lakeside High"},
        {"Lab Name", "Lab One"},
        {"Lab Location", "Springfield"},
        {"Lab Contact Name", "Ann Lee"},
        {"Lab Contact Email", "ann@example.com"},
        {"Lab Contact Phone", "555-0100"},
        {"Photo Job Number", "job.vqk"},
        {"Date Created", "3/4/2026"},
        {"PSPA Version", "2009-2010"},
        {"License", "The images on this CD are solely for the use of publishing yearbooks. You do not have "
                    "permission to make copies for sale or for any purpose that circumvents the sales of these "
                    "images by the photographer."},
        {"Comments", "two  lines"},
    };
    ASSERT_EQ(readme.jobFields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(readme.jobFields[i].key, expected[i].first);
        EXPECT_EQ(readme.jobFields[i].value, expected[i].second);
    }
    const std::map<int, QString> definitions{{11, QStringLiteral("Nickname")}, {12, QStringLiteral("Student Id")}};
    EXPECT_EQ(readme.definitions, definitions);
}

// The first four columns have their own members and the rest go into the values in order. Missing
// columns read as empty text, not as an error. A tab at the very end opens no further value:
// "Lee", tab, tab gives "Lee" and one empty value, not two. Quotes around a column are removed and
// a doubled quote inside becomes a single one.
TEST(PspaIndex, LinesAreCutIntoTheFirstFourColumnsAndTheValues)
{
    struct Case {
        const char *name;
        QString line;
        QStringList head;
        QStringList values;
    };
    const Case cases[] = {
        {"full", "V\tF\t0001.jpg\t5\tLee\tAnn\t12\t3\tSmith\tT\tNick",
         {"V", "F", "0001.jpg", "5"}, {"Lee", "Ann", "12", "3", "Smith", "T", "Nick"}},
        {"short", "V\tF", {"V", "F", "", ""}, {}},
        {"trailingTabHasNoEmptyLastValue", "V\tF\tx.jpg\t\tLee\t\t", {"V", "F", "x.jpg", ""}, {"Lee", ""}},
        {"quotedWithDoubledQuote", "V\tF\tx\tG\t\"a\"\"b\"\tc", {"V", "F", "x", "G"}, {"a\"b", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PSPA_INDEX_ROW row = ParsePspaIndexLine(c.line);
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // between the macro's arguments.
        EXPECT_EQ((QStringList{row.volumeName, row.imageFolder, row.imageFileName, row.grade}), c.head);
        EXPECT_EQ(row.values, c.values);
    }
}

TEST(PspaIndex, FilesSavedWithTheUtf8MarkReadWholeAsUtf8)
{
    // An editor's UTF-8 mark must not become part of the first volume name (which asked for
    // a disc that does not exist) nor of README's first key.
    const std::vector<PSPA_INDEX_ROW> rows = IndexOf("\xEF\xBB\xBFVOL1\tF\t0001.jpg\tGr\xC3\xA4" "de 5\tLee\r\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].volumeName, QStringLiteral("VOL1"));
    EXPECT_EQ(rows[0].grade, QString::fromUtf8("Gräde 5"));
    // The literal is split after the escape because "c" is also a hexadecimal digit and would
    // otherwise be read as part of it.
    const PSPA_README readme = ReadmeOf("\xEF\xBB\xBF[School Name] = \xC3\x89" "cole\r\n");
    // The same text without a mark: "É" is the single byte C9 here and C3 89 above, and both files
    // must give equal keys and values.
    const PSPA_README plain = ReadmeOf("[School Name] = \xC9" "cole\r\n");
    ASSERT_EQ(readme.jobFields.size(), 1u);
    ASSERT_EQ(plain.jobFields.size(), 1u);
    EXPECT_EQ(readme.jobFields[0].key, plain.jobFields[0].key);
    EXPECT_EQ(readme.jobFields[0].value, QString::fromUtf8("École"));
    EXPECT_EQ(plain.jobFields[0].value, QString::fromUtf8("École"));
}

TEST(PspaIndex, BlankLinesDescribeNoSubjectAndLongLinesAreCut)
{
    QByteArray text = "A\tF\t1.jpg\t5\tLee\r\n"
                      "\r\n"
                      "  \t \r\n"
                      "B\tF\t2.jpg\t5\t";
    // The run must be at least kPspaMaxLine minus 12 characters long, or nothing is cut and the
    // size check below fails.
    text += QByteArray(5000, 'x') + "\r\n";
    text += "C\tF\t3.jpg\r\n";
    const std::vector<PSPA_INDEX_ROW> rows = IndexOf(text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].volumeName, QStringLiteral("A"));
    EXPECT_EQ(rows[1].volumeName, QStringLiteral("B"));
    ASSERT_EQ(rows[1].values.size(), 1);
    // The columns before the run take 12 characters with their tabs, so the cut falls at
    // kPspaMaxLine for the whole line. The remainder is thrown away and does not become a row,
    // which is why "C" is still the third.
    EXPECT_EQ(rows[1].values[0].size(), kPspaMaxLine - 12);
    EXPECT_EQ(rows[2].volumeName, QStringLiteral("C"));
}
