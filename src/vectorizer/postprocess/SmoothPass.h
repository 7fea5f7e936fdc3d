// What the four passes of the polyline smoother share: each empties its output, decides whether
// its input is closed, and ends by closing its output the same way.
#pragma once

#include "platform/Types.h"
#include "vectorizer/postprocess/PolylineSmoother.h"

namespace qmtrace {

// Whether two vertices lie within 0.01 of each other in x and in y.
bool IsSameVertex(const CDPoint& a, const CDPoint& b);

// Both coordinates rounded half away from zero.
CPoint RoundedPosition(const CDPoint& p);

class SmoothPass {
public:
    SmoothPass(CSmoothVertexList& input, CSmoothVertexList& output, bool shrink)
        : m_input(input), m_output(output), m_shrink(shrink) {}

protected:
    // Empties the output and marks the input closed when it has 3 or more vertices and its
    // last one repeats its first.
    bool Begin();
    // A pass that produced nothing hands its input on; the output is closed like the input.
    bool Finish();

    CSmoothVertexList& m_input;
    CSmoothVertexList& m_output;
    bool m_shrink;
    bool m_closed = false;
};

}  // namespace qmtrace
