/*
 * Holds the images export's choices in one shared object and moves them between that object and
 * the profile. Load fills every field, replacing an unusable folder mode, file type or depth with
 * its default, and Save writes the same value names back. The look-up tables and the sharpen
 * profile go through their own classes under a separate key. Changes made to the object reach the
 * profile only when Save is called.
 */
#include "export/ImageExportSettings.h"

#include "platform/registry/Profile.h"

namespace {

const QString kSection = QStringLiteral("Image Export");
// The export's own key for its LUT list and sharpen profile, apart from the hot import's.
const QString kOwnKey = QStringLiteral("ImageExport");

// Searches the offered list itself, so a format added to ImageExportFileTypes is accepted by Load
// without a change here.
bool IsKnownType(int code)
{
    for (const ImageExportFileType &t : ImageExportFileTypes()) {
        if (t.code == code)
            return true;
    }
    return false;
}

bool ReadBool(const char *name, bool defaultValue)
{
    // Flags are stored as integers, and any value other than 0 reads as true.
    return GetProfileInt(kSection, QString::fromLatin1(name), defaultValue ? 1 : 0) != 0;
}

void WriteBool(const char *name, bool value)
{
    WriteProfileInt(kSection, QString::fromLatin1(name), value ? 1 : 0);
}

QString ReadText(const char *name, const QString &defaultValue = QString())
{
    return GetProfileString(kSection, QString::fromLatin1(name), defaultValue);
}

void WriteText(const char *name, const QString &value)
{
    WriteProfileString(kSection, QString::fromLatin1(name), value);
}

} // namespace

const std::array<ImageExportFileType, 7> &ImageExportFileTypes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<ImageExportFileType, 7> types{{
        {"JPEG (JPG)", 10},
        {"PNG (PNG)", 75},
        {"TIFF (TIF)", 3},
        {"TARGA (TGA)", 4},
        {"Windows bitmap (BMP)", 6},
        {"PCX (PCX)", 1},
        {"MacPict (PCT)", 56},
    }};
    return types;
}

CImageExportSettings &CImageExportSettings::Get()
{
    static CImageExportSettings settings;
    return settings;
}

// Values missing from the profile take the defaults given here, which repeat the field
// initialisers in the class; change both together.
void CImageExportSettings::Load()
{
    Path = ReadText("Path");
    OriginalFilename = ReadBool("OriginalFilename", false);
    Folder = GetProfileInt(kSection, QStringLiteral("Folder"), 0);
    // Only modes 0 to 3 exist, so a stored 7 becomes 0, no subfolders.
    if (Folder < 0 || Folder > 3)
        Folder = 0;
    Field = ReadText("Field");
    FilenamePre = ReadText("FilenamePre");
    FilenamePost = ReadText("FilenamePost");
    FilenameExt = ReadText("FilenameExt", QStringLiteral("jpg"));
    Type = GetProfileInt(kSection, QStringLiteral("Type"), 10);
    // A code outside the offered list falls back to 10, the JPEG entry.
    if (!IsKnownType(Type))
        Type = 10;
    Bits = GetProfileInt(kSection, QStringLiteral("Bits"), 24);
    // Only 8 and 24 are accepted; a stored 16 becomes 24.
    if (Bits != 8 && Bits != 24)
        Bits = 24;
    SameSize = ReadBool("SameSize", true);
    SizeX = GetProfileInt(kSection, QStringLiteral("SizeX"), 100);
    SizeY = GetProfileInt(kSection, QStringLiteral("SizeY"), 100);
    DPI = GetProfileInt(kSection, QStringLiteral("DPI"), 75);
    LUT = ReadText("LUT");
    LUTs.LoadFromProfile(QStringLiteral("LUTs"), kOwnKey);
    Sharpen.Load(QStringLiteral("Sharpen\\") + kOwnKey);
    DoSelected = ReadBool("DoSelected", false);
    DoFiltered = ReadBool("DoFiltered", false);
    DoOff = ReadBool("DoOff", false);
    TransparencyUse = ReadBool("TransparencyUse", false);
    // The profile holds signed integers. A colour of the form 0x00BBGGRR is at most 0x00FFFFFF, so
    // the casts here and in Save leave it unchanged.
    TransparencyColor = static_cast<std::uint32_t>(GetProfileInt(kSection, QStringLiteral("TransparencyColor"), 0));
}

// Each name must match the one Load reads, or the value silently returns to its default at the
// next start.
void CImageExportSettings::Save() const
{
    WriteText("Path", Path);
    WriteBool("OriginalFilename", OriginalFilename);
    WriteProfileInt(kSection, QStringLiteral("Folder"), Folder);
    WriteText("Field", Field);
    WriteText("FilenamePre", FilenamePre);
    WriteText("FilenamePost", FilenamePost);
    WriteText("FilenameExt", FilenameExt);
    WriteProfileInt(kSection, QStringLiteral("Type"), Type);
    WriteProfileInt(kSection, QStringLiteral("Bits"), Bits);
    WriteBool("SameSize", SameSize);
    WriteProfileInt(kSection, QStringLiteral("SizeX"), SizeX);
    WriteProfileInt(kSection, QStringLiteral("SizeY"), SizeY);
    WriteProfileInt(kSection, QStringLiteral("DPI"), DPI);
    WriteText("LUT", LUT);
    WriteBool("DoSelected", DoSelected);
    WriteBool("DoFiltered", DoFiltered);
    WriteBool("DoOff", DoOff);
    WriteBool("TransparencyUse", TransparencyUse);
    WriteProfileInt(kSection, QStringLiteral("TransparencyColor"), static_cast<int>(TransparencyColor));
    LUTs.SaveToProfile(QStringLiteral("LUTs"), kOwnKey);
    Sharpen.Save(QStringLiteral("Sharpen\\") + kOwnKey);
}
