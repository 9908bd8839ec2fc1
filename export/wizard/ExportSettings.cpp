/*
 * Moves the remembered export choices between one in-memory copy and the profile store, and holds
 * the naming choice of a single run. Tables pair a stored key with a pointer to the settings
 * member it fills, and loading and saving loop over the same tables, so both directions agree on
 * keys and types. The static setters change the shared copy in memory only; nothing reaches the
 * profile until SaveSettings runs. The naming setters work on the CExport object itself and are
 * not stored here.
 */
#include "export/wizard/ExportSettings.h"

#include "platform/registry/Profile.h"

const QString kExportSection = QStringLiteral("Export");

namespace {

// Only a missing section falls back to "Export"; a section that is given is used as it stands,
// even when it is an empty string.
QString ExportSectionOf(const std::optional<QString> &section)
{
    return section ? *section : kExportSection;
}

// A remembered value's key and its place in the settings; loading and saving walk the same lists.
template <typename T>
struct ExportSettingKey
{
    const char *name;
    // A pointer to member, applied as s.*member, so one loop can read or write whichever settings
    // object it is handed.
    T EXPORT_SETTINGS::*member;
};

// The strings are the keys under which values are already stored. Changing one makes the old value
// unreachable, and the setting then keeps its current value on loading.
constexpr ExportSettingKey<QString> kExportTextKeys[] = {
    {"Path", &EXPORT_SETTINGS::Path},
    {"LabName", &EXPORT_SETTINGS::LabName},
    {"LabLocation", &EXPORT_SETTINGS::LabLocation},
    {"LabContactName", &EXPORT_SETTINGS::LabContactName},
    {"LabContactEmail", &EXPORT_SETTINGS::LabContactEmail},
    {"LabContactPhone", &EXPORT_SETTINGS::LabContactPhone},
    {"LabComment", &EXPORT_SETTINGS::LabComment},
};

// "WhatImages" and "TransparencyColor" are read and written on their own (see below).
constexpr ExportSettingKey<int> kExportIntKeys[] = {
    {"TypeCategory", &EXPORT_SETTINGS::TypeCategory},
    {"TypeIndex", &EXPORT_SETTINGS::TypeIndex},
};

// Flags are stored as integers: saving writes 1 or 0, and loading takes anything but 0 as on.
constexpr ExportSettingKey<bool> kExportFlagKeys[] = {
    {"Greyscale", &EXPORT_SETTINGS::Greyscale},
    {"Larger", &EXPORT_SETTINGS::Larger},
    {"DOSFilenames", &EXPORT_SETTINGS::DOSFilenames},
    {"TransparencyUse", &EXPORT_SETTINGS::TransparencyUse},
    {"UseDrafts", &EXPORT_SETTINGS::UseDrafts},
};

// Each is kept as "<name>_On" and "<name>_Name".
constexpr ExportSettingKey<SCHOOL_FIELD_SETTING> kExportSchoolFieldKeys[] = {
    {"HomeRoomField", &EXPORT_SETTINGS::HomeRoomField},
    {"PeriodField", &EXPORT_SETTINGS::PeriodField},
    {"TeacherField", &EXPORT_SETTINGS::TeacherField},
};

// The current value is handed over as the default, which is what lets a key that is not stored
// leave the setting as it was.
int ReadExportInt(const QString &section, const char *name, int current)
{
    return GetProfileInt(section, QString::fromLatin1(name), current);
}

void WriteExportInt(const QString &section, const char *name, int value)
{
    WriteProfileInt(section, QString::fromLatin1(name), value);
}

// One field takes two entries: "PeriodField" is read from "PeriodField_On" and "PeriodField_Name".
// Each half has its own default, so a stored switch without a stored name still keeps the name in
// memory.
void ReadExportSchoolField(const QString &section, const char *name, SCHOOL_FIELD_SETTING &field)
{
    const QString key = QString::fromLatin1(name);
    field.on = GetProfileInt(section, key + QStringLiteral("_On"), field.on ? 1 : 0) != 0;
    field.name = GetProfileString(section, key + QStringLiteral("_Name"), field.name);
}

void WriteExportSchoolField(const QString &section, const char *name, const SCHOOL_FIELD_SETTING &field)
{
    const QString key = QString::fromLatin1(name);
    WriteProfileInt(section, key + QStringLiteral("_On"), field.on ? 1 : 0);
    WriteProfileString(section, key + QStringLiteral("_Name"), field.name);
}

// Without a name only the switch changes, so a field turned off and later on again still has its
// earlier name. An empty name that is given does replace it.
void SetExportSchoolField(SCHOOL_FIELD_SETTING &field, bool on, const std::optional<QString> &name)
{
    field.on = on;
    if (name)
        field.name = *name;
}

} // namespace

