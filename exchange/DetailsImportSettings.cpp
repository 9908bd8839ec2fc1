/*
 * Keeps the details import settings in one process-wide object and moves them between that object
 * and their profile section. LoadDetailsImportSettings fills the object value by value and
 * SaveDetailsImportSettings writes it back under the same value names, so the two have to change
 * together. Plain numbers and flags go through small helpers, columns through ReadImportColumn and
 * WriteImportColumn, and the field map through two numbered lists in subkeys. Loading has to come
 * before saving: a save from the fresh object would put defaults and empty lists over what was
 * stored.
 */
#include "exchange/DetailsImportSettings.h"

#include "platform/registry/NumberedEntries.h"
#include "platform/registry/Profile.h"

namespace {

const QString kDetailsImportSection = QStringLiteral("Details Import");
const QString kFieldMapValue = QStringLiteral("FieldMapItem");

QString ImportValueName(const char *text)
{
    return QString::fromLatin1(text);
}

// The default serves only when nothing is stored; a stored value outside the range gives 0
// instead, so each range passed in has to include 0. For Different (default 2, range 0 to 3) a
// missing value gives 2, but a stored 7 gives 0.
int ReadImportRanged(const char *name, int defaultValue, int lowest, int highest)
{
    const int value = GetProfileInt(kDetailsImportSection, ImportValueName(name), defaultValue);
    return value < lowest || value > highest ? 0 : value;
}

bool ReadImportFlag(const char *name, bool defaultValue)
{
    // Any non-zero number counts as true, so a stored -1 reads the same as 1.
    return GetProfileInt(kDetailsImportSection, ImportValueName(name), defaultValue ? 1 : 0) != 0;
}

void WriteImportInt(const char *name, int value)
{
    WriteProfileInt(kDetailsImportSection, ImportValueName(name), value);
}

void WriteImportMember(const QString &section, const QString &name, std::int32_t value)
{
    // A zero is kept as an absent value, so a number from an earlier save cannot come back at the
    // next load.
    if (value != 0)
        WriteProfileInt(section, name, value);
    else
        WriteProfileString(section, name, std::nullopt);
}

// The values of one entry: its key and the three members of its column.
const QList<NumberedName> &ImportEntryNames()
{
    // Each pair is the text before and after the entry number: entry 3 owns Key3, Field3_From,
    // Field3_To and Field3_No. The pairs have to match the names that LoadImportList and
    // SaveImportList put together themselves, or leftovers are missed when a list shrinks.
    static const QList<NumberedName> names{{QStringLiteral("Key"), QString()},
                                           {QStringLiteral("Field"), QStringLiteral("_From")},
                                           {QStringLiteral("Field"), QStringLiteral("_To")},
                                           {QStringLiteral("Field"), QStringLiteral("_No")}};
    return names;
}

void LoadImportList(const QString &section, IMPORT_FIELD_MAP::List &list)
{
    // Emptied first, so that a second load does not keep entries that are no longer stored.
    list.clear();
    for (const int i : StoredListNumbers(section, NumberedValues(section, ImportEntryNames()))) {
        const QString key = GetProfileString(section, QStringLiteral("Key%1").arg(i));
        // Two entries with the same key collapse into one, and the one read last wins. An entry
        // without column values still goes in, with three zeros.
        list[key] = ReadImportColumn(section, QStringLiteral("Field%1").arg(i));
    }
}

void SaveImportList(const QString &section, const IMPORT_FIELD_MAP::List &list)
{
    int i = 0;
    // The map runs in key order, so an entry's number is its place among the sorted keys and may
    // differ from save to save: adding A before B and C moves B from 1 to 2.
    for (const auto &[key, column] : list) {
        ++i;
        WriteProfileString(section, QStringLiteral("Key%1").arg(i), key);
        WriteImportColumn(section, QStringLiteral("Field%1").arg(i), column);
    }
    WriteProfileInt(section, QStringLiteral("Count"), i);
    // The loop rewrites entries 1 to i only. When five were stored and three remain, this removes
    // the values of 4 and 5; an empty list has i = 0 and loses all of them.
    DeleteNumberedValuesAbove(section, ImportEntryNames(), i);
}

// The columns in the order in which they are read and written, with their flags.
struct ImportColumnSlot {
    const char *flagName;
    // A pointer to member, so that one loop can serve every pair: s.*slot.flag picks this field in
    // whichever settings object s is.
    bool DetailsImportSettings::*flag;
    const char *columnName;
    IMPORT_COLUMN DetailsImportSettings::*column;
};

// The strings are the names under which the values are stored, so a changed spelling loses the
// user's earlier choice.
const ImportColumnSlot kImportFlaggedColumns[] = {
    {"ImportPose", &DetailsImportSettings::importPose, "FieldPose", &DetailsImportSettings::pose},
    {"ImportPrimary", &DetailsImportSettings::importPrimary, "FieldPrimary", &DetailsImportSettings::primary},
    {"ImportCropping", &DetailsImportSettings::importCropping, "FieldCropping", &DetailsImportSettings::cropping},
    {"ImportCorrections", &DetailsImportSettings::importCorrections, "FieldCorrections",
     &DetailsImportSettings::corrections},
    {"ImportMask", &DetailsImportSettings::importMask, "FieldMask", &DetailsImportSettings::mask},
    {"ImportBackground", &DetailsImportSettings::importBackground, "FieldBackground",
     &DetailsImportSettings::background},
    {"ImportChromakey", &DetailsImportSettings::importChromakey, "FieldChromakey", &DetailsImportSettings::chromakey},
    {"ImportChromaProtect", &DetailsImportSettings::importChromaProtect, "FieldChromaProtect",
     &DetailsImportSettings::chromaProtect},
};

} // namespace

