// Progress and cancel of a conversion. Every long step reports through one of the three
// dispatches and asks QueryCancel between its items; a cancel becomes error 13.
#pragma once

#include <cstdint>

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// Each calls the installed progress function with its phase and returns 0.
int ReportFrontProgress(int step, int percent);     // phase 0: the raster front end
int ReportThinningProgress(int step, int percent);  // phase 1: thinning and contour iterations
int ReportPassProgress(int step, int percent);      // phase 2: the passes

// Whether the host asks to stop.
bool QueryCancel();

// Installs the functions of the block of the running conversion (null: the defaults).
void InstallCallbacks(VECT_PROGRESS_FUNC progress, VECT_CANCEL_FUNC cancel);

// Installs the defaults: no progress, never cancelled.
void InstallDefaultCallbacks();

// The reporting pattern of a pass: announces the step and reports each item's percentage once.
// The step is the pass counter for the passes and the front end's own counter in the front end.
class StepProgress {
public:
    using Dispatch = int (*)(int step, int percent);

    // Announces the step (-1) when only step starts are reported.
    StepProgress(Dispatch dispatch, int step);

    // Reports item `item` of `count` when its percentage differs from the last one, after asking
    // whether to cancel. Returns false when the host cancels.
    bool Item(int64_t item, int64_t count);

    // Reports 100 in detailed mode.
    void Done();

private:
    Dispatch m_dispatch;
    int m_step;
    int m_lastPercent = -100;
};

}  // namespace qmtrace
