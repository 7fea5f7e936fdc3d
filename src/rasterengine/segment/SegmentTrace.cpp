// The line-segment trace: from a designated point, the line under it followed to both ends and
// returned as one traced line, oriented as the caller asked; and the services on the engine's
// traced lines that the later trace kinds use.
#include <algorithm>
#include <cfloat>

#include "foundation/Numeric.h"
#include "rasterengine/EngineTexts.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/VectorTransfer.h"
#include "rasterengine/segment/PointReserve.h"
#include "rasterengine/segment/TraceEnds.h"

namespace qmtrace {

namespace {

constexpr char kTextNoLineNearDirectionPoint[] =
    "方向を指示する点（座標値）のそばに、線分がありません。";

// The index of the first point nearest to `point`, and its distance.
int FindNearestIndex(const CPointList& line, CPoint point, double* distance) {
    int nearest = 0;
    // An empty line gives index 0 and DBL_MAX, so callers rule out an empty list before they index
    // with the result. The strict comparison below keeps the first of several points at equal
    // distance.
    double least = DBL_MAX;
    for (int i = 0; i < line.GetSize(); ++i) {
        const double d = GetPointDistance(line[i].x, line[i].y, point.x, point.y);
        if (d < least) {
            least = d;
            nearest = i;
        }
    }
    if (distance) *distance = least;
    return nearest;
}

double Distance(CPoint a, CPoint b) {
    return GetPointDistance(a.x, a.y, b.x, b.y);
}

}  // namespace

// Follows the skeleton from the designated point in up to two directions, each into a half list of
// its own, and joins the halves into one line at the tail of m_TracedLines. A true result does not
// promise a line: when a stop point is met at the start, m_bStopPointReached is set and no line is
// added. The parameters must be loaded before anything reads m_Para, and the start search must
// fill m_Direction before the halves are followed.
bool CRasterEngine::TraceLineSegment(const CImageReference& image, int x, int y,
                                     const RASTER_OPTIONAL_POINT& startSide,
                                     const RASTER_OPTIONAL_POINT& direction,
                                     RASTER_AUTO_TRACE_CALC_PARA* block, RASTER_TRACE_SEED* seed,
                                     RASTER_FOLLOW_RESULT* follow) {
    m_bStopPointReached = false;
    if (!CheckVectorTransferLink()) return false;

    // Just the pointer is kept, so the seed must stay alive through the start search, where
    // FindSegmentDirections reads swapDirections, and until its points are appended further down.
    m_pSeed = seed;
    m_ImageRef = image;
    if (!LoadCalcPara(block)) return false;
    m_StartSide = startSide;
    m_DirectionPoint = direction;
    if (!AllocTraceWork()) return false;
    // These flags are members and outlive a call, so each trace clears what the last one left: a
    // stale m_bNoSegment would block the second attempt on a branch below.
    m_bNoSegment = false;
    m_bIsolatedPoint = false;
    m_bNoLineToFollow = false;
    m_bClosed = false;
    m_bReturnedToOrigin = false;
    InitDirectionTraceInfo(m_HalfTrace[0]);
    InitDirectionTraceInfo(m_HalfTrace[1]);
    AttachImage(image);
    if (!EnsureWorkMemory(m_Para.at_WorkMemorySize)) return false;

    CRasterEngine* head = GetChainHead();
    if (head->IsPointStop()) {
        bool done = false;
        if (!head->PointStopAtStart(&done, this, x, y, block)) return false;
        if (done) {
            m_nReturnMode = 0;
            m_bStopPointReached = true;
            return true;
        }
    }

    if (!FindSegmentStart(x, y, x, y)) {
        // A closed figure clicked on a junction starts again on one of its branches.
        const int kind = m_Para.at_TraceKind;
        // m_bNoSegment marks failures that a second attempt cannot mend: no skeleton pixel
        // reached, the start pixel gone from the window, or a pixel with nothing to follow. A
        // start with three or more neighbours leaves it unset and gets past this test.
        if ((kind != RE_TRACE_KIND_CLOSED_FIGURE && kind != RE_TRACE_KIND_OUTER_CONTOUR) ||
            m_bNoSegment) {
            return false;
        }
        // The first error is set aside because the pending one has to go before the searches will
        // run: FindSegmentNear returns false at once while an error is pending. If the branch
        // search then fails without an error of its own, the first is put back, so the caller
        // still gets a reason.
        CErrorRecord first;
        first.Copy(CurrentError());
        if (!ClearRecoverableError()) return false;
        // The start search on the branch answers for itself.
        m_bNoLineToFollow = false;
        CPoint point;
        CPoint reference;
        if (!FindIntersectionNear(&point.x, &point.y, &reference.x, &reference.y, 0, 0, x, y)) {
            if (!IsErrorPending()) CurrentError().Copy(first);
            return false;
        }
        if (!FindSegmentStart(point.x, point.y, reference.x, reference.y)) return false;
    }

    DeleteTraceLists();
    auto firstHalf = NewTracePointList();
    auto secondHalf = NewTracePointList();
    if (!firstHalf || !secondHalf || !ReservePoints(*firstHalf, m_Para.at_ListCapacity) ||
        !ReservePoints(*secondHalf, m_Para.at_ListCapacity)) {
        return false;
    }
    CLineWidthHistogram& histogram = *m_pWidthHistogram;
    if (!histogram.SetMaxWidth(std::max(m_Para.at_MaxLineWidth, 0))) return false;
    histogram.Clear();

    const bool traceBranches = m_Para.at_TraceJunctionBranches != 0;
    int closed = 0;
    if (m_Direction[0].valid) {
        if (seed && seed->pointCount > 0 && seed->points &&
            !firstHalf->Append(std::span(seed->points, seed->pointCount))) {
            return false;
        }
        if (!TraceTowardsEnd(*firstHalf, &closed, m_Direction[0].pixel, m_StartPoint,
                             m_Para.at_PointLimit, traceBranches, true, m_JunctionAreas.GetCount(),
                             &histogram, m_nMeasuredWidth, m_nEffectiveWidth, follow,
                             &m_HalfTrace[0])) {
            return false;
        }
    }
    m_bClosed = closed != 0;
    // A line that closed on itself is complete after the first half, and with a direction
    // preference just one side is followed. In both cases the second half stays empty, which
    // AssembleSegment accepts.
    if (m_Para.at_DirectionPreference == 0 && !m_bClosed && m_Direction[1].valid) {
        if (!TraceTowardsEnd(*secondHalf, nullptr, m_Direction[1].pixel, m_StartPoint,
                             m_Para.at_PointLimit, traceBranches, true, m_JunctionAreas.GetCount(),
                             &histogram, m_nMeasuredWidth, m_nEffectiveWidth, follow,
                             &m_HalfTrace[1])) {
            return false;
        }
    }

    CTracePointList* segment = m_TracedLines.AddTail(NewTracePointList());
    if (!segment || !ReservePoints(*segment, m_Para.at_ListCapacity) ||
        !AssembleSegment(*segment, *firstHalf, *secondHalf, &histogram)) {
        return false;
    }
    segment->main = 1;
    // With a preference the assembled line runs from the far end back to the start. A first half
    // S, a, b is assembled as b, a, S and reversed here to S, a, b, so that it begins at the start
    // pixel.
    if (m_Para.at_DirectionPreference != 0) ReverseTracePointList(*segment);
    return OrientSegment(*segment);
}

// Joins the halves at the start pixel: first half S, a, b and second half S, c become b, a, S, c.
// Both halves are taken to begin at the same pixel, so the second gives up its first point, unless
// the first is empty and there is nothing to double.
bool CRasterEngine::AssembleSegment(CTracePointList& result, const CTracePointList& first,
                                    const CTracePointList& second, CLineWidthHistogram* histogram) {
    result.RemoveAt(0, result.GetSize());
    for (int i = first.GetSize() - 1; i >= 0; --i) {
        if (!result.Add(first[i])) return false;
    }
    for (int i = result.IsEmpty() ? 0 : 1; i < second.GetSize(); ++i) {
        if (!result.Add(second[i])) return false;
    }
    result.FreeExtra();

    if (m_bClosed && !result.IsEmpty()) {
        SetEndClosed(result.start, result.First());
        SetEndClosed(result.end, result.First());
    } else {
        // The result begins where the first half ended, so that half's end record becomes the
        // start record. Without a second half the other end lies at the first half's first point
        // and is recorded as open.
        result.start = first.end;
        if (m_bReturnedToOrigin) {
            result.end = second.end;
            result.start.info = 0;
            result.end.info = 0;
        } else if (!second.IsEmpty()) {
            result.end = second.end;
        } else if (!first.IsEmpty()) {
            SetEndOpen(result.end, first.First());
        }
    }

    if (!histogram) return true;
    // Up to at_ShortLineLength points, the histogram handed in is rebuilt from widths measured at
    // each point. A line of fewer than two points keeps the histogram as it came, since it has no
    // chord to measure across.
    if (result.GetSize() <= m_Para.at_ShortLineLength && !BuildWidthHistogram(*histogram, result)) {
        return false;
    }
    result.width = histogram->GetTrimmedMeanWidth();
    return true;
}

bool CRasterEngine::BuildWidthHistogram(CLineWidthHistogram& histogram,
                                        const CTracePointList& line) {
    const int count = line.GetSize();
    if (count < 2) return true;
    histogram.Clear();
    const int chord = m_Para.at_WidthChordPoints;
    const int reach = chord / 2;
    for (int i = 0; i < count; ++i) {
        // The chord is centred on the point, slides at the beginning of the line and shrinks at
        // its end. With chord 10 and 100 points, point 50 uses 45 to 55, point 2 uses 0 to 10 and
        // point 98 uses 93 to 99. The 64-bit sums keep a huge chord from overflowing, and a
        // negative one is held at index 0 below.
        const int from = static_cast<int>(std::clamp<int64_t>(int64_t{i} - reach, 0, count - 1));
        const int to = static_cast<int>(std::min<int64_t>(int64_t{from} + chord, count - 1));
        int width = -1;
        if (!MeasureWidthAcross(&width, line[i], line[from], line[std::max(to, 0)])) return false;
        if (width != -1) histogram.Add(width);
    }
    return true;
}

// The start side wins over the direction point when both are in use; with neither, the line keeps
// the order it has. An empty line ends here with an error, so the direction point case can rely on
// at least one point.
bool CRasterEngine::OrientSegment(CTracePointList& line) {
    if (line.IsEmpty()) return ReportError(kTextNoLineNearPoint);
    if (m_StartSide.use) {
        OrientFromStartSide(line);
        return true;
    }
    if (m_DirectionPoint.use) return OrientTowardsDirectionPoint(line);
    return true;
}

void CRasterEngine::OrientFromStartSide(CTracePointList& line) {
    const int count = line.GetSize();
    if (count == 0) return;
    // In this case the ends are not compared with the side point. The line is turned when the
    // designated pixel lies in its later half: with 10 points, index 7 is above 5, and the
    // reversal moves it to index 2.
    if (m_bReturnedToOrigin) {
        if (FindNearestIndex(line, m_SnappedPoint, nullptr) > count / 2) {
            ReverseTracePointList(line);
        }
        return;
    }
    const CPoint side = {m_StartSide.x, m_StartSide.y};
    if (Distance(line.Last(), side) < Distance(line.First(), side)) ReverseTracePointList(line);
}

bool CRasterEngine::OrientTowardsDirectionPoint(CTracePointList& line) {
    const CPoint target = {m_DirectionPoint.x, m_DirectionPoint.y};
    const int designated = FindNearestIndex(line, m_SnappedPoint, nullptr);
    double distance = 0;
    const int towards = FindNearestIndex(line, target, &distance);
    // A point exactly at the limit is still accepted. The line must run from the designated pixel
    // towards the direction point, so indices 40 and 10 of a 100-point line are reversed to 59 and
    // 89; equal indices leave the order alone.
    if (distance > m_Para.at_DirectionPointDistance) {
        return ReportError(kTextNoLineNearDirectionPoint);
    }
    if (towards < designated) ReverseTracePointList(line);
    return true;
}

void CRasterEngine::ReverseTracePointList(CTracePointList& line) {
    const int count = line.GetSize();
    for (int i = 0, j = count - 1; i < j; ++i, --j) std::swap(line[i], line[j]);
    std::swap(line.start, line.end);
    if (!line.segments) return;
    CTraceLineList& segments = *line.segments;
    for (int i = 0; i < segments.GetSize(); ++i) {
        RASTER_TRACE_LINE& segment = segments[i];
        const int first = segment.firstIndex;
        const int last = segment.lastIndex;
        // Mirrored indices also change places, so that firstIndex stays the smaller: in a line of
        // 10 points, 2 to 5 becomes 4 to 7. A negative index is no position and must not be
        // mirrored, but the end records and pixels of the segment are exchanged all the same.
        if (first >= 0 && last >= 0) {
            segment.firstIndex = count - 1 - last;
            segment.lastIndex = count - 1 - first;
        }
        std::swap(segment.endA, segment.endB);
        std::swap(segment.first, segment.last);
        std::swap(segment.second, segment.secondLast);
    }
}

int CRasterEngine::FindBranchListOfPoint(CPoint point) const {
    for (int i = 0; i < m_JunctionAreas.GetCount(); ++i) {
        const CTracePointListEx& area = m_JunctionAreas.GetAt(i);
        if (std::find(area.begin(), area.end(), point) != area.end()) return i;
    }
    return -1;
}

// Tests just the first branch of the half, by its first pixel: if that lies in the area, the
// half's whole run of branches is taken to belong there. A half without branches, or with an index
// outside m_TracedLines, belongs to no area.
bool CRasterEngine::BranchListHoldsTrace(const RASTER_HALF_TRACE& half,
                                         const CTracePointListEx& area) const {
    if (half.lineCount <= 0 || half.firstLine < 0 || half.firstLine >= m_TracedLines.GetCount()) {
        return false;
    }
    const CTracePointList& branch = m_TracedLines.GetAt(half.firstLine);
    return !branch.IsEmpty() && std::find(area.begin(), area.end(), branch.First()) != area.end();
}

// An empty `out` with a true result is a regular answer: the point lies in no collected area, or
// neither half has its branches there. In the first case endKind 0 tells the caller so. The lists
// handed out are copies of the traced branches.
bool CRasterEngine::ExtractBranchLists(CPointListList& out, CTraceBranchSet* info, CPoint areaPoint,
                                       CPoint arrival) {
    out.DeleteAll();
    const int index = FindBranchListOfPoint(areaPoint);
    if (index < 0) {
        if (info) info->junction.endKind = 0;
        return true;
    }
    const CTracePointListEx& area = m_JunctionAreas.GetAt(index);
    if (info) info->junction = area.info;
    const bool firstHolds = BranchListHoldsTrace(m_HalfTrace[0], area);
    const bool secondHolds = BranchListHoldsTrace(m_HalfTrace[1], area);
    const RASTER_HALF_TRACE* chosen = nullptr;
    // Both halves can end at the same junction. The pixel from which the caller arrived then
    // decides: if it is the first half's secondLast, that half is taken, otherwise the second
    // without a further test.
    if (firstHolds && secondHolds) {
        chosen = arrival == m_HalfTrace[0].secondLast ? &m_HalfTrace[0] : &m_HalfTrace[1];
    } else if (firstHolds) {
        chosen = &m_HalfTrace[0];
    } else if (secondHolds) {
        chosen = &m_HalfTrace[1];
    }
    if (!chosen) return true;
    const int last = std::min(chosen->firstLine + chosen->lineCount, m_TracedLines.GetCount());
    for (int i = chosen->firstLine; i < last; ++i) {
        CPointList* copy = out.AddTail(NewPointList());
        if (!copy || !copy->Append(m_TracedLines.GetAt(i))) return false;
        copy->FreeExtra();
    }
    return true;
}

}  // namespace qmtrace
