/*
 * Keeps the settings of the hot sources in one shared instance, reads and writes them in their own
 * profile section, and turns them into the adjustments for an import. The LUT list and the sharpen
 * values are stored under a separate key, apart from those of the import from disk. MakeAdjust
 * returns a value built from the fields at that moment.
 */
#include "images/import/ImageFromHotSettings.h"

#include "platform/registry/Profile.h"

namespace {

const QString kHotSection = QStringLiteral("Images From Hot");
// The key of the hot sources' own LUT list and sharpen profile.
const QString kHotOwnKey = QStringLiteral("ImportFromHot");

bool ReadHotBool(const char *name)
{
    // The default is 0, so a flag that was never stored is off.
    return GetProfileInt(kHotSection, QString::fromLatin1(name), 0) != 0;
}

void WriteHotBool(const char *name, bool value)
{
    WriteProfileInt(kHotSection, QString::fromLatin1(name), value ? 1 : 0);
}

} // namespace

CImagesFromHotSettings &CImagesFromHotSettings::Get()
{
    static CImagesFromHotSettings settings;
    return settings;
}

void CImagesFromHotSettings::Load()
{
    OnClipboard = ReadHotBool("OnClipboard");
    OnVortane = ReadHotBool("OnVortane");
    Rotate = GetProfileInt(kHotSection, QStringLiteral("Rotate"), 0);
    if (Rotate < 0 || Rotate > 3)
        Rotate = 0;
    FlipHorizontal = ReadHotBool("FlipHorizontal");
    FlipVertical = ReadHotBool("FlipVertical");
    LUT = GetProfileString(kHotSection, QStringLiteral("LUT"), QString());
    LUTs.LoadFromProfile(QStringLiteral("LUTs"), kHotOwnKey);
    Sharpen.Load(QStringLiteral("Sharpen\\") + kHotOwnKey);
}

void CImagesFromHotSettings::Save() const
{
    WriteHotBool("OnClipboard", OnClipboard);
    WriteHotBool("OnVortane", OnVortane);
    WriteProfileInt(kHotSection, QStringLiteral("Rotate"), Rotate);
    WriteHotBool("FlipHorizontal", FlipHorizontal);
    WriteHotBool("FlipVertical", FlipVertical);
    WriteProfileString(kHotSection, QStringLiteral("LUT"), LUT);
    LUTs.SaveToProfile(QStringLiteral("LUTs"), kHotOwnKey);
    Sharpen.Save(QStringLiteral("Sharpen\\") + kHotOwnKey);
}

IMPORT_ADJUST CImagesFromHotSettings::MakeAdjust() const
{
    IMPORT_ADJUST adjust;
    // Taken without a check: Load keeps it in 0 to 3, and code that sets the field has to do the
    // same.
    adjust.quarterTurns = Rotate;
    adjust.flipVertical = FlipVertical ? 1 : 0;
    adjust.flipHorizontal = FlipHorizontal ? 1 : 0;
    // Without a name, adjust.lut stays as IMPORT_ADJUST creates it.
    if (!LUT.isEmpty())
        adjust.lut = LUTs.FindByName(LUT);
    adjust.sharpen = Sharpen;
    return adjust;
}
