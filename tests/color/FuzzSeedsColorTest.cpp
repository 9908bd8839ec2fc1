// The ICC profiles fuzzer's seeds (tests/support/FuzzSeeds.h): the profile of each built-in
// working space, as a job embeds it and the transforms use it, and the sRGB profile.
#include "color/BuiltinColorSpaces.h"
#include "platform/icm/Icm.h"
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
}

} // namespace
