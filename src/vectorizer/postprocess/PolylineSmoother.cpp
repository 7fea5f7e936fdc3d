// The smoother's vertex list, its driver and its first two passes: collinear vertices and pixel
// staircases.
#include "vectorizer/postprocess/PolylineSmoother.h"

#include <cmath>
#include <cstdlib>

#include "foundation/Numeric.h"
#include "vectorizer/postprocess/SmoothPass.h"

namespace qmtrace {

namespace {

// Largest coordinate difference, exclusive and taken per axis, at which two vertices still count
// as one.
constexpr double kSameVertex = 0.01;
// The staircase pass leaves a corner step out when a segment beside it is shorter than this.
constexpr double kNegligibleSegment = 0.5;
constexpr double kNoSegment = 9999998.9;

int Sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

// The test is per axis, so points up to about 0.014 apart diagonally match. It is not transitive:
// in a chain of close points the two ends may differ.
bool IsSameVertex(const CDPoint& a, const CDPoint& b) {
    return std::fabs(a.x - b.x) < kSameVertex && std::fabs(a.y - b.y) < kSameVertex;
}

CPoint RoundedPosition(const CDPoint& p) {
    return {RoundToInt(p.x), RoundToInt(p.y)};
}

// Compares with the last vertex only, so a point may recur later in the list. A skipped duplicate
// also returns true; false means that Add failed.
bool CSmoothVertexList::AddIfNew(const CSmoothVertex& v) {
    if (!IsEmpty() && IsSameVertex(Last().point, v.point)) return true;
    return Add(v);
}

// In a closed list the last element repeats the first, so the period is one less than the size.
// With 5 elements, -1 becomes 3 and 5 becomes 1, while 4, the closing duplicate, is in range and
// stays 4. An open list gives -1 outside its range. The size check also keeps the period from
// being 0, which would make the loops endless.
int CSmoothVertexList::WrapIndex(int i) const {
    const int count = GetSize();
    if (i >= 0 && i < count) return i;
    if (!bClosed || count < 2) return -1;
    const int period = count - 1;
    while (i < 0) i += period;
    while (i > count - 2) i -= period;
    return i;
}

// Null means there is no such neighbour, which is how the passes recognise the ends of an open
// line.
const CSmoothVertex* CSmoothVertexList::GetAtWrap(int i) const {
    const int index = WrapIndex(i);
    return index < 0 ? nullptr : &GetAt(index);
}

CSmoothVertex* CSmoothVertexList::GetAtWrap(int i) {
    const int index = WrapIndex(i);
    return index < 0 ? nullptr : &ElementAt(index);
}

bool CSmoothVertexList::CloseFigure() {
    if (!bClosed || IsEmpty()) return true;
    if (IsSameVertex(Last().point, First().point)) return true;
    // Copied first, so that Add is not handed a reference into the list it is growing.
    const CSmoothVertex first = First();
    return Add(first);
}

bool CSmoothVertexList::CopyFrom(const CSmoothVertexList& other) {
    // The flag has to be carried over separately, since the span passes on the elements alone.
    bClosed = other.bClosed;
    return Copy(std::span<const CSmoothVertex>(other));
}

bool SmoothPass::Begin() {
    m_output.RemoveAll();
    m_output.bClosed = false;
    // Closedness is derived anew from the points for each pass, whatever flag the input carried.
    // Storing it in the input matters: GetAtWrap wraps only when the flag is set, so Begin must
    // run before any neighbour is looked up.
    m_closed = m_input.GetSize() >= 3 && IsSameVertex(m_input.First().point, m_input.Last().point);
    m_input.bClosed = m_closed;
    return true;
}

bool SmoothPass::Finish() {
    // A pass that emitted nothing hands its input on unchanged instead of losing the figure.
    if (m_output.IsEmpty() && !m_output.CopyFrom(m_input)) return false;
    // Must precede CloseFigure, which does nothing on a list not marked closed.
    m_output.bClosed = m_input.bClosed;
    if (!m_output.CloseFigure()) return false;
    if (m_shrink) m_output.FreeExtra();
    return true;
}

// Keeps the pointer and reads it in Smooth, so the parameters must outlive those calls. Null
// selects the defaults.
CPolylineSmoother::CPolylineSmoother(const SmootherPara* para) : m_para(para) {}

bool CPolylineSmoother::Smooth(const CArrayEx<CVectPointItem>& input, bool shrink) {
    static constexpr SmootherPara kDefaults;
    const SmootherPara& para = m_para ? *m_para : kDefaults;
    CSmoothVertexList working;
    for (const CVectPointItem& point : input) {
        CSmoothVertex vertex;
        vertex.point = CDPoint(point.x, point.y);
        if (!working.Add(vertex)) return false;
    }
    // Each pass clears its output before reading its input, so the result is copied back into the
    // working list between passes. If a pass fails, m_output still holds what it held before the
    // call.
    if (!RunCollinearPass(working, m_result, shrink)) return false;
    if (!working.CopyFrom(m_result) || !RunStaircasePass(working, m_result, shrink)) return false;
    if (!working.CopyFrom(m_result) || !RunWindowPass(working, m_result, shrink)) return false;
    if (!working.CopyFrom(m_result) || !RunStepPass(working, m_result, shrink, para)) return false;
    m_output.RemoveAll();
    for (const CSmoothVertex& vertex : m_result) {
        if (!m_output.Add(CVectPointItem(vertex.point.x, vertex.point.y))) return false;
    }
    return true;
}

// ---- Pass 1: collinear vertices ---------------------------------------------------------------

namespace {

// Whether c lies on the straight run from p to q and the run keeps its direction through it.
bool ArePointsCollinear(const CDPoint& c, const CDPoint& p, const CDPoint& q) {
    const CPoint rc = RoundedPosition(c);
    const CPoint rp = RoundedPosition(p);
    const CPoint rq = RoundedPosition(q);
    // Widened before subtracting, so that distant coordinates cannot overflow an int.
    const int64_t dx1 = int64_t{rc.x} - rp.x;
    const int64_t dy1 = int64_t{rc.y} - rp.y;
    const int64_t dx2 = int64_t{rq.x} - rc.x;
    const int64_t dy2 = int64_t{rq.y} - rc.y;
    auto sign = [](int64_t v) { return (v > 0) - (v < 0); };
    // Equal signs reject a reversal: from (0,0) over (5,0) back to (2,0) the x signs differ and
    // the vertex stays. The products then compare slopes without division: (0,0), (2,1), (6,3)
    // gives 2*2 == 4*1, so (2,1) is dropped.
    return sign(dx1) == sign(dx2) && sign(dy1) == sign(dy2) && dx1 * dy2 == dx2 * dy1;
}

class CollinearPass : public SmoothPass {
public:
    using SmoothPass::SmoothPass;

