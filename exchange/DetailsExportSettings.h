#pragma once
// The application-wide settings of the subject details text export: the file layout, the
// delimiter, the columns written, which images give lines, the cropping and corrections text
// forms and the folder of the last export. Kept in the section "Details Export".

#include "exchange/DetailsExportText.h"

#include <QString>

#include <vector>

/// One output column: a pseudo-field token, a detail field name or neither (blank).
struct EXPORT_COLUMN
{
    QString ID;
    QString Name;
    int Length = 0;

    bool operator==(const EXPORT_COLUMN &) const = default;
};

/// The ordered columns of the export.
class EXPORT_FIELD_MAP
{
public:
    /// Reads "Count" and the columns of the subsection (appended after what is held).
    void Load(const QString &section);
    /// Writes the columns and deletes the values of columns past the new count.
    void Save(const QString &section) const;

    void Append(const EXPORT_COLUMN &column) { m_columns.push_back(column); }
    void RemoveAll() { m_columns.clear(); }
    int GetCount() const { return int(m_columns.size()); }
    const EXPORT_COLUMN &At(int index) const { return m_columns.at(std::size_t(index)); }
    EXPORT_COLUMN &At(int index) { return m_columns.at(std::size_t(index)); }
    int LengthAt(int index) const { return At(index).Length; }

    void AddPseudoField(const QString &token, int length) { Append(EXPORT_COLUMN{token, QString(), length}); }
    void AddDetailField(const QString &name, int length) { Append(EXPORT_COLUMN{QString(), name, length}); }
    void AddBlank(int length) { Append(EXPORT_COLUMN{QString(), QString(), length}); }

    bool operator==(const EXPORT_FIELD_MAP &) const = default;

private:
    std::vector<EXPORT_COLUMN> m_columns;
};

struct DetailsExportSettings
{
    QString Path;
    int FileType = 1; // 0 fixed width, 1 delimited
    bool FieldDelimitedTab = false;
    QChar FieldDelimiter = QLatin1Char(',');
    EXPORT_FIELD_MAP FieldMap;
    int How = 0; // 0 main image only, 1 each image
    QString SortField;
    int ImageCorrectionsFormat = CorrectionLetteredSlashed; // a CorrectionTextFormat; read only: set by hand
    int ImageCroppingFormat = CorrectionSlashed;            // a CorrectionTextFormat; read only: set by hand
};

/// The one instance of the process.
DetailsExportSettings &GetDetailsExportSettings();

/// The registry section of the settings.
extern const QString kDetailsExportSection;

void LoadDetailsExportSettings();
void SaveDetailsExportSettings();
