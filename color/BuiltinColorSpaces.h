#pragma once
// The nine built-in RGB working spaces, given by gamma, primaries and white point, and the
// colour mathematics that turns one into a calibrated description (D50 colorants and
// gammas) from which a matrix-shaper profile is made.

#include "platform/icm/Icm.h"

#include <QByteArray>
#include <QString>

#include <array>

constexpr int kFirstBuiltinSpace = 1;
constexpr int kLastBuiltinSpace = 9;

// Gamma, then x, y of the red, green and blue primaries and of the white point.
using BuiltinSpaceRow = std::array<double, 9>;

// Row 0 is all zero and never used.
const BuiltinSpaceRow &BuiltinSpace(int id);
bool IsBuiltinSpace(int id);
// The name shown in the settings ("sRGB", "Adobe RGB (1998)", ...).
QString BuiltinSpaceName(int id);
// The short name matched against printer profile descriptions ("Adobe RGB", "PAL/SECAM", ...).
QString BuiltinSpaceShortName(int id);

// Gammas and the D50-adapted colorants of the space. Throws CMyException with
// "matrix is not invertable!" when the primaries do not span a colour space.
icm::CalibratedDescription ComputeCalibratedDescription(const BuiltinSpaceRow &row);

// The 3x3 inverse by LU decomposition with full pivoting (row-major), as the description
// needs it; exposed for the Bradford adaptation and for tests.
using Matrix3 = std::array<double, 9>;
Matrix3 InvertMatrix3(const Matrix3 &m);
// The Bradford adaptation from the given white (XYZ) to D50.
Matrix3 BradfordToD50(const std::array<double, 3> &white);

// The ICC bytes of a built-in space: the matrix-shaper profile of its calibrated
// description, as the colour transforms use it. Empty for an id outside 1 to 9.
QByteArray BuiltinSpaceProfileBytes(int id);
