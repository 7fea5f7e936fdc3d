// The centre-line methods' end of the front end: labelling the junction clusters of the skeleton
// and tracing the skeleton into pixel chains between them, written to work file 1.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vectorizer/frontend/FeatureTable.h"
#include "vectorizer/frontend/Planes.h"

namespace qmtrace {

// The kind word of a chain is the line flags that the approximation reads (LineFlag): which
// of its ends lie at no labelled feature.

// End label of a loop that has no corner to start at.
inline constexpr int kNoCornerLabel = -2;

// Builds the feature table and the row buckets from the skeleton in the image plane.
void LabelFeaturePoints();

// Writes the chain section and the feature table section into work file 1.
void TraceSkeleton(FILE* work1, FILE* work2);

// The neighbours of (x, y) that a chain may go on to, black in `image` and white in `work`, as
// bits 0-7 in the order the chain tries them: right, left, down, lower right, lower left, up,
// upper right, upper left. Neighbours outside the plane are white.
uint32_t ChainContinuations(const BYTE* image, const BYTE* work, const PlaneGeometry& geometry,
                            int x, int y);

// The start of a loop of n points (point n repeats point 1): the index of its sharpest corner,
// and whether it has one at all.
struct LoopCorner {
    int index = 2;
    bool found = false;
};
LoopCorner FindLoopCorner(const int32_t* x, const int32_t* y, int n, int step);

// The one-pixel feature that a loop's start registered, until the loop moves it to its corner.
struct LoopStart {
    BucketLinks links;
    int index = 0;  // the registered pixel
    bool moved = false;
};

// Writes the loop of n points in the front end's chain buffer (point n repeats point 1) from its
// sharpest corner: its labels, then its points; the end label becomes "no corner" when it has
// none. The loop's feature moves to the corner.
void WriteClosedChain(FILE* file, int startLabel, int endLabel, int n, LoopStart& start);

// The feature table section after the chains: the chain count, the features and their pixels.
void WriteFeatureTableSection(FILE* file);

// A trace that wrote no chain: the passes are skipped when the front end found dots, else the
// run has no vector data.
void SettleEmptyTrace();

}  // namespace qmtrace
