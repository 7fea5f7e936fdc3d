// The gentle-arc test of the piece finder, with the values it takes from the run.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"
#include "vectorizer/VectorPasses.h"

namespace qmtrace {

struct ArcPieceSettings {
    double curveFactor = 1.0;      // of qm_Vectparaset_curve
    double curveCosine1 = 0.0;     // cos of the first (wider) curve angle
    double curveCosine2 = 0.0;     // cos of the second curve angle
    double chordTolerance = 0.01;  // per unit of chord length
    double maxDeviation = 1.1;     // pixels
};

// The settings of the running conversion.
ArcPieceSettings RunArcPieceSettings();

// The arc height allowed over the chord from a to b.
int GetArcChordTolerance(CPoint a, CPoint b, const ArcPieceSettings& settings);

// Whether p1 bends between the two curve angles and the circle through the three points stays
// within the chord tolerance over both chords.
bool IsGentleArcPoint(CPoint p0, CPoint p1, CPoint p2, double maxCos,
                      const ArcPieceSettings& settings);

// One mark for each of the n points; the ends are never marked.
void MarkArcPoints(int n, const int32_t* xs, const int32_t* ys, const ArcPieceSettings& settings,
                   std::vector<char>& marks);

// The piece from `start`, marking the line when `start` is 0.
LinePiece NextArcPiece(int n, int start, const int32_t* xs, const int32_t* ys,
                       const ArcPieceSettings& settings, std::vector<char>& marks);

}  // namespace qmtrace
