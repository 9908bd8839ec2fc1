#pragma once
// Reading a subject details import file into lines and cutting one line into the values
// of its columns, in the fixed-width or the delimited layout of the import settings.
// Nothing here changes the job; parsing never fails (what cannot be read stays empty).

#include "common/TextLines.h"
#include "document/details/DetailsFields.h"
#include "document/details/DetailsValues.h"

#include <QString>

class QIODevice;
class IMPORT_FIELD_MAP;
struct DetailsImportSettings;

/// Characters of a line kept; the rest of a longer line is skipped.
constexpr int kImportLineLimit = 4096;

/// One parsed line. The texts are those of the settings' columns; values holds the
/// subject detail values of the field map's columns, converted to the fields' types.
struct IMPORT_RECORD {
    QString image;
    QString key;
    QString folder;
    QString label;
    QString pose;
    QString primary;
    QString cropping;
    QString corrections;
    QString mask;
    QString background;
    QString chromaKey;
    QString chromaProtect;
    QString order;
    QString retouch;
    CDetailsValues values;
};

/// The next physical line of the file (Windows-1252 bytes, CR, LF or CR LF ends), cut to
/// kImportLineLimit characters. False at the end of the file.
bool ReadImportLine(QIODevice &file, QString &line, TextBytes bytes = TextBytes::Windows1252);

/// Prepares line number lineNumber (1-based, counting every line read) for cutting:
/// skips the first line when the settings say so, removes trailing white space, skips
/// a line left empty, and replaces the new-line token by CR. False: skip the line.
bool PrepareImportLine(QString &line, int lineNumber, const DetailsImportSettings &settings);

/// The fixed-width layout: each column's characters From..To, blanks trimmed.
IMPORT_RECORD ParseFixedLine(const IMPORT_FIELD_MAP &fieldMap, const CDetailsFields &fields, const QString &line);
/// The delimited layout: fields split at TAB or the separator, quoted fields as the core
/// runtime's delimited reader takes them; texts are not trimmed.
IMPORT_RECORD ParseDelimitedLine(const IMPORT_FIELD_MAP &fieldMap, const CDetailsFields &fields,
                                 const QString &line);
/// By the settings' "FileType": 0 fixed width, else delimited.
IMPORT_RECORD ParseImportLine(const IMPORT_FIELD_MAP &fieldMap, const CDetailsFields &fields, const QString &line);

enum class ImportRowClass { Subject, Folder, Miscellaneous };

/// By the line's name (surname followed by first name, by the detail model's name rules),
/// ignoring case: "[board]", "folder", "group", "slate", "99" make a folder row,
/// "[miscellaneous]", "blink" a miscellaneous row, anything else a subject row.
ImportRowClass ClassifyImportRecord(const CDetailsFields &fields, const IMPORT_RECORD &record);
