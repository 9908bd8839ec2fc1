#pragma once
// The rounding every crop value of the Images screen goes through before it is stored.

#include <cmath>

/// Rounds to hundredths, halves away from zero.
inline double ImagesRound2(double value)
{
    return std::round(value * 100.0) / 100.0;
}
