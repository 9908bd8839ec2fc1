/*
 * Moves the colour-management record between memory and the settings store, translating two fields
 * on the way. The intent is renumbered by a pair of inverse mappings, and bitmapSpace is split
 * into a kind (0 built-in, 1 ICC file, -1 none) and a separate built-in number. Without ICM
 * support, Load leaves the fields as they are and Save writes nothing.
 */
#include "color/ColorManagementSettings.h"

#include "color/BuiltinColorSpaces.h"
#include "platform/icm/Icm.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

namespace {

const QString kSection = QStringLiteral("Color Management");

} // namespace

int ColorManagementSettings::IntentFromStored(int stored)
{
    // The two numberings differ: a stored 2 is relative colorimetric, which is 1 in memory. An
    // unknown number such as 7 falls back to perceptual.
    switch (stored) {
    case 1:
        return icm::kIntentSaturation;
    case 2:
        return icm::kIntentRelativeColorimetric;
    case 3:
        return icm::kIntentAbsoluteColorimetric;
    default:
        return icm::kIntentPerceptual;
    }
}

int ColorManagementSettings::IntentToStored(int intent)
{
    switch (intent) {
    case icm::kIntentSaturation:
        return 1;
    case icm::kIntentRelativeColorimetric:
        return 2;
    case icm::kIntentAbsoluteColorimetric:
        return 3;
    default:
        return 0;
    }
}

void ColorManagementSettings::Load()
{
    if (!icm::IsIcmSupported())
        return;
    SettingsStore &store = AppSettings();
    // A missing value keeps what the field already holds.
    if (const auto v = store.DWord(kSection, "Enabled"))
        enabled = *v != 0;
    if (const auto v = store.DWord(kSection, "SoftProofing"))
        softProofing = *v != 0;
    intent = IntentFromStored(GetProfileInt(kSection, "Intent", 0));
    switch (GetProfileInt(kSection, "BitmapSpace", 0)) {
    case 0: {
        const int std = GetProfileInt(kSection, "BitmapSpaceStd", 1);
        // Save writes 0 here when the space is a file or none, so 0 has to be accepted and read as
        // 1.
        bitmapSpace = std >= 2 && std <= kLastBuiltinSpace ? std : 1;
        break;
    }
    case 1:
        bitmapSpace = kProfileIdIccFile;
        break;
    case -1:
        bitmapSpace = kProfileIdNone;
        break;
    default:
        bitmapSpace = 1;
        break;
    }
    // Read whatever the kind is, so the chosen path survives while a built-in space is in use.
    if (const auto file = store.String(kSection, "BitmapSpaceIccFile"))
        bitmapSpaceFile = *file;
}

void ColorManagementSettings::Save() const
{
    if (!icm::IsIcmSupported())
        return;
    WriteProfileInt(kSection, "Enabled", enabled ? 1 : 0);
    WriteProfileInt(kSection, "SoftProofing", softProofing ? 1 : 0);
    WriteProfileInt(kSection, "Intent", IntentToStored(intent));
    int stored = 0;
    if (bitmapSpace == kProfileIdIccFile)
        stored = 1;
    else if (bitmapSpace == kProfileIdNone)
        stored = -1;
    WriteProfileInt(kSection, "BitmapSpace", stored);
    WriteProfileInt(kSection, "BitmapSpaceStd", IsBuiltinSpace(bitmapSpace) ? bitmapSpace : 0);
    WriteProfileString(kSection, "BitmapSpaceIccFile", bitmapSpaceFile);
    for (const char *old : {"BitmapSpaceStdCustom", "BitmapSpaceIccLink", "BitmapSpaceIcmBlob"})
        AppSettings().DeleteValue(kSection, QString::fromLatin1(old));
}

ColorManagementSettings &ColorManagementSettings::Instance()
{
    static ColorManagementSettings settings;
    return settings;
}
