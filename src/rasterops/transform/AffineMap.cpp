/*
 * Solves the inverse of a six-coefficient map once, when it is set, so mapping a point either way
 * afterwards takes only multiplications and additions.
 */
#include "rasterops/transform/AffineMap.h"

#include <cmath>

#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

constexpr double kLeastDeterminant = 1e-20;
constexpr char kTextBadVertices[] = "頂点の指定が、正しくありません。";

}  // namespace

bool CAffineMap::Set(double a, double b, double c, double d, double e, double f, int /*reserved1*/,
                     int /*reserved2*/) {
    m_a = a;
    m_b = b;
    m_c = c;
    m_d = d;
    m_e = e;
    m_f = f;
    const double det = a * e - b * d;
    // The limit is absolute: a uniform scale of 1e-11 gives 1e-22 and is refused.
    if (std::fabs(det) < kLeastDeterminant) return ReportError(kTextBadVertices);
    // With a = 2, e = 4, c = 10, f = 8 and b = d = 0, (1, 1) maps to (12, 12); the inverse offsets
    // -5 and -2 bring it back.
    m_ia = e / det;
    m_ib = -b / det;
    m_ic = (b * f - c * e) / det;
    m_id = -d / det;
    m_ie = a / det;
    m_if = (c * d - a * f) / det;
    return true;
}

bool CAffineMap::InverseMap(double* outX, double* outY, double x, double y) const {
    *outX = m_ia * x + m_ib * y + m_ic;
    *outY = m_id * x + m_ie * y + m_if;
    return true;
}

bool CAffineMap::ForwardMap(double* outX, double* outY, double x, double y) const {
    *outX = m_a * x + m_b * y + m_c;
    *outY = m_d * x + m_e * y + m_f;
    return true;
}

// One piece is enough, since an affine map keeps straight edges straight.
int CAffineMap::GetEdgeDivisionCount(const POINT* /*from*/, const POINT* /*to*/) const {
    return 1;
}

// Even steps along a span stay even in the source, so its two mapped ends determine every position
// between.
int CAffineMap::GetSpanDivisionCount(const POINT* /*from*/, const POINT* /*to*/) const {
    return 1;
}

}  // namespace qmtrace
