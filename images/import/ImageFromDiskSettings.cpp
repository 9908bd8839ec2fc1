/*
 * Holds the settings of the import from disk and moves them between one shared instance and the
 * stored profile. The small helpers fix the section and convert names and flags, so Load and Save
 * give little more than their keys; a key has to be spelt the same in both, or its value is lost
 * between runs. The LUT list and the sharpen values are stored apart, under a key of their own.
 * GetImportAdjust condenses the corrections into the one value that an import works from.
 */
#include "images/import/ImageFromDiskSettings.h"

#include "platform/registry/Profile.h"

namespace {

const QString kDiskSection = QStringLiteral("Image From Disk");
const QString kDiskOwnKey = QStringLiteral("ImportFromDisk");

bool ReadDiskBool(const char *name, bool defaultValue)
{
    // A stored number other than 0 reads as true, and a missing one gives the default.
    return GetProfileInt(kDiskSection, QString::fromLatin1(name), defaultValue ? 1 : 0) != 0;
}

void WriteDiskBool(const char *name, bool value)
{
    WriteProfileInt(kDiskSection, QString::fromLatin1(name), value ? 1 : 0);
}

QString ReadDiskText(const char *name)
{
    return GetProfileString(kDiskSection, QString::fromLatin1(name), QString());
}

void WriteDiskText(const char *name, const QString &value)
{
    WriteProfileString(kDiskSection, QString::fromLatin1(name), value);
}

int ReadInt(const char *name, int defaultValue)
{
    return GetProfileInt(kDiskSection, QString::fromLatin1(name), defaultValue);
}

void WriteInt(const char *name, int value)
{
    WriteProfileInt(kDiskSection, QString::fromLatin1(name), value);
}

QString SharpenSection()
{
    return QStringLiteral("Sharpen\\") + kDiskOwnKey;
}

} // namespace

CImageFromDiskSettings &CImageFromDiskSettings::Get()
{
    static CImageFromDiskSettings settings;
    return settings;
}

void CImageFromDiskSettings::Load()
{
    Path = ReadDiskText("Path");
    FilenamePre = ReadDiskText("FilenamePre");
    FilenameWidth = ReadInt("FilenameWidth", 1);
    FilenamePost = ReadDiskText("FilenamePost");
    FilenameExt = ReadDiskText("FilenameExt");
    Rotate = ReadInt("Rotate", 0);
    // The stored number can be anything, so 4 or -1 becomes no rotation.
    if (Rotate < 0 || Rotate > 3)
        Rotate = 0;
    FlipHorizontal = ReadDiskBool("FlipHorizontal", false);
    FlipVertical = ReadDiskBool("FlipVertical", false);
    LUT = ReadDiskText("LUT");
    LUTs.LoadFromProfile(QStringLiteral("LUTs"), kDiskOwnKey);
    Sharpen.Load(SharpenSection());
    Reference = ReadDiskBool("Reference", true);
    KeepPath = ReadDiskBool("KeepPath", true);
    Order = ReadInt("Order", 0);
}

void CImageFromDiskSettings::Save() const
{
    WriteDiskText("Path", Path);
    WriteDiskText("FilenamePre", FilenamePre);
    WriteInt("FilenameWidth", FilenameWidth);
    WriteDiskText("FilenamePost", FilenamePost);
    WriteDiskText("FilenameExt", FilenameExt);
    WriteInt("Rotate", Rotate);
    WriteDiskBool("FlipHorizontal", FlipHorizontal);
    WriteDiskBool("FlipVertical", FlipVertical);
    WriteDiskText("LUT", LUT);
    LUTs.SaveToProfile(QStringLiteral("LUTs"), kDiskOwnKey);
    Sharpen.Save(SharpenSection());
    WriteDiskBool("Reference", Reference);
    WriteDiskBool("KeepPath", KeepPath);
    WriteInt("Order", Order);
}

::LUT CImageFromDiskSettings::FindLUT() const
{
    // The member LUT hides the type of the same name here, hence the leading colons. An empty name
    // is answered without searching the list.
    if (LUT.isEmpty())
        return ::LUT();
    return LUTs.FindByName(LUT);
}

IMPORT_ADJUST CImageFromDiskSettings::GetImportAdjust() const
{
    IMPORT_ADJUST adjust;
    // Rotate is a public field that may have changed since Load, so its range is checked again: 3
    // stays 3, 5 becomes 0.
    adjust.quarterTurns = Rotate >= 0 && Rotate <= 3 ? Rotate : 0;
    adjust.flipVertical = FlipVertical ? 1 : 0;
    adjust.flipHorizontal = FlipHorizontal ? 1 : 0;
    adjust.lut = FindLUT();
    adjust.sharpen = Sharpen;
    return adjust;
}
