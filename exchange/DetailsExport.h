#pragma once
// The subject details text export: one line per subject (or per image of a subject) with
// the columns of the export field map, written in Windows-1252.

#include <QString>
#include <QStringList>

class CTheDocument;
struct DetailsExportSettings;

/// The tokens of the pseudo-field columns, in the order the setup dialog numbers them
/// (-1, -2, ...), with the string ids of their captions.
struct EXPORT_PSEUDO_FIELD
{
    const char *token;
    int captionId;
};
extern const EXPORT_PSEUDO_FIELD EXPORT_PSEUDO_FIELDS[22];

/// The lines of the export, without their line ends, for the job as it stands.
QStringList BuildDetailsExportLines(CTheDocument &doc, const DetailsExportSettings &settings);

/// Writes the lines to path, each ended by CR LF. The text goes to a temporary file beside
/// the target that replaces it only when complete, so a failure leaves an older file as it
/// was. On failure returns false and sets error to the system's message.
bool WriteDetailsExportFile(CTheDocument &doc, const DetailsExportSettings &settings, const QString &path,
                            QString *error = nullptr);
