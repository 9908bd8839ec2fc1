/*
 * Turns the bytes of an import file into records, one line at a time. A line is read and cut to
 * length, then prepared, then split by one of two layouts, which share ParseImportColumns and hand
 * it their own ways to cut a column and to tell whether it is set. The finished record can then be
 * classed by the name in its values. Nothing is kept between calls, but the shared import settings
 * are read again for each line, so a change to them in mid-run changes how later lines are cut.
 */
#include "exchange/DetailsImportParse.h"

#include "common/TextLines.h"
#include "document/details/Details.h"
#include "exchange/DetailsImportSettings.h"
#include "exchange/FixedWidthText.h"
#include "platform/text/CodePage.h"

#include <QStringList>

namespace {

// The fourteen texts of a record with their columns, in the order they are cut.
struct ImportTextColumn {
    // Member pointers let one loop fill the texts for both layouts. A new text needs its member in
    // both structs and a row here.
    QString IMPORT_RECORD::*text;
    IMPORT_COLUMN DetailsImportSettings::*column;
};

const ImportTextColumn kImportTextColumns[] = {
    {&IMPORT_RECORD::image, &DetailsImportSettings::image},
    {&IMPORT_RECORD::key, &DetailsImportSettings::item},
    {&IMPORT_RECORD::folder, &DetailsImportSettings::folder},
    {&IMPORT_RECORD::label, &DetailsImportSettings::label},
    {&IMPORT_RECORD::pose, &DetailsImportSettings::pose},
    {&IMPORT_RECORD::primary, &DetailsImportSettings::primary},
    {&IMPORT_RECORD::cropping, &DetailsImportSettings::cropping},
    {&IMPORT_RECORD::corrections, &DetailsImportSettings::corrections},
    {&IMPORT_RECORD::mask, &DetailsImportSettings::mask},
    {&IMPORT_RECORD::background, &DetailsImportSettings::background},
    {&IMPORT_RECORD::chromaKey, &DetailsImportSettings::chromakey},
    {&IMPORT_RECORD::chromaProtect, &DetailsImportSettings::chromaProtect},
    {&IMPORT_RECORD::order, &DetailsImportSettings::order},
    {&IMPORT_RECORD::retouch, &DetailsImportSettings::retouch},
};

bool IsTrailingImportSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

// From and To are 1-based character positions (code points, as the export counts them).
QString FixedColumnText(const QString &line, const IMPORT_COLUMN &column)
{
    const qsizetype length = FixedWidthLength(line);
    // Both ends are held inside the line, so a short line gives a short or empty text. With From 5
    // and To 10, a line of 7 characters gives start 4 and end 7, its characters 5 to 7; a line of
    // 3 gives 3 and 3, which is empty.
    const qsizetype start = std::clamp<qsizetype>(qsizetype(column.From) - 1, 0, length);
    const qsizetype end = std::min<qsizetype>(std::max<qsizetype>(column.To, start), length);
    return TrimSpaces(FixedWidthMid(line, start, end));
}

QString DelimitedColumnText(const QStringList &fields, const IMPORT_COLUMN &column)
{
    // FieldNo counts from 1. A number past the last field is normal, since PrepareImportLine
    // strips trailing tabs and with them the empty fields at the end of a tab-separated line.
    if (column.FieldNo <= 0 || column.FieldNo > fields.size())
        return QString();
    return fields[column.FieldNo - 1];
}

void StoreDetailValue(IMPORT_RECORD &record, const CDetailsFields::FIELD &field, const QString &text)
{
    // Leaving the field unset, rather than storing an empty value, lets merge policies 2 and 3
    // keep what the subject already has.
    if (text.isEmpty())
        return;
    const Variant value = VariantToFieldType(Variant(text), field.type);
    if (!value.IsEmpty())
        record.values.SetValue(field.id, value);
}

template <class CutText, class IsUsed>
IMPORT_RECORD ParseImportColumns(const IMPORT_FIELD_MAP &fieldMap, const CDetailsFields &fields, CutText cut,
                                 IsUsed used)
{
    const DetailsImportSettings &settings = GetDetailsImportSettings();
    IMPORT_RECORD record;
    // The texts are cut without asking used, so each cut function must itself cope with a column
    // that is not set.
    for (const ImportTextColumn &c : kImportTextColumns)
        record.*c.text = cut(settings.*c.column);
    for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
        const CDetailsFields::FIELD &field = fields.GetAt(i);
        const IMPORT_COLUMN column = fieldMap.GetColumn(field.name);
        if (used(column))
            StoreDetailValue(record, field, cut(column));
    }
    return record;
}

} // namespace

