/*
 * Passes progress and cancel queries to the host through two global function pointers. The phase
 * functions drop the host's progress return value, so only QueryCancel can stop work. StepProgress
 * sends either one start mark per step or changing percentages, depending on g_bDetailedProgress.
 */
#include "vectorizer/VectorProgress.h"

#include <algorithm>

#include "foundation/ErrorRecord.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

namespace {

enum Phase { kFrontPhase = 0, kThinningPhase = 1, kPassPhase = 2 };

constexpr int kStepStart = -1;

int NoProgress(int /*phase*/, int /*step*/, int /*percent*/) {
    return 0;
}

int NeverCancel() {
    return 0;
}

int Report(int phase, int step, int percent) {
    if (g_pfnProgress) CallHost(g_pfnProgress, phase, step, percent);
    return 0;
}

}  // namespace

int ReportFrontProgress(int step, int percent) {
    return Report(kFrontPhase, step, percent);
}

int ReportThinningProgress(int step, int percent) {
    return Report(kThinningPhase, step, percent);
}

int ReportPassProgress(int step, int percent) {
    return Report(kPassPhase, step, percent);
}

bool QueryCancel() {
    return g_pfnCancel && CallHost(g_pfnCancel) != 0;
}

void InstallCallbacks(VECT_PROGRESS_FUNC progress, VECT_CANCEL_FUNC cancel) {
    // A null argument installs a stub, replacing any callback left from before.
    g_pfnProgress = progress ? progress : NoProgress;
    g_pfnCancel = cancel ? cancel : NeverCancel;
}

void InstallDefaultCallbacks() {
    InstallCallbacks(nullptr, nullptr);
}

StepProgress::StepProgress(Dispatch dispatch, int step) : m_dispatch(dispatch), m_step(step) {
    if (!g_bDetailedProgress) m_dispatch(m_step, kStepStart);
}

bool StepProgress::Item(int64_t item, int64_t count) {
    // Asked before the mode check, so cancelling works without detailed progress too.
    if (QueryCancel()) return false;
    if (!g_bDetailedProgress || count <= 0) return true;
    // Multiplied in 64 bits before dividing: item 5 of 1000 gives 0, as do items 0 to 9, which
    // makes one report.
    const int percent = static_cast<int>(std::min<int64_t>(item * 100 / count, 100));
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        m_dispatch(m_step, percent);
    }
    return true;
}

void StepProgress::Done() {
    // Skipped if Item already sent 100.
    if (g_bDetailedProgress && m_lastPercent != 100) m_dispatch(m_step, 100);
}

}  // namespace qmtrace