    bool Run() {
        Begin();
        // The closing duplicate is left out; Finish closes the output again from whichever vertex
        // was kept first.
        const int m = m_input.GetSize() - (m_closed ? 1 : 0);
        for (int i = 0; i < m; ++i) {
            const CSmoothVertex& c = m_input[i];
            const CSmoothVertex* p = m_input.GetAtWrap(i - 1);
            const CSmoothVertex* q = m_input.GetAtWrap(i + 1);
            // Neighbours come from the input, not from the vertices kept so far. The ends of an
            // open line lack one and therefore stay.
            if (p && q && ArePointsCollinear(c.point, p->point, q->point)) continue;
            if (!m_output.AddIfNew(c)) return false;
        }
        return Finish();
    }
};

// ---- Pass 2: staircases -----------------------------------------------------------------------

class StaircasePass : public SmoothPass {
public:
    using SmoothPass::SmoothPass;

    // Segment s joins vertices s and s + 1. Segments are handled in order because the output is
    // the new outline, built front to back.
    bool Run() {
        Begin();
        m_count = m_input.GetSize();
        for (int s = 0; s <= m_count - 2; ++s) {
            if (!ProcessSegment(s)) return false;
        }
        return Finish();
    }

private:
    int Kind(int s) const {
        const CSmoothVertex* a = m_input.GetAtWrap(s);
        const CSmoothVertex* b = m_input.GetAtWrap(s + 1);
        if (!a || !b) return SegmentKind::Missing;
        const CPoint ra = RoundedPosition(a->point);
        const CPoint rb = RoundedPosition(b->point);
        // Tested first, so a segment whose ends round to the same pixel counts as vertical.
        if (ra.x == rb.x) return SegmentKind::Vertical;
        if (ra.y == rb.y) return SegmentKind::Horizontal;
        return SegmentKind::Diagonal;
    }

