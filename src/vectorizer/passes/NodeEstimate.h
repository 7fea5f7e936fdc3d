// Where a junction really lies, from the line ends that meet at it: each end is known by its end
// point and a point further back on its own course, and the ends are extended and intersected.
#pragma once

#include <span>

#include "platform/Types.h"

namespace qmtrace {

// One line end gathered at a node.
struct NodeEnd {
    int line = 0;
    POINT end{};        // E: the line's first or last point
    POINT direction{};  // Q: a point on the line's course behind E
    bool isShort = false;
};

struct NodeEstimateSettings {
    double sharpenDistance = 0.0;  // Dsharp: how far the meeting point may lie from the ends
    double endSnapDistance = 0.5;  // Ds: how far it may lie off each end's line
    bool threeEndMethod = false;   // nodes of exactly three ends get the T and Y method
};

// What an estimate did besides giving a position.
struct NodeEstimate {
    bool found = false;
    POINT position{-1, -1};
    bool joinEnds = false;  // two ends that meet at no point are to be joined by a line instead
};

NodeEstimate EstimateNodePosition(std::span<const NodeEnd> ends,
                                  const NodeEstimateSettings& settings);

// The T and Y junction method for three ends; found is false when it has no answer.
NodeEstimate EstimateThreeEndNode(std::span<const NodeEnd> ends);

}  // namespace qmtrace
