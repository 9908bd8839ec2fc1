#pragma once
// The one set of "Details From Images" choices of the process (the record is the image
// import's) and their section "Details From Images"; the field names are kept upper-case.

#include "images/import/ImportMatching.h"

#include <QString>

DetailsFromImagesSettings &GetDetailsFromImagesSettings();
extern const QString kDetailsFromImagesSection;

void LoadDetailsFromImagesSettings();
void SaveDetailsFromImagesSettings();
