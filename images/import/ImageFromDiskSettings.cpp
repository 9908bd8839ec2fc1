#include "images/import/ImageFromDiskSettings.h"

#include "platform/registry/Profile.h"

namespace {

const QString kSection = QStringLiteral("Image From Disk");
const QString kOwnKey = QStringLiteral("ImportFromDisk");

bool ReadBool(const char *name, bool defaultValue)
{
    return GetProfileInt(kSection, QString::fromLatin1(name), defaultValue ? 1 : 0) != 0;
}

void WriteBool(const char *name, bool value)
{
    WriteProfileInt(kSection, QString::fromLatin1(name), value ? 1 : 0);
}

QString ReadText(const char *name)
{
    return GetProfileString(kSection, QString::fromLatin1(name), QString());
}

void WriteText(const char *name, const QString &value)
{
    WriteProfileString(kSection, QString::fromLatin1(name), value);
}

int ReadInt(const char *name, int defaultValue)
{
    return GetProfileInt(kSection, QString::fromLatin1(name), defaultValue);
}

void WriteInt(const char *name, int value)
{
    WriteProfileInt(kSection, QString::fromLatin1(name), value);
}

QString SharpenSection()
{
    return QStringLiteral("Sharpen\\") + kOwnKey;
}

} // namespace

CImageFromDiskSettings &CImageFromDiskSettings::Get()
{
    static CImageFromDiskSettings settings;
    return settings;
}

void CImageFromDiskSettings::Load()
{
    Path = ReadText("Path");
    FilenamePre = ReadText("FilenamePre");
    FilenameWidth = ReadInt("FilenameWidth", 1);
    FilenamePost = ReadText("FilenamePost");
    FilenameExt = ReadText("FilenameExt");
    Rotate = ReadInt("Rotate", 0);
    if (Rotate < 0 || Rotate > 3)
        Rotate = 0;
    FlipHorizontal = ReadBool("FlipHorizontal", false);
    FlipVertical = ReadBool("FlipVertical", false);
    LUT = ReadText("LUT");
    LUTs.LoadFromProfile(QStringLiteral("LUTs"), kOwnKey);
    Sharpen.Load(SharpenSection());
    Reference = ReadBool("Reference", true);
    KeepPath = ReadBool("KeepPath", true);
    Order = ReadInt("Order", 0);
}

void CImageFromDiskSettings::Save() const
{
    WriteText("Path", Path);
    WriteText("FilenamePre", FilenamePre);
    WriteInt("FilenameWidth", FilenameWidth);
    WriteText("FilenamePost", FilenamePost);
    WriteText("FilenameExt", FilenameExt);
    WriteInt("Rotate", Rotate);
    WriteBool("FlipHorizontal", FlipHorizontal);
    WriteBool("FlipVertical", FlipVertical);
    WriteText("LUT", LUT);
    LUTs.SaveToProfile(QStringLiteral("LUTs"), kOwnKey);
    Sharpen.Save(SharpenSection());
    WriteBool("Reference", Reference);
    WriteBool("KeepPath", KeepPath);
    WriteInt("Order", Order);
}

::LUT CImageFromDiskSettings::FindLUT() const
{
    if (LUT.isEmpty())
        return ::LUT();
    return LUTs.FindByName(LUT);
}

IMPORT_ADJUST CImageFromDiskSettings::GetImportAdjust() const
{
    IMPORT_ADJUST adjust;
    adjust.quarterTurns = Rotate >= 0 && Rotate <= 3 ? Rotate : 0;
    adjust.flipVertical = FlipVertical ? 1 : 0;
    adjust.flipHorizontal = FlipHorizontal ? 1 : 0;
    adjust.lut = FindLUT();
    adjust.sharpen = Sharpen;
    return adjust;
}