IMPORT_COLUMN ReadImportColumn(const QString &section, const QString &key)
{
    IMPORT_COLUMN column;
    column.From = GetProfileInt(section, key + QStringLiteral("_From"), 0);
    column.To = GetProfileInt(section, key + QStringLiteral("_To"), 0);
    column.FieldNo = GetProfileInt(section, key + QStringLiteral("_No"), 0);
    return column;
}

void WriteImportColumn(const QString &section, const QString &key, const IMPORT_COLUMN &column)
{
    WriteImportMember(section, key + QStringLiteral("_From"), column.From);
    WriteImportMember(section, key + QStringLiteral("_To"), column.To);
    WriteImportMember(section, key + QStringLiteral("_No"), column.FieldNo);
}

IMPORT_COLUMN IMPORT_FIELD_MAP::GetColumn(const QString &fieldName) const
{
    // Folding to upper case here and in SetColumn lets callers pass a name in any case: "Grade"
    // and "GRADE" reach the same entry.
    const auto it = m_names.find(fieldName.toUpper());
    return it == m_names.end() ? IMPORT_COLUMN{} : it->second;
}

void IMPORT_FIELD_MAP::SetColumn(const QString &fieldName, const IMPORT_COLUMN &column)
{
    // An empty column needs no entry, since GetColumn answers the same three zeros for a name it
    // does not find.
    if (column.IsEmpty())
        m_names.erase(fieldName.toUpper());
    else
        m_names[fieldName.toUpper()] = column;
}

void IMPORT_FIELD_MAP::Load(const QString &section, const QString &valueName)
{
    const QString base = section + QLatin1Char('\\') + valueName;
    LoadImportList(base + QStringLiteral("\\IDs"), m_ids);
    LoadImportList(base + QStringLiteral("\\Names"), m_names);
}

void IMPORT_FIELD_MAP::Save(const QString &section, const QString &valueName) const
{
    const QString base = section + QLatin1Char('\\') + valueName;
    SaveImportList(base + QStringLiteral("\\IDs"), m_ids);
    SaveImportList(base + QStringLiteral("\\Names"), m_names);
}

DetailsImportSettings &GetDetailsImportSettings()
{
    // Built at the first call and the same object from then on, so a reference taken from here
    // sees later changes by the dialog or a load.
    static DetailsImportSettings settings;
    return settings;
}

