/*
 * Finds the most elongated ratio among the crop guides, and stores and restores the guides with
 * the trim ratio and the head guide. The program's copy goes through WriteAspectRatios and
 * ReadAspectRatios, which must keep one field order, or every later field is read from the wrong
 * place. The writer picks the lowest version that holds what differs from the defaults; the reader
 * fills in defaults for the parts left out.
 */
#include "common/AspectRatios.h"

#include "common/ObjectID.h"
#include "common/RegistryValues.h"

#include <cstring>

namespace {

// Compares bytes, not values: -0.0 differs from 0.0 and is stored, while a NaN equals the same
// NaN.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool HeadGuideIsDefault(const CAspectRatios::HEADGUIDE &h)
{
    // The struct's initialisers are the reference, so changing one also changes what a record
    // without a head guide reads back as.
    const CAspectRatios::HEADGUIDE d;
    return h.on == d.on && SameBits(h.centre, d.centre) && SameBits(h.top, d.top) && SameBits(h.bottom, d.bottom)
        && h.ovalWidth == d.ovalWidth && h.ovalHeight == d.ovalHeight;
}

const QString kSection = QStringLiteral("General");
const QString kValue = QStringLiteral("AspectRatios");

} // namespace

// Appends without clearing, so a second call would list the three guides twice. Their ids stay
// empty.
void CAspectRatios::AddDefaultGuides()
{
    guides.push_back(GUIDE(QStringLiteral("4:5"), 4, 5, 0x0000FF));
    guides.push_back(GUIDE(QStringLiteral("5:7"), 5, 7, 0x00FFFF));
    guides.push_back(GUIDE(QStringLiteral("2:3"), 2, 3, 0x40FF00));
}

bool CAspectRatios::LoadFromProfile()
{
    const ProfileRecordRead result = ReadProfileRecord(kSection, kValue, [this](jvq::Archive &ar) { ReadAspectRatios(ar, *this); });
    if (result == ProfileRecordRead::Missing) {
        AddDefaultGuides();
        return true;
    }
    return result == ProfileRecordRead::Done;
}

bool CAspectRatios::SaveToProfile() const
{
    return WriteProfileRecord(kSection, kValue, [this](jvq::Archive &ar) { WriteAspectRatios(ar, *this); });
}

CAspectRatios::Ratio CAspectRatios::GetPortraitLimit(Ratio fallback, bool onOnly) const
{
    Ratio best{0, 0};
    bool any = false;
    for (const GUIDE &g : guides) {
        if (onOnly && !g.on)
            continue;
        // Turned upright first, so a 5 by 4 guide counts as 4:5. The default guides give 1.25, 1.4
        // and 1.5, and 2:3 wins.
        const Ratio portrait{std::min(g.width, g.height), std::max(g.width, g.height)};
        any = true;
        // 0 by 0 marks that nothing is chosen yet; without this test 0 / 0 gives NaN, which no
        // guide exceeds.
        if ((best.width == 0 && best.height == 0)
            || static_cast<long double>(portrait.height) / portrait.width
                > static_cast<long double>(best.height) / best.width)
            best = portrait;
    }
    return any ? best : fallback;
}

CAspectRatios::Ratio CAspectRatios::GetLandscapeLimit(Ratio, bool onOnly) const
{
    Ratio best{1, 1};
    for (const GUIDE &g : guides) {
        if (onOnly && !g.on)
            continue;
        const Ratio landscape{std::max(g.width, g.height), std::min(g.width, g.height)};
        // Strictly greater, so square guides never replace the starting 1:1, and of 3:2 and 6:4
        // the earlier stays.
        if (static_cast<long double>(landscape.width) / landscape.height
            > static_cast<long double>(best.width) / best.height)
            best = landscape;
    }
    return best;
}

CAspectRatios::Ratio CAspectRatios::GetLimitFor(Ratio size, bool onOnly) const
{
    // A square size goes the portrait way and comes back unchanged when no guide counts.
    if (size.height < size.width)
        return GetLandscapeLimit(size, onOnly);
    return GetPortraitLimit(size, onOnly);
}

void WriteAspectRatios(jvq::Archive &ar, const CAspectRatios &r)
{
    const bool headGuide = !HeadGuideIsDefault(r.headGuide);
    // A changed head guide brings the trim along even at its defaults, since the reader expects
    // the trim first.
    const bool trim = headGuide || !(r.trim == CAspectRatios::TRIM());
    jvq::WriteVersion(ar, headGuide ? 0x0300 : trim ? 0x0200 : 0x0100);
    ar.WriteUInt32(static_cast<std::uint32_t>(r.guides.size()));
    for (const CAspectRatios::GUIDE &g : r.guides) {
        jvq::WriteVersion(ar, 0x0100);
        WriteObjectID(ar, g.id);
        jvq::WriteArchiveString(ar, g.description);
        ar.WriteInt32(g.width);
        ar.WriteInt32(g.height);
        ar.WriteUInt32(g.colour);
        ar.WriteByte(g.on);
    }
    if (trim) {
        jvq::WriteVersion(ar, 0x0100);
        ar.WriteByte(r.trim.on);
        ar.WriteInt32(r.trim.width);
        ar.WriteInt32(r.trim.height);
    }
    if (headGuide) {
        jvq::WriteVersion(ar, 0x0100);
        ar.WriteByte(r.headGuide.on);
        ar.WriteFloat(r.headGuide.centre);
        ar.WriteFloat(r.headGuide.top);
        ar.WriteFloat(r.headGuide.bottom);
        ar.WriteInt32(r.headGuide.ovalWidth);
        ar.WriteInt32(r.headGuide.ovalHeight);
    }
}

void ReadAspectRatios(jvq::Archive &ar, CAspectRatios &r)
{
    const std::uint16_t version = jvq::ReadVersion(ar, {1, 2, 3}, "AspectRatios", 196);
    // Reset after the version is read, so an exception there leaves the target alone. It also
    // supplies the parts a 0x0100 record lacks.
    r.first = 0;
    r.guides = TSharedVector<CAspectRatios::GUIDE>();
    r.trim = CAspectRatios::TRIM();
    r.headGuide = CAspectRatios::HEADGUIDE();
    const std::uint32_t count = ar.ReadUInt32();
    for (std::uint32_t i = 0; i < count; ++i) {
        CAspectRatios::GUIDE g;
        jvq::ReadVersion(ar, {1}, "AspectRatios", 55);
        g.id = ReadObjectID(ar);
        g.description = jvq::ReadCString(ar);
        g.width = ar.ReadInt32();
        g.height = ar.ReadInt32();
        g.colour = ar.ReadUInt32();
        g.on = ar.ReadByte();
        r.guides.push_back(g);
    }
    const int major = version >> 8;
    if (major >= 2) {
        jvq::ReadVersion(ar, {1}, "AspectRatios", 179);
        r.trim.on = ar.ReadByte();
        r.trim.width = ar.ReadInt32();
        r.trim.height = ar.ReadInt32();
    }
    if (major >= 3) {
        jvq::ReadVersion(ar, {1}, "AspectRatios", 196);
        r.headGuide.on = ar.ReadByte();
        r.headGuide.centre = ar.ReadFloat();
        r.headGuide.top = ar.ReadFloat();
        r.headGuide.bottom = ar.ReadFloat();
        r.headGuide.ovalWidth = ar.ReadInt32();
        r.headGuide.ovalHeight = ar.ReadInt32();
    }
}
