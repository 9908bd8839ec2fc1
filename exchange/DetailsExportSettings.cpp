/*
 * Holds the one settings object of the process and moves it to and from the profile store. Loading
 * takes the held values as defaults for entries that are not stored, except for the column list,
 * which is replaced outright. The columns lie in a subsection of their own as numbered values, so
 * the first one is "ID1", "Name1" and "Length1", with a "Count" beside them. A change in memory
 * reaches the store only when SaveDetailsExportSettings runs.
 */
#include "exchange/DetailsExportSettings.h"

#include "platform/registry/NumberedEntries.h"
#include "platform/registry/Profile.h"
#include "platform/text/CodePage.h"

const QString kDetailsExportSection = QStringLiteral("Details Export");

namespace {

QString ExportMapSection(const QString &section)
{
    return section + QStringLiteral("\\FieldMapItem");
}

QString Numbered(const char *name, int i)
{
    return QString::fromLatin1(name) + QString::number(i);
}

const QList<NumberedName> &ExportColumnNames()
{
    static const QList<NumberedName> names{
        {QStringLiteral("ID"), QString()}, {QStringLiteral("Name"), QString()}, {QStringLiteral("Length"), QString()}};
    return names;
}

// An empty text removes the entry instead of storing an empty one, so the columns keep only the
// values that say something.
void WriteOrDelete(const QString &section, const QString &entry, const QString &text)
{
    WriteProfileString(section, entry, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

// The stored code of the delimiter: the character's byte in the code page as a signed
// char, so that "§" (0xA7) is kept as -89 and its low 8 bits read it back.
int DelimiterCode(QChar c)
{
    // A character outside the code page falls back to the low 8 bits of its UTF-16 unit: U+0416
    // gives 0x16, stored as 22.
    const auto byte = text::UnicodeToWindows1252(c);
    const unsigned char b = byte ? *byte : static_cast<unsigned char>(c.unicode() & 0xFF);
    return static_cast<signed char>(b);
}

} // namespace

void EXPORT_FIELD_MAP::Load(const QString &section)
{
    const QString sub = ExportMapSection(section);
    // The stored number serves only to build the entry names; a column's place in memory comes
    // from the order of appending.
    for (const int i : StoredListNumbers(sub, NumberedValues(sub, ExportColumnNames()))) {
        EXPORT_COLUMN column;
        column.ID = GetProfileString(sub, Numbered("ID", i));
        column.Name = GetProfileString(sub, Numbered("Name", i));
        column.Length = GetProfileInt(sub, Numbered("Length", i), 0);
        Append(column);
    }
}

void EXPORT_FIELD_MAP::Save(const QString &section) const
{
    const QString sub = ExportMapSection(section);
    const int count = GetCount();
    for (int i = 1; i <= count; ++i) {
        // Stored numbers start at 1 and positions in memory at 0, so "ID1" belongs to At(0).
        const EXPORT_COLUMN &column = At(i - 1);
        WriteOrDelete(sub, Numbered("ID", i), column.ID);
        WriteOrDelete(sub, Numbered("Name", i), column.Name);
        // A column with nothing at all (a blank of no width, an empty field of the delimited
        // layout) keeps its "Length" of 0: a column is read only up to the highest one stored.
        const bool nothing = column.ID.isEmpty() && column.Name.isEmpty();
        // A width of 0 may be left out because Load reads a missing "Length" as 0.
        if (column.Length == 0 && !nothing)
            WriteProfileString(sub, Numbered("Length", i), std::nullopt);
        else
            WriteProfileInt(sub, Numbered("Length", i), column.Length);
    }
    WriteProfileInt(sub, QStringLiteral("Count"), count);
    // Going from five columns to three removes the values numbered 4 and 5, which a later load
    // could otherwise take up again.
    DeleteNumberedValuesAbove(sub, ExportColumnNames(), count);
}

DetailsExportSettings &GetDetailsExportSettings()
{
    static DetailsExportSettings settings;
    return settings;
}

void LoadDetailsExportSettings()
{
    DetailsExportSettings &s = GetDetailsExportSettings();
    const QString &sec = kDetailsExportSection;
    s.Path = GetProfileString(sec, QStringLiteral("Path"), s.Path);
    s.FileType = GetProfileInt(sec, QStringLiteral("FileType"), s.FileType);
    if (s.FileType < 0 || s.FileType > 1)
        s.FileType = 0;
    s.FieldDelimitedTab = GetProfileInt(sec, QStringLiteral("FieldDelimitedTab"), s.FieldDelimitedTab ? 1 : 0) != 0;
    // With nothing stored, the held delimiter makes the same trip through its code: a comma
    // becomes 44 and comes back as a comma.
    const int delimiter = GetProfileInt(sec, QStringLiteral("FieldDelimiter"), DelimiterCode(s.FieldDelimiter));
    s.FieldDelimiter = text::Windows1252ToUnicode(static_cast<unsigned char>(delimiter & 0xFF));
    // Load appends, so without clearing first a second load would double the columns.
    s.FieldMap.RemoveAll();
    s.FieldMap.Load(sec);
    s.How = GetProfileInt(sec, QStringLiteral("How"), s.How);
    if (s.How < 0 || s.How > 1)
        s.How = 0;
    s.SortField = GetProfileString(sec, QStringLiteral("SortField"), s.SortField);
    s.ImageCorrectionsFormat = GetProfileInt(sec, QStringLiteral("ImageCorrectionsFormat"), s.ImageCorrectionsFormat);
    s.ImageCroppingFormat = GetProfileInt(sec, QStringLiteral("ImageCroppingFormat"), s.ImageCroppingFormat);
}

void SaveDetailsExportSettings()
{
    const DetailsExportSettings &s = GetDetailsExportSettings();
    const QString &sec = kDetailsExportSection;
    WriteProfileString(sec, QStringLiteral("Path"), s.Path);
    WriteProfileInt(sec, QStringLiteral("FileType"), s.FileType);
    WriteProfileInt(sec, QStringLiteral("FieldDelimitedTab"), s.FieldDelimitedTab ? 1 : 0);
    WriteProfileInt(sec, QStringLiteral("FieldDelimiter"), DelimiterCode(s.FieldDelimiter));
    s.FieldMap.Save(sec);
    WriteProfileInt(sec, QStringLiteral("How"), s.How);
    WriteProfileString(sec, QStringLiteral("SortField"), s.SortField);
}
