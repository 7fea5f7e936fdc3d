// Dots: small compact blobs that the front end takes out of the picture before tracing. Each
// accepted blob goes into the run's dot list with its centre, size and shape measures, which
// result retrieval hands out after the lines, and is erased from the current plane.
#pragma once

#include <span>

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// The least fill and shape ratios of a dot by its size: on the straight line from (1, low) to
// (size, high), clamped to the two, and the high ratio from the size on.
struct DotRatioMap {
    double low = 0.25;
    double high = 0.8;
    int size = 23;

    double At(int m) const;
};

struct DotRules {
    int minSize = 2;
    int maxSize = 12;
    bool fourConnected = false;
    DotRatioMap fill;
    DotRatioMap shape;
};

// The rules of the block's dot parameters, with the preset rows 1 to 5 in place of the maps.
DotRules DeriveDotRules(const VECT_DOT_PARA& para);

// Judges one blob given by its pixels (image coordinates); true with `dot` filled when it is one.
bool TestDot(std::span<const POINT> pixels, const DotRules& rules, VECT_DOT_ITEM& dot);

// The pre-processing step: finds the dots of the current plane; sets the front end's error code.
void ExtractDots();

}  // namespace qmtrace
