/*
 * Turns README.TXT values into bytes, and reads README.TXT and INDEX.TXT back into structures.
 * Writing runs one way: values become lines, lines become one text with CR LF ends, and the text
 * becomes bytes. Both readers call SkipTextFileMark first and hand its result to each line read,
 * so the device must stand at the start of the file. Reading README.TXT skips lines it cannot make
 * out but throws on a repeated job-level key; INDEX.TXT rows are cut without checks on their
 * content. Nothing is kept between calls.
 */
#include "exchange/pspa/PspaFormat.h"

#include "common/MyException.h"
#include "common/ObjectID.h"
#include "common/TextLines.h"
#include "document/details/DetailsFields.h"
#include "platform/text/UnicodeText.h"

#include <QIODevice>

#include <algorithm>
#include <climits>
#include <set>

namespace {

const QString kPspaLicense = QStringLiteral(
    "The images on this CD are solely for the use of publishing yearbooks. You do not have permission to make "
    "copies for sale or for any purpose that circumvents the sales of these images by the photographer.");

// The names of INDEX columns 1 to 10 as README.TXT declares them.
const char *const kPspaStandardColumns[] = {"Volume Name", "Image Folder", "Image File Name", "Grade",
                                            "Last Name",   "First Name",   "Home Room",       "Period",
                                            "Teacher Name", "Track"};

// The value goes through PspaLineValue and so cannot break the line. The key is written as it
// stands and must hold no line break or "]", at which the reader would end it.
QString PspaReadmeLine(const QString &key, const QString &value)
{
    return QLatin1Char('[') + key + QStringLiteral("] = ") + PspaLineValue(value);
}

QByteArray PspaCrLfBytes(const QStringList &lines)
{
    return text::ToWindows1252OrMarkedUtf8(PspaCrLfText(lines));
}

bool IsPspaLineSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}


} // namespace

