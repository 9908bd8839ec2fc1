#pragma once
// The PSPA yearbook CD folder: README.TXT (job-level facts and the names of the index
// columns) and INDEX.TXT (one TAB-separated line per portrait), read to make a new job and
// written by the export wizard's yearbook and simple-photo writers.
//
// Column numbers are those of INDEX.TXT, from 1: 1 volume name, 2 image folder, 3 image
// file name, 4 grade, 5 last name, 6 first name, 7 home room, 8 period, 9 teacher name,
// 10 track, 11 on the extra fields. The "value columns" of a line are its columns from 5
// on, numbered from 0 (value column 0 is INDEX column 5).
//
// A file's text is Windows-1252 bytes (platform/text) when every character fits, else UTF-8
// behind the byte-order mark; the reader takes both.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class QIODevice;

// ---- Writing ---------------------------------------------------------------------------

/// What README.TXT says about one export, as plain values; the writer adds the fixed
/// lines ("Image Size", "Color Mode", the ten standard field definitions, "PSPA Version",
/// "License") itself.
///
///  - schoolName: "[School Name]", the school name entered for the run.
///  - extraFieldNames: the export type's extra fields, in order: "[Field Definition #11]"
///    on, and "[# Fields]" is 10 plus their count. Which INDEX column holds each of their
///    values is the export type's column template (YEARBOOK, export/wizard/ExportTypes.h): the
///    writer puts the nine standard columns first, then the template's extra codes.
///  - labName ... labContactPhone: the export settings "LabName", "LabLocation",
///    "LabContactName", "LabContactEmail", "LabContactPhone".
///  - photoJobNumber: the last part of the job file's path, "<untitled>" without one.
///  - dateCreated: today's date as the user writes short dates.
///  - comments: the export setting "LabComment".
///
/// Every value is written on one line: a TAB, CR or LF in it is written as a space.
struct PSPA_README_VALUES
{
    QString schoolName;
    QStringList extraFieldNames;
    QString labName;
    QString labLocation;
    QString labContactName;
    QString labContactEmail;
    QString labContactPhone;
    QString photoJobNumber;
    QString dateCreated;
    QString comments;
};

/// The README.TXT lines in the order the format gives them (without line ends): the
/// sixteen kinds of line, the field definitions one line each.
QStringList PspaReadmeLines(const PSPA_README_VALUES &values);
/// The lines as a file's text, each ending in CR LF.
QString PspaCrLfText(const QStringList &lines);
/// The whole README.TXT: those lines, each ending in CR LF, in Windows-1252, or in UTF-8
/// behind the mark when a character does not fit.
QByteArray PspaReadmeText(const PSPA_README_VALUES &values);

/// A value as the writers put it on a line: TAB, CR and LF become spaces.
QString PspaLineValue(const QString &value);

// ---- Reading ---------------------------------------------------------------------------

/// The longest line read; the rest of a longer line is skipped.
inline constexpr int kPspaMaxLine = 4096;

/// What README.TXT holds. jobFields are the job-level fields in file order (key exactly as
/// written, value); definitions are the extra column names "Field Definition #n" for n of
/// 11 and more that the reader takes, by n (the first definition of a number wins, an
/// empty value is skipped). Definitions 1 to 10 name columns the reader fills with fields
/// of its own and are dropped, like "# Fields".
struct PSPA_README
{
    struct JOB_FIELD
    {
        QString key;
        QString value;
        int line = 0;
    };
    std::vector<JOB_FIELD> jobFields;
    std::map<int, QString> definitions;
};

/// Reads README.TXT. A job-level key that repeats an earlier one (letter case ignored, as
/// the job's field list compares names) throws CMyException E_INVALIDARG whose text names
/// README.TXT, the line and the key.
PSPA_README ReadPspaReadme(QIODevice &file);

/// One line of INDEX.TXT cut into its columns.
struct PSPA_INDEX_ROW
{
    QString volumeName;
    QString imageFolder;
    QString imageFileName;
    QString grade;
    /// INDEX columns 5 on; a line ending in a TAB has no empty last value.
    QStringList values;
};

/// Cuts one INDEX.TXT line (quoted fields with doubled quotes inside are read as such).
PSPA_INDEX_ROW ParsePspaIndexLine(QString line);
/// Every line of INDEX.TXT, in order. A blank line (nothing but spaces and TABs) is skipped:
/// it describes no subject.
std::vector<PSPA_INDEX_ROW> ReadPspaIndex(QIODevice &file);
