#include "images/Graphic.h"

#include "common/Archive.h"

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
