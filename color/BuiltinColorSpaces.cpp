/*
 * Turns an id from a fixed table of RGB spaces into names, a numeric row or the bytes of an ICC
 * profile. For a profile, the row's chromaticities become XYZ columns, the columns are scaled so
 * that they add up to the white point, and the result is adapted to D50 before it goes to the
 * profile writer. Matrices are row-major, nine values each. The tables are constant and no call
 * depends on an earlier one; a singular matrix ends in a CMyException.
 */
#include "color/BuiltinColorSpaces.h"

#include "common/MyException.h"
#include "platform/com/HResult.h"

#include <algorithm>
#include <cmath>

namespace {

// Row order, as ComputeCalibratedDescription reads it: gamma, then x and y of red, green, blue and
// white.
struct SpaceEntry {
    const char *shown;
    const char *shortName;
    BuiltinSpaceRow row;
};

// The id is the index, so the order of entries must not change. Entry 0 is the blank row handed
// out for unknown ids.
const std::array<SpaceEntry, 10> kSpaces = {{
    {"", "", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"sRGB", "sRGB", {2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329}},
    {"Adobe RGB (1998)", "Adobe RGB", {2.2, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.329}},
    {"Apple RGB", "Apple RGB", {1.8, 0.625, 0.34, 0.28, 0.595, 0.155, 0.07, 0.3127, 0.329}},
    {"CIE RGB", "CIE RGB", {2.2, 0.735, 0.265, 0.274, 0.717, 0.167, 0.009, 0.3333, 0.3333}},
    {"ColorMatch RGB", "ColorMatch RGB", {1.8, 0.63, 0.34, 0.295, 0.605, 0.155, 0.077, 0.3457, 0.3585}},
    {"NTSC (1953)", "NTSC", {2.2, 0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.3101, 0.3162}},
    {"EBU (PAL/SECAM)", "PAL/SECAM", {2.2, 0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3127, 0.329}},
    {"SMPTE-C", "SMPTE-C", {2.2, 0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.329}},
    {"Wide Gamut RGB", "Wide Gamut RGB", {2.2, 0.7347, 0.2653, 0.1152, 0.8264, 0.1566, 0.0177, 0.3457, 0.3585}},
}};

constexpr std::array<double, 3> kD50 = {0.9642, 1.0, 0.8249};
constexpr Matrix3 kBradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};

Matrix3 Multiply(const Matrix3 &a, const Matrix3 &b)
{
    // Must start at zero, as the loops add into it.
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return r;
}

std::array<double, 3> Apply(const Matrix3 &m, const std::array<double, 3> &v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Scales a chromaticity to Y = 1: 0.3127, 0.329 gives about 0.9505, 1, 1.0891. y must not be zero.
std::array<double, 3> XyToXyz(double x, double y)
{
    return {x / y, 1.0, (1.0 - x - y) / y};
}

[[noreturn]] void Fail(const char *text)
{
    throw CMyException(E_FAIL, QString::fromLatin1(text));
}

} // namespace

// An unknown id gets the all-zero row instead of an error, so callers that need a real space check
// IsBuiltinSpace first.
const BuiltinSpaceRow &BuiltinSpace(int id)
{
    return kSpaces[IsBuiltinSpace(id) ? std::size_t(id) : 0].row;
}

bool IsBuiltinSpace(int id)
{
    return id >= kFirstBuiltinSpace && id <= kLastBuiltinSpace;
}

QString BuiltinSpaceName(int id)
{
    return IsBuiltinSpace(id) ? QString::fromLatin1(kSpaces[std::size_t(id)].shown) : QString();
}

QString BuiltinSpaceShortName(int id)
{
    return IsBuiltinSpace(id) ? QString::fromLatin1(kSpaces[std::size_t(id)].shortName) : QString();
}