    static bool IsAxis(int kind) {
        return kind == SegmentKind::Vertical || kind == SegmentKind::Horizontal;
    }

    double Length(int s) const {
        const CSmoothVertex* a = m_input.GetAtWrap(s);
        const CSmoothVertex* b = m_input.GetAtWrap(s + 1);
        if (!a || !b) return -1.0;
        return GetPointDistance(a->point, b->point);
    }

    // Vertices s and t share their rounded x (or y).
    bool ShareX(int s, int t) const {
        const CSmoothVertex* a = m_input.GetAtWrap(s);
        const CSmoothVertex* b = m_input.GetAtWrap(t);
        return a && b && RoundToInt(a->point.x) == RoundToInt(b->point.x);
    }
    bool ShareY(int s, int t) const {
        const CSmoothVertex* a = m_input.GetAtWrap(s);
        const CSmoothVertex* b = m_input.GetAtWrap(t);
        return a && b && RoundToInt(a->point.y) == RoundToInt(b->point.y);
    }

    // Emits a vertex made from segment s.
    bool EmitFor(int s, const CDPoint& point, int kind) {
        CSmoothVertex v;
        v.point = CDPoint(point.x, point.y);
        v.kind = kind;
        // The original segment travels with the vertex, since the point itself may lie elsewhere.
        // Segment s must exist, as its ends are dereferenced unchecked. If the point coincides
        // with the last one emitted, that earlier vertex and its data stay.
        v.segmentKind = Kind(s);
        v.segmentLength = Length(s);
        v.segmentStart = m_input.GetAtWrap(s)->point;
        v.segmentEnd = m_input.GetAtWrap(s + 1)->point;
        return m_output.AddIfNew(v);
    }

    bool ProcessSegment(int s) {
        const CDPoint a = m_input[s].point;
        const CDPoint b = m_input[s + 1].point;
        const int kind = Kind(s);
        const bool open = !m_closed;
        const bool first = open && s == 0;
        const bool last = open && s == m_count - 2;
        // An inner axis segment shrinks to its midpoint, which flattens stairs: the riser from
        // (4,0) to (4,1) becomes (4,0.5). On an open line the outermost segments emit their free
        // end instead, so the line keeps its extent; a lone segment emits both.
        if (IsAxis(kind)) {
            if (first || last) {
                if (first && !EmitFor(s, a, SmoothKind::KeptEnd)) return false;
                if (last && !EmitFor(s, b, SmoothKind::KeptEnd)) return false;
                return true;
            }
            return EmitFor(s, CDPoint((a.x + b.x) / 2, (a.y + b.y) / 2), SmoothKind::Midpoint);
        }
        if (first && !EmitFor(s, a, SmoothKind::KeptEnd)) return false;
        if (!ProcessDiagonal(s, a, b)) return false;
        if (last && !EmitFor(s, b, SmoothKind::KeptEnd)) return false;
        return true;
    }

    bool ProcessDiagonal(int s, const CDPoint& a, const CDPoint& b) {
        const int dx = RoundToInt(b.x - a.x);
        const int dy = RoundToInt(b.y - a.y);
        const bool nextDiagonal = Kind(s + 1) == SegmentKind::Diagonal;
        // The x extent selects the case; y supplies only the direction of the step.
        if (std::abs(dx) == 1) return ProcessUnitStep(s, a, b);
        if (std::abs(dx) == 2) {
            // From (0,0) to (2,2) this emits the middle (1,1), or the far end (2,2) when another
            // diagonal follows.
            const int t = nextDiagonal ? 2 : 1;
            return EmitFor(s, CDPoint(a.x + t * Sign(dx), a.y + t * Sign(dy)), SmoothKind::Step);
        }
        // From (0,0) to (5,5) this emits (1,1) and (4,4), one pixel in from either end, or both
        // ends themselves when another diagonal follows.
        const int t = nextDiagonal ? 0 : 1;
        return EmitFor(s, CDPoint(a.x + t * Sign(dx), a.y + t * Sign(dy)), SmoothKind::Step) &&
               EmitFor(s, CDPoint(b.x - t * Sign(dx), b.y - t * Sign(dy)), SmoothKind::Step);
    }

