// The centre-line methods' end of the front end: labelling the junction clusters of the skeleton
// and tracing the skeleton into pixel chains between them, written to work file 1.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qmtrace {

// The kind word of a chain is the line flags that the approximation reads (LineFlag): which
// of its ends lie at no labelled feature.

// End label of a loop that has no corner to start at.
inline constexpr int kNoCornerLabel = -2;

// Builds the feature table and the row buckets from the skeleton in the image plane.
void LabelFeaturePoints();

// Writes the chain section and the feature table section into work file 1.
void TraceSkeleton(FILE* work1, FILE* work2);

// The start of a loop of n points (point n repeats point 1): the index of its sharpest corner,
// and whether it has one at all.
struct LoopCorner {
    int index = 2;
    bool found = false;
};
LoopCorner FindLoopCorner(const int32_t* x, const int32_t* y, int n, int step);

}  // namespace qmtrace
