// What the follower does at a junction of the skeleton: it collects the junction's pixels, tells
// the exits that end within a few pixels (spurs) from the lines, passes through when only one
// line leaves, and otherwise keeps the area and traces a short branch out of every other exit.
#include <algorithm>
#include <cstring>
#include <vector>

#include "BasicBitmap/bits/BitRow.h"
#include "foundation/Numeric.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/segment/PointReserve.h"
#include "rasterengine/segment/TraceEnds.h"
#include "rasterops/fill/SeedFill.h"

namespace qmtrace {

namespace {

// A junction area: the set skeleton pixels connected to a seed that are no plain line pixels,
// that is, have other than two neighbours in the saved copy of the skeleton. Taken pixels are
// cleared from the current plane.
class CJunctionFill : public CSeedFill {
public:
    CJunctionFill(CRasterEngine& engine, CPointList& area) : m_engine(engine), m_area(area) {}

    // The current plane is asked first, so a pixel already taken fails here. The count comes from
    // the saved copy, which Mark leaves alone: a pixel with three neighbours still counts three
    // after two of them have been taken.
    bool Test(int x, int y) override {
        if (!m_engine.TestWorkPlanePixel(x, y)) return false;
        POINT neighbours[8];
        return m_engine.GetNeighborSavedPixels(neighbours, x, y) != 2;
    }
    // Clears the pixel so that the fill cannot take it twice. Image coordinates become plane
    // coordinates by subtracting the window's corner, and a pixel outside the plane is ignored, as
    // its address would lie outside the buffer.
    void Mark(int x, int y) override {
        const RECT window = m_engine.GetPlaneWindow();
        const int px = x - window.left;
        const int py = y - window.top;
        if (px < 0 || px >= m_engine.GetPlaneWidth() || py < 0 || py >= m_engine.GetPlaneHeight()) {
            return;
        }
        // The row is widened before the multiplication so that the byte offset cannot overflow an
        // int.
        ClearBit(m_engine.GetPlane() + ptrdiff_t{py} * m_engine.GetPlaneRowBytes(), px);
    }
    bool OnPixel(int /*index*/, int x, int y) override { return m_area.Add({x, y}); }

private:
    CRasterEngine& m_engine;
    CPointList& m_area;
};

// Needs SaveWorkPlane to have run on the present skeleton, since Test counts neighbours there. It
// leaves the area's pixels cleared in the current plane, so a caller that reads neighbours
// afterwards must put them back first.
bool CollectArea(CRasterEngine& engine, CPointList& area, CPoint seed, int stackSize) {
    CJunctionFill fill(engine, area);
    const int reserved = static_cast<int>(std::clamp<int64_t>(stackSize, 0, kMostReservedPoints));
    return fill.Setup(reserved, CSeedFill::kNoLimit) && fill.Fill(seed.x, seed.y);
}

bool Contains(const CPointList& list, CPoint point) {
    return std::find(list.begin(), list.end(), point) != list.end();
}

// Both pixels must match: the same exit reached from another pixel of the area is a different
// pair.
bool HoldsPair(const CPixelPairArray& pairs, CPoint area, CPoint exit) {
    for (int i = 0; i < pairs.GetSize(); ++i) {
        if (pairs[i].area == area && pairs[i].exit == exit) return true;
    }
    return false;
}

// The spur length by nesting depth: kinds 1 to 3 pass through junctions whose other exits are
// short; kind 0 stops at every junction.
int GetSpurLength(const RASTER_AUTO_TRACE_CALC_PARA& para, int depth) {
    // The depth limit is 1 at most, so only a follow at depth 0 looks past junctions. With kind
    // RE_TRACE_KIND_LINE and a spur length of 5, depth 0 gets 5 and depth 1 gets 0. This is what
    // ends the recursion between FollowSkeleton and ResolveJunction.
    const bool passesJunctions =
        para.at_TraceKind >= RE_TRACE_KIND_LINE && para.at_TraceKind <= RE_TRACE_KIND_OUTER_CONTOUR;
    const int count = passesJunctions && para.at_TracePara.at_SpurLength != 0 ? 1 : 0;
    if (depth >= count) return 0;
    return para.at_TracePara.at_SpurLength;
}

// The work window and its skeleton as they are, to be put back after a branch trace.
class CSavedWorkWindow {
public:
    explicit CSavedWorkWindow(CRasterEngine& engine)
        : m_engine(engine),
          m_window(engine.m_WorkWindow),
          m_rect(engine.GetPlaneWindow()),
          m_width(engine.GetPlaneWidth()),
          m_height(engine.GetPlaneHeight()) {}

