// How long operations report how far they are and ask whether to stop: the range that a caller
// gives a command, the interface that reaches a display or the host, the mapping of one step's
// progress into the caller's range, and the quantising of a running value into steps.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

// The part of the overall 0 to 100 percent that a command covers.
struct RASTER_PROGRESS_PARA {
    int32_t nStartPercent = 0;
    int32_t nEndPercent = 100;
    int32_t bReport = 1;       // progress is passed on
    int32_t bCheckCancel = 1;  // cancellation is asked for
    int32_t bPassThrough = 0;  // step values pass unchanged instead of being mapped
};

void InitRasterProgressPara(RASTER_PROGRESS_PARA& para);
// Neither progress nor cancellation is passed on.
void DisableRasterProgress(RASTER_PROGRESS_PARA& para);
// Raises the start by `atStart` and lowers the end by `atEnd`; crossed ends meet in the middle.
void NarrowRasterProgressRange(RASTER_PROGRESS_PARA& para, int atStart, int atEnd);
void NarrowRasterProgress(RASTER_PROGRESS_PARA& para, int margin);

class CProgressNotify : public CObject {
public:
    // What long operations call.
    virtual bool ProcessBegin() { return OnProcessBegin(); }
    // Callers pass true when no error is pending.
    virtual void ProcessEnd(bool success) { OnProcessEnd(success); }
    // False asks the operation to stop.
    virtual bool ProcessProgress(int value) { return OnProcessProgress(value); }
    // True means cancel.
    virtual bool ProcessCheckCancel() { return OnProcessCheckCancel(); }

    // What users override to reach a display, the host or a cancel button.
    virtual bool OnProcessBegin() { return true; }
    virtual void OnProcessEnd(bool /*success*/) {}
    virtual bool OnProcessProgress(int /*percent*/) { return true; }
    virtual bool OnProcessCheckCancel() { return false; }
};

// Maps the 0 to 100 progress of step i of n into the caller's range and passes on increases only.
class CProgressSubRange : public CProgressNotify {
public:
    // Without a record neither progress nor cancellation is passed on. The caller's record is
    // used, not copied.
    void Setup(int step, int steps, RASTER_PROGRESS_PARA* para);

    bool ProcessProgress(int value) override;
    // A yes becomes the cancellation error.
    bool ProcessCheckCancel() override;

private:
    int m_startPercent = 0;
    int m_endPercent = 100;
    double m_startFraction = 0.0;
    double m_endFraction = 1.0;
    double m_fractionRange = 1.0;
    int m_step = 0;
    int m_steps = 1;
    double m_stepLow = 1.0;   // the fraction at which the step begins
    double m_stepHigh = 1.0;  // and ends
    int m_lastPercent = -1;
    RASTER_PROGRESS_PARA m_ownPara;
    RASTER_PROGRESS_PARA* m_para = nullptr;
};

// Turns a running value between `from` and `to` into one of `steps` steps and tells changes.
class CProgressQuantizer : public CObject {
public:
    CProgressQuantizer() = default;
    CProgressQuantizer(double from, double to, int steps) { Set(from, to, steps); }

    void Set(double from, double to, int steps);
    void Reset() { m_lastStep = -1; }

    // True, with the step, when it differs from the last one told; else false and step 0.
    bool Update(int& step, double value);
    bool UpdateStep(int& step, int value);

private:
    double m_to = 0;
    double m_from = 0;
    int m_steps = 0;
    int m_lastStep = -1;
};

}  // namespace qmtrace
