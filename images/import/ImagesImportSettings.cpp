#include "images/import/ImagesImportSettings.h"

#include "images/ImportState.h"
#include "platform/registry/Profile.h"

namespace {

const QString kSection = QStringLiteral("Images Import");

bool ReadBool(const char *name, bool defaultValue)
{
    return GetProfileInt(kSection, QString::fromLatin1(name), defaultValue ? 1 : 0) != 0;
}

void WriteBool(const char *name, bool value)
{
    WriteProfileInt(kSection, QString::fromLatin1(name), value ? 1 : 0);
}

} // namespace

void LoadImagesImportSettings(bool firstRun)
{
    ImportReverse = ReadBool("Reverse", false);
    ImportFollowImages = ReadBool("FollowImages", false);
    ImportCreateSubject = ReadBool("CreateSubject", firstRun);
    ImportUseExif = ReadBool("UseExif", true);
}

void SaveImagesImportSettings()
{
    WriteBool("Reverse", ImportReverse);
    WriteBool("FollowImages", ImportFollowImages);
    WriteBool("CreateSubject", ImportCreateSubject);
    WriteBool("UseExif", ImportUseExif);
}
