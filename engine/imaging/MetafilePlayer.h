#pragma once
// Our player of the common records of Windows metafiles (WMF, with or without the placeable
// header, and EMF) onto a QPainter. docs/vector-pictures.md lists the records played and
// those skipped. A file whose structure is damaged (a record reaching past the data, a
// missing header or end record, counts the record cannot hold) is refused as a whole.

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>

class QPainter;

namespace jvqImage {

enum MetafileKind : int {
    METAFILE_NONE = 0,
    METAFILE_WMF = 1,
    METAFILE_EMF = 2,
};

/// The map modes a SETMAPMODE record sets, as the file writes them. An EMF in Text maps its
/// logical units one to one onto the reference device (only the origins move); every other mode
/// is played as a scaled one, through the window and viewport extents. A WMF's logical space is
/// its window whatever the mode.
enum class MetafileMapMode : std::int32_t {
    Text = 1,
    LoMetric = 2,
    HiMetric = 3,
    LoEnglish = 4,
    HiEnglish = 5,
    Twips = 6,
    Isotropic = 7,
    Anisotropic = 8,
};

/// What the bytes look like, by their header only.
MetafileKind SniffMetafile(const QByteArray &bytes);

struct MetafileInfo
{
    MetafileKind kind = METAFILE_NONE;
    QSizeF naturalSize; // hundredths of a millimetre
};

/// Checks every record; false (with a reason) for a damaged file.
bool ReadMetafile(const QByteArray &bytes, MetafileInfo *info, QString *error);

/// Plays the picture stretched over `dest`. Nothing is drawn for bytes ReadMetafile refuses.
void PlayMetafile(const QByteArray &bytes, QPainter &painter, const QRectF &dest);

} // namespace jvqImage
