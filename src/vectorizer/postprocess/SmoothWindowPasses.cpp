// The last two passes of the polyline smoother: the five-point window that evens out short jogs
// of a staircase, and the straightening of regular step patterns.
#include <algorithm>
#include <cmath>

#include "foundation/Numeric.h"
#include "vectorizer/postprocess/PolylineSmoother.h"
#include "vectorizer/postprocess/SmoothPass.h"

namespace qmtrace {

namespace {

// ---- Pass 3: the five-point window ------------------------------------------------------------

// A vertex's coordinates seen along its segment: u runs along an axis-parallel segment, v across
// it; a vertical segment exchanges the axes, and u may be mirrored so that the neighbour lies on
// the side of smaller u.
struct CanonicalFrame {
    bool swap = false;
    bool mirror = false;

    double U(const CDPoint& p) const {
        const double u = swap ? p.y : p.x;
        return mirror ? -u : u;
    }
    double V(const CDPoint& p) const { return swap ? p.x : p.y; }
    CDPoint Point(double u, double v, int32_t attribute) const {
        const double raw = mirror ? -u : u;
        return swap ? CDPoint(v, raw, attribute) : CDPoint(raw, v, attribute);
    }
};

bool IsAxisSegment(int kind) {
    return kind == SegmentKind::Vertical || kind == SegmentKind::Horizontal;
}

bool IsKeptOrMidpoint(int kind) {
    return kind == SmoothKind::KeptEnd || kind == SmoothKind::Midpoint;
}

class WindowPass : public SmoothPass {
public:
    using SmoothPass::SmoothPass;

    bool Run() {
        Begin();
        for (int i = 0; i < m_input.GetSize(); ++i) {
            const CSmoothVertex current = m_input[i];
            CSmoothVertex backward = current;
            CSmoothVertex forward = current;
            const bool movedBackward =
                TestShift(backward, current, m_input.GetAtWrap(i - 1), m_input.GetAtWrap(i - 2));
            const bool movedForward =
                TestShift(forward, current, m_input.GetAtWrap(i + 1), m_input.GetAtWrap(i + 2));
            bool done;
            if (!movedBackward && !movedForward) {
                done = m_output.AddIfNew(current);
            } else {
                done = EmitShifted(i, movedBackward ? backward : current,
                                   movedForward ? forward : current);
            }
            if (!done) return false;
        }
        return Finish();
    }

private:
    // Moves the trial copy of `current` towards the neighbour n1 when the pattern asks for it;
    // n3 is the vertex beyond n1. Whether it moved.
    static bool TestShift(CSmoothVertex& trial, const CSmoothVertex& current,
                          const CSmoothVertex* n1, const CSmoothVertex* n3) {
        if (!n1) return false;
        CanonicalFrame frame;
        frame.swap = current.segmentKind == SegmentKind::Vertical;
        frame.mirror = frame.U(n1->segmentStart) > frame.U(current.segmentStart);
        const double u1 = frame.U(current.segmentStart);
        const double u2 = frame.U(current.segmentEnd);
        const double lo = std::min(u1, u2);
        const double vc = frame.V(current.segmentStart);
        auto moveTo = [&](double u, double v) {
            trial.point = frame.Point(u, v, trial.point.nAttr);
            trial.kind = SmoothKind::Shifted;
            return true;
        };

        const bool axisSegment = IsAxisSegment(current.segmentKind);
        if (axisSegment && n1->kind == SmoothKind::KeptEnd &&
            n1->segmentKind == SegmentKind::Diagonal) {
            return moveTo(lo, vc);
        }
        if (current.kind == SmoothKind::KeptEnd && current.segmentKind == SegmentKind::Diagonal &&
            n1->kind == SmoothKind::Step && n1->segmentKind == SegmentKind::Diagonal) {
            return false;
        }
        if (n1->kind == SmoothKind::Midpoint && n1->segmentKind == current.segmentKind &&
            current.segmentLength * 0.5 < n1->segmentLength) {
            return false;
        }
        if (IsKeptOrMidpoint(current.kind) && n1->kind == SmoothKind::Step) return moveTo(lo, vc);
        if (current.kind == SmoothKind::Midpoint && n1->kind == SmoothKind::Corner) {
            trial = *n1;
            trial.kind = SmoothKind::Shifted;
            return true;
        }
        if (!IsKeptOrMidpoint(current.kind) || n1->kind != SmoothKind::Midpoint || !axisSegment) {
            return false;
        }
        if (n1->segmentKind == current.segmentKind) return moveTo(lo + n1->segmentLength, vc);
        if (!IsAxisSegment(n1->segmentKind) || !n3) return false;
        // Where the line from n3 through n1 meets the current segment's line.
        const double a = frame.U(n1->point);
        const double b = frame.V(n1->point);
        const double c = frame.U(n3->point);
        const double d = frame.V(n3->point);
        if (b == d) return false;  // it runs parallel to the segment
        const double meeting = a + (a - c) / (b - d) * (vc - b);
        if (meeting > (u1 + u2) / 2) return false;
        return moveTo(std::max(meeting, lo - 1.0), vc);
    }

