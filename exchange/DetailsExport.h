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
    /// The string ids of the captions.
    enum CaptionId : int {
        IDS_NAME = 1361,
        IDS_FOLDER = 1366,
        IDS_IMAGE_NUMBER = 1367,
        IDS_IMAGE_TAG = 1368,
        IDS_IMAGE_FILENAME = 1369,
        IDS_IMAGE_CORRECTIONS = 1370,
        IDS_IMAGE_CROPPING = 1371,
        IDS_IMAGE_PATH_FILENAME = 1372,
        IDS_LABEL = 1421,
        IDS_ORDER_CODE = 1744,
        IDS_ORDER_DESCRIPTION = 1745,
        IDS_ORDER_COST = 1746,
        IDS_ORDER_PAID = 1747,
        IDS_ORDER_COMMENT = 1748,
        IDS_IMAGE_POSE = 1749,
        IDS_IMAGE_MASK_ON = 1751,
        IDS_IMAGE_MASK = 1752,
        IDS_IMAGE_BACKGROUND_ON = 1753,
        IDS_IMAGE_BACKGROUND = 1754,
        IDS_IMAGE_CHROMAKEY = 1755,
        IDS_RETOUCH_FLAG = 1756,
        IDS_IMAGE_CHROMAKEY_PROTECT = 1757,
    };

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
