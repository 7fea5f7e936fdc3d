// One application of a 3x3 rule to a whole plane: the raster front end's hot loop. Erosion,
// outline extraction, thinning sub-passes and feature-point extraction are all rule passes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"
#include "vectorizer/frontend/RuleTables.h"

namespace qmtrace {

// The byte ranges that a pass over a plane of `rows` rows of `bytesPerRow` bytes touches, before
// they are clipped to the plane. The evaluated bytes cover rows 3 to rows - 4 with a little of
// the white margin on each side; the cleared bytes reach about one row further each way.
struct RuleScanRange {
    int64_t evaluatedBegin;
    int64_t evaluatedEnd;
    int64_t clearedBegin;
    int64_t clearedEnd;
};

RuleScanRange GetRuleScanRange(int bytesPerRow, int rows);

// Maps `source` through `table` into `destination`: every black pixel of the evaluated range
// becomes the table's entry for its neighbourhood, everything else of the cleared range white,
// and the rest of `destination` stays as it was. Both planes hold `rows` x `bytesPerRow` bytes
// and are read as one stream of pixels: the neighbours of a row's first and last pixel are the
// previous and next row's last and first pixels, and pixels outside the plane are white. That
// is the image's own geometry wherever the outer columns are white, as the front end keeps them.
// Returns whether some evaluated pixel changed.
bool ApplyRule(const BYTE* source, BYTE* destination, int bytesPerRow, int rows,
               const RuleTable& table);

// Blocks of 64 bytes of a plane, counted through the plane's bytes as one stream.
inline constexpr int64_t kRuleBlockBytes = 64;

inline int64_t RuleBlockCount(int64_t planeBytes) {
    return (planeBytes + kRuleBlockBytes - 1) / kRuleBlockBytes;
}

// The same over the blocks flagged in `blocksToEvaluate` (all when null), leaving the rest of
// the destination as it is; flags in `changedBlocks` (when given) the blocks that changed.
bool ApplyRuleToBlocks(const BYTE* source, BYTE* destination, int bytesPerRow, int rows,
                       const RuleTable& table, const BYTE* blocksToEvaluate, BYTE* changedBlocks);

// A run of passes back and forth between the same two planes, which nothing else changes
// meanwhile, with two tables applied in turn (the sub-passes of a thinning) or one table again
// and again (repeated erosions). From the third pass on only the blocks next to the changes of
// the two passes before are evaluated: the others come out as they did then, and the
// destination still holds that. The result is that of full passes.
class CAlternatingRulePasses {
public:
    bool Apply(const BYTE* source, BYTE* destination, int bytesPerRow, int rows,
               const RuleTable& table);

private:
    // The distances in blocks, at most nine, from a changed block to the blocks it can change.
    struct Reach {
        int64_t blocks[9];
        int count = 0;
    };
    static Reach ReachOfAChange(int bytesPerRow);

    int64_t m_size = -1;
    int m_bytesPerRow = 0;
    int m_passes = 0;
    Reach m_reach;
    // The change flags of the blocks, with `m_margin` white flags on either side.
    int64_t m_margin = 0;
    std::vector<BYTE> m_changedBefore, m_changedLast, m_changed, m_evaluate;
};

}  // namespace qmtrace
