#include "rasterops/regionscan/CoordinateMap.h"

#include <algorithm>
#include <cmath>

#include "foundation/Numeric.h"

namespace qmtrace {
namespace {

constexpr int kAutomaticGrid = 0;
constexpr int kFinerGrid = -1;

// The grid of one axis from the two coefficients that stretch it: 1.3 gives 1, 1.8 gives 2.
int AutomaticGrid(double p, double q) {
    return std::max(1, RoundToInt(std::max(std::fabs(p), std::fabs(q)) + 0.2 - 0.5));
}

int ChooseGrid(int given, double p, double q) {
    if (given == kAutomaticGrid) return AutomaticGrid(p, q);
    // The automatic grid of an enlargement beyond the range of int is the largest already.
    if (given == kFinerGrid) return SaturateToInt(int64_t{AutomaticGrid(p, q)} + 1);
    return given;
}

}  // namespace

void ClearTransformWarning(RASTER_TRANSFORM_WARNING* warning) {
    if (warning) *warning = {0, nullptr, 0};
}

void SetTransformWarning(RASTER_TRANSFORM_WARNING* warning, const char* message) {
    if (!warning) return;
    warning->bSet = 1;
    warning->lpszMessage = message;
}

void CAffineGridMap::Set(double a, double b, double c, double d, double e, double f, int gridX,
                         int gridY) {
    m_a = a;
    m_b = b;
    m_c = c;
    m_d = d;
    m_e = e;
    m_f = f;
    m_gridX = ChooseGrid(gridX, a, d);
    m_gridY = ChooseGrid(gridY, b, e);
}

bool CAffineGridMap::Map(int64_t& mappedX, int64_t& mappedY, int64_t x, int64_t y, int gridX,
                         int gridY) {
    const double sx = static_cast<double>(x);
    const double sy = static_cast<double>(y);
    mappedX = RoundToInt(gridX * (m_a * sx / gridX + m_b * sy / gridY + m_c));
    mappedY = RoundToInt(gridY * (m_d * sx / gridX + m_e * sy / gridY + m_f));
    return true;
}

}  // namespace qmtrace
