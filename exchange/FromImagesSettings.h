#pragma once
// The remembered choices of "Create for unmatched images": which facts of an image go into
// which subject fields. Section "Details From Images"; the field names are kept upper-case.

#include <QString>

struct DetailsFromImagesSettings
{
    bool UseImageNo = false;
    QString ImageNoField;
    bool UseImageTag = false;
    QString ImageTagField;
    bool UseImageFilename = false;
    QString ImageFilenameField;
};

DetailsFromImagesSettings &GetDetailsFromImagesSettings();
extern const QString kDetailsFromImagesSection;

void LoadDetailsFromImagesSettings();
void SaveDetailsFromImagesSettings();