Matrix3 InvertMatrix3(const Matrix3 &m)
{
    // LU decomposition with full pivoting: P A Q = L U.
    double a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] = m[i * 3 + j];
    // The zero test is relative to the largest entry, so scaling the whole matrix does not change
    // whether it counts as singular.
    double largest = 0.0;
    for (double v : m)
        largest = std::max(largest, std::fabs(v));
    // Rounding leaves dependent rows a hair off zero; such a pivot counts as zero.
    const double tiny = largest * 1e-12;
    int rowPerm[3] = {0, 1, 2};
    int colPerm[3] = {0, 1, 2};
    for (int k = 0; k < 3; ++k) {
        int pr = k, pc = k;
        double best = 0.0;
        for (int i = k; i < 3; ++i)
            for (int j = k; j < 3; ++j)
                if (std::fabs(a[i][j]) > best) {
                    best = std::fabs(a[i][j]);
                    pr = i;
                    pc = j;
                }
        // The comparison includes equality so that an all-zero matrix, where both sides are 0,
        // fails here too.
        if (best <= tiny)
            Fail("matrix is not invertable!");
        if (pr != k) {
            // Whole rows are swapped, including the multipliers already stored left of column k,
            // so that L stays in step with rowPerm.
            for (int j = 0; j < 3; ++j)
                std::swap(a[k][j], a[pr][j]);
            std::swap(rowPerm[k], rowPerm[pr]);
        }
        if (pc != k) {
            for (int i = 0; i < 3; ++i)
                std::swap(a[i][k], a[i][pc]);
            std::swap(colPerm[k], colPerm[pc]);
        }
        for (int i = k + 1; i < 3; ++i) {
            // The multiplier takes the place of the entry it eliminates; L's diagonal of ones is
            // implied, so forward substitution needs no division.
            a[i][k] /= a[k][k];
            for (int j = k + 1; j < 3; ++j)
                a[i][j] -= a[i][k] * a[k][j];
        }
    }
    // Solve for each unit vector: forward substitution with L, back substitution with U.
    Matrix3 inverse{};
    for (int unit = 0; unit < 3; ++unit) {
        double b[3];
        for (int i = 0; i < 3; ++i)
            b[i] = rowPerm[i] == unit ? 1.0 : 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < i; ++j)
                b[i] -= a[i][j] * b[j];
        for (int i = 2; i >= 0; --i) {
            for (int j = i + 1; j < 3; ++j)
                b[i] -= a[i][j] * b[j];
            if (a[i][i] == 0.0)
                Fail("matrix LR solution does not exist!");
            b[i] /= a[i][i];
        }
        // Undo the column permutation: solution row colPerm[i] is b[i].
        for (int i = 0; i < 3; ++i)
            inverse[colPerm[i] * 3 + unit] = b[i];
    }
    return inverse;
}

// Scales the white's cone responses to those of D50 and converts back. The product applies right
// to left; a white equal to kD50 gives the identity, up to rounding.
Matrix3 BradfordToD50(const std::array<double, 3> &white)
{
    const auto source = Apply(kBradford, white);
    const auto target = Apply(kBradford, kD50);
    const Matrix3 scale = {target[0] / source[0], 0, 0, 0, target[1] / source[1], 0, 0, 0, target[2] / source[2]};
    return Multiply(InvertMatrix3(kBradford), Multiply(scale, kBradford));
}

icm::CalibratedDescription ComputeCalibratedDescription(const BuiltinSpaceRow &row)
{
    const auto r = XyToXyz(row[1], row[2]);
    const auto g = XyToXyz(row[3], row[4]);
    const auto b = XyToXyz(row[5], row[6]);
    const auto w = XyToXyz(row[7], row[8]);
    const Matrix3 p = {r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    // Solves p * s = w: the weights with which full red, green and blue add up to the white point.
    const auto s = Apply(InvertMatrix3(p), w);
    const Matrix3 m = {p[0] * s[0], p[1] * s[1], p[2] * s[2], p[3] * s[0], p[4] * s[1],
                       p[5] * s[2], p[6] * s[0], p[7] * s[1], p[8] * s[2]};
    const Matrix3 adapted = Multiply(BradfordToD50(w), m);
    icm::CalibratedDescription d;
    // The three channels share one gamma.
    d[0] = d[1] = d[2] = float(row[0]);
    // The description holds the matrix column by column after the gammas: adapted[3], row 1 of
    // red, goes to d[4].
    for (int column = 0; column < 3; ++column)
        for (int i = 0; i < 3; ++i)
            d[3 + column * 3 + i] = float(adapted[i * 3 + column]);
    return d;
}

QByteArray BuiltinSpaceProfileBytes(int id)
{
    // Returns empty bytes for an unknown id; the blank row would otherwise bring a division by y =
    // 0.
    if (!IsBuiltinSpace(id))
        return QByteArray();
    return icm::Profile::MatrixShaper(ComputeCalibratedDescription(BuiltinSpace(id))).Bytes();
}
