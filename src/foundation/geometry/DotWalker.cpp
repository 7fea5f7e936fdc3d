/*
 * Turns segments and concentric circles into integer dots and hands them to a virtual OnDot, whose
 * false result fails the walk. A segment walk needs its points set first; it runs Bresenham's
 * algorithm on 64-bit values, widens the walk into a band and drops dots outside the clip
 * rectangle before OnDot sees them. Circles are sampled by angle, with neither clipping nor a stop
 * flag. The point-list walker feeds segment dots into a list it holds by reference.
 */
#include "foundation/geometry/DotWalker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/PointList.h"

namespace qmtrace {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// Steps per unit of circumference, so that no dot of a circle is missed.
constexpr double kCircleOversampling = 1.5;

}  // namespace

void CLineConvToDot::SetClipRect(int x1, int y1, int x2, int y2) {
    m_xmin = std::min(x1, x2);
    m_xmax = std::max(x1, x2);
    m_ymin = std::min(y1, y2);
    m_ymax = std::max(y1, y2);
}

void CLineConvToDot::SetPoints(int x1, int y1, int x2, int y2) {
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_pointsSet = true;
}

bool CLineConvToDot::VisitDot(int x, int y) {
    // A clipped dot counts as success, so a segment that starts outside the rectangle still
    // reaches its part inside.
    if (x < m_xmin || x > m_xmax || y < m_ymin || y > m_ymax) return true;
    return OnDot(x, y);
}

// The dot and the band across the walk.
CLineConvToDot::Visit CLineConvToDot::VisitBand(int x, int y, bool alongX) {
    const auto visit = [&](int dotX, int dotY) {
        // Failure is tested before bStop, so an OnDot that sets the flag and returns false still
        // fails the walk.
        if (!VisitDot(dotX, dotY)) return Visit::Failed;
        return bStop ? Visit::Stopped : Visit::GoOn;
    };
    Visit outcome = visit(x, y);
    for (int offset = 1; offset <= m_bandPlus && outcome == Visit::GoOn; ++offset) {
        outcome = alongX ? visit(x, y + offset) : visit(x + offset, y);
    }
    for (int offset = 1; offset <= m_bandMinus && outcome == Visit::GoOn; ++offset) {
        outcome = alongX ? visit(x, y - offset) : visit(x - offset, y);
    }
    return outcome;
}

bool CLineConvToDot::ConvToDot(int width) {
    m_width = width;
    if (!m_pointsSet) {
        return ReportError("システムエラー：CLineConvToDot にデータがセットされていません。");
    }
    const int64_t dx = std::llabs(int64_t{m_x2} - m_x1);
    const int64_t dy = std::llabs(int64_t{m_y2} - m_y1);
    m_xMajor = dx > dy;
    // An even width puts its extra dot on the decreasing side: width 4 gives 1 dot on the
    // increasing side and 2 on the other.
    m_bandPlus = (m_width - 1) / 2;
    m_bandMinus = m_width - m_bandPlus - 1;
    const bool corners = m_width == 1 && !m_eightConnect;

    // The walk counts up along the major axis; a walk that runs down is mirrored and every dot
    // mirrored back.
    const bool alongX = m_xMajor;
    int64_t along = alongX ? m_x1 : m_y1;
    int64_t alongEnd = alongX ? m_x2 : m_y2;
    int64_t across = alongX ? m_y1 : m_x1;
    const int64_t acrossEnd = alongX ? m_y2 : m_x2;
    // A run from 5 down to 2 is walked as -5 up to -2, and dotX or dotY turns each value back.
    const int64_t mirror = along > alongEnd ? -1 : 1;
    along *= mirror;
    alongEnd *= mirror;
    const int64_t major = alongX ? dx : dy;
    const int64_t minor = alongX ? dy : dx;
    const int64_t acrossStep = acrossEnd > across ? 1 : -1;

    const auto dotX = [&](int64_t u, int64_t v) {
        return static_cast<int>(alongX ? u * mirror : v);
    };
    const auto dotY = [&](int64_t u, int64_t v) {
        return static_cast<int>(alongX ? v : u * mirror);
    };
    const auto visitCurrent = [&] {
        return VisitBand(dotX(along, across), dotY(along, across), alongX);
    };

    bStop = false;
    Visit outcome = visitCurrent();
    // Starting at half the major distance centres the minor steps. From (0,0) to (4,2) the error
    // runs 2, 0, -2, so the second step moves across, giving (1,0), (2,1), (3,1), (4,2).
    int64_t error = major / 2;
    while (outcome == Visit::GoOn && along < alongEnd) {
        ++along;
        error -= minor;
        if (error < 0) {
            // Here along has advanced but across has not, so this dot shares an edge with the dots
            // before and after it.
            if (corners && (outcome = visitCurrent()) != Visit::GoOn) break;
            across += acrossStep;
            error += major;
        }
        outcome = visitCurrent();
    }
    // A second walk without new points starts here.
    m_x1 = dotX(along, across);
    m_y1 = dotY(along, across);
    return outcome != Visit::Failed;
}

bool CCircleConvToDot::ConvToDot(int cx, int cy, int r1, int r2) {
    m_cx = cx;
    m_cy = cy;
    bool hasPrevious = false;
    CPoint previous{};
    for (int64_t r = r1; r <= r2; ++r) {
        // Radius 0 would give zero steps below, so the centre needs its own visit.
        if (r == 0) {
            if (!OnDot(cx, cy)) return false;
            continue;
        }
        // Radius 1 gives 9.42, rounded to 9 steps; samples lie about two thirds of a dot apart.
        const int steps = RoundToInt(static_cast<double>(r) * kTwoPi * kCircleOversampling);
        for (int i = 0; i < steps; ++i) {
            const double angle = i * kTwoPi / steps;
            const CPoint dot{RoundToInt(cx + r * std::cos(angle)),
                             RoundToInt(cy + r * std::sin(angle))};
            // A dot is compared only with the one just before it, also across a change of radius;
            // a later repeat is passed on.
            if (hasPrevious && dot == previous) continue;
            if (!OnDot(dot.x, dot.y)) return false;
            previous = dot;
            hasPrevious = true;
        }
    }
    return true;
}

bool CLineConvToPointList::OnDot(int x, int y) {
    const CPoint dot{x, y};
    // Returning true leaves the dot out without ending the walk.
    if (dot == m_skip) return true;
    return m_target.Add(dot);
}

}  // namespace qmtrace
