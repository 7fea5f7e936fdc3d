// The per-line erase at a line's end. At an end in a junction the two side edges of the line are
// followed from a reference cross-section into the junction until each leaves the line's side;
// from the two cut points the junction outline is built, whose pixels are the line's share of the
// junction. These are the records of one end, alive for one call.
#pragma once

#include <cstdint>

#include "foundation/geometry/PointList.h"
#include "foundation/geometry/StraightLine.h"
#include "rasterengine/TraceRecords.h"
#include "rasterengine/erase/EdgePixelFollower.h"
#include "rasterops/filters/LineWidth.h"

namespace qmtrace {

class CRasterEngine;
struct EndEraseContext;

// The edge of one side of the line: its cut, the element fitted beyond it, and the followed
// pixels, forward (part 1) then backward (part 2), each part followed by its corner pixels.
struct EndEraseSide {
    int32_t cut = 0;
    CPoint cutPoint = {0, 0};
    CTraceDirection element;  // its kind and fit; kind 0 until fitted, 1 when dropped
    CPoint sidePoint = {0, 0};
    CPointList edge;
    int32_t part1Last = -1;
    int32_t part1LastWithCorners = -1;
    int32_t part2First = -1;
    int32_t part2Last = -1;
    int32_t part2LastWithCorners = -1;
};
void InitEndEraseSide(EndEraseSide& side);

// Follows a side edge of the line on the engine's selected bitmap and finds where it leaves the
// line: its modes probe the sense, follow forward to the cut and beyond, or follow backward.
class CEraseEdgeFollower : public CEdgePixelFollower {
public:
    enum class Mode { Idle = 0, Probe = 1, Forward = 2, AfterCut = 3, Backward = 4 };

    static constexpr int kStepLimit = 100;
    static constexpr double kSideTolerance = 3.0;
    static constexpr int kLeastListSize = 30;

    CEraseEdgeFollower(CRasterEngine& engine, EndEraseContext& context);

    bool TestPixel(int x, int y) override;

    // Starts a mode; the forward follow measures from `start`.
    void SetMode(Mode mode) { m_mode = mode; }
    bool SetStart(CPoint start);

    bool IsCutFound() const { return m_cutFound; }
    CPoint GetCutPoint() const { return m_cutPoint; }
    int GetListSizeAtCut() const { return m_listSizeAtCut; }

protected:
    bool Begin() override;
    bool End(int slot) override;
    bool Step(bool* stop, bool* keep, CPoint point, int slot) override;

private:
    bool CheckSideStep(bool* stop, CPoint z);
    bool StepBackward(bool* stop, bool* keep, CPoint z);

    CRasterEngine& m_engine;
    EndEraseContext& m_context;
    double m_startDistance = -1.0;
    CPoint m_start = {0, 0};
    bool m_cutFound = false;
    CPoint m_cutPoint = {0, 0};
    int32_t m_stepsAfterCut = 0;
    int32_t m_listSizeAtCut = -1;
    CStraightLine m_baseLine;
    Mode m_mode = Mode::Idle;
};

struct EndEraseContext {
    const CPointList* path = nullptr;  // the last points of the line, the end last
    int32_t requestedCount = 0;
    CTraceDirection element;  // the line's element
    EndEraseSide sides[2];
    EndEraseSide* current = nullptr;
    int32_t skip = 0;  // the path points after the reference section
    bool simpleClose = false;
    TraceEndEraseInfo info;
    int32_t firstSegment = -1;
    int32_t lastSegment = -1;
    int32_t firstPixel = -1;
    int32_t lastPixel = -1;
    bool reachesPathEnd = false;  // set by an outline that follows an edge across the line's end
};

// The element operations on an element-fit record.
const CGeomFigure& GetElementFigure(const CTraceDirection& element);
bool GetElementDistance(double* distance, const CTraceDirection& element, const CDPoint& p);
bool IsSameSideOfElement(bool* same, const CTraceDirection& element, const CDPoint& p,
                         const CDPoint& z);
bool GetElementEndPoint(CDPoint* point, const CTraceDirection& element);

// Closes the diagonal steps of list[first..last] by appending a background pixel of each step's
// 2 x 2 square.
bool AddDiagonalCornerPixels(CRasterAccess& access, CPointList& list, int first, int last);

}  // namespace qmtrace
