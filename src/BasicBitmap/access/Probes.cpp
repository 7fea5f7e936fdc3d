// The questions that the tracers ask of the image again and again, answered through the virtual
// pixel test so that a worker that redirects it gets the same probes on its own image.
#include <algorithm>
#include <cmath>

#include "BasicBitmap/access/RasterAccess.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/DotWalker.h"
#include "foundation/geometry/StraightLine.h"

namespace qmtrace {

namespace {

constexpr char kTextNoLineNearby[] = "指定された点のそばに、線分がありません。";
constexpr char kTextNoDataAtPoint[] = "指定された点に、データがありません。";
constexpr char kTextLineTooThick[] = "線が太すぎて、線の幅を計算できません。";
constexpr char kTextLeftRaster[] = "ラスター領域を、はずれました。";
constexpr char kTextWrongStart[] = "指定する点の位置が、間違っています（計算できません）。";
// Just under one pixel, so that each coordinate of successive points rounds to the same or the
// next whole number and the walk jumps over no dot.
constexpr double kPerpendicularPitch = 0.99;
// The greatest 32-bit int as a distance: a side that never met the other state passes a comparison
// with any int limit.
constexpr double kSideRanThrough = 2147483647.0;

// The eight directions of the width measure; axis k pairs direction k with direction k + 4.
constexpr POINT kWidthDirections[8] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                       {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// Visits the dots of a segment with a callback; a callback that answers false stops the walk.
template <class DotAction>
class CDotVisitor : public CLineConvToDot {
public:
    explicit CDotVisitor(DotAction action) : m_action(std::move(action)) {}

protected:
    // A refusal by the callback ends the walk through bStop, not through the result, so a wanted
    // early stop is not handed on as a failure. The callers therefore ask IsErrorPending
    // themselves to tell an error from such a stop.
    bool OnDot(int x, int y) override {
        if (!m_action(x, y)) bStop = true;
        return true;
    }

private:
    DotAction m_action;
};

template <class DotAction>
bool WalkSegment(const POINT& from, const POINT& to, DotAction action) {
    CDotVisitor<DotAction> walker(std::move(action));
    // Eight-connected dots may touch at corners only, so a diagonal is walked straight and not as
    // a staircase of dots that share sides.
    walker.SetEightConnect(true);
    walker.SetPoints(from.x, from.y, to.x, to.y);
    return walker.ConvToDot(1);
}

template <class DotAction>
class CCircleVisitor : public CCircleConvToDot {
public:
    explicit CCircleVisitor(DotAction action) : m_action(std::move(action)) {}

protected:
    // Here the callback's false goes straight back to the circle walk as the result of the dot.
    bool OnDot(int x, int y) override { return m_action(x, y); }

private:
    DotAction m_action;
};

// One side of the perpendicular through a dot: how far the wanted state reaches.
class CPerpendicularSide : public CStraightLine {
public:
    CPerpendicularSide(CRasterAccess& access, bool wantForeground)
        : m_access(access), m_wantForeground(wantForeground) {}

    bool Failed() const { return m_failed; }
    bool HasLast() const { return m_hasLast; }
    POINT GetLast() const { return m_last; }

protected:
    bool OnWalkPoint(double x, double y) override {
        const POINT dot = {RoundToInt(x), RoundToInt(y)};
        const bool state = m_access.TestPixel(dot.x, dot.y);
        // The error is asked for before the state is used: a failed test can answer false, which
        // would pass for a wanted dot when background is looked for.
        if (IsErrorPending()) {
            m_failed = true;
            return false;
        }
        // The first dot in the other state ends this side and is not recorded, so m_last stays the
        // outermost dot of the unbroken run.
        if (state != m_wantForeground) return false;
        m_last = dot;
        m_hasLast = true;
        return true;
    }

private:
    CRasterAccess& m_access;
    bool m_wantForeground;
    bool m_failed = false;
    bool m_hasLast = false;
    POINT m_last = {};
};

}  // namespace

// Looks at growing distances around the start. From background, the first foreground dot met is
// the answer. From foreground, mode 1 takes the start itself; with another mode the answer is the
// edge of the stroke near the closest background. The outputs are written only on success.
bool CRasterAccess::FindNearestForeground(int* outX, int* outY, int x, int y, int mode,
                                          int maxRadius) {
    const bool start = TestPixel(x, y);
    if (IsErrorPending()) return false;
    m_foundX = m_foundY = -1;
    m_startIsForeground = start;
    bool found = false;
    if (start && mode == 1) {
        m_foundX = x;
        m_foundY = y;
        found = true;
    } else {
        const POINT centre = {x, y};
        CCircleVisitor circle([&](int dx, int dy) {
            const bool foreground = TestPixel(dx, dy);
            if (IsErrorPending()) return false;
            if (!m_startIsForeground) {
                if (!foreground) return true;
                m_foundX = dx;
                m_foundY = dy;
                found = true;
                return false;
            }
            if (foreground) return true;
            // The first background dot around a stroke pixel: back towards the start, the first
            // stroke pixel is the stroke's edge.
            WalkSegment({dx, dy}, centre, [&](int lx, int ly) {
                // The walk back ends at the centre, which is known to be foreground, so a stroke
                // pixel turns up there at the latest.
                const bool stroke = TestPixel(lx, ly);
                if (IsErrorPending()) return false;
                if (!stroke) return true;
                m_foundX = lx;
                m_foundY = ly;
                found = true;
                return false;
            });
            return false;
        });
        circle.ConvToDot(x, y, 1, maxRadius);
    }
    // The circle's own result is not used; found alone decides. A pending error keeps its own
    // message and is not reported over as a missing line.
    if (!found) return IsErrorPending() ? false : ReportError(kTextNoLineNearby);
    *outX = m_foundX;
    *outY = m_foundY;
    return true;
}

// Measures runs in eight directions, joins opposite ones into four axes and gives the second
// shortest axis as the width, so that a single axis cut short by a notch or a rough edge does not
// decide it. Diagonal runs are counted in steps, not in true length.
bool CRasterAccess::GetLineWidthAt(int* outWidth, int x, int y, int maxLength,
                                   bool acceptUnmeasured) {
    const bool start = TestPixel(x, y);
    if (IsErrorPending()) return false;
    if (!start) return ReportError(kTextNoDataAtPoint);
    int length[8];
    bool measured[8];
    for (int k = 0; k < 8; ++k) {
        const POINT step = kWidthDirections[k];
        int run = 1;
        measured[k] = true;
        while (TestPixel(x + run * step.x, y + run * step.y)) {
            if (IsErrorPending()) return false;
            ++run;
            // A run that reaches maxLength is cut there and marked unmeasured, which also bounds
            // the walk inside a large filled area.
            if (run >= maxLength) {
                run = maxLength;
                measured[k] = false;
                break;
            }
        }
        if (IsErrorPending()) return false;
        length[k] = run;
    }
    struct Axis {
        int width;
        bool measured;
    };
    Axis axes[4];
    for (int k = 0; k < 4; ++k) {
        const bool both = measured[k] && measured[k + 4];
        // Both runs count the start pixel, hence the - 1: three pixels upwards and three
        // downwards, start included, make a width of 5. If either side is unmeasured, the whole
        // axis counts as maxLength.
        axes[k] = {both ? length[k] + length[k + 4] - 1 : maxLength, both};
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            if (axes[i].width > axes[j].width) std::swap(axes[i], axes[j]);
        }
    }
    // An unmeasured second axis means that at most one direction found both edges. A caller that
    // accepts this gets maxLength as the width.
    if (!acceptUnmeasured && !axes[1].measured) return ReportError(kTextLineTooThick);
    *outWidth = axes[1].width;
    return true;
}

bool CRasterAccess::FindAlong(int* outX, int* outY, int x, int y, int dx, int dy, bool mustMove,
                              const char* message, bool wantForeground) {
    // Steps by (dx, dy) until a pixel has the wanted state; the start is tested first. Pixels
    // between steps are not looked at: from x = 3 with dx = 2 the walk tests 3, 5 and 7, but not
    // 4.
    int px = x;
    int py = y;
    for (;;) {
        // Every kind is bounded by its clip rectangle, so that no walk runs for ever.
        if (!IsInClip(px, py)) return ReportError(kTextLeftRaster);
        const bool state = TestPixel(px, py);
        if (IsErrorPending()) return false;
        if (state == wantForeground) break;
        // Without a direction the same pixel would be tested for ever.
        if (dx == 0 && dy == 0) return ReportError(kTextWrongStart);
        px += dx;
        py += dy;
    }
    // With mustMove, a start that already has the wanted state is an error, as the caller needs a
    // pixel other than the start.
    if (mustMove && px == x && py == y) return ReportError(message ? message : kTextWrongStart);
    *outX = px;
    *outY = py;
    return true;
}

bool CRasterAccess::FindForegroundAlong(int* outX, int* outY, int x, int y, int dx, int dy,
                                        bool mustMove, const char* message) {
    return FindAlong(outX, outY, x, y, dx, dy, mustMove, message, true);
}

bool CRasterAccess::FindBackgroundAlong(int* outX, int* outY, int x, int y, int dx, int dy,
                                        bool mustMove, const char* message) {
    return FindAlong(outX, outY, x, y, dx, dy, mustMove, message, false);
}

bool CRasterAccess::CountLinePixels(int* outForeground, int* outBackground, const POINT* p1,
                                    const POINT* p2) {
    int foreground = 0;
    int background = 0;
    const bool walked = WalkSegment(*p1, *p2, [&](int x, int y) {
        (TestPixel(x, y) ? foreground : background) += 1;
        return !IsErrorPending();
    });
    // A failed test has still been counted by then, so on an error the counts are dropped and the
    // outputs stay as they were.
    if (!walked || IsErrorPending()) return false;
    *outForeground = foreground;
    *outBackground = background;
    return true;
}

// Counts the dots of the segment in the wanted state at which the area across the segment is wide
// enough, probing the perpendicular to both sides of each dot. With stopAtFirst the count is 0 or
// 1, which answers whether there is such a dot at all.
bool CRasterAccess::MeasureLineRun(int* outCount, int minHalfWidth, int minFullWidth,
                                   const POINT* p1, const POINT* p2, bool wantForeground,
                                   bool stopAtFirst) {
    CStraightLine segment;
    if (!segment.SetFromTwoPoints(p1->x, p1->y, p2->x, p2->y)) return false;
    // Limits of 2 and 5 give 6 points a side. A side that uses up its points without meeting the
    // other state counts as wide enough for either limit.
    const int sidePoints = std::max(minHalfWidth, minFullWidth) + 1;
    int count = 0;
    const bool walked = WalkSegment(*p1, *p2, [&](int x, int y) {
        const bool state = TestPixel(x, y);
        if (IsErrorPending()) return false;
        if (state != wantForeground) return true;
        double distance[2];
        bool ranThrough[2];
        const WalkMode modes[2] = {WalkMode::TowardFirst, WalkMode::TowardSecond};
        for (int side = 0; side < 2; ++side) {
            CPerpendicularSide probe(*this, wantForeground);
            probe.SetPerpendicular(x, y, segment);
            const WalkEnd end =
                probe.WalkPoints(x, y, 0, modes[side], kPerpendicularPitch, sidePoints);
            if (probe.Failed()) return false;
            ranThrough[side] = end == WalkEnd::Completed;
            // A side that ended without a recorded dot met the other state at once, so its
            // distance is 0.
            if (ranThrough[side] || !probe.HasLast()) {
                distance[side] = ranThrough[side] ? kSideRanThrough : 0.0;
            } else {
                const POINT last = probe.GetLast();
                distance[side] =
                    std::hypot(static_cast<double>(last.x - x), static_cast<double>(last.y - y));
            }
        }
        // Distances run from the dot to the last wanted dot, so the dot itself is not counted: the
        // middle of a 5-pixel line gives 2 and 2. With limits 2 and 5 that passes the half test,
        // although the sum 4 misses the full one; sides of 4 and 1 pass only the full test. A
        // negative limit switches its test off.
        const bool halfWide =
            minHalfWidth >= 0 && distance[0] >= minHalfWidth && distance[1] >= minHalfWidth;
        const bool fullWide = minFullWidth >= 0 && (ranThrough[0] || ranThrough[1] ||
                                                    distance[0] + distance[1] >= minFullWidth);
        if (halfWide || fullWide) {
            ++count;
            if (stopAtFirst) return false;
        }
        return true;
    });
    if (!walked || IsErrorPending()) return false;
    *outCount = count;
    return true;
}

}  // namespace qmtrace
