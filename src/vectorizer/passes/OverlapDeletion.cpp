// Removing two-point lines that repeat an earlier one, in either direction: the line-end joining
// can make the same short connection from both of its ends.
#include <cstdint>
#include <unordered_set>

#include "foundation/ErrorRecord.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/passes/TracedLines.h"

namespace qmtrace {
namespace {

// A two-point line with its ends in a fixed order, so that both directions compare equal.
struct UndirectedSegment {
    int32_t x0, y0, x1, y1;

    static UndirectedSegment Of(POINT a, POINT b) {
        const bool ordered = a.x < b.x || (a.x == b.x && a.y <= b.y);
        return ordered ? UndirectedSegment{a.x, a.y, b.x, b.y}
                       : UndirectedSegment{b.x, b.y, a.x, a.y};
    }

    bool operator==(const UndirectedSegment&) const = default;
};

struct SegmentHash {
    size_t operator()(const UndirectedSegment& s) const {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (int32_t v : {s.x0, s.y0, s.x1, s.y1}) {
            h ^= static_cast<uint32_t>(v);
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        return static_cast<size_t>(h);
    }
};

void RemoveRepeatedSegments() {
    const int lines = g_nChainCount;
    std::unordered_set<UndirectedSegment, SegmentHash> seen;
    seen.reserve(static_cast<size_t>(lines) + 8);
    StepProgress progress(ReportPassProgress, ++g_nPassCounter);
    for (int line = 1; line <= lines; ++line) {
        if (!progress.Item(line, lines)) {
            g_nVectError = kVectCancelled;
            return;
        }
        if (IsRemovedLine(line) || PointCountOf(line) != 2) continue;
        const UndirectedSegment segment =
            UndirectedSegment::Of(PointAt(FirstPointOf(line)), PointAt(LastPointOf(line)));
        // The first of equal lines stays.
        if (!seen.insert(segment).second) g_ChainStartNode[line] = kRemovedLine;
    }
    progress.Done();
    if (QueryCancel()) g_nVectError = kVectCancelled;
}

}  // namespace

void DeleteOverlapTwoPointLines() {
    if (g_VectOptions.overlapLineDelete == 0) return;
    if (!Guarded([] {
            RemoveRepeatedSegments();
            return true;
        })) {
        ResetError();
        g_nVectError = kVectOutOfMemory;
    }
}

}  // namespace qmtrace
