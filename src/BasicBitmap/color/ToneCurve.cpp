/*
 * Set must run first to fix the two linear maps and the exponent; Map then passes a value through
 * the input map, the power and the output map.
 */
#include "BasicBitmap/color/ToneCurve.h"

#include <algorithm>
#include <cmath>

namespace qmtrace {

namespace {

constexpr double kMinMidTone = 0.000000001;
constexpr double kMaxMidTone = 0.999999999;

}  // namespace

bool CToneCurve::Set(double inLow, double inHigh, double outLow, double outHigh, double midTone) {
    const double p = std::clamp(midTone, kMinMidTone, kMaxMidTone);
    m_input.Set(inLow, 0.0, inHigh, 1.0);
    // The exponent e solves p^e = 1 - p. For p = 0.25 it is about 0.2075, which takes 0.25 to
    // 0.75. The clamp keeps both logarithms finite and non-zero.
    m_exponent = std::log(1 - p) / std::log(p);
    return m_output.Set(0.0, outLow, 1.0, outHigh);
}

double CToneCurve::Map(double value) const {
    const double t = m_input.Evaluate(value);
    return m_output.Evaluate(std::pow(t, m_exponent));
}

}  // namespace qmtrace