// Only the document's address is kept, so the document must outlive this object.
CExport::CExport(CTheDocument &document) : m_document(&document) {}

CExport::~CExport() = default;

// The copy is built with the defaults of EXPORT_SETTINGS on the first call and lives until the
// program ends.
EXPORT_SETTINGS &CExport::Settings()
{
    static EXPORT_SETTINGS settings;
    return settings;
}

void CExport::LoadSettings(const std::optional<QString> &section)
{
    const QString sec = ExportSectionOf(section);
    EXPORT_SETTINGS &s = Settings();
    for (const auto &[name, member] : kExportTextKeys)
        s.*member = GetProfileString(sec, QString::fromLatin1(name), s.*member);
    for (const auto &[name, member] : kExportIntKeys)
        s.*member = ReadExportInt(sec, name, s.*member);
    for (const auto &[name, member] : kExportFlagKeys)
        s.*member = ReadExportInt(sec, name, s.*member ? 1 : 0) != 0;
    for (const auto &[name, member] : kExportSchoolFieldKeys)
        ReadExportSchoolField(sec, name, s.*member);
    // "Poses" (on or off) was replaced by "WhatImages"; it only gives the new value its default.
    const int poses = ReadExportInt(sec, "Poses", 0);
    // With "Poses" stored as 1 and no "WhatImages", the result is 1; with "WhatImages" stored as 2
    // it is 2 whatever "Poses" says; with neither it is 0.
    s.WhatImages = ReadExportInt(sec, "WhatImages", poses != 0 ? 1 : 0);
    s.TransparencyColor = std::uint32_t(ReadExportInt(sec, "TransparencyColor", int(s.TransparencyColor)));
}

void CExport::SaveSettings(const std::optional<QString> &section)
{
    const QString sec = ExportSectionOf(section);
    const EXPORT_SETTINGS &s = Settings();
    for (const auto &[name, member] : kExportTextKeys)
        WriteProfileString(sec, QString::fromLatin1(name), s.*member);
    for (const auto &[name, member] : kExportIntKeys)
        WriteExportInt(sec, name, s.*member);
    for (const auto &[name, member] : kExportFlagKeys)
        WriteExportInt(sec, name, s.*member ? 1 : 0);
    for (const auto &[name, member] : kExportSchoolFieldKeys)
        WriteExportSchoolField(sec, name, s.*member);
    // Writing no value removes the entry. "WhatImages" is written next, so later loads no longer
    // depend on the old key.
    WriteProfileString(sec, QStringLiteral("Poses"), std::nullopt);
    WriteExportInt(sec, "WhatImages", s.WhatImages);
    WriteExportInt(sec, "TransparencyColor", int(s.TransparencyColor));
}

void CExport::SetPath(const QString &path) { Settings().Path = path; }
void CExport::SetGreyscale(bool on) { Settings().Greyscale = on; }
void CExport::SetLarger(bool on) { Settings().Larger = on; }
void CExport::SetDosFilenames(bool on) { Settings().DOSFilenames = on; }
void CExport::SetWhatImages(int what) { Settings().WhatImages = what; }
void CExport::SetTransparencyUse(bool on) { Settings().TransparencyUse = on; }
void CExport::SetTransparencyColor(std::uint32_t color) { Settings().TransparencyColor = color; }
void CExport::SetUseDrafts(bool on) { Settings().UseDrafts = on; }

// The index counts within its category, so the two are set together; changing one alone would
// point at a different type.
void CExport::SetType(int category, int index)
{
    Settings().TypeCategory = category;
    Settings().TypeIndex = index;
}

void CExport::SetHomeRoomFieldSetting(bool on, const std::optional<QString> &name)
{
    SetExportSchoolField(Settings().HomeRoomField, on, name);
}

void CExport::SetPeriodFieldSetting(bool on, const std::optional<QString> &name)
{
    SetExportSchoolField(Settings().PeriodField, on, name);
}

void CExport::SetTeacherFieldSetting(bool on, const std::optional<QString> &name)
{
    SetExportSchoolField(Settings().TeacherField, on, name);
}

// The two ways of naming exclude each other: choosing one clears the fields of the other, so
// m_namingMode and the filled fields agree.
void CExport::SetNameFields(const QString &lastNameField, const QString &firstNameField)
{
    m_lastNameField = lastNameField;
    m_firstNameField = firstNameField;
    m_fullNameField.clear();
    m_namingMode = NamingTwoFields;
}

void CExport::SetFullNameField(const QString &fullNameField)
{
    m_fullNameField = fullNameField;
    m_lastNameField.clear();
    m_firstNameField.clear();
    m_namingMode = NamingFullName;
}
