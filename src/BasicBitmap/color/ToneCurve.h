// A tone curve: a value mapped onto 0..1, through a power curve given by its mid-tone, and out
// onto the output range.
#pragma once

#include "foundation/geometry/LinearMap.h"

namespace qmtrace {

class CToneCurve {
public:
    virtual ~CToneCurve() = default;

    // The curve passes through (p, 1 - p) of the unit square, p the mid-tone clamped to
    // [1e-9, 1 - 1e-9]: a mid-tone of 0.5 is the straight line.
    bool Set(double inLow, double inHigh, double outLow, double outHigh, double midTone);
    // For values within the input range.
    double Map(double value) const;

private:
    CLinearMap m_input;
    CLinearMap m_output;
    double m_exponent = 1.0;
};

}  // namespace qmtrace
