// The ICC profiles fuzzer's seeds (tests/support/FuzzSeeds.h): the profile of each built-in
// working space, as a job embeds it and the transforms use it, the sRGB profile, and damaged
// profiles made from it (among them ones whose parts are named over and over).
#include "color/BuiltinColorSpaces.h"
#include "platform/icm/Icm.h"
#include "support/DamagedProfiles.h"
#include "support/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

// A profile's header carries the time it was made; a seed is stale only when anything else
// changed.
bool SameProfile(const QByteArray &stored, const QByteArray &made)
{
    return fuzzseeds::MaskIccTime(stored) == fuzzseeds::MaskIccTime(made);
}

TEST(FuzzSeeds, IccProfilesAsTheProgramMakesThem)
{
    for (int id = kFirstBuiltinSpace; id <= kLastBuiltinSpace; ++id)
        fuzzseeds::Seed("fuzz_icc_profiles", QStringLiteral("builtin-%1").arg(id), BuiltinSpaceProfileBytes(id), -1,
                        SameProfile);
    fuzzseeds::Seed("fuzz_icc_profiles", QStringLiteral("srgb"), icm::Profile::Srgb().Bytes(), -1, SameProfile);
    // Damaged ones the reader must refuse without building their tables: a colour table of
    // 255 points each way with none of its bytes there, and a curve of two thousand million
    // entries.
    for (const testsupport::DamagedProfile &damaged : testsupport::DamagedProfiles(icm::Profile::Srgb().Bytes())) {
        const QString name = QString::fromLatin1(damaged.name);
        if (name == QStringLiteral("16-bit table") || name == QStringLiteral("curve"))
            fuzzseeds::Seed("fuzz_icc_profiles", QStringLiteral("damaged-") + QString(name).replace(u' ', u'-'),
                            damaged.bytes, -1, SameProfile);
    }
    // Multi-process tags whose entries all name one element: a thousand entries naming a set of
    // a thousand channels that all name one curve of 300 segments (the check once walked every
    // entry, channel and segment), and two hundred entries naming one three-channel set (Little
    // CMS read the element for each).
    const QByteArray srgb = icm::Profile::Srgb().Bytes();
    fuzzseeds::Seed("fuzz_icc_profiles", QStringLiteral("damaged-entries-naming-one-element"),
                    testsupport::WithExtraTag(srgb, "D2B0", testsupport::ProcessElementsSharingOneElement(1000, 1000, 300)),
                    -1, SameProfile);
    fuzzseeds::Seed("fuzz_icc_profiles", QStringLiteral("damaged-element-read-for-each-entry"),
                    testsupport::WithExtraTag(srgb, "D2B0", testsupport::ProcessElementsSharingOneElement(200, 3, 300)),
                    -1, SameProfile);
}

} // namespace
