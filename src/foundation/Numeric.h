// Conversions of numbers that are defined for every input.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qmtrace {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

// Cuts the fraction off. Beyond the range of int the nearest end; 0 for a NaN.
constexpr int TruncateToInt(double value) {
    if (value > INT32_MIN && value < INT32_MAX) return static_cast<int>(value);
    if (value > 0) return INT32_MAX;
    return value < 0 ? INT32_MIN : 0;
}

// Rounds half away from zero, with the ends of `TruncateToInt`.
constexpr int RoundToInt(double value) {
    return TruncateToInt(value >= 0 ? value + 0.5 : value - 0.5);
}

// Beyond the range of int the nearest end.
constexpr int SaturateToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace qmtrace
