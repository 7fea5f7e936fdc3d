/*
 * Runs the front end's two-table thinning on planes supplied by the caller, by placing them in the
 * shared g_RasterFront state, so a call must not overlap a front-end run.
 */
#include "vectorizer/frontend/StandAloneThinning.h"

#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/frontend/FrontEndState.h"

namespace qmtrace {

void InitThinningPara(VECT_THINNING_PARA* para) {
    InstallDefaultCallbacks();
    if (para) para->nIterationLimit = 2147483647;
}

int Thinning(BYTE* work, BYTE* image, int bytesPerLine, int lines, VECT_THINNING_PARA* para) {
    // One plane cannot be read and written by the same pass, and nothing can be done without both.
    if (!work || !image || work == image || bytesPerLine < 1 || lines < 1) return kVectGeneral;
    const int limit = para ? para->nIterationLimit : 2147483647;
    RasterFrontState& front = g_RasterFront;
    front.image = image;
    front.work = work;
    front.geometry = {bytesPerLine, lines};
    // An error left by an earlier run would otherwise be taken for a cancel after the first
    // sub-pass.
    front.error = 0;
    RuleTable first, second;
    BuildThinningTable1(first);
    BuildThinningTable2(second);
    CAlternatingRulePasses passes;
    for (int subPass = 0;; ++subPass) {
        const bool even = subPass % 2 == 0;
        const bool changed = even ? ThinningSubPass(RuleDirection::ImageToWork, first, passes)
                                  : ThinningSubPass(RuleDirection::WorkToImage, second, passes);
        if (front.Failed()) return 1;  // cancelled
        // Convergence is judged only after an odd sub-pass, which writes to the image plane, so
        // the finished result lies there.
        if (!even && !changed) return 0;
        if (subPass > limit) return 1;
    }
}

}  // namespace qmtrace
