// How long raster commands tell the owner of a raster that a long operation runs: the session
// names the operation in the raster and begins the owner's progress display only once the
// operation has lasted longer than the progress interval, so short commands show nothing. The
// raster's progress reports poll its timer. Beside it, two scope guards that keep a raster open
// (and editable) for a command and close it on every way out.
#pragma once

#include <cstdint>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/task/IntervalTimer.h"
#include "foundation/task/Progress.h"

namespace qmtrace {

// Process kinds that the commands name themselves by; 0 notifies nothing.
enum RasterProcessKind : int32_t {
    kProcessNone = 0,
    kProcessNoiseRemoval = 1,
    kProcessHoleFilling = 2,
    kProcessPaintData = 3,
    kProcessAffineTransform = 5,
    kProcessDilation = 7,
};

class CRasterProcessSession : public CIntervalTimer, public CRasterSessionLink {
public:
    CRasterProcessSession() = default;
    CRasterProcessSession(CCompressRasterMono* raster, int kind, const char* stepName);
    ~CRasterProcessSession() override;

    // Binds the session to the raster's parent, or the raster itself, and registers it there.
    void Setup(CCompressRasterMono* raster, int kind, const char* stepName);
    void SetKind(int kind, const char* stepName);

    // Begins at once when the delay is 0, else after it, at a progress report.
    bool Start();
    bool Begin();
    // Ends the process when it began, stops the timer and unregisters the session.
    void Finish();
    bool ProcessMessages() override { return CIntervalTimer::ProcessMessages(); }

    CCompressRasterMono* GetRaster() const { return m_raster; }
    int GetKind() const { return m_kind; }
    const char* GetStepName() const { return m_stepName; }
    bool HasBegun() const override { return m_begun; }

protected:
    bool OnTimerStart() override;

private:
    CCompressRasterMono* m_raster = nullptr;
    int32_t m_kind = kProcessNone;
    const char* m_stepName = kDefaultStepName;
    bool m_begun = false;
    uint32_t m_delay = 0;
    bool m_timerStarted = false;
};

// A progress sub-range whose notifications go to a raster: progress to its `ReportProgress`,
// the cancellation question to its `CheckCancel`. Set the raster before `Setup`.
class CRasterProgressSubRange : public CProgressSubRange {
public:
    void SetRaster(CCompressRasterMono* raster) { m_raster = raster; }

    bool OnProcessProgress(int percent) override {
        return !m_raster || m_raster->ReportProgress(percent);
    }
    bool OnProcessCheckCancel() override { return m_raster && m_raster->CheckCancel(); }

private:
    CCompressRasterMono* m_raster = nullptr;
};

// Keeps a raster open with an edit session of its row table for a scope.
class CRasterEditGuard {
public:
    explicit CRasterEditGuard(CCompressRasterMono* raster) : m_raster(raster) {}
    CRasterEditGuard(const CRasterEditGuard&) = delete;
    CRasterEditGuard& operator=(const CRasterEditGuard&) = delete;
    virtual ~CRasterEditGuard() { End(); }

    bool Begin();
    bool CompressRows();
    // Ends the edit and closes the raster, after an error so that its message stays.
    bool End();

private:
    CCompressRasterMono* m_raster;
    bool m_editing = false;
    bool m_rowTableCreated = false;
    bool m_opened = false;
};

// Keeps a raster open for a scope.
class CRasterOpenGuard {
public:
    explicit CRasterOpenGuard(CCompressRasterMono* raster = nullptr) : m_raster(raster) {}
    CRasterOpenGuard(const CRasterOpenGuard&) = delete;
    CRasterOpenGuard& operator=(const CRasterOpenGuard&) = delete;
    virtual ~CRasterOpenGuard() { Close(); }

    // A raster given replaces the one held.
    bool Open(CCompressRasterMono* raster = nullptr);
    bool Close();

private:
    CCompressRasterMono* m_raster;
    bool m_opened = false;
};

}  // namespace qmtrace
