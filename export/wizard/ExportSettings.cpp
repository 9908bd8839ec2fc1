#include "export/wizard/ExportSettings.h"

#include "platform/registry/Profile.h"

const QString kExportSection = QStringLiteral("Export");

namespace {

QString SectionOf(const std::optional<QString> &section)
{
    return section ? *section : kExportSection;
}

bool ReadFlag(const QString &section, const char *name, bool current)
{
    return GetProfileInt(section, QString::fromLatin1(name), current ? 1 : 0) != 0;
}

int ReadInt(const QString &section, const char *name, int current)
{
    return GetProfileInt(section, QString::fromLatin1(name), current);
}

QString ReadText(const QString &section, const char *name, const QString &current)
{
    return GetProfileString(section, QString::fromLatin1(name), current);
}

void ReadSchoolField(const QString &section, const QString &key, SCHOOL_FIELD_SETTING &field)
{
    field.on = GetProfileInt(section, key + QStringLiteral("_On"), field.on ? 1 : 0) != 0;
    field.name = GetProfileString(section, key + QStringLiteral("_Name"), field.name);
}

void WriteSchoolField(const QString &section, const QString &key, const SCHOOL_FIELD_SETTING &field)
{
    WriteProfileInt(section, key + QStringLiteral("_On"), field.on ? 1 : 0);
    WriteProfileString(section, key + QStringLiteral("_Name"), field.name);
}

void WriteFlag(const QString &section, const char *name, bool on)
{
    WriteProfileInt(section, QString::fromLatin1(name), on ? 1 : 0);
}

void WriteInt(const QString &section, const char *name, int value)
{
    WriteProfileInt(section, QString::fromLatin1(name), value);
}

void WriteText(const QString &section, const char *name, const QString &text)
{
    WriteProfileString(section, QString::fromLatin1(name), text);
}

void SetSchoolFieldSetting(SCHOOL_FIELD_SETTING &field, bool on, const std::optional<QString> &name)
{
    field.on = on;
    if (name)
        field.name = *name;
}

} // namespace

CExport::CExport(CTheDocument &document) : m_document(&document) {}

CExport::~CExport() = default;

EXPORT_SETTINGS &CExport::Settings()
{
    static EXPORT_SETTINGS settings;
    return settings;
}

void CExport::LoadSettings(const std::optional<QString> &section)
{
    const QString sec = SectionOf(section);
    EXPORT_SETTINGS &s = Settings();
    s.Path = ReadText(sec, "Path", s.Path);
    s.TypeCategory = ReadInt(sec, "TypeCategory", s.TypeCategory);
    s.TypeIndex = ReadInt(sec, "TypeIndex", s.TypeIndex);
    s.Greyscale = ReadFlag(sec, "Greyscale", s.Greyscale);
    s.Larger = ReadFlag(sec, "Larger", s.Larger);
    s.DOSFilenames = ReadFlag(sec, "DOSFilenames", s.DOSFilenames);
    // "Poses" (on or off) was replaced by "WhatImages"; it only gives the new value its default.
    const int poses = ReadInt(sec, "Poses", 0);
    s.WhatImages = ReadInt(sec, "WhatImages", poses != 0 ? 1 : 0);
    s.TransparencyUse = ReadFlag(sec, "TransparencyUse", s.TransparencyUse);
    s.TransparencyColor = std::uint32_t(ReadInt(sec, "TransparencyColor", int(s.TransparencyColor)));
    s.UseDrafts = ReadFlag(sec, "UseDrafts", s.UseDrafts);
    s.LabName = ReadText(sec, "LabName", s.LabName);
    s.LabLocation = ReadText(sec, "LabLocation", s.LabLocation);
    s.LabContactName = ReadText(sec, "LabContactName", s.LabContactName);
    s.LabContactEmail = ReadText(sec, "LabContactEmail", s.LabContactEmail);
    s.LabContactPhone = ReadText(sec, "LabContactPhone", s.LabContactPhone);
    s.LabComment = ReadText(sec, "LabComment", s.LabComment);
    ReadSchoolField(sec, QStringLiteral("HomeRoomField"), s.HomeRoomField);
    ReadSchoolField(sec, QStringLiteral("PeriodField"), s.PeriodField);
    ReadSchoolField(sec, QStringLiteral("TeacherField"), s.TeacherField);
}

void CExport::SaveSettings(const std::optional<QString> &section)
{
    const QString sec = SectionOf(section);
    const EXPORT_SETTINGS &s = Settings();
    WriteText(sec, "Path", s.Path);
    WriteInt(sec, "TypeCategory", s.TypeCategory);
    WriteInt(sec, "TypeIndex", s.TypeIndex);
    WriteFlag(sec, "Greyscale", s.Greyscale);
    WriteFlag(sec, "Larger", s.Larger);
    WriteFlag(sec, "DOSFilenames", s.DOSFilenames);
    WriteProfileString(sec, QStringLiteral("Poses"), std::nullopt);
    WriteInt(sec, "WhatImages", s.WhatImages);
    WriteFlag(sec, "TransparencyUse", s.TransparencyUse);
    WriteInt(sec, "TransparencyColor", int(s.TransparencyColor));
    WriteFlag(sec, "UseDrafts", s.UseDrafts);
    WriteText(sec, "LabName", s.LabName);
    WriteText(sec, "LabLocation", s.LabLocation);
    WriteText(sec, "LabContactName", s.LabContactName);
    WriteText(sec, "LabContactEmail", s.LabContactEmail);
    WriteText(sec, "LabContactPhone", s.LabContactPhone);
    WriteText(sec, "LabComment", s.LabComment);
    WriteSchoolField(sec, QStringLiteral("HomeRoomField"), s.HomeRoomField);
    WriteSchoolField(sec, QStringLiteral("PeriodField"), s.PeriodField);
    WriteSchoolField(sec, QStringLiteral("TeacherField"), s.TeacherField);
}

void CExport::SetPath(const QString &path) { Settings().Path = path; }
void CExport::SetGreyscale(bool on) { Settings().Greyscale = on; }
void CExport::SetLarger(bool on) { Settings().Larger = on; }
void CExport::SetDosFilenames(bool on) { Settings().DOSFilenames = on; }
void CExport::SetWhatImages(int what) { Settings().WhatImages = what; }
void CExport::SetTransparencyUse(bool on) { Settings().TransparencyUse = on; }
void CExport::SetTransparencyColor(std::uint32_t color) { Settings().TransparencyColor = color; }
void CExport::SetUseDrafts(bool on) { Settings().UseDrafts = on; }

void CExport::SetType(int category, int index)
{
    Settings().TypeCategory = category;
    Settings().TypeIndex = index;
}

void CExport::SetHomeRoomFieldSetting(bool on, const std::optional<QString> &name)
{
    SetSchoolFieldSetting(Settings().HomeRoomField, on, name);
}

void CExport::SetPeriodFieldSetting(bool on, const std::optional<QString> &name)
{
    SetSchoolFieldSetting(Settings().PeriodField, on, name);
}

void CExport::SetTeacherFieldSetting(bool on, const std::optional<QString> &name)
{
    SetSchoolFieldSetting(Settings().TeacherField, on, name);
}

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
