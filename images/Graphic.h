#pragma once
// The stored picture reference: where a picture of the job came from, with a mask text and
// a value that the job carries unchanged. The graphics library of the job keeps one per
// graphic; the backgrounds and masks tables keep one per picture, in the same record form.

#include <QString>

#include <cstdint>
#include <functional>

namespace jvq {
class Archive;
}

struct GRAPHIC
{
    QString file;   // the file the picture came from, or the name it was given
    QString mask;   // carried unchanged; empty in entries this program makes
    std::uint32_t value = 0; // carried unchanged; 0 in entries this program makes

    bool operator==(const GRAPHIC &) const = default;
};

/// Version 0x0100, the file and mask texts, the value and a reserved 32-bit 0.
jvq::Archive &WriteGraphic(jvq::Archive &ar, const GRAPHIC &graphic);

/// Reads one record into graphic. A major version other than 1 throws the archive's
/// BadSchema naming "Graphics" line 208, a short record EndOfFile; graphic is changed only
/// when the whole record was read. The reserved field is read and dropped.
jvq::Archive &ReadGraphic(jvq::Archive &ar, GRAPHIC &graphic);

/// The same for a record kept inside another record, whose reader names its own source
/// unit and line in the BadSchema error.
jvq::Archive &ReadGraphic(jvq::Archive &ar, GRAPHIC &graphic, const char *sourceUnit, int line);

/// Where a table of GRAPHIC entries (graphics, backgrounds, masks) reports a damaged record:
/// the source unit and the lines of an entry of another major version and of an unusable id.
struct GRAPHIC_TABLE_ERRORS
{
    const char *unit;
    int lineGraphic;
    int lineUnsafeId;
};

/// The entries of a table record after its version: the count, then each entry in the order
/// given: the id record and the GRAPHIC.
void WriteGraphicEntries(jvq::Archive &ar, std::size_t count,
                         const std::function<void(const std::function<void(const QString &, const GRAPHIC &)> &)> &each);

/// Reads the entries and hands each to set, in the record's order. Ids become stream names
/// of the job file ("-" + id), so an unusable one (empty, over 29 characters, a control
/// character or one of / \ : !) throws BadIndex naming the unit; an entry of another major
/// version BadSchema; a short record EndOfFile. Entries handed over before a failure stay.
void ReadGraphicEntries(jvq::Archive &ar, const GRAPHIC_TABLE_ERRORS &errors,
                        const std::function<void(const QString &, const GRAPHIC &)> &set);
