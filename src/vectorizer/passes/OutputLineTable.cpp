// The output line table: one entry for each traced line that survived the passes.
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

}  // namespace

bool AddOutputLine(int& count, int first, int last, int flags, int firstKind) {
    if (first == last) return true;
    const Vect_P* para = g_pVectPara;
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
    int count = 0;
    for (int line = 1; line <= lines; ++line) {
        if (!progress.Item(line, lines)) {
            g_nVectError = kVectCancelled;
            return;
        }
        if (IsRemovedLine(line)) continue;
        const bool thick = g_bPixelSearch ? IsThickLine(line) : g_bDividedLayer;
        const int first = FirstPointOf(line);
        if (!AddOutputLine(count, first, LastPointOf(line), thick ? OutputLineFlag::Thick : 0,
                           g_PointKind[first])) {
            return;
        }
    }
    g_nOutputLineCount = count;
    progress.Done();
    if (QueryCancel()) g_nVectError = kVectCancelled;
}

}  // namespace qmtrace
