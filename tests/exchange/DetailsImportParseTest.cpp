// Reading and cutting subject details import lines: line ends, the length limit, line
// preparation, the fixed-width and delimited layouts, detail values and row classes.
#include "exchange/DetailsImportParse.h"
#include "exchange/DetailsImportSettings.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds short texts through the import steps and checks what comes out. Lines() covers the first
// half, reading raw bytes into numbered, prepared lines; the other tests hand a line to the parse
// functions and look at the record, its detail values or its row class. Layout, separator and
// column positions come from the shared settings, which a test must fill before it parses, while
// detail columns come from the map. Each test starts with default settings, three fields and an
// empty map, and the settings are reset afterwards.
struct DetailsImportParseTest : ::testing::Test {
    void SetUp() override
    {
        GetDetailsImportSettings() = DetailsImportSettings();
        auto add = [this](const char *id, const char *name, std::int32_t type, std::int32_t special) {
            CDetailsFields::FIELD f;
            f.id = QString::fromLatin1(id);
            f.name = QString::fromLatin1(name);
            f.type = type;
            f.special = special;
            fields.Add(f);
        };
        add("{F1}", "Surname", DetailFieldText, DetailRoleLastName);
        add("{F2}", "Given", DetailFieldText, DetailRoleFirstName);
        add("{F3}", "Grade", DetailFieldInteger, DetailRoleNone);
    }
    void TearDown() override { GetDetailsImportSettings() = DetailsImportSettings(); }

    // The prepared lines of a file with their line numbers.
    std::vector<std::pair<int, QString>> Lines(const QByteArray &bytes,
                                               TextBytes kind = TextBytes::Windows1252) const
    {
        // QBuffer needs a modifiable array, and the parameter is const.
        QByteArray data = bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        std::vector<std::pair<int, QString>> lines;
        QString line;
        // The number advances for every line read, even one that the preparation rejects, so
        // results keep their position in the file.
        for (int number = 1; ReadImportLine(buffer, line, kind); ++number)
            if (PrepareImportLine(line, number, GetDetailsImportSettings()))
                lines.emplace_back(number, line);
        return lines;
    }

    CDetailsFields fields;
    IMPORT_FIELD_MAP map;
};

using Numbered = std::vector<std::pair<int, QString>>;

TEST_F(DetailsImportParseTest, LineEndsLimitAndPreparation)
{
    const Numbered abc = {{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {3, QStringLiteral("c")}};
    EXPECT_EQ(Lines("a\r\nb\r\nc\r\n"), abc);
    EXPECT_EQ(Lines("a\rb\rc"), abc);
    EXPECT_EQ(Lines("a\nb\nc\n"), abc);

    // Blank and TAB-only lines are skipped but counted; trailing white space goes.
    EXPECT_EQ(Lines("a \t\n \t \nb\x0b\x0c\n"), (Numbered{{1, QStringLiteral("a")}, {3, QStringLiteral("b")}}));

    // Windows-1252: 0xE9 is é.
    EXPECT_EQ(Lines("Ren\xe9\n"), (Numbered{{1, QStringLiteral("Ren\u00e9")}}));

    // A 5000-character line keeps 4096; the next line is read whole.
    const QByteArray longLine(5000, 'x');
    const Numbered cut = Lines(longLine + "\r\nnext");
    // Stops the test here on a wrong count, as the checks below index both entries.
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].second, QString(4096, QLatin1Char('x')));
    EXPECT_EQ(cut[1], (std::pair<int, QString>{2, QStringLiteral("next")}));

    // With the first line skipped, an empty first line is still line 1.
    GetDetailsImportSettings().skipFirstLine = true;
    // The blank line uses up the skip. If the first non-blank line were skipped instead, "first
    // data" would be lost.
    EXPECT_EQ(Lines("\nfirst data\n"), (Numbered{{2, QStringLiteral("first data")}}));
    EXPECT_EQ(Lines("header\nrow\n"), (Numbered{{2, QStringLiteral("row")}}));
    // Left on, this would drop the only line of the next check.
    GetDetailsImportSettings().skipFirstLine = false;

    // The new-line token stands for a CR inside a value.
    GetDetailsImportSettings().newLineSequence = QStringLiteral("\\n");
    EXPECT_EQ(Lines("Line1\\nLine2\n"), (Numbered{{1, QStringLiteral("Line1\rLine2")}}));
}

