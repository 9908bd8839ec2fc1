#pragma once
// The four texts of a profile (description, device manufacturer and model, copyright), read
// with the ICC reader and optional device-class and colour-space filters.

#include "common/IccReader.h"

#include <QString>

#include <vector>

struct ProfileTexts {
    QString description;
    QString manufacturer;
    QString model;
    QString copyright;
};

/// Results besides the reader's own (-3 not a profile, -4 malformed, other negatives from the
/// source).
constexpr int kProfileRejected = -7;

/// 0 with the texts filled; kProfileRejected when the filters refuse the profile; else the
/// reader's failure, the texts left empty.
int ReadProfileTexts(jvq::iccReader &source, const std::vector<IccSignature> &classFilter,
                     const std::vector<IccSignature> &colorSpaceFilter, ProfileTexts &out);
/// The same from a file; a file that cannot be opened gives -1.
int ReadProfileFileTexts(const QString &absolutePath, const std::vector<IccSignature> &classFilter,
                         const std::vector<IccSignature> &colorSpaceFilter, ProfileTexts &out);
