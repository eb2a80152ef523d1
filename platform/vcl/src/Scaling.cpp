/*
 * Does the scaling in whole numbers: the ratio functions pair a measured value with its design
 * constant, and ScaledFontHeight goes through Apply to MulDivRounded.
 */
#include "Scaling.h"

#include <cstdint>
#include <limits>

int MulDivRounded(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    // The product of two ints fits in 64 bits, as does the negation of the smallest int.
    const std::int64_t product = std::int64_t{number} * numerator;
    const std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = denominator < 0 ? -std::int64_t{denominator} : denominator;
    // Adding half the divisor rounds the magnitude: for -11 × 120 / 96, (1320 + 48) / 96 gives 14,
    // and the sign is put back afterwards as -14.
    std::int64_t quotient = (magnitude + divisor / 2) / divisor;
    if ((product < 0) != (denominator < 0))
        quotient = -quotient;
    // A range symmetric about 0, as the system's: a result and its negation fit alike.
    if (quotient > std::numeric_limits<int>::max() || quotient < -std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(quotient);
}

ScaleRatio ResolutionRatio(int screenPixelsPerInch) {
    return {screenPixelsPerInch, kDesignPixelsPerInch};
}

ScaleRatio TextHeightRatio(int textHeight) {
    return {textHeight, kDesignTextHeight};
}

int ScaledFontHeight(int height, ScaleRatio ratio) {
    return ratio.Apply(height != 0 ? height : kDefaultFontHeight);
}
