#include "export/wizard/ExportSettings.h"

#include "platform/registry/Profile.h"

const QString kExportSection = QStringLiteral("Export");

namespace {

QString ExportSectionOf(const std::optional<QString> &section)
{
    return section ? *section : kExportSection;
}

bool ReadExportFlag(const QString &section, const char *name, bool current)
{
    return GetProfileInt(section, QString::fromLatin1(name), current ? 1 : 0) != 0;
}

int ReadExportInt(const QString &section, const char *name, int current)
{
    return GetProfileInt(section, QString::fromLatin1(name), current);
}

QString ReadExportText(const QString &section, const char *name, const QString &current)
{
    return GetProfileString(section, QString::fromLatin1(name), current);
}

void ReadExportSchoolField(const QString &section, const QString &key, SCHOOL_FIELD_SETTING &field)
{
    field.on = GetProfileInt(section, key + QStringLiteral("_On"), field.on ? 1 : 0) != 0;
    field.name = GetProfileString(section, key + QStringLiteral("_Name"), field.name);
}

void WriteExportSchoolField(const QString &section, const QString &key, const SCHOOL_FIELD_SETTING &field)
{
    WriteProfileInt(section, key + QStringLiteral("_On"), field.on ? 1 : 0);
    WriteProfileString(section, key + QStringLiteral("_Name"), field.name);
}

void WriteExportFlag(const QString &section, const char *name, bool on)
{
    WriteProfileInt(section, QString::fromLatin1(name), on ? 1 : 0);
}

void WriteExportInt(const QString &section, const char *name, int value)
{
    WriteProfileInt(section, QString::fromLatin1(name), value);
}

void WriteExportText(const QString &section, const char *name, const QString &text)
{
    WriteProfileString(section, QString::fromLatin1(name), text);
}

void SetExportSchoolField(SCHOOL_FIELD_SETTING &field, bool on, const std::optional<QString> &name)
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
    const QString sec = ExportSectionOf(section);
    EXPORT_SETTINGS &s = Settings();
    s.Path = ReadExportText(sec, "Path", s.Path);
    s.TypeCategory = ReadExportInt(sec, "TypeCategory", s.TypeCategory);
    s.TypeIndex = ReadExportInt(sec, "TypeIndex", s.TypeIndex);
    s.Greyscale = ReadExportFlag(sec, "Greyscale", s.Greyscale);
    s.Larger = ReadExportFlag(sec, "Larger", s.Larger);
    s.DOSFilenames = ReadExportFlag(sec, "DOSFilenames", s.DOSFilenames);
    // "Poses" (on or off) was replaced by "WhatImages"; it only gives the new value its default.
    const int poses = ReadExportInt(sec, "Poses", 0);
    s.WhatImages = ReadExportInt(sec, "WhatImages", poses != 0 ? 1 : 0);
    s.TransparencyUse = ReadExportFlag(sec, "TransparencyUse", s.TransparencyUse);
    s.TransparencyColor = std::uint32_t(ReadExportInt(sec, "TransparencyColor", int(s.TransparencyColor)));
    s.UseDrafts = ReadExportFlag(sec, "UseDrafts", s.UseDrafts);
    s.LabName = ReadExportText(sec, "LabName", s.LabName);
    s.LabLocation = ReadExportText(sec, "LabLocation", s.LabLocation);
    s.LabContactName = ReadExportText(sec, "LabContactName", s.LabContactName);
    s.LabContactEmail = ReadExportText(sec, "LabContactEmail", s.LabContactEmail);
    s.LabContactPhone = ReadExportText(sec, "LabContactPhone", s.LabContactPhone);
    s.LabComment = ReadExportText(sec, "LabComment", s.LabComment);
    ReadExportSchoolField(sec, QStringLiteral("HomeRoomField"), s.HomeRoomField);
    ReadExportSchoolField(sec, QStringLiteral("PeriodField"), s.PeriodField);
    ReadExportSchoolField(sec, QStringLiteral("TeacherField"), s.TeacherField);
}

void CExport::SaveSettings(const std::optional<QString> &section)
{
    const QString sec = ExportSectionOf(section);
    const EXPORT_SETTINGS &s = Settings();
    WriteExportText(sec, "Path", s.Path);
    WriteExportInt(sec, "TypeCategory", s.TypeCategory);
    WriteExportInt(sec, "TypeIndex", s.TypeIndex);
    WriteExportFlag(sec, "Greyscale", s.Greyscale);
    WriteExportFlag(sec, "Larger", s.Larger);
    WriteExportFlag(sec, "DOSFilenames", s.DOSFilenames);
    WriteProfileString(sec, QStringLiteral("Poses"), std::nullopt);
    WriteExportInt(sec, "WhatImages", s.WhatImages);
    WriteExportFlag(sec, "TransparencyUse", s.TransparencyUse);
    WriteExportInt(sec, "TransparencyColor", int(s.TransparencyColor));
    WriteExportFlag(sec, "UseDrafts", s.UseDrafts);
    WriteExportText(sec, "LabName", s.LabName);
    WriteExportText(sec, "LabLocation", s.LabLocation);
    WriteExportText(sec, "LabContactName", s.LabContactName);
    WriteExportText(sec, "LabContactEmail", s.LabContactEmail);
    WriteExportText(sec, "LabContactPhone", s.LabContactPhone);
    WriteExportText(sec, "LabComment", s.LabComment);
    WriteExportSchoolField(sec, QStringLiteral("HomeRoomField"), s.HomeRoomField);
    WriteExportSchoolField(sec, QStringLiteral("PeriodField"), s.PeriodField);
    WriteExportSchoolField(sec, QStringLiteral("TeacherField"), s.TeacherField);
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