    bool Save() {
        const size_t bytes = static_cast<size_t>(m_height) * m_engine.GetPlaneRowBytes();
        return Guarded([&] {
            m_plane.assign(m_engine.GetPlane(), m_engine.GetPlane() + bytes);
            return true;
        });
    }

    // The planes get their old size back first, so that the saved bytes fit. LoadWorkPlane then
    // sets the old rectangle, and the copy goes last because it must overwrite the loaded pixels
    // with the saved skeleton.
    bool Restore() {
        if (!m_engine.SetupWorkPlanes(m_width, m_height, 0) ||
            !m_engine.LoadWorkPlane(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom)) {
            return false;
        }
        std::memcpy(m_engine.GetPlane(), m_plane.data(), m_plane.size());
        m_engine.m_WorkWindow = m_window;
        return true;
    }

private:
    CRasterEngine& m_engine;
    RASTER_WORK_WINDOW m_window;
    RECT m_rect;
    int m_width;
    int m_height;
    std::vector<BYTE> m_plane;
};

}  // namespace

// Follows each exit of the area for a few pixels and counts those that go on as lines. The result
// is 0 when all are spurs, 1 when the line may pass, and 2 or more at a real junction;
// kJunctionNotExamined stays when no count was made. Spurs are added to record.pairs, which
// TraceJunctionBranches later skips.
bool CRasterEngine::ResolveJunction(RASTER_JUNCTION_RECORD& record, int depth) {
    record.result = kJunctionNotExamined;
    if (IsErrorPending()) return false;
    const int spurLength = GetSpurLength(m_Para, depth);
    if (spurLength == 0) return true;

    // The saved plane holds the neighbour counts that the fill tests.
    SaveWorkPlane();
    CPointList area;
    if (!CollectArea(*this, area, record.current, m_Para.at_AreaPixelLimit)) return false;
    // The fill has cleared the area from the plane. Without putting it back, the neighbour counts
    // below would miss the area's own pixels.
    if (!SetWorkPixels(area)) return false;
    int half = 0;
    int interval = 0;
    GetWindowHalfSize(record.width, &half, &interval);

    // A junction that holds an end of an already known line is not passed through; the result
    // stays kJunctionNotExamined.
    if (m_pSeed && m_pSeed->knownLines) {
        const CTraceLineList& known = *m_pSeed->knownLines;
        for (int i = 0; i < known.GetSize(); ++i) {
            if (Contains(area, known[i].first) || Contains(area, known[i].last)) return true;
        }
    }

    int lineExits = 0;
    RASTER_PIXEL_PAIR lastExit;
    for (int a = 0; a < area.GetSize(); ++a) {
        const CPoint areaPixel = area[a];
        POINT exits[8];
        const int exitCount = GetNeighborWorkPixels(exits, areaPixel.x, areaPixel.y);
        for (int e = 0; e < exitCount; ++e) {
            const CPoint exit = exits[e];
            // The pixel the line came from is no way on, and a pixel with three or more neighbours
            // belongs to the area itself.
            if (exit == record.previous || CountNeighborWorkPixels(exit.x, exit.y) >= 3) continue;
            CTracePointList probe;
            RASTER_FOLLOW_RESULT probed;
            // The probe's list also holds the area pixel, hence the extra one. With a spur length
            // of 5 the limit is 6: a branch of four pixels reaches its free end first and is a
            // spur, while one of five fills the list and counts as a line. The test keeps the sum
            // from overflowing.
            const int probeLimit = spurLength < INT32_MAX ? spurLength + 1 : INT32_MAX;
            // A probe starts with a fresh window and moves it along, so the window is prepared
            // again round the exit before more neighbours are read. Branch tracing is off, so a
            // probe adds no lines or areas to the engine.
            if (!FollowSkeleton(probe, nullptr, exit, areaPixel, probeLimit, false, true, -1,
                                nullptr, record.width, interval, &probed, depth + 1) ||
                !PrepareWorkWindowAt(exit.x, exit.y, half)) {
                return false;
            }
            int code = probed.code;
            // FollowSkeleton tests for a free end before it tests for a stop point. A short branch
            // that ends on a stop point would therefore pass for a spur if its code were not
            // changed here.
            if (GetChainHead()->IsPointStop() && !probe.IsEmpty() && IsStopPoint(probe.Last())) {
                code = kFollowStopped;
            }
            if (code == kFollowLonePixel) return ReportCannotTraceCentre();
            if (code == kFollowFreeEnd) {
                if (!record.pairs->Add({areaPixel, exit})) return false;
            } else if (code == kFollowStopped || code >= kFollowJunction) {
                ++lineExits;
                lastExit = {areaPixel, exit};
            }
        }
    }
    record.result = lineExits;
    // The centroid, exit and area pixel are filled in only for a single line exit; with any other
    // result they must not be read.
    if (lineExits == 1) {
        area.GetCentroid(record.centroid);
        record.exit = lastExit.exit;
        record.areaPixel = lastExit.area;
    }
    return true;
}

// Adds the area to the list before filling it, because CollectJunctionArea and CheckReturnToOrigin
// both take the last entry as the current one. A flag of 0 with a true return means that the area
// was not kept, which is no error.
bool CRasterEngine::TraceJunctionArea(int* flag, CPoint current, CPoint previous,
                                      CPixelPairArray& pairs) {
    *flag = 1;
    int half = 0;
    // Also sets m_JunctionWidth, whose first entry TraceJunctionBranches uses as start width and
    // for the window interval, so this must come before the collecting.
    GetJunctionWindowHalfSize(m_Para.at_JunctionWindowSize, &half, &m_JunctionWidth[0],
                              &m_JunctionWidth[1]);
    if (!PrepareWorkWindowAt(current.x, current.y, half)) return false;
    CTracePointListEx* area = m_JunctionAreas.AddTail(NewTracePointListEx());
    if (!area) return false;
    const int index = m_JunctionAreas.GetCount() - 1;
    // Reserved at once, so that a lack of memory shows here.
    if (!ReservePoints(*area, m_Para.at_AreaPixelLimit)) return false;
    if (!CollectJunctionArea(flag, *area, current, &previous, pairs, false)) return false;
    // A return to the origin has deleted the newest area itself.
    if (*flag == 0 && index < m_JunctionAreas.GetCount()) m_JunctionAreas.RemoveAt(index);
    return true;
}

// Expects the work window to be prepared round the junction already. With collectExits it only
// lists the exits in pairs; otherwise pairs names the spurs to leave out and a branch is traced
// from each remaining exit.
bool CRasterEngine::CollectJunctionArea(int* flag, CTracePointListEx& area, CPoint current,
                                        const CPoint* previous, CPixelPairArray& pairs,
                                        bool collectExits) {
    *flag = 1;
    if (IsErrorPending()) return false;
    // The saved copy serves twice: the fill counts neighbours in it, and RestoreWorkPlane later
    // brings back the pixels that the fill cleared.
    SaveWorkPlane();
    area.RemoveAll();
    if (!CollectArea(*this, area, current, m_Para.at_AreaPixelLimit)) return false;

    // An area that reaches out of the window's central part may be cut by the window.
    const RASTER_WORK_WINDOW& window = m_WorkWindow;
    // Half of the half size is allowed: with halfWidth 40 a pixel 20 columns from the window's
    // centre is accepted and one 21 away drops the area.
    const int reachX = RoundToInt(window.halfWidth * 0.5);
    const int reachY = RoundToInt(window.halfHeight * 0.5);
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (const CPoint& pixel : area) {
        if (std::abs(int64_t{pixel.x} - window.x) > reachX ||
            std::abs(int64_t{pixel.y} - window.y) > reachY) {
            *flag = 0;
            return true;
        }
        sumX += pixel.x;
        sumY += pixel.y;
    }
    const double count = area.GetSize();
    area.info.hasPoint = 1;
    // The area's point is its rounded centroid: pixels (10,10), (11,10) and (10,11) give 31 / 3 on
    // both axes, so (10,10).
    area.info.point = {RoundToInt(sumX / count), RoundToInt(sumY / count)};

    const int index = m_JunctionAreas.GetCount() - 1;
    if (previous) {
        switch (CheckReturnToOrigin(current, *previous)) {
            // The list entry behind `area` has been removed by the check, so the reference must
            // not be used any more. The flag stays 1.
            case ReturnCheck::Returned: m_bReturnedToOrigin = true; return true;
            case ReturnCheck::DropArea: *flag = 0; return true;
            case ReturnCheck::AreaStays: break;
        }
    }
    RestoreWorkPlane();
    return TraceJunctionBranches(area, previous, collectExits ? -1 : index, pairs, collectExits);
}

// Here an exit is a neighbour of the area with exactly two neighbours, a plain line pixel. The
// skeleton must hold the area's pixels again, or these counts come out too low.
bool CRasterEngine::TraceJunctionBranches(CTracePointListEx& area, const CPoint* previous,
                                          int index, CPixelPairArray& pairs, bool collectExits) {
    CSavedWorkWindow saved(*this);
    if (!collectExits && !saved.Save()) return false;
    if (collectExits) pairs.RemoveAll();
    const int linesBefore = m_TracedLines.GetCount();
    for (int a = 0; a < area.GetSize(); ++a) {
        const CPoint areaPixel = area[a];
        POINT exits[8];
        const int exitCount = GetNeighborWorkPixels(exits, areaPixel.x, areaPixel.y);
        for (int e = 0; e < exitCount; ++e) {
            const CPoint exit = exits[e];
            if (CountNeighborWorkPixels(exit.x, exit.y) != 2) continue;
            if (collectExits) {
                if (!pairs.Add({areaPixel, exit})) return false;
                continue;
            }
            // Leaves out the way the line came in and the spurs that ResolveJunction found.
            if ((previous && exit == *previous) || HoldsPair(pairs, areaPixel, exit)) continue;
            CTracePointList* branch = m_TracedLines.AddTail(NewTracePointList());
            if (!branch) return false;
            const int limit = m_Para.at_BranchPointLimit;
            if (!ReservePoints(*branch, int64_t{limit} + 8)) return false;
            const bool fresh = m_nEffectiveWidth < m_Para.at_WidthChordPoints;
            int interval = 1;
            if (previous) {
                const int step =
                    RoundToInt(GetPointDistance(exit.x, exit.y, previous->x, previous->y));
                // An unfresh branch goes on in the junction's window, less the steps already used:
                // a junction width of 30 and an exit 2 pixels from `previous` give 28 steps before
                // the window moves. A fresh branch prepares its window at once and overwrites this
                // value.
                interval = SaturateToInt(std::max<int64_t>(1, int64_t{m_JunctionWidth[0]} - step));
            }
            // Branches are traced with traceBranches off, so one that meets another junction ends
            // there and opens no area of its own.
            if (!TraceTowardsEnd(*branch, nullptr, exit, areaPixel, limit, false, fresh, -1,
                                 nullptr, m_JunctionWidth[0], interval, nullptr, nullptr)) {
                return false;
            }
            branch->width = -999.0;
            branch->main = 0;
            SetEndAtJunction(branch->start, areaPixel, index);
            // The branch has moved the window, while the remaining exits must be read from the
            // skeleton round this junction.
            if (!saved.Restore()) return false;
        }
    }
    // endKind holds the number of branches added for this area; it is 0 when exits were only
    // collected.
    area.info.endKind = m_TracedLines.GetCount() - linesBefore;
    return true;
}

// Tells whether the line has come back to the first area. A branch traced out of that area starts
// with an area pixel and its exit; a line coming home along it arrives in the reverse order. With
// a branch starting (50,20), (51,20), a step from (51,20) to (50,20) is a return, and the branch
// is removed because the line already covers it. If no branch matches, only the repeated area is
// dropped.
CRasterEngine::ReturnCheck CRasterEngine::CheckReturnToOrigin(CPoint current, CPoint previous) {
    const int areaCount = m_JunctionAreas.GetCount();
    if (m_Para.at_NoReturnCheck || areaCount <= 1) return ReturnCheck::AreaStays;
    const CTracePointListEx& newest = m_JunctionAreas.GetAt(areaCount - 1);
    if (newest.IsEmpty() || !Contains(m_JunctionAreas.GetAt(0), newest[0])) {
        return ReturnCheck::AreaStays;
    }
    int found = -1;
    for (int i = 0; i < m_TracedLines.GetCount(); ++i) {
        const CTracePointList& line = m_TracedLines.GetAt(i);
        if (line.GetSize() >= 2 && line[0] == current && line[1] == previous) found = i;
    }
    if (found < 0) return ReturnCheck::DropArea;
    // Later lines move down by one, so indices and counts of m_TracedLines taken earlier no longer
    // hold.
    m_TracedLines.RemoveAt(found);
    m_JunctionAreas.RemoveAt(areaCount - 1);
    return ReturnCheck::Returned;
}

}  // namespace qmtrace