    double AxisCoordinate(const CSmoothVertex& v, const CSmoothVertex& current) const {
        return current.segmentKind == SegmentKind::Vertical ? v.point.x : v.point.y;
    }

    // The neighbour on one side, or the one beyond it when it is a corner point.
    const CSmoothVertex* OuterNeighbour(int i, int side) const {
        const CSmoothVertex* n = m_input.GetAtWrap(i + side);
        if (n && n->kind == SmoothKind::Corner) n = m_input.GetAtWrap(i + 2 * side);
        return n;
    }

    // Emits the shifted pair in place of the current vertex when the pair spans enough of the
    // segment; a jog at a local extreme is evened out more readily.
    bool EmitShifted(int i, const CSmoothVertex& a, const CSmoothVertex& b) {
        const CSmoothVertex& current = m_input[i];
        const double d = GetPointDistance(a.point, b.point);
        const double length = current.segmentLength;
        bool extreme = true;
        if (m_input.GetAtWrap(i - 1) && m_input.GetAtWrap(i + 1)) {
            const CSmoothVertex* before = OuterNeighbour(i, -1);
            const CSmoothVertex* after = OuterNeighbour(i, 1);
            extreme = false;
            if (before && after) {
                const double m = AxisCoordinate(current, current);
                const double va = AxisCoordinate(*before, current);
                const double vb = AxisCoordinate(*after, current);
                extreme = (va > m && vb > m) || (va < m && vb < m);
            }
        }
        const double ratioLimit = extreme ? 0.5 : 0.75;
        const double lengthLimit = extreme ? 2.5 : 4.5;
        if (length >= lengthLimit && d / length >= ratioLimit) {
            return m_output.AddIfNew(a) && m_output.AddIfNew(b);
        }
        return m_output.AddIfNew(current);
    }
};

// ---- Pass 4: step patterns --------------------------------------------------------------------

// One of the eight mirrorings and axis exchanges of a pattern.
CPoint Transform(CPoint p, int variant) {
    if (variant & 4) std::swap(p.x, p.y);
    if (variant & 1) p.x = -p.x;
    if (variant & 2) p.y = -p.y;
    return p;
}

class StepPass : public SmoothPass {
public:
    StepPass(CSmoothVertexList& input, CSmoothVertexList& output, bool shrink,
             const SmootherPara& para)
        : SmoothPass(input, output, shrink), m_para(para) {}

