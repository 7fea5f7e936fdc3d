// The output line table: one entry for each traced line that survived the passes.
#include "foundation/ErrorRecord.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/passes/LineFlags.h"
#include "vectorizer/passes/TracedLines.h"

namespace qmtrace {
namespace {

// Whether every point after the first lies on the first.
bool IsSinglePixel(int first, int last) {
    for (int i = first + 1; i <= last; ++i) {
        if (g_PointX[i] != g_PointX[first] || g_PointY[i] != g_PointY[first]) return false;
    }
    return true;
}

// Band runs: room for the traced-line record of every output line.
bool PrepareBandLineRecords() {
    // Outside a band run there are no chain records, and the cleared table is what tells
    // SplitChainsIntoLines to write none.
    if (g_BandChainRecord.empty()) {
        g_BandLineRecord.clear();
        return true;
    }
    if (Guarded([] {
            // AddOutputLine refuses a line once count reaches g_nArgPoints2, so this size covers
            // each index it can hand out; -1 stands for no record.
            g_BandLineRecord.assign(static_cast<size_t>(g_nArgPoints2) + 1, -1);
            return true;
        })) {
        return true;
    }
    ResetError();
    return false;
}

int32_t ChainRecord(int chain) {
    return chain >= 0 && static_cast<size_t>(chain) < g_BandChainRecord.size()
               ? g_BandChainRecord[static_cast<size_t>(chain)]
               : -1;
}

}  // namespace

// False means the table is full. A line left out still returns true with `count` unchanged, so the
// caller must compare counts to see whether an entry was written.
bool AddOutputLine(int& count, int first, int last, int flags, int firstKind) {
    if (first == last) return true;
    const Vect_P* para = g_pVectPara;
    // A line whose points all coincide is kept only when both settings are 1, and even then it
    // needs two points, since the test above drops a single one.
    const bool keepPoints = para && para->nPointLineA == 1 && para->nPointLineB == 1;
    if (!keepPoints && IsSinglePixel(first, last)) return true;
    if (count >= g_nArgPoints2) {
        g_nVectError = kVectManyData;
        return false;
    }
    g_LineStart[count] = first;
    g_LineEnd[count] = last;
    const int special = (firstKind & PointKind::SpecialLine) ? OutputLineFlag::Special : 0;
    g_LineFlag[count] = static_cast<BYTE>(flags + special);
    ++count;
    return true;
}

void SplitChainsIntoLines() {
    const int lines = g_nChainCount;
    StepProgress progress(ReportPassProgress, ++g_nPassCounter);
    if (!PrepareBandLineRecords()) {
        g_nVectError = kVectOutOfMemory;
        return;
    }
    int count = 0;
    for (int line = 1; line <= lines; ++line) {
        if (!progress.Item(line, lines)) {
            g_nVectError = kVectCancelled;
            return;
        }
        if (IsRemovedLine(line)) continue;
        const bool thick = g_bPixelSearch ? IsThickLine(line) : g_bDividedLayer;
        const int first = FirstPointOf(line);
        const int before = count;
        if (!AddOutputLine(count, first, LastPointOf(line), thick ? OutputLineFlag::Thick : 0,
                           g_PointKind[first])) {
            return;
        }
        // Entries count from 0 without gaps, chains from 1: with chain 2 of 3 removed, chains 1
        // and 3 become entries 0 and 1. `before` is the index just written, provided count grew.
        if (count > before && !g_BandLineRecord.empty())
            g_BandLineRecord[static_cast<size_t>(before)] = ChainRecord(line);
    }
    // Reached only after the whole loop; a cancelled or overfull run returns earlier and leaves
    // the previous count standing.
    g_nOutputLineCount = count;
    progress.Done();
    if (QueryCancel()) g_nVectError = kVectCancelled;
}

}  // namespace qmtrace
