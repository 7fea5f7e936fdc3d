// The 3x3 neighbourhood rules of the raster front end. A rule is a 512-entry table indexed by the
// nine pixels of a neighbourhood, upper left in bit 8 down to lower right in bit 0, the centre in
// bit 4; only bit 0 of an entry counts, and every table maps a white centre to white.
#pragma once

#include <array>

#include "platform/Types.h"

namespace qmtrace {

using RuleTable = std::array<BYTE, 512>;

// Bits of the neighbourhood index.
namespace Neighbour {
inline constexpr int UpperLeft = 1 << 8;
inline constexpr int Up = 1 << 7;
inline constexpr int UpperRight = 1 << 6;
inline constexpr int Left = 1 << 5;
inline constexpr int Centre = 1 << 4;
inline constexpr int Right = 1 << 3;
inline constexpr int LowerLeft = 1 << 2;
inline constexpr int Down = 1 << 1;
inline constexpr int LowerRight = 1 << 0;
}  // namespace Neighbour

// The two alternating sub-passes of thinning.
void BuildThinningTable1(RuleTable& table);
void BuildThinningTable2(RuleTable& table);
// Keeps only pixels whose eight neighbours are all black.
void BuildErosionTable(RuleTable& table);
// Keeps pixels with `lowest` to 7 black neighbours: outlines of solid areas.
void BuildNeighbourBandTable(RuleTable& table, int lowest);
// Keeps pixels with at least three black neighbours: the junction pixels of a skeleton.
void BuildLabellingTable(RuleTable& table);
// Keeps end points and branch points of a skeleton.
void BuildFeaturePointTable(RuleTable& table);
// Deletes pixels whose black neighbours all lie on one side of the window.
void BuildProtrusionTable(RuleTable& table);
// Deletes pixels that touch a neighbour only across a corner.
void BuildDiagonalContactTable(RuleTable& table);

// The number of black-centre neighbourhoods that a table turns white.
int CountDeletions(const RuleTable& table);

}  // namespace qmtrace
