// The coordinate map of the colour transform engine: an affine matrix kept together with its
// inverse, because the engine maps the region outline forward and every span end back.
#pragma once

#include "platform/Types.h"

namespace qmtrace {

class CAffineMap : public CObject {
public:
    CAffineMap() = default;

    // Keeps the forward matrix and computes the inverse; a determinant below 1e-20 in magnitude
    // is refused. The two reserved words are accepted for the callers' sake and not used.
    bool Set(double a, double b, double c, double d, double e, double f, int reserved1 = 0,
             int reserved2 = 0);

    // Destination to source. Never fails for the affine map.
    virtual bool InverseMap(double* outX, double* outY, double x, double y) const;
    // Source to destination.
    virtual bool ForwardMap(double* outX, double* outY, double x, double y) const;
    // The number of pieces an outline edge is cut into before it is mapped.
    virtual int GetEdgeDivisionCount(const POINT* from, const POINT* to) const;
    // The number of pieces a destination span is cut into before it is rendered.
    virtual int GetSpanDivisionCount(const POINT* from, const POINT* to) const;
    // Whether the map renders spans itself; the affine map leaves them to the span renderer.
    virtual bool UsesKindRenderer() const { return false; }
    virtual int GetKind() const { return kAffineMapKind; }

    static constexpr int kAffineMapKind = 9;

    // The region scan may be split into tasks.
    bool m_bAllowTasks = true;
    // x' = a·x + b·y + c, y' = d·x + e·y + f.
    double m_a = 1.0, m_b = 0.0, m_c = 0.0, m_d = 0.0, m_e = 1.0, m_f = 0.0;
    // The inverse, in the same order.
    double m_ia = 1.0, m_ib = 0.0, m_ic = 0.0, m_id = 0.0, m_ie = 1.0, m_if = 0.0;
};

}  // namespace qmtrace
