/*
 * Works out, at the end of a traced line, which pixels border the line and where its side edges
 * run off into a junction. A free end needs one cross-section. At a junction the last points give
 * a line or arc and a reference cross-section, and from that section's two side pixels each edge
 * is followed forward to a possible cut and then backward along the line. The results gather in
 * one EndEraseContext, whose current side must be set before each edge is followed, and
 * BuildJunctionOutline gets it last.
 */
#include "rasterengine/erase/EndErase.h"

#include <algorithm>
#include <cmath>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/Polygon.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/erase/EraseLists.h"
#include "rasterengine/follow/TraceContext.h"

namespace qmtrace {
namespace {

constexpr char kTextCannotDeleteLine[] = "ラインを削除できません。";

// A line end is examined over at least this many of its last points.
constexpr int kLeastEndPoints = 300;
// The reference section is looked for among the last five cross-sections.
constexpr int kSectionsExamined = 5;
constexpr double kCentredTolerance = 2.8;
constexpr double kWidthTolerance = 2.5;
// The probe walks three steps each way.
constexpr int kProbeSteps = 3;
constexpr double kBackAlongLine = 46.0;
constexpr double kIntoJunction = 85.0;
// The cut test of a forward follow.
constexpr double kOffLineTolerance = 0.5;
constexpr double kNearStart = 2.5;
constexpr double kCloseToStart = 3.0;
constexpr double kFarFromStart = 5.0;
// The backward follow stops where the edge turns back by more than a right angle.
constexpr double kTurnBack = 90.0;
constexpr int kBaseLinePixels = 6;

CDPoint ToDouble(CPoint p) {
    return CDPoint(p.x, p.y);
}

// The angle between the vectors u and v in degrees, 0 … 180.
bool GetVectorAngle(double* degrees, const CDPoint& u, const CDPoint& v) {
    // The vectors are taken as points seen from a vertex at the origin, so (1, 0) and (0, 2) give
    // 90. On failure the output is untouched; the callers then reset the error and go on without
    // the angle.
    double radians = 0.0;
    if (!GetVertexAngle(radians, u, CDPoint(0, 0), v, false)) return false;
    *degrees = radians * kDegreesPerRadian;
    return true;
}

CDPoint Difference(CPoint to, CPoint from) {
    return CDPoint(to.x - from.x, to.y - from.y);
}

}  // namespace

// ---- Element operations -----------------------------------------------------------------------

const CGeomFigure& GetElementFigure(const CTraceDirection& element) {
    // Any kind but an arc gives the line, so the caller has to rule out an element without a
    // figure.
    if (element.elementKind == kElementArc) return element.fit.arc;
    return element.fit.line;
}

bool GetElementDistance(double* distance, const CTraceDirection& element, const CDPoint& p) {
    return GetElementFigure(element).GetDistance(*distance, p);
}

bool IsSameSideOfElement(bool* same, const CTraceDirection& element, const CDPoint& p,
                         const CDPoint& z) {
    return GetElementFigure(element).IsSameSide(*same, p, z);
}

bool GetElementEndPoint(CDPoint* point, const CTraceDirection& element) {
    if (element.elementKind == kElementLine) *point = element.fit.lineEnd;
    if (element.elementKind == kElementArc) *point = element.fit.arcEnd;
    return true;
}

void InitEndEraseSide(EndEraseSide& side) {
    side = EndEraseSide();
    InitTraceDirection(side.element);
    side.element.elementKind = 0;
}

// Adds, for each diagonal step between list[i] and list[i + 1], the first background corner of
// their 2 x 2 square. For (3, 4) and (4, 5) that is (3, 5) if it is background, else (4, 4) if
// that is. The new pixels go behind the list's end, so the indices first to last, which must exist
// beforehand, keep their meaning.
bool AddDiagonalCornerPixels(CRasterAccess& access, CPointList& list, int first, int last) {
    for (int i = first; i < last; ++i) {
        const CPoint a = list[i];
        const CPoint b = list[i + 1];
        if (std::abs(a.x - b.x) != 1 || std::abs(a.y - b.y) != 1) continue;
        const int x = std::min(a.x, b.x);
        const int y = std::min(a.y, b.y);
        for (const CPoint corner :
             {CPoint{x, y}, CPoint{x, y + 1}, CPoint{x + 1, y}, CPoint{x + 1, y + 1}}) {
            if (corner == a || corner == b) continue;
            if (!access.TestPixel(corner.x, corner.y)) {
                if (!list.Add(corner)) return false;
                break;
            }
        }
        if (IsErrorPending()) return false;
    }
    return true;
}

// ---- The side-edge follower -------------------------------------------------------------------

CEraseEdgeFollower::CEraseEdgeFollower(CRasterEngine& engine, EndEraseContext& context)
    : m_engine(engine), m_context(context) {}

bool CEraseEdgeFollower::TestPixel(int x, int y) {
    return m_engine.TestPixel(x, y);
}

// Needed before a forward follow, whose tests measure from this pixel and its distance to the
// element; the context's element must be known by then.
bool CEraseEdgeFollower::SetStart(CPoint start) {
    m_start = start;
    return GetElementDistance(&m_startDistance, m_context.element, ToDouble(start));
}

// Each follow forgets the previous cut, so the cut has to be read before the same follower starts
// again. The mode is not reset here and may still be AfterCut, so it has to be set anew.
bool CEraseEdgeFollower::Begin() {
    m_cutFound = false;
    m_listSizeAtCut = -1;
    return true;
}

bool CEraseEdgeFollower::End(int /*slot*/) {
    return true;
}

bool CEraseEdgeFollower::Step(bool* stop, bool* keep, CPoint z, int /*slot*/) {
    const int size = GetCurrentList()->GetSize();
    switch (m_mode) {
        case Mode::Forward:
            if (size >= std::max(kLeastListSize, kStepLimit)) {
                *stop = true;
                return true;
            }
            if (!CheckSideStep(stop, z)) return false;
            if (m_cutFound && m_listSizeAtCut < 0) {
                m_mode = Mode::AfterCut;
                m_stepsAfterCut = 1;
                // z is added to the list after this call, so the size now is the index z will get.
                m_listSizeAtCut = size;
            }
            return true;
        // Walks on past the cut, up to the step limit, since TraceSideEdge recognises the crossing
        // edge's element from the same list.
        case Mode::AfterCut:
            if (++m_stepsAfterCut >= kStepLimit) *stop = true;
            return true;
        case Mode::Backward: return StepBackward(stop, keep, z);
        default: return true;
    }
}

// Whether the forward follow, at z, has left the line's side: the edge runs away from the line
// or turns back towards the start.
bool CEraseEdgeFollower::CheckSideStep(bool* stop, CPoint z) {
    const CTraceDirection& element = m_context.element;
    bool same = true;
    double distance = 0.0;
    if (!IsSameSideOfElement(&same, element, ToDouble(m_start), ToDouble(z)) ||
        !GetElementDistance(&distance, element, ToDouble(z)))
        return false;
    if (!same && distance > kOffLineTolerance) {
        // Round the line's end: no cut on this side.
        *stop = true;
        return true;
    }
    // Measured against the start's own distance, so that the line's half width does not count as
    // running away.
    if (distance > m_startDistance + kSideTolerance) {
        m_cutFound = true;
        m_cutPoint = z;
        return true;
    }
    const CPointList& list = *GetCurrentList();
    const double fromStart = GetPointDistance(ToDouble(z), ToDouble(m_start));
    if (list.GetSize() < 4 || fromStart <= kNearStart) return true;
    double angle = 0.0;
    const CPoint last = list[list.GetSize() - 1];
    const CPoint fourthLast = list[list.GetSize() - 4];
    // The first vector points back over the last listed pixels, the second from the start to z. A
    // straight edge gives about 180 degrees, a turned one little: with the start at (0, 0), z (6,
    // 3), last (7, 3) and fourth last (10, 3), the vectors (3, 0) and (6, 3) enclose about 27.
    if (!GetVectorAngle(&angle, Difference(fourthLast, last), Difference(z, m_start))) {
        ResetError();
        return true;
    }
    // Close to the start a pixel of unevenness swings the direction widely, so a cut there needs a
    // sharper turn. The 27 degrees above, 6.7 from the start, are compared with 90.
    const double threshold = fromStart < kCloseToStart   ? 50.0
                             : fromStart < kFarFromStart ? 80.0
                                                         : 90.0;
    if (angle < threshold) {
        m_cutFound = true;
        m_cutPoint = z;
    }
    return true;
}

bool CEraseEdgeFollower::StepBackward(bool* stop, bool* keep, CPoint z) {
    const CPointList& list = *GetCurrentList();
    const int size = list.GetSize();
    if (size == kBaseLinePixels) {
        if (!m_baseLine.SetFromTwoPoints(ToDouble(list[0]), ToDouble(list[5]))) ResetError();
        return true;
    }
    // The edge's first direction runs from list[0] to list[5], so nothing is tested until these
    // exist.
    if (size < kBaseLinePixels) return true;
    int r = -1;
    for (int i = size - 5; i >= 0 && r < 0; --i) {
        if (!(list[i] == z)) r = i;
    }
    if (r < 0) {
        *stop = true;
        *keep = false;
        return true;
    }
    double angle = 0.0;
    // Straight on, the angle is near 180. With list[0] (0, 0) and list[5] (5, 0), an edge that has
    // come round from (20, 1) to z (17, 3) gives the vectors (5, 0) and (3, -2), about 34 degrees,
    // and the follow stops without listing z.
    if (!GetVectorAngle(&angle, Difference(list[5], list[0]), Difference(list[r], z))) {
        ResetError();
        *stop = true;
        *keep = false;
        return true;
    }
    if (angle < kTurnBack) {
        *stop = true;
        *keep = false;
    }
    return true;
}

// ---- The end of a line ------------------------------------------------------------------------

bool CRasterEngine::PrepareEndErase(TraceEndEraseInfo& endInfo, const CPointList& path, int count,
                                    CTraceContext& context) {
    // Read before the record is initialised, which may overwrite the request.
    const bool simpleClose = endInfo.simpleClose != 0;
    InitEndEraseInfo(endInfo);
    if (!IsEraseLinesRequested() || path.GetSize() == 0) return true;
    const CTraceDirection& direction = *context.current;
    // No branch and no simple close means no junction, so no edges are followed and one
    // cross-section is enough.
    if (direction.branches.lists.IsEmpty() && !simpleClose) {
        int width = -1;
        if (!MeasureWidthAtListPoint(&width, path, -1)) return false;
        endInfo.valid = 1;
        endInfo.freeEnd = 1;
        endInfo.endPoint = path.Last();
        endInfo.outerA = m_LastWidthSection.stop[0];
        endInfo.sideA = m_LastWidthSection.last[0];
        endInfo.outerB = m_LastWidthSection.stop[1];
        endInfo.sideB = m_LastWidthSection.last[1];
        return true;
    }
    return PrepareEndEraseAt(endInfo, path, count, path.GetSize() - 1, false, &direction,
                             simpleClose);
}

bool CRasterEngine::PrepareEndEraseAt(TraceEndEraseInfo& endInfo, const CPointList& path, int count,
                                      int index, bool reverse, const CTraceDirection* element,
                                      bool simpleClose) {
    InitEndEraseInfo(endInfo);
    if (!IsEraseLinesRequested() || path.GetSize() == 0) return true;
    index = std::clamp(index, 0, path.GetSize() - 1);
    const int n = std::max(count, kLeastEndPoints);
    CPointList points;
    const bool copied = Guarded([&] {
        // The copy has the examined end as its last point whichever way the path is taken: with
        // index 1000 and n 300 it holds 700 to 1000, or in reverse 1300 down to 1000. The steps
        // below rely on Last() being the end.
        if (!reverse) {
            for (int i = std::max(index - n, 0); i <= index; ++i)
                if (!points.Add(path[i])) return false;
        } else {
            for (int i = std::min(index + n, path.GetSize() - 1); i >= index; --i)
                if (!points.Add(path[i])) return false;
        }
        return true;
    });
    if (!copied) return false;
    return PrepareJunctionEndErase(endInfo, points, count, element, simpleClose);
}

bool CRasterEngine::PrepareJunctionEndErase(TraceEndEraseInfo& endInfo, const CPointList& points,
                                            int count, const CTraceDirection* element,
                                            bool simpleClose) {
    InitEndEraseInfo(endInfo);
    if (!IsEraseLinesRequested() || points.GetSize() == 0) return true;
    // The edges are followed on the peeled work bitmap when the trace cleans its windows, so that
    // a speck or a pinhole does not turn them; the selection stays for the rest of the trace.
    if (!PrepareEraseWorkBitmap()) return false;
    SelectWorkBitmap(GetPeelBitmapIndex());
    EndEraseContext context;
    context.path = &points;
    context.requestedCount = count;
    InitTraceDirection(context.element);

    // The line's element: the caller's, the last one recognised, or the line to a point before
    // the end.
    if (element && (element->elementKind == kElementLine || element->elementKind == kElementArc)) {
        context.element.elementKind = element->elementKind;
        context.element.fit = element->fit;
    } else if (!RecognizeLastElement(points, -1, false, context.element)) {
        return false;
    }
    if (context.element.elementKind == kElementNone) {
        // The chord starts at the earliest of the four points before the last that differs from
        // it; of 300 points, 295 to 298 are tried in that order. If they all equal the last point
        // there is no direction, and the call fails.
        const CPoint last = points.Last();
        int other = -1;
        for (int i = std::max(points.GetSize() - 5, 0); i < points.GetSize() - 1 && other < 0; ++i)
            if (!(points[i] == last)) other = i;
        if (other < 0) return ReportError(kTextCannotDeleteLine);
        RASTER_TRACE_ELEMENT_FIT& fit = context.element.fit;
        if (!fit.line.SetFromTwoPoints(ToDouble(points[other]), ToDouble(last))) return false;
        fit.lineStart = ToDouble(points[other]);
        fit.lineEnd = ToDouble(last);
        context.element.elementKind = kElementLine;
    }

    bool found = false;
    int index = -1;
    LineWidthCrossSection section;
    if (!FindReferenceSection(&found, &index, &section, points)) return false;
    // Success without a usable section: endInfo stays as initialised.
    if (!found) return true;

    // The number of points behind the section: 300 points with the section at 297 give 2.
    context.skip = points.GetSize() - index - 1;
    context.simpleClose = simpleClose;
    InitEndEraseSide(context.sides[0]);
    InitEndEraseSide(context.sides[1]);
    // FollowSideEdge and the functions under it write into the current side, so it is switched
    // before each call.
    context.current = &context.sides[0];
    if (!FollowSideEdge(section.last[0], section.stop[0], context)) return false;
    context.current = &context.sides[1];
    if (!FollowSideEdge(section.last[1], section.stop[1], context)) return false;
    if (!BuildJunctionOutline(context)) return false;

    // This replaces the whole record, so the fields below have to be set after it.
    endInfo = context.info;
    endInfo.endPoint = points.Last();
    endInfo.outerA = section.stop[0];
    endInfo.sideA = section.last[0];
    endInfo.outerB = section.stop[1];
    endInfo.sideB = section.last[1];
    return true;
}

// The cross-section nearest the end that is centred on the line and of about its least width.
bool CRasterEngine::FindReferenceSection(bool* found, int* index, LineWidthCrossSection* section,
                                         const CPointList& points) {
    *found = false;
    g_EndSections.clear();
    const int size = points.GetSize();
    // Indices below at_WidthChordPoints are not measured, so a short list can leave no section at
    // all, and then nothing is found.
    const int lowest = std::max(size - kSectionsExamined, m_Para.at_WidthChordPoints);
    for (int i = size - 1; i >= lowest; --i) {
        int width = -1;
        if (!MeasureWidthAtListPoint(&width, points, i)) return false;
        const LineWidthCrossSection& measured = m_LastWidthSection;
        const double dA = GetPointDistance(ToDouble(measured.measure), ToDouble(measured.last[0]));
        const double dB = GetPointDistance(ToDouble(measured.measure), ToDouble(measured.last[1]));
        const double m = std::min(dA, dB);
        RASTER_END_SECTION entry;
        entry.section = measured;
        entry.width = width;
        // The farther side may exceed the nearer by less than half of it, or less than 2.8 if that
        // is more: distances 4 and 6 pass (limit 6.8), 10 and 16 do not (limit 15).
        entry.centred = width > 0 && std::max(dA, dB) < m + std::max(0.5 * m, kCentredTolerance);
        entry.index = i;
        if (!Guarded([&] {
                g_EndSections.push_back(entry);
                return true;
            }))
            return false;
    }
    int least = INT32_MAX;
    for (const RASTER_END_SECTION& entry : g_EndSections)
        if (entry.centred) least = std::min(least, entry.width);
    if (least == INT32_MAX) return true;
    // The entries run from the end backwards, so the first match is the nearest. Centred widths
    // 12, 9 and 8 give a limit of 10.5: the 12 is passed over and the 9 taken.
    for (const RASTER_END_SECTION& entry : g_EndSections) {
        if (entry.centred && entry.width < least + kWidthTolerance) {
            *found = true;
            *index = entry.index;
            *section = entry.section;
            return true;
        }
    }
    return true;
}

// ---- The side edges ---------------------------------------------------------------------------

bool CRasterEngine::FollowSideEdge(CPoint sidePoint, CPoint outerPoint, EndEraseContext& context) {
    EndEraseSide& side = *context.current;
    side.sidePoint = sidePoint;
    int slot = -1;
    if (!ProbeEdgeSense(&slot, sidePoint, outerPoint, context)) return false;
    // With no sense decided the edge stays empty, which is not an error.
    if (slot < 0) return true;
    return TraceSideEdge(sidePoint, outerPoint, slot, context);
}

// Which sense leads into the junction: the short walk of the other runs back along the line.
bool CRasterEngine::ProbeEdgeSense(int* slot, CPoint sidePoint, CPoint outerPoint,
                                   EndEraseContext& context) {
    *slot = -1;
    CEraseEdgeFollower follower(*this, context);
    follower.AttachImage(GetImageReference());
    follower.Reset();
    follower.SetMode(CEraseEdgeFollower::Mode::Probe);
    follower.SetMaxSteps(kProbeSteps);
    follower.SetRecordOuterPoints(true);
    if (!follower.FollowBothWays(sidePoint, outerPoint, 4)) return false;
    if (follower.GetList(0).GetSize() < kProbeSteps || follower.GetList(1).GetSize() < kProbeSteps)
        return true;
    const CPointList& path = *context.path;
    const CPoint end = path.Last();
    const CPoint before = path[std::max(path.GetSize() - 4, 0)];
    double a1 = 0.0;
    double a2 = 0.0;
    // The walk whose outer pixel moves along this vector runs back along the line. With the line
    // ending at (50, 20) after (47, 20) and the outer pixel at (50, 16), a move to (48, 16) gives
    // 0 degrees and one to (52, 16) gives 180, so the second walk leads into the junction.
    const CDPoint back = Difference(before, end);
    if (!GetVectorAngle(&a1, back, Difference(follower.GetOuterPoint(0), outerPoint)) ||
        !GetVectorAngle(&a2, back, Difference(follower.GetOuterPoint(1), outerPoint))) {
        ResetError();
        return true;
    }
    // Where neither case is clear, the walk with the smaller angle counts as the way back, and a
    // tie chooses slot 1.
    if (a1 < kBackAlongLine && a2 > kIntoJunction) {
        *slot = 1;
    } else if (a2 < kBackAlongLine && a1 > kIntoJunction) {
        *slot = 0;
    } else {
        *slot = a1 <= a2 ? 1 : 0;
    }
    return true;
}

bool CRasterEngine::TraceSideEdge(CPoint sidePoint, CPoint outerPoint, int slot,
                                  EndEraseContext& context) {
    EndEraseSide& side = *context.current;
    CEraseEdgeFollower follower(*this, context);
    follower.AttachImage(GetImageReference());
    follower.Reset();
    follower.SetMode(CEraseEdgeFollower::Mode::Forward);
    if (!follower.SetStart(sidePoint)) return false;
    // FollowBothWays ties flag 1 to slot 0 and flag 2 to slot 1; the backward follow below swaps
    // them.
    if (!follower.FollowBothWays(sidePoint, outerPoint, slot == 0 ? 1 : 2)) return false;
    const CPointList& forward = follower.GetList(slot);
    side.edge.RemoveAll();
    if (!follower.IsCutFound()) {
        if (!side.edge.Append(forward)) return false;
    } else {
        // Reversed, the list starts with the pixels past the cut and ends at the side pixel. Of 50
        // pixels with the cut at index 20, the cut lands on 29.
        for (int i = forward.GetSize() - 1; i >= 0; --i)
            if (!side.edge.Add(forward[i])) return false;
        side.cut = 1;
        side.cutPoint = follower.GetCutPoint();
        const int cutIndex = forward.GetSize() - 1 - follower.GetListSizeAtCut();
        if (!RecognizeLastElement(side.edge, std::clamp(cutIndex, 0, side.edge.GetSize() - 1), true,
                                  side.element))
            return false;
        // An edge that runs back towards the line is the line's own end, not a crossing edge.
        CDPoint back;
        CDPoint heading;
        CDPoint end;
        double backDistance = 0.0;
        double endDistance = 0.0;
        if (side.element.elementKind == kElementLine || side.element.elementKind == kElementArc) {
            if (GetExtensionPoint(&back, &heading, side.element, -0.5, 360.0) &&
                GetElementEndPoint(&end, side.element) &&
                GetElementDistance(&backDistance, context.element, back) &&
                GetElementDistance(&endDistance, context.element, end)) {
                // The cut is dropped when the element's end lies farther from the line than the
                // point got by extension. The edge list stays reversed even then.
                if (endDistance > backDistance) {
                    side.element.elementKind = kElementNone;
                    side.cut = 0;
                    side.cutPoint = {0, 0};
                }
            } else {
                ResetError();
            }
        }
    }
    // The list holds four runs one after another: forward pixels, their corners, backward pixels,
    // their corners. With 40, 6 and 100 pixels in the first three, part1Last is 39,
    // part1LastWithCorners 45, part2First 46 and part2Last 145.
    side.part1Last = side.edge.GetSize() - 1;
    if (!AddDiagonalCornerPixels(*this, side.edge, 0, side.part1Last)) return false;
    side.part1LastWithCorners = side.edge.GetSize() - 1;

    follower.Reset();
    follower.SetMaxSteps(CEraseEdgeFollower::kStepLimit);
    follower.SetMode(CEraseEdgeFollower::Mode::Backward);
    const int backSlot = 1 - slot;
    if (!follower.FollowBothWays(sidePoint, outerPoint, slot == 0 ? 2 : 1)) return false;
    side.part2First = side.edge.GetSize();
    if (!side.edge.Append(follower.GetList(backSlot))) return false;
    side.part2Last = side.edge.GetSize() - 1;
    if (!AddDiagonalCornerPixels(*this, side.edge, side.part2First, side.part2Last)) return false;
    side.part2LastWithCorners = side.edge.GetSize() - 1;
    return true;
}

}  // namespace qmtrace