TEST_F(DetailsImportParseTest, FixedWidthColumns)
{
    GetDetailsImportSettings().fileType = 0;
    const QString line = QStringLiteral("ab  cdef gh");
    struct Case {
        IMPORT_COLUMN column;
        const char *text;
    };
    // Positions start at 1 and include both ends, and spaces around the cut text are removed: 3 to
    // 7 is "  cde", giving "cde". A start below 1 counts as 1, an end past the line stops at its
    // last character, and an end before the start gives an empty text. The third number plays no
    // part in this layout.
    const Case cases[] = {
        {{3, 7, 0}, "cde"}, {{5, 5, 0}, "c"},  {{8, 2, 0}, ""},  {{9, 40, 0}, "gh"},
        {{0, 2, 0}, "ab"},  {{20, 30, 0}, ""}, {{0, 0, 4}, ""},  {{-5, 1, 0}, "a"},
    };
    for (const Case &c : cases) {
        GetDetailsImportSettings().label = c.column;
        EXPECT_EQ(ParseImportLine(map, fields, line).label, QString::fromLatin1(c.text))
            << c.column.From << "-" << c.column.To;
    }

    // TABs are not trimmed; a one-character detail column is imported.
    GetDetailsImportSettings().label = {1, 3, 0};
    EXPECT_EQ(ParseFixedLine(map, fields, QStringLiteral(" \tx y")).label, QStringLiteral("\tx"));
    // Field names match without regard to case: "surname" finds "Surname". The reversed range for
    // Given cuts nothing, so {F2} gets no value at all rather than an empty one.
    map.SetColumn(QStringLiteral("surname"), {5, 5, 0});
    map.SetColumn(QStringLiteral("Given"), {8, 2, 0});
    const IMPORT_RECORD record = ParseFixedLine(map, fields, line);
    EXPECT_EQ(record.values.GetValue(QStringLiteral("{F1}")).Text(), QStringLiteral("c"));
    EXPECT_FALSE(record.values.HasValue(QStringLiteral("{F2}")));
}

// Positions are characters: one outside the basic plane (𠮷, two UTF-16 units) is one
// position, and no cut, of a column or of an over-long UTF-8 line, splits it.
TEST_F(DetailsImportParseTest, FixedWidthPositionsCountEveryCharacterOnce)
{
    GetDetailsImportSettings().fileType = 0;
    const QString yoshi = QStringLiteral("\U00020BB7");
    const QString ta = QStringLiteral("\u7530");
    // Ten characters but twelve UTF-16 units. Columns 5 to 7 are "Ann"; counted in units they
    // would be " An", and column 11 would not be empty.
    const QString line = yoshi + ta + QStringLiteral("  Ann ") + yoshi + QStringLiteral("x");
    struct Case {
        IMPORT_COLUMN column;
        QString text;
    };
    const Case cases[] = {
        {{1, 1, 0}, yoshi},          {{2, 2, 0}, ta},       {{1, 2, 0}, yoshi + ta},
        {{5, 7, 0}, QStringLiteral("Ann")}, {{9, 9, 0}, yoshi}, {{9, 40, 0}, yoshi + QStringLiteral("x")},
        {{10, 10, 0}, QStringLiteral("x")}, {{11, 20, 0}, QString()},
    };
    for (const Case &c : cases) {
        GetDetailsImportSettings().label = c.column;
        EXPECT_EQ(ParseImportLine(map, fields, line).label, c.text) << c.column.From << "-" << c.column.To;
    }

    // A UTF-8 line of more than 4096 characters keeps 4096 of them, the last one whole.
    const QByteArray longLine = QByteArray(4095, 'x') + yoshi.toUtf8() + "yz";
    const Numbered cut = Lines(longLine + "\nnext", TextBytes::Utf8);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].second, QString(4095, QLatin1Char('x')) + yoshi);
    EXPECT_EQ(cut[1].second, QStringLiteral("next"));
}

TEST_F(DetailsImportParseTest, DelimitedFields)
{
    struct Case {
        const char *line;
        std::vector<const char *> fields; // columns 1.. as read; one past the last reads empty
    };
    // A separator inside quotes does not cut, a doubled quote gives one quote, and an unclosed
    // quote runs to the end of the line. Unlike the fixed layout, spaces around a text stay.
    const Case cases[] = {
        {"Smith,\"Jones, Ann\",,12", {"Smith", "Jones, Ann", "", "12"}},
        {"\"say \"\"hi\"\"\",b", {"say \"hi\"", "b"}},
        {"a,\"open, to end", {"a", "open, to end"}},
        {" padded ,x", {" padded ", "x"}},
        {"a,b,", {"a", "b"}},
        {",,", {"", ""}},
    };
    for (const Case &c : cases) {
        // Goes one past the listed texts, so that a column beyond them is seen to read as empty.
        // For "a,b," that is the empty piece after the last comma.
        for (int no = 1; no <= int(c.fields.size()) + 1; ++no) {
            GetDetailsImportSettings().label = {0, 0, no};
            const QString expected = no <= int(c.fields.size()) ? QString::fromLatin1(c.fields[no - 1]) : QString();
            EXPECT_EQ(ParseImportLine(map, fields, QString::fromLatin1(c.line)).label, expected)
                << c.line << " field " << no;
        }
    }

    // TAB-separated: trailing TABs are removed by the preparation, later columns read empty.
    GetDetailsImportSettings().separatorTab = true;
    QString line = QStringLiteral("x\ty\t\t\t");
    // The line is trimmed in place to "x", TAB, "y", so column 3 below no longer exists when it is
    // parsed.
    ASSERT_TRUE(PrepareImportLine(line, 1, GetDetailsImportSettings()));
    GetDetailsImportSettings().label = {0, 0, 2};
    GetDetailsImportSettings().order = {0, 0, 3};
    const IMPORT_RECORD tabbed = ParseDelimitedLine(map, fields, line);
    EXPECT_EQ(tabbed.label, QStringLiteral("y"));
    EXPECT_TRUE(tabbed.order.isEmpty());

    // Another separator, given as a Windows-1252 byte.
    GetDetailsImportSettings().separatorTab = false;
    // 0xA7 is the section sign in Windows-1252. The label still points at column 2 from the TAB
    // check, and the comma there is now ordinary text.
    GetDetailsImportSettings().separator = 0xA7;
    EXPECT_EQ(ParseDelimitedLine(map, fields, QStringLiteral("a\u00a7b,c\u00a7d")).label, QStringLiteral("b,c"));
}

