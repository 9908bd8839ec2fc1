#include "images/import/ImageFromHotSettings.h"

#include "platform/registry/Profile.h"

namespace {

const QString kSection = QStringLiteral("Images From Hot");
// The key of the hot sources' own LUT list and sharpen profile.
const QString kOwnKey = QStringLiteral("ImportFromHot");

bool ReadBool(const char *name)
{
    return GetProfileInt(kSection, QString::fromLatin1(name), 0) != 0;
}

void WriteBool(const char *name, bool value)
{
    WriteProfileInt(kSection, QString::fromLatin1(name), value ? 1 : 0);
}

} // namespace

CImagesFromHotSettings &CImagesFromHotSettings::Get()
{
    static CImagesFromHotSettings settings;
    return settings;
}

void CImagesFromHotSettings::Load()
{
    OnClipboard = ReadBool("OnClipboard");
    OnVortane = ReadBool("OnVortane");
    Rotate = GetProfileInt(kSection, QStringLiteral("Rotate"), 0);
    if (Rotate < 0 || Rotate > 3)
        Rotate = 0;
    FlipHorizontal = ReadBool("FlipHorizontal");
    FlipVertical = ReadBool("FlipVertical");
    LUT = GetProfileString(kSection, QStringLiteral("LUT"), QString());
    LUTs.LoadFromProfile(QStringLiteral("LUTs"), kOwnKey);
    Sharpen.Load(QStringLiteral("Sharpen\\") + kOwnKey);
}

void CImagesFromHotSettings::Save() const
{
    WriteBool("OnClipboard", OnClipboard);
    WriteBool("OnVortane", OnVortane);
    WriteProfileInt(kSection, QStringLiteral("Rotate"), Rotate);
    WriteBool("FlipHorizontal", FlipHorizontal);
    WriteBool("FlipVertical", FlipVertical);
    WriteProfileString(kSection, QStringLiteral("LUT"), LUT);
    LUTs.SaveToProfile(QStringLiteral("LUTs"), kOwnKey);
    Sharpen.Save(QStringLiteral("Sharpen\\") + kOwnKey);
}

IMPORT_ADJUST CImagesFromHotSettings::MakeAdjust() const
{
    IMPORT_ADJUST adjust;
    adjust.quarterTurns = Rotate;
    adjust.flipVertical = FlipVertical ? 1 : 0;
    adjust.flipHorizontal = FlipHorizontal ? 1 : 0;
    if (!LUT.isEmpty())
        adjust.lut = LUTs.FindByName(LUT);
    adjust.sharpen = Sharpen;
    return adjust;
}