    bool ProcessUnitStep(int s, const CDPoint& a, const CDPoint& b) {
        // Without both neighbours nothing is emitted here; ProcessSegment adds the free end of an
        // open line. Beyond this point only the segments two away can be Missing, and that kind
        // matches no axis test.
        if (!m_input.GetAtWrap(s - 1) || !m_input.GetAtWrap(s + 2)) return true;
        const int kp = Kind(s - 1);
        const int kn = Kind(s + 1);
        const int kp2 = Kind(s - 2);
        const int kn2 = Kind(s + 2);
        const bool diagonalBefore = kp == SegmentKind::Diagonal;
        const bool diagonalAfter = kn == SegmentKind::Diagonal;
        using SegmentKind::Horizontal;
        using SegmentKind::Vertical;
        // Two diagonals forming the tip between parallel runs keep their shape. In (0,0), (5,0),
        // (6,1), (5,2), (0,2) the step from (6,1) has x 5 on both sides of the tip and horizontal
        // runs around it, so (6,1) and (5,2) both stay.
        const bool keepBoth =
            (diagonalBefore && ((ShareX(s - 1, s + 1) && kp2 == Horizontal && kn == Horizontal) ||
                                (ShareY(s - 1, s + 1) && kp2 == Vertical && kn == Vertical))) ||
            (diagonalAfter && ((ShareX(s, s + 2) && kn2 == Horizontal && kp == Horizontal) ||
                               (ShareY(s, s + 2) && kn2 == Vertical && kp == Vertical)));
        if (keepBoth) {
            return EmitFor(s, a, SmoothKind::Corner) && EmitFor(s, b, SmoothKind::Corner);
        }
        if (diagonalBefore && IsAxis(kn)) return EmitFor(s, b, SmoothKind::Corner);
        if (diagonalAfter && IsAxis(kp)) return EmitFor(s, a, SmoothKind::Corner);
        // Between two diagonals, or two runs of the same direction, the step adds no vertex; the
        // neighbouring segments shape the outline there.
        if (!IsAxis(kp) || !IsAxis(kn) || kp == kn) return true;

        // A corner step between a vertical and a horizontal run.
        const double before = Length(s - 1);
        const double after = Length(s + 1);
        const bool beforeShorter = before <= after;
        const double shorter = beforeShorter ? before : after;
        const double longer = beforeShorter ? after : before;
        if (shorter < kNegligibleSegment && longer < kNoSegment) {
            if (m_closed) return true;
            // On an open line the corner is dropped only if the short segment is the outermost
            // one: segment 0 before step 1, or the last segment after step m_count - 3.
            if ((beforeShorter && s == 1) || (!beforeShorter && s == m_count - 3)) return true;
        }
        // The corner is where the two runs meet when extended: a vertical run ending at (0,9) and
        // a horizontal one starting at (1,10) give (0,10).
        const CDPoint corner = kp == Vertical ? CDPoint(a.x, b.y) : CDPoint(b.x, a.y);
        return EmitFor(s, corner, SmoothKind::Corner);
    }

    int m_count = 0;
};

}  // namespace

// Input and output must be different lists. The input is not const because Begin sets its closed
// flag.
bool RunCollinearPass(CSmoothVertexList& input, CSmoothVertexList& output, bool shrink) {
    return CollinearPass(input, output, shrink).Run();
}

bool RunStaircasePass(CSmoothVertexList& input, CSmoothVertexList& output, bool shrink) {
    return StaircasePass(input, output, shrink).Run();
}

}  // namespace qmtrace