    bool Run() {
        Begin();
        const int count = m_input.GetSize();
        for (int i = 0; i < count; ++i) {
            const CSmoothVertex vertex = m_input[i];
            const CPoint rounded = RoundedPosition(vertex.point);
            if (i == 0 || i == count - 1) {
                if (!EmitUnlessRepeated(vertex, rounded)) return false;
                continue;
            }
            const CSmoothVertex* before2 = m_input.GetAtWrap(i - 2);
            const CSmoothVertex* before1 = m_input.GetAtWrap(i - 1);
            const CSmoothVertex* after1 = m_input.GetAtWrap(i + 1);
            const CSmoothVertex* after2 = m_input.GetAtWrap(i + 2);
            const double d1 = GetPointDistance(rounded.x, rounded.y, vertex.segmentStart.x,
                                               vertex.segmentStart.y);
            const double d2 =
                GetPointDistance(rounded.x, rounded.y, vertex.segmentEnd.x, vertex.segmentEnd.y);
            const double ratio = d1 / (d1 + d2);

            int answer = 0;
            bool backward = false;
            if (before1 && before2 && after1) {
                answer = MatchAny(rounded, RoundedPosition(before1->point),
                                  RoundedPosition(before2->point), RoundedPosition(after1->point),
                                  ratio);
                backward = answer != 0;
            }
            if (answer == 0 && after1 && after2 && before1) {
                answer = MatchAny(rounded, RoundedPosition(after1->point),
                                  RoundedPosition(after2->point), RoundedPosition(before1->point),
                                  ratio);
            }
            if (answer == 0) {
                if (!EmitUnlessRepeated(vertex, rounded)) return false;
            } else if (answer == 2) {
                if (backward) {
                    if (!m_output.IsEmpty()) {
                        MoveByOnePixel(m_output.Last(), RoundedPosition(before1->point),
                                       RoundedPosition(before2->point));
                    }
                } else {
                    MoveByOnePixel(*m_input.GetAtWrap(i + 1), RoundedPosition(after1->point),
                                   RoundedPosition(after2->point));
                }
            }
        }
        return Finish();
    }

private:
    bool EmitUnlessRepeated(const CSmoothVertex& vertex, CPoint rounded) {
        if (!m_output.IsEmpty() && RoundedPosition(m_output.Last().point) == rounded) return true;
        return m_output.AddIfNew(vertex);
    }

    // Moves a neighbour one pixel along the run from `near` to `far`.
    static void MoveByOnePixel(CSmoothVertex& v, CPoint nearPoint, CPoint farPoint) {
        if (nearPoint.y == farPoint.y) {
            v.point.x += nearPoint.x < farPoint.x ? 1 : -1;
        } else {
            v.point.y += nearPoint.y < farPoint.y ? 1 : -1;
        }
    }

    int MatchAny(CPoint p1, CPoint p2, CPoint p3, CPoint p4, double ratio) const {
        for (int variant = 0; variant < 8; ++variant) {
            const int answer = MatchStep(Transform(p1, variant), Transform(p2, variant),
                                         Transform(p3, variant), Transform(p4, variant), ratio);
            if (answer != 0) return answer;
        }
        return 0;
    }

    // A unit step p1 -> p2 -> p3 after a diagonal approach from p4: 2 to move a neighbour (the
    // step is short), 1 to drop the vertex, 0 to keep it.
    int MatchStep(CPoint p1, CPoint p2, CPoint p3, CPoint p4, double ratio) const {
        const bool pattern = p1.x == p2.x && p1.y < p2.y && p2.x < p3.x && p2.y == p3.y &&
                             p4.x < p1.x && p4.y < p1.y &&
                             int64_t{p1.x} - p4.x <= int64_t{p1.y} - p4.y;
        if (!pattern) return 0;
        if (m_para.stepLengthLimit >= static_cast<double>(int64_t{p2.y} - p1.y)) return 2;
        return m_para.ratioLimit > ratio ? 1 : 0;
    }

    const SmootherPara& m_para;
};

}  // namespace

bool RunWindowPass(CSmoothVertexList& input, CSmoothVertexList& output, bool shrink) {
    return WindowPass(input, output, shrink).Run();
}

bool RunStepPass(CSmoothVertexList& input, CSmoothVertexList& output, bool shrink,
                 const SmootherPara& para) {
    return StepPass(input, output, shrink, para).Run();
}

}  // namespace qmtrace