QString PspaLineValue(const QString &value)
{
    QString out = value;
    // Characters are replaced one for one, so the length stays the same and a CR LF pair becomes
    // two spaces.
    for (QChar &c : out)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

QString PspaCrLfText(const QStringList &lines)
{
    QString text;
    // The last line gets its line end too; an empty list gives an empty text.
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QStringList PspaReadmeLines(const PSPA_README_VALUES &values)
{
    QStringList lines;
    lines << PspaReadmeLine(QStringLiteral("Image Size"), QStringLiteral("Small"))
          << PspaReadmeLine(QStringLiteral("Color Mode"), QStringLiteral("RGB"))
          << PspaReadmeLine(QStringLiteral("School Name"), values.schoolName)
          << PspaReadmeLine(QStringLiteral("# Fields"), QString::number(10 + values.extraFieldNames.size()));
    // The number runs on through both loops, so the first extra name becomes #11, the lowest
    // number ReadPspaReadme keeps. With two extra names "# Fields" says 12 and the definitions end
    // at #12.
    int number = 1;
    for (const char *name : kPspaStandardColumns)
        lines << PspaReadmeLine(QStringLiteral("Field Definition #%1").arg(number++), QLatin1String(name));
    for (const QString &name : values.extraFieldNames)
        lines << PspaReadmeLine(QStringLiteral("Field Definition #%1").arg(number++), name);
    lines << PspaReadmeLine(QStringLiteral("Lab Name"), values.labName)
          << PspaReadmeLine(QStringLiteral("Lab Location"), values.labLocation)
          << PspaReadmeLine(QStringLiteral("Lab Contact Name"), values.labContactName)
          << PspaReadmeLine(QStringLiteral("Lab Contact Email"), values.labContactEmail)
          << PspaReadmeLine(QStringLiteral("Lab Contact Phone"), values.labContactPhone)
          << PspaReadmeLine(QStringLiteral("Photo Job Number"), values.photoJobNumber)
          << PspaReadmeLine(QStringLiteral("Date Created"), values.dateCreated)
          << PspaReadmeLine(QStringLiteral("PSPA Version"), QStringLiteral("2009-2010"))
          << PspaReadmeLine(QStringLiteral("License"), kPspaLicense)
          << PspaReadmeLine(QStringLiteral("Comments"), values.comments);
    return lines;
}

QByteArray PspaReadmeText(const PSPA_README_VALUES &values)
{
    return PspaCrLfBytes(PspaReadmeLines(values));
}

PSPA_README ReadPspaReadme(QIODevice &file)
{
    static const QString kDefinition = QStringLiteral("Field Definition #");
    PSPA_README readme;
    std::set<QString> keys;
    QString line;
    const TextBytes bytes = SkipTextFileMark(file);
    // Skipped lines are counted too, since continue still reaches the increment; the number in the
    // error is thus the line's place in the file.
    for (int number = 1; ReadTextLine(file, line, kPspaMaxLine, bytes); ++number) {
        qsizetype i = 0;
        while (i < line.size() && IsPspaLineSpace(line.at(i)))
            ++i;
        if (i >= line.size() || line.at(i) != QLatin1Char('['))
            continue;
        // The first "]" ends the key, so a value may contain brackets but a key may not hold a
        // closing one.
        const qsizetype close = line.indexOf(QLatin1Char(']'), i + 1);
        if (close < 0)
            continue;
        const QString key = line.mid(i + 1, close - i - 1);
        qsizetype v = close + 1;
        // Any run of spaces and equals signs separates key and value: "[Lab Name]=X" and "[Lab
        // Name] = X" both give X. The loop stops at a TAB, which the next one passes over.
        while (v < line.size() && (line.at(v) == QLatin1Char(' ') || line.at(v) == QLatin1Char('=')))
            ++v;
        while (v < line.size() && IsPspaLineSpace(line.at(v)))
            ++v;
        const QString value = line.mid(v).trimmed();

        if (key.isEmpty() || key.compare(QStringLiteral("# Fields"), Qt::CaseInsensitive) == 0)
            continue;
        if (key.startsWith(kDefinition, Qt::CaseInsensitive)) {
            // Skipped before the number is taken, so an empty definition does not keep a later,
            // filled one with the same number out of the map.
            if (value.isEmpty())
                continue;
            const int column = LeadingNumber(key.mid(kDefinition.size()));
            // Columns 1 to 10 are filled by the reader's own fields.
            if (column >= 11)
                readme.definitions.emplace(column, value);
            continue;
        }
        // Definitions have left the loop body by now, so only job-level keys are checked for
        // repeats. A key with an empty value counts as well and is stored. NameKey's form serves
        // the comparison alone; the field keeps the key as written.
        if (!keys.insert(CDetailsFields::NameKey(key)).second)
            throw CMyException(E_INVALIDARG,
                               QStringLiteral("README.TXT, line %1: the key \"%2\" appears more than once.")
                                   .arg(number)
                                   .arg(key));
        readme.jobFields.push_back({key, value, number});
    }
    return readme;
}

PSPA_INDEX_ROW ParsePspaIndexLine(QString line)
{
    const QChar tab(QLatin1Char('\t'));
    PSPA_INDEX_ROW row;
    // Each call takes one field off the front of line, which is why the parameter is a copy and
    // the order of these calls is the column order. A line of V, F, I, 9, Lee and Ann gives grade
    // 9 and the values Lee and Ann, with Lee as value column 0.
    row.volumeName = ExtractDelimitedField(line, tab);
    row.imageFolder = ExtractDelimitedField(line, tab);
    row.imageFileName = ExtractDelimitedField(line, tab);
    row.grade = ExtractDelimitedField(line, tab);
    while (!line.isEmpty())
        row.values << ExtractDelimitedField(line, tab);
    return row;
}

std::vector<PSPA_INDEX_ROW> ReadPspaIndex(QIODevice &file)
{
    std::vector<PSPA_INDEX_ROW> rows;
    QString line;
    const TextBytes bytes = SkipTextFileMark(file);
    while (ReadTextLine(file, line, kPspaMaxLine, bytes)) {
        // Tested before the line is cut, as a line of TABs alone would otherwise become a row of
        // empty columns.
        bool blank = true;
        for (QChar c : line)
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
                blank = false;
                break;
            }
        if (!blank)
            rows.push_back(ParsePspaIndexLine(line));
    }
    return rows;
}