void LoadDetailsImportSettings()
{
    DetailsImportSettings &s = GetDetailsImportSettings();
    const QString &sec = kDetailsImportSection;
    s.path = GetProfileString(sec, ImportValueName("Path"));
    s.fileType = ReadImportRanged("FileType", 1, 0, 1);
    s.separatorTab = ReadImportFlag("FieldDelimitedTab", false);
    // The save stores this byte signed, so 167 is written as -89; the mask with 0xFF turns -89
    // back into 167.
    s.separator = static_cast<unsigned char>(GetProfileInt(sec, ImportValueName("FieldDelimiter"), ',') & 0xFF);
    s.skipFirstLine = ReadImportFlag("SkipFirstLine", false);
    s.newLineSequence = GetProfileString(sec, ImportValueName("NewLineSequence"));
    s.image = ReadImportColumn(sec, ImportValueName("FieldImage"));
    s.fieldMap.Load(sec, kFieldMapValue);
    s.matchBy = ReadImportRanged("MatchBy", 0, 0, 1);
    s.matchImage = ReadImportRanged("MatchImage", 0, 0, 3);
    s.different = ReadImportRanged("Different", 2, 0, 3);
    s.item = ReadImportColumn(sec, ImportValueName("FieldItem"));
    s.folder = ReadImportColumn(sec, ImportValueName("FieldFolder"));
    s.label = ReadImportColumn(sec, ImportValueName("FieldLabel"));
    for (const ImportColumnSlot &slot : kImportFlaggedColumns) {
        s.*slot.flag = ReadImportFlag(slot.flagName, false);
        s.*slot.column = ReadImportColumn(sec, ImportValueName(slot.columnName));
    }
    // Taken as stored, without a range check or folding to a flag, so a number other than 0 or 1
    // survives a load followed by a save.
    s.importOrder = GetProfileInt(sec, ImportValueName("ImportOrder"), 1);
    s.order = ReadImportColumn(sec, ImportValueName("FieldOrder"));
    s.importRetouch = ReadImportFlag("ImportRetouch", false);
    s.retouch = ReadImportColumn(sec, ImportValueName("FieldRetouch"));
    s.itemMatchImage = ReadImportFlag("ItemMatchImage", false);
    s.itemUniqueField = GetProfileString(sec, ImportValueName("ItemUniqueField"));
}

void SaveDetailsImportSettings()
{
    const DetailsImportSettings &s = GetDetailsImportSettings();
    const QString &sec = kDetailsImportSection;
    WriteProfileString(sec, ImportValueName("Path"), s.path);
    WriteImportInt("FileType", s.fileType);
    WriteImportInt("FieldDelimitedTab", s.separatorTab ? 1 : 0);
    // The character code as a signed byte, as the program has always stored it.
    WriteImportInt("FieldDelimiter", static_cast<signed char>(s.separator));
    WriteImportInt("SkipFirstLine", s.skipFirstLine ? 1 : 0);
    WriteImportColumn(sec, ImportValueName("FieldImage"), s.image);
    s.fieldMap.Save(sec, kFieldMapValue);
    WriteImportInt("MatchBy", s.matchBy);
    WriteImportInt("MatchImage", s.matchImage);
    WriteImportInt("Different", s.different);
    WriteImportColumn(sec, ImportValueName("FieldItem"), s.item);
    WriteImportColumn(sec, ImportValueName("FieldFolder"), s.folder);
    WriteImportColumn(sec, ImportValueName("FieldLabel"), s.label);
    // Runs over the same table as the load, so a pair added there is both read and written without
    // another line here.
    for (const ImportColumnSlot &slot : kImportFlaggedColumns) {
        WriteImportInt(slot.flagName, s.*slot.flag ? 1 : 0);
        WriteImportColumn(sec, ImportValueName(slot.columnName), s.*slot.column);
    }
    WriteImportInt("ImportOrder", s.importOrder);
    WriteImportColumn(sec, ImportValueName("FieldOrder"), s.order);
    WriteImportInt("ImportRetouch", s.importRetouch ? 1 : 0);
    WriteImportColumn(sec, ImportValueName("FieldRetouch"), s.retouch);
    WriteImportInt("ItemMatchImage", s.itemMatchImage ? 1 : 0);
    WriteProfileString(sec, ImportValueName("ItemUniqueField"), s.itemUniqueField);
}
