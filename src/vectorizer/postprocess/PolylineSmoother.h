// The polyline smoother: turns a traced pixel chain, whose vertices sit on integer positions and
// move in unit and near-unit steps, into a smoother polyline in doubles. Four passes run one
// after the other, each on the previous one's output: collinear vertices go, the steps of pixel
// staircases give way to their midpoints and corner points, a five-point window evens out short
// jogs, and regular step patterns are straightened.
#pragma once

#include "foundation/ArrayEx.h"
#include "foundation/geometry/StraightLine.h"

namespace qmtrace {

// A point of the vectoriser's point lists: x and y unset (1e61) until given, an attribute word.
using CVectPointItem = CDPoint;

// What a smoothing pass made of a vertex.
namespace SmoothKind {
inline constexpr int Input = 0;
inline constexpr int KeptEnd = 1;
inline constexpr int Midpoint = 2;
inline constexpr int Corner = 3;
inline constexpr int Step = 4;
inline constexpr int Shifted = 5;  // moved by the window pass
}  // namespace SmoothKind

// The kind of the segment a vertex was made from.
namespace SegmentKind {
inline constexpr int Missing = 0;
inline constexpr int Vertical = 1;    // the same rounded x
inline constexpr int Horizontal = 2;  // the same rounded y
inline constexpr int Diagonal = 999;
}  // namespace SegmentKind

// A vertex of the passes. The staircase pass records the segment each vertex came from; the
// window and step passes read it.
struct CSmoothVertex {
    CDPoint point;
    int kind = SmoothKind::Input;
    int segmentKind = SegmentKind::Missing;
    double segmentLength = -1.0;
    CDPoint segmentStart;
    CDPoint segmentEnd;
};

class CSmoothVertexList : public CArrayEx<CSmoothVertex> {
public:
    bool bClosed = false;

    // Appends v unless the last vertex lies within 0.01 of it in x and in y. False only when the
    // append fails.
    bool AddIfNew(const CSmoothVertex& v);

    // Element i; outside 0 .. count - 1 a closed list wraps i into 0 .. count - 2 (the last
    // vertex repeats the first), an open one has none. Null when there is none.
    const CSmoothVertex* GetAtWrap(int i) const;
    CSmoothVertex* GetAtWrap(int i);
    int WrapIndex(int i) const;  // -1 when there is none

    // On a closed list, repeats the first vertex at the end unless the last one already lies
    // within 0.01 of it.
    bool CloseFigure();

    bool CopyFrom(const CSmoothVertexList& other);
};

// The two limits of the step pass.
struct SmootherPara {
    double stepLengthLimit = 2.1;  // the longest step, pixels, that is moved by one pixel
    double ratioLimit = 0.6;       // a step vertex this close to its segment's start is dropped
};

class CPolylineSmoother {
public:
    // Null takes the defaults.
    explicit CPolylineSmoother(const SmootherPara* para);

    // Smooths `input` into GetOutput(). With `shrink` each pass's list keeps no spare storage.
    // False when memory runs out, with the error recorded.
    bool Smooth(const CArrayEx<CVectPointItem>& input, bool shrink);

    const CArrayEx<CVectPointItem>& GetOutput() const { return m_output; }
    const CSmoothVertexList& GetResult() const { return m_result; }

private:
    const SmootherPara* m_para;
    CArrayEx<CVectPointItem> m_output;
    CSmoothVertexList m_result;
};

// The passes, each from `input` into `output`; exposed for their tests.
bool RunCollinearPass(CSmoothVertexList& input, CSmoothVertexList& output, bool shrink);
bool RunStaircasePass(CSmoothVertexList& input, CSmoothVertexList& output, bool shrink);
bool RunWindowPass(CSmoothVertexList& input, CSmoothVertexList& output, bool shrink);
bool RunStepPass(CSmoothVertexList& input, CSmoothVertexList& output, bool shrink,
                 const SmootherPara& para);

}  // namespace qmtrace
