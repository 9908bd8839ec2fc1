#pragma once
// A CMYK printer profile made by the tests themselves, so that no test depends on a
// profile that only some distributions' packages put in some folder.

#include <QByteArray>
#include <QString>

namespace testsupport {

/// The description the made profile carries.
inline constexpr const char *CmykProfileDescription = "Test CMYK press";

/// How the made profile reads the inks into colour.
enum class CmykModel {
    Plain,              // each ink takes its own primary from the white
    CyanMagentaSwapped, // the first two inks trade places: a picture read through this profile
                        // and one read without it tell apart
};

/// The bytes of a CMYK output ("prtr", Lab connection space) profile with lookup tables
/// both ways: a plain under-colour-removal separation of sRGB, good enough for transforms
/// and proofing to be built and run against it.
QByteArray CmykOutputProfile(CmykModel model = CmykModel::Plain);

/// Writes CmykOutputProfile() to path; false when the file cannot be written.
bool WriteCmykOutputProfile(const QString &path);

} // namespace testsupport
