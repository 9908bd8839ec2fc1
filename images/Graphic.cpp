/*
 * Writes picture references to an archive and reads them back, singly or as a counted list. The
 * list functions put an id ahead of each record and reuse the single-record functions, leaving
 * storage to the caller's callbacks. Reader and writer must keep the same field order, because the
 * fields are told apart only by position.
 */
#include "images/Graphic.h"

#include "common/Archive.h"
#include "common/ObjectID.h"
#include "images/ImagesList.h"

namespace {
constexpr const char *kSource = "Graphics";
constexpr int kLineVersion = 208;
} // namespace

jvq::Archive &WriteGraphic(jvq::Archive &ar, const GRAPHIC &graphic)
{
    jvq::WriteVersion(ar, 0x0100);
    jvq::WriteArchiveString(ar, graphic.file);
    jvq::WriteArchiveString(ar, graphic.mask);
    ar.WriteUInt32(graphic.value);
    ar.WriteUInt32(0);
    return ar;
}

jvq::Archive &ReadGraphic(jvq::Archive &ar, GRAPHIC &graphic)
{
    return ReadGraphic(ar, graphic, kSource, kLineVersion);
}

jvq::Archive &ReadGraphic(jvq::Archive &ar, GRAPHIC &graphic, const char *sourceUnit, int line)
{
    jvq::ReadVersion(ar, {1}, sourceUnit, line);
    GRAPHIC read;
    read.file = jvq::ReadCString(ar);
    read.mask = jvq::ReadCString(ar);
    read.value = ar.ReadUInt32();
    ar.ReadUInt32();
    graphic = std::move(read);
    return ar;
}

void WriteGraphicEntries(jvq::Archive &ar, std::size_t count,
                         const std::function<void(const std::function<void(const QString &, const GRAPHIC &)> &)> &each)
{
    ar.WriteUInt32(std::uint32_t(count));
    // The count is already written and the calls are not tallied here, so each must call back
    // exactly count times or the reader loses its place.
    each([&ar](const QString &id, const GRAPHIC &entry) {
        WriteObjectID(ar, id);
        WriteGraphic(ar, entry);
    });
}

void ReadGraphicEntries(jvq::Archive &ar, const GRAPHIC_TABLE_ERRORS &errors,
                        const std::function<void(const QString &, const GRAPHIC &)> &set)
{
    const std::int32_t count = ar.ReadInt32();
    for (std::int32_t i = 0; i < count; ++i) {
        const QString id = ReadObjectID(ar);
        // Checked before the record is read, so an unusable id is reported ahead of a wrong record
        // version.
        if (!IsSafeImageId(id))
            throw jvq::TArchiveException(jvq::TArchiveException::BadIndex, errors.unit, errors.lineUnsafeId);
        GRAPHIC entry;
        ReadGraphic(ar, entry, errors.unit, errors.lineGraphic);
        set(id, entry);
    }
}
