#pragma once
// Integer scaling as the owner-drawn controls have always done it: number * numerator / denominator through
// a 64-bit product, rounded half away from zero; -1 for a zero denominator or a result outside 32 bits.

#include <cstdint>
#include <cstdlib>

namespace ctl {

inline int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = std::int64_t(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t p = product < 0 ? -product : product;
    const std::int64_t d = denominator < 0 ? -std::int64_t(denominator) : denominator;
    std::int64_t q = (p + d / 2) / d;
    if (negative)
        q = -q;
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return int(q);
}

} // namespace ctl