bool ReadImportLine(QIODevice &file, QString &line, TextBytes bytes)
{
    if (bytes == TextBytes::Windows1252)
        return ReadTextLine(file, line, kImportLineLimit, bytes);
    // UTF-8: the limit counts characters as the fixed-width positions do, and the cut never
    // falls inside one.
    QByteArray raw;
    // A UTF-8 character takes at most 4 bytes, so 16384 bytes hold at least 4096 whole characters,
    // and one split at the byte limit lies beyond the part kept.
    const bool any = ReadTextLine(file, raw, kImportLineLimit * 4);
    line = FixedWidthLeft(QString::fromUtf8(raw), kImportLineLimit);
    return any;
}

bool PrepareImportLine(QString &line, int lineNumber, const DetailsImportSettings &settings)
{
    if (settings.skipFirstLine && lineNumber == 1)
        return false;
    qsizetype end = line.size();
    while (end > 0 && IsTrailingImportSpace(line[end - 1]))
        --end;
    line.truncate(end);
    if (line.isEmpty())
        return false;
    // This comes after the trimming, so a CR made from a token at the end of the line stays. The
    // test for an empty token matters because QString::replace would otherwise insert a CR around
    // every character.
    if (!settings.newLineSequence.isEmpty())
        line.replace(settings.newLineSequence, QStringLiteral("\r"));
    return true;
}

IMPORT_RECORD ParseFixedLine(const IMPORT_FIELD_MAP &fieldMap, const CDetailsFields &fields, const QString &line)
{
    return ParseImportColumns(
        fieldMap, fields, [&line](const IMPORT_COLUMN &column) { return FixedColumnText(line, column); },
        [](const IMPORT_COLUMN &column) { return column.From > 0 && column.To > 0 && column.From <= column.To; });
}

IMPORT_RECORD ParseDelimitedLine(const IMPORT_FIELD_MAP &fieldMap, const CDetailsFields &fields,
                                 const QString &line)
{
    const DetailsImportSettings &settings = GetDetailsImportSettings();
    const QChar separator = settings.separatorTab ? QChar(u'\t') : text::Windows1252ToUnicode(settings.separator);
    QStringList split;
    QString rest = line;
    while (!rest.isEmpty())
        split.append(ExtractDelimitedField(rest, separator));
    return ParseImportColumns(
        fieldMap, fields, [&split](const IMPORT_COLUMN &column) { return DelimitedColumnText(split, column); },
        [](const IMPORT_COLUMN &column) { return column.FieldNo > 0; });
}

IMPORT_RECORD ParseImportLine(const IMPORT_FIELD_MAP &fieldMap, const CDetailsFields &fields, const QString &line)
{
    if (GetDetailsImportSettings().fileType == 0)
        return ParseFixedLine(fieldMap, fields, line);
    return ParseDelimitedLine(fieldMap, fields, line);
}

ImportRowClass ClassifyImportRecord(const CDetailsFields &fields, const IMPORT_RECORD &record)
{
    // The two names are joined without a space and compared whole: "Group" with no first name
    // makes a folder row, while "Group" and "Ann" give "GroupAnn", a subject row.
    const QString name = DETAILS::GetSurname(fields, record.values) + DETAILS::GetFirstName(fields, record.values);
    const auto is = [&name](const char *text) {
        return name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    for (const char *folder : {"[board]", "folder", "group", "slate", "99"})
        if (is(folder))
            return ImportRowClass::Folder;
    for (const char *misc : {"[miscellaneous]", "blink"})
        if (is(misc))
            return ImportRowClass::Miscellaneous;
    return ImportRowClass::Subject;
}
