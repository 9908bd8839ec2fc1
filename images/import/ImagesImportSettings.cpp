/*
 * Keeps four flags of the shared import state in the profile as 0 or 1, reading any nonzero value
 * as true. Load and save must use the same key for each flag.
 */
#include "images/import/ImagesImportSettings.h"

#include "images/ImportState.h"
#include "platform/registry/Profile.h"

namespace {

const QString kImportSection = QStringLiteral("Images Import");

bool ReadImportBool(const char *name, bool defaultValue)
{
    return GetProfileInt(kImportSection, QString::fromLatin1(name), defaultValue ? 1 : 0) != 0;
}

void WriteImportBool(const char *name, bool value)
{
    WriteProfileInt(kImportSection, QString::fromLatin1(name), value ? 1 : 0);
}

} // namespace

void LoadImagesImportSettings(bool firstRun)
{
    ImportReverse = ReadImportBool("Reverse", false);
    ImportFollowImages = ReadImportBool("FollowImages", false);
    // The default counts only while the key is missing; once SaveImagesImportSettings has written
    // it, the stored value decides.
    ImportCreateSubject = ReadImportBool("CreateSubject", firstRun);
    ImportUseExif = ReadImportBool("UseExif", true);
}

void SaveImagesImportSettings()
{
    WriteImportBool("Reverse", ImportReverse);
    WriteImportBool("FollowImages", ImportFollowImages);
    WriteImportBool("CreateSubject", ImportCreateSubject);
    WriteImportBool("UseExif", ImportUseExif);
}
