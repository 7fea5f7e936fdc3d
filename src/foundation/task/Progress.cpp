/*
 * Maps the progress of one step into the caller's percent range, turns a cancel request into an
 * error, and reduces a running value to whole steps. Setup fixes the range and the step's share of
 * it, while the flags are read from the caller's record at every call, so that record must outlive
 * its use here.
 */
#include "foundation/task/Progress.h"

#include <algorithm>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"

namespace qmtrace {

void InitRasterProgressPara(RASTER_PROGRESS_PARA& para) {
    para = RASTER_PROGRESS_PARA();
}

void DisableRasterProgress(RASTER_PROGRESS_PARA& para) {
    para.bReport = 0;
    para.bCheckCancel = 0;
}

void NarrowRasterProgressRange(RASTER_PROGRESS_PARA& para, int atStart, int atEnd) {
    // 0–100 narrowed by 10 and 20 becomes 10–80; 40–50 narrowed by 8 at both ends would cross, so
    // both become 45.
    const int64_t start = int64_t{para.nStartPercent} + atStart;
    const int64_t end = int64_t{para.nEndPercent} - atEnd;
    if (start > end) {
        para.nStartPercent = para.nEndPercent =
            SaturateToInt((int64_t{para.nStartPercent} + para.nEndPercent) / 2);
        return;
    }
    para.nStartPercent = SaturateToInt(start);
    para.nEndPercent = SaturateToInt(end);
}

void NarrowRasterProgress(RASTER_PROGRESS_PARA& para, int margin) {
    NarrowRasterProgressRange(para, margin, margin);
}

void CProgressSubRange::Setup(int step, int steps, RASTER_PROGRESS_PARA* para) {
    if (para) {
        m_para = para;
    } else {
        m_para = &m_ownPara;
        DisableRasterProgress(m_ownPara);
    }
    if (!m_para->bReport) return;

    m_step = step;
    m_steps = std::max(steps, 1);
    m_startPercent = m_para->nStartPercent;
    m_endPercent = m_para->nEndPercent;
    m_startFraction = m_startPercent * 0.01;
    m_endFraction = m_endPercent * 0.01;
    m_fractionRange = m_endFraction - m_startFraction;
    const double start = m_startPercent / 100.0;
    const double span = m_endPercent - m_startPercent;
    // Step 1 of 4 in the range 20–60 runs from 0.3 to 0.4, so a value of 50 is told as 35.
    m_stepLow = start + m_step * span / 100 / m_steps;
    m_stepHigh = start + (m_step + 1) * span / 100 / m_steps;
    // One below the start, so that the start percent itself still counts as an increase.
    m_lastPercent = m_startPercent - 1;
}

bool CProgressSubRange::ProcessProgress(int value) {
    if (!m_para || !m_para->bReport) return true;
    if (m_para->bPassThrough) return OnProcessProgress(value);

    int percent = 0;
    if (value == 0 && m_step == 0) {
        percent = m_startPercent;
    } else if (value == 100 && m_step == m_steps - 1) {
        percent = m_endPercent;
    } else {
        const double v = value * 0.01;
        percent = RoundToInt(((1 - v) * m_stepLow + v * m_stepHigh) * 100);
        // The bounds are ordered first because std::clamp needs low ≤ high and a caller's range
        // may run backwards.
        percent = std::clamp(percent, std::min(m_startPercent, m_endPercent),
                             std::max(m_startPercent, m_endPercent));
    }
    if (percent <= m_lastPercent) return true;
    if (!OnProcessProgress(percent)) return false;
    // Stored only after acceptance, so a refused percent is offered again on the next call.
    m_lastPercent = percent;
    return true;
}

bool CProgressSubRange::ProcessCheckCancel() {
    if (!m_para || !m_para->bCheckCancel || !OnProcessCheckCancel()) return false;
    ReportCancel();
    return true;
}

void CProgressQuantizer::Set(double from, double to, int steps) {
    m_from = from;
    m_to = to;
    m_steps = steps;
    Reset();
}

bool CProgressQuantizer::Update(int& step, double value) {
    // An empty range has only its two ends.
    if (m_to == m_from) return UpdateStep(step, value < m_from ? 0 : m_steps);
    // From 10 to 20 in 5 steps, 14 gives step 2; a falling range works too, as both differences
    // are negative.
    return UpdateStep(step, RoundToInt((value - m_from) / (m_to - m_from) * m_steps));
}

bool CProgressQuantizer::UpdateStep(int& step, int value) {
    const int clamped = std::clamp(value, 0, std::max(m_steps, 0));
    if (clamped == m_lastStep) {
        // Step 0 is also a real step, so callers must go by the return value.
        step = 0;
        return false;
    }
    m_lastStep = clamped;
    step = clamped;
    return true;
}

}  // namespace qmtrace
