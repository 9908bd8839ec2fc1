#pragma once
// How the user's subject details text files are laid out and what the import does with
// them: one application-wide object, read from the section "Details Import" at start-up
// and written back at exit by the shell's load-all and save-all routines. The setup
// dialog edits it in memory; the import command changes Path and reads the rest.
// UI thread only.

#include <QString>

#include <cstdint>
#include <map>

/// Where one value stands in an import line. All three 0: the value is not imported.
struct IMPORT_COLUMN {
    std::int32_t From = 0;    ///< 1-based first character (fixed width); 0 not set
    std::int32_t To = 0;      ///< 1-based last character (fixed width); 0 not set
    std::int32_t FieldNo = 0; ///< 1-based field number (delimited); 0 not set

    bool IsEmpty() const { return From == 0 && To == 0 && FieldNo == 0; }
    friend bool operator==(const IMPORT_COLUMN &a, const IMPORT_COLUMN &b)
    {
        return a.From == b.From && a.To == b.To && a.FieldNo == b.FieldNo;
    }
    friend bool operator!=(const IMPORT_COLUMN &a, const IMPORT_COLUMN &b) { return !(a == b); }
};

/// The column stored as the values key + "_From", "_To", "_No"; a missing value reads as 0.
IMPORT_COLUMN ReadImportColumn(const QString &section, const QString &key);
/// Writes each non-zero member and deletes the value of each member that is 0.
void WriteImportColumn(const QString &section, const QString &key, const IMPORT_COLUMN &column);

/// The detail-field columns: the name list (upper-case field name -> column), which the
/// import and the setup dialog use, and the id list (field id -> column), kept only to be
/// written back as it was read.
class IMPORT_FIELD_MAP
{
public:
    using List = std::map<QString, IMPORT_COLUMN>;

    /// The column of the name in upper case; three zeros when there is none.
    IMPORT_COLUMN GetColumn(const QString &fieldName) const;
    /// Stores the column under the upper-case name; three zeros remove the entry.
    void SetColumn(const QString &fieldName, const IMPORT_COLUMN &column);

    /// Both lists from the subkeys section\valueName\IDs and section\valueName\Names.
    void Load(const QString &section, const QString &valueName);
    /// Writes both lists, renumbered from 1, and deletes the entries past the new count.
    void Save(const QString &section, const QString &valueName) const;

    const List &Names() const { return m_names; }
    const List &Ids() const { return m_ids; }
    void Clear()
    {
        m_names.clear();
        m_ids.clear();
    }

private:
    List m_names;
    List m_ids;
};

struct DetailsImportSettings {
    QString path;                ///< folder of the last imported file, with its trailing backslash
    int fileType = 1;            ///< 0 fixed width, 1 delimited
    bool separatorTab = false;   ///< the delimited layout splits at TAB
    unsigned char separator = ','; ///< the separator's Windows-1252 byte when not TAB
    bool skipFirstLine = false;
    QString newLineSequence;     ///< stands for a line break inside a value; never saved
    IMPORT_COLUMN image;
    IMPORT_FIELD_MAP fieldMap;
    int matchBy = 0;             ///< 0 by the order in the file, 1 by the image column
    int matchImage = 0;          ///< 0 number, 1 tag, 2 sequence code, 3 file name
    int different = 2;           ///< 0 leave, 1 replace all, 2 replace blank fields, 3 update
    IMPORT_COLUMN item;          ///< the unique field's column
    IMPORT_COLUMN folder;
    IMPORT_COLUMN label;
    bool importPose = false;
    IMPORT_COLUMN pose;
    bool importPrimary = false;
    IMPORT_COLUMN primary;
    bool importCropping = false;
    IMPORT_COLUMN cropping;
    bool importCorrections = false;
    IMPORT_COLUMN corrections;
    bool importMask = false;
    IMPORT_COLUMN mask;
    bool importBackground = false;
    IMPORT_COLUMN background;
    bool importChromakey = false;
    IMPORT_COLUMN chromakey;
    bool importChromaProtect = false;
    IMPORT_COLUMN chromaProtect;
    int importOrder = 1;         ///< orders are imported only when it is 1
    IMPORT_COLUMN order;
    bool importRetouch = false;
    IMPORT_COLUMN retouch;
    bool itemMatchImage = false; ///< run the image step
    QString itemUniqueField;     ///< field that finds existing subjects; empty: none
};

/// The program's one object, made with the defaults.
DetailsImportSettings &GetDetailsImportSettings();

/// Reads every value of "Details Import"; missing values give the defaults, and an
/// out-of-range FileType, MatchBy, MatchImage or Different reads as 0.
void LoadDetailsImportSettings();
/// Writes every value but "NewLineSequence", which only the user enters.
void SaveDetailsImportSettings();
