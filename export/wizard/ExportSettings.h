#pragma once
// What the export wizard collects for one export run (CExport), and the part of it that is
// remembered between runs in the settings section "Export". The remembered part is one copy
// for the program, shared by every CExport: loaded at start-up and saved at exit with every
// other feature's settings; the wizard pages change it through the setters when the user
// moves on. UI thread only.

#include "document/ItemsSet.h"

#include <QString>

#include <cstdint>
#include <optional>

class CTheDocument;

/// A school field of the yearbook export: used or not, and the detail field's name.
struct SCHOOL_FIELD_SETTING
{
    bool on = false;
    QString name;
    bool operator==(const SCHOOL_FIELD_SETTING &) const = default;
};

/// The remembered export settings.
struct EXPORT_SETTINGS
{
    QString Path;
    int TypeCategory = -1; // index in the type catalogue; -1 none
    int TypeIndex = -1;    // index within the category; -1 none
    bool Greyscale = false;
    bool Larger = false;
    bool DOSFilenames = true;
    int WhatImages = 0; // 0 primary image only, 1 images with poses, 2 all images
    // Stored and shown by the wizard; the pictures take the "Image Export" transparency.
    bool TransparencyUse = false;
    std::uint32_t TransparencyColor = 0; // 0x00BBGGRR
    bool UseDrafts = false;
    QString LabName;
    QString LabLocation;
    QString LabContactName;
    QString LabContactEmail;
    QString LabContactPhone;
    QString LabComment;
    SCHOOL_FIELD_SETTING HomeRoomField;
    SCHOOL_FIELD_SETTING PeriodField;
    SCHOOL_FIELD_SETTING TeacherField;

    bool operator==(const EXPORT_SETTINGS &) const = default;
};

/// One export run's choices (made by the export command, filled by the wizard pages, read by
/// the writer and the run) over the program's remembered export settings.
class CExport
{
public:
    /// Naming by a last-name and a first-name field (0) or by one full-name field (1).
    enum NamingMode : std::int32_t { NamingNotChosen = -1, NamingTwoFields = 0, NamingFullName = 1 };

    explicit CExport(CTheDocument &document);
    virtual ~CExport();
    CExport(const CExport &) = delete;
    CExport &operator=(const CExport &) = delete;

    // ---- remembered settings ----------------------------------------------------------
    /// The program's one copy. The lab texts are set here directly by the lab page.
    static EXPORT_SETTINGS &Settings();
    /// Reads the settings from the section ("Export" when none is given); a missing value,
    /// or one of another type, leaves the current value.
    static void LoadSettings(const std::optional<QString> &section = std::nullopt);
    /// Writes them back; the obsolete "Poses" value is deleted.
    static void SaveSettings(const std::optional<QString> &section = std::nullopt);

    static void SetPath(const QString &path);
    static void SetGreyscale(bool on);
    static void SetLarger(bool on);
    static void SetDosFilenames(bool on);
    static void SetWhatImages(int what);
    static void SetTransparencyUse(bool on);
    static void SetTransparencyColor(std::uint32_t color);
    static void SetUseDrafts(bool on);
    static void SetType(int category, int index);
    /// The name changes only when one is given.
    static void SetHomeRoomFieldSetting(bool on, const std::optional<QString> &name = std::nullopt);
    static void SetPeriodFieldSetting(bool on, const std::optional<QString> &name = std::nullopt);
    static void SetTeacherFieldSetting(bool on, const std::optional<QString> &name = std::nullopt);

    // ---- this run's choices (detail fields by their ids) --------------------------------
    void SetNameFields(const QString &lastNameField, const QString &firstNameField);
    void SetFullNameField(const QString &fullNameField);
    void SetIdField(const QString &field) { m_idField = field; }
    void ClearIdField() { m_idField.clear(); }
    void SetGroupByField(bool byField) { m_groupByField = byField ? 1 : 0; }
    void SetGroupField(const QString &field) { m_groupField = field; }
    void SetSchoolName(const QString &name) { m_schoolName = name; }
    void SetHomeRoomField(const QString &field) { m_homeRoomField = field; }
    void ClearHomeRoomField() { m_homeRoomField.clear(); }
    void SetPeriodField(const QString &field) { m_periodField = field; }
    void ClearPeriodField() { m_periodField.clear(); }
    void SetTeacherField(const QString &field) { m_teacherField = field; }
    void ClearTeacherField() { m_teacherField.clear(); }
    void SetItemsSet(const CItemsSet &set) { m_items = set; }
    void SetExportName(const QString &name) { m_exportName = name; }

    CTheDocument &GetDocument() const { return *m_document; }

    // Read directly by the wizard pages, the writers and the run.
    CTheDocument *m_document;
    std::int32_t m_namingMode = NamingNotChosen;
    QString m_lastNameField;
    QString m_firstNameField;
    QString m_fullNameField;
    QString m_idField;
    std::int32_t m_groupByField = 0; // 1: the group column comes from m_groupField
    QString m_groupField;
    QString m_schoolName;
    QString m_homeRoomField;
    QString m_periodField;
    QString m_teacherField;
    CItemsSet m_items{true};
    QString m_exportName;
};

/// The settings section of the export wizard.
extern const QString kExportSection;
