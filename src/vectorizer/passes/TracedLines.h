// Reading the traced lines of the run state: the points of line L run from g_ChainStart[L] to
// g_ChainStart[L + 1] - 1, and its ends name their nodes in g_ChainStartNode and g_ChainEndNode.
#pragma once

#include <cstdint>

#include "vectorizer/VectorizerState.h"
#include "vectorizer/fitting/LineApproximation.h"

namespace qmtrace {

// Node numbers of a line end that are no node.
inline constexpr int kRemovedLine = -2;  // in g_ChainStartNode: a pass removed the line

// The kind of an output point is in the low three bits of its kind byte (PointKind); a line's
// first point has kind 0.
inline constexpr int kPointKindMask = 7;
inline constexpr int kFirstPointKind = 0;

inline int FirstPointOf(int line) {
    return g_ChainStart[line];
}

inline int LastPointOf(int line) {
    return g_ChainStart[line + 1] - 1;
}

inline int PointCountOf(int line) {
    return g_ChainStart[line + 1] - g_ChainStart[line];
}

inline POINT PointAt(int index) {
    return {g_PointX[index], g_PointY[index]};
}

inline bool IsRemovedLine(int line) {
    return g_ChainStartNode[line] == kRemovedLine;
}

// The thick-line bits of g_ChainPixelFlag, most significant bit first.
inline bool IsThickLine(int line) {
    return g_ChainPixelFlag && (g_ChainPixelFlag[line >> 3] & (0x80 >> (line & 7)));
}

inline void SetThickLine(int line) {
    if (g_ChainPixelFlag) g_ChainPixelFlag[line >> 3] |= static_cast<BYTE>(0x80 >> (line & 7));
}

}  // namespace qmtrace