TEST_F(DetailsImportParseTest, AllTextsAndDetailValues)
{
    DetailsImportSettings &s = GetDetailsImportSettings();
    // Must stay in the same order as texts[] below: entry i is read from column i + 1, which holds
    // "t" and that number, so two swapped columns would show up.
    IMPORT_COLUMN DetailsImportSettings::*columns[] = {
        &DetailsImportSettings::image,     &DetailsImportSettings::item,        &DetailsImportSettings::folder,
        &DetailsImportSettings::label,     &DetailsImportSettings::pose,        &DetailsImportSettings::primary,
        &DetailsImportSettings::cropping,  &DetailsImportSettings::corrections, &DetailsImportSettings::mask,
        &DetailsImportSettings::background, &DetailsImportSettings::chromakey,  &DetailsImportSettings::chromaProtect,
        &DetailsImportSettings::order,     &DetailsImportSettings::retouch};
    for (int i = 0; i < 14; ++i)
        s.*columns[i] = {0, 0, i + 1};
    map.SetColumn(QStringLiteral("SURNAME"), {0, 0, 15});
    map.SetColumn(QStringLiteral("grade"), {0, 0, 16});
    map.SetColumn(QStringLiteral("Given"), {0, 0, 17});
    QString line;
    for (int i = 1; i <= 14; ++i)
        line += QStringLiteral("t%1,").arg(i);
    // Column 15 is Smith, 16 is 11, and 17 is the empty piece after the last comma.
    line += QStringLiteral("Smith,11,");
    const IMPORT_RECORD r = ParseDelimitedLine(map, fields, line);
    const QString texts[] = {r.image, r.key,      r.folder,    r.label,     r.pose,          r.primary, r.cropping,
                             r.corrections, r.mask, r.background, r.chromaKey, r.chromaProtect, r.order, r.retouch};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(texts[i], QStringLiteral("t%1").arg(i + 1));
    EXPECT_EQ(r.values.GetValue(QStringLiteral("{F1}")).Text(), QStringLiteral("Smith"));
    // The field's type decides how the text is stored: {F3} is an integer field, so "11" becomes a
    // number.
    EXPECT_EQ(r.values.GetValue(QStringLiteral("{F3}")).Type(), VT_I4);
    EXPECT_FALSE(r.values.HasValue(QStringLiteral("{F2}"))); // empty column: no value

    // A number field given letters gets no value.
    const IMPORT_RECORD letters = ParseDelimitedLine(map, fields, line.replace(QStringLiteral("11"), QStringLiteral("xi")));
    EXPECT_FALSE(letters.values.HasValue(QStringLiteral("{F3}")));
}

TEST_F(DetailsImportParseTest, RowClasses)
{
    map.SetColumn(QStringLiteral("Surname"), {0, 0, 1});
    map.SetColumn(QStringLiteral("Given"), {0, 0, 2});
    struct Case {
        const char *line;
        ImportRowClass rowClass;
    };
    // Last and first name are joined without a space before the comparison: "Sla" and "te" give
    // "Slate", and "9" and "9" give "99". Case does not matter, and a word may stand in square
    // brackets. The whole name has to match, so "Folders" stays a subject, as does a row with both
    // names empty.
    const Case cases[] = {
        {"FOLDER,", ImportRowClass::Folder},          {"Sla,te", ImportRowClass::Folder},
        {"9,9", ImportRowClass::Folder},              {"[Board],", ImportRowClass::Folder},
        {"group,", ImportRowClass::Folder},           {"Blink,", ImportRowClass::Miscellaneous},
        {",[MISCELLANEOUS]", ImportRowClass::Miscellaneous}, {",", ImportRowClass::Subject},
        {"Smith,Ann", ImportRowClass::Subject},       {"Folders,", ImportRowClass::Subject},
    };
    for (const Case &c : cases) {
        const IMPORT_RECORD r = ParseDelimitedLine(map, fields, QString::fromLatin1(c.line));
        EXPECT_EQ(ClassifyImportRecord(fields, r), c.rowClass) << c.line;
    }
}

} // namespace
