/*
 * Holds the choices for forming subjects from images in one process-wide object and copies them to
 * and from their profile section. A use flag and its field name are stored independently, so a
 * fact that is switched off keeps its field.
 */
#include "exchange/FromImagesSettings.h"

#include "platform/registry/Profile.h"

// A const at namespace scope is private to its file by default; the extern declaration in the
// included header is what lets other files link to it.
const QString kDetailsFromImagesSection = QStringLiteral("Details From Images");

DetailsFromImagesSettings &GetDetailsFromImagesSettings()
{
    static DetailsFromImagesSettings settings;
    return settings;
}

void LoadDetailsFromImagesSettings()
{
    DetailsFromImagesSettings &s = GetDetailsFromImagesSettings();
    const QString &sec = kDetailsFromImagesSection;
    // The current member is passed as the default, here and below, so a missing value leaves the
    // object as it is instead of resetting it.
    s.UseImageNo = GetProfileInt(sec, QStringLiteral("UseImageNo"), s.UseImageNo ? 1 : 0) != 0;
    s.ImageNoField = GetProfileString(sec, QStringLiteral("ImageNoField"), s.ImageNoField);
    s.UseImageTag = GetProfileInt(sec, QStringLiteral("UseImageTag"), s.UseImageTag ? 1 : 0) != 0;
    s.ImageTagField = GetProfileString(sec, QStringLiteral("ImageTagField"), s.ImageTagField);
    s.UseImageFilename = GetProfileInt(sec, QStringLiteral("UseImageFilename"), s.UseImageFilename ? 1 : 0) != 0;
    s.ImageFilenameField = GetProfileString(sec, QStringLiteral("ImageFilenameField"), s.ImageFilenameField);
}

void SaveDetailsFromImagesSettings()
{
    const DetailsFromImagesSettings &s = GetDetailsFromImagesSettings();
    const QString &sec = kDetailsFromImagesSection;
    WriteProfileInt(sec, QStringLiteral("UseImageNo"), s.UseImageNo ? 1 : 0);
    WriteProfileString(sec, QStringLiteral("ImageNoField"), s.ImageNoField);
    WriteProfileInt(sec, QStringLiteral("UseImageTag"), s.UseImageTag ? 1 : 0);
    WriteProfileString(sec, QStringLiteral("ImageTagField"), s.ImageTagField);
    WriteProfileInt(sec, QStringLiteral("UseImageFilename"), s.UseImageFilename ? 1 : 0);
    WriteProfileString(sec, QStringLiteral("ImageFilenameField"), s.ImageFilenameField);
}
