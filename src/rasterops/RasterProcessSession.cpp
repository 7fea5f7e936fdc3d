/*
 * Holds back the owner's progress display until a command has run past the progress interval, and
 * pairs raster opens and edits with their closes. Setup registers the session with the raster,
 * Start calls Begin directly or arms a timer that leads to it through OnTimerStart, and Finish
 * undoes what was reached. Flags in the session and the guards record how far the opening got, so
 * closing reverses only those steps.
 */
#include "rasterops/RasterProcessSession.h"

#include <algorithm>

#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

constexpr char kTextNoRaster[] =
    "ラスターがセットされていませんので、ラスターをオープンできません。";

}  // namespace

// ---------------------------------------------------------------------------------------------
// The session

CRasterProcessSession::CRasterProcessSession(CCompressRasterMono* raster, int kind,
                                             const char* stepName) {
    Setup(raster, kind, stepName);
}

CRasterProcessSession::~CRasterProcessSession() {
    Finish();
}

void CRasterProcessSession::Setup(CCompressRasterMono* raster, int kind, const char* stepName) {
    // A raster with a parent is represented by that parent, so the kind, the step name and the
    // begin and end calls all go there.
    m_raster = raster && raster->GetParent() ? raster->GetParent() : raster;
    m_kind = kProcessNone;
    m_stepName = "";
    m_begun = false;
    SetKind(kind, stepName);
    // The clamp comes before the unsigned cast, where an interval of -1 would turn into a delay of
    // 4294967295.
    m_delay = static_cast<uint32_t>(std::max(GetProgressInterval(), 0));
    m_timerStarted = false;
    if (m_raster) m_raster->SetProcessSession(this);
}

void CRasterProcessSession::SetKind(int kind, const char* stepName) {
    m_kind = kind;
    m_stepName = stepName;
    if (!m_raster) return;
    m_raster->SetProcessKind(kind);
    m_raster->SetStepName(stepName);
}

bool CRasterProcessSession::Start() {
    if (m_kind == kProcessNone) return true;
    if (m_delay < 1) return Begin();
    // The timer only waits out the delay; it never ticks.
    if (!CIntervalTimer::Start(kNeverFires, m_delay)) return false;
    m_timerStarted = true;
    return true;
}

bool CRasterProcessSession::Begin() {
    if (m_kind == kProcessNone) return true;
    if (!m_raster || !m_raster->BeginProcess()) return false;
    m_begun = true;
    return true;
}

bool CRasterProcessSession::OnTimerStart() {
    const bool begun = Begin();
    Stop();
    return begun;
}

void CRasterProcessSession::Finish() {
    // EndProcess runs while the raster still carries this session's kind and step name. Clearing
    // m_begun keeps a second Finish, such as the destructor's, from ending the process again.
    if (m_begun) {
        if (m_raster) m_raster->EndProcess(!IsErrorPending());
        m_begun = false;
    }
    Stop();
    m_timerStarted = false;
    if (!m_raster) return;
    m_raster->SetProcessKind(kProcessNone);
    m_raster->SetStepName(kDefaultStepName);
    // Another session may have registered since, and its link must stay.
    if (m_raster->GetProcessSession() == this) m_raster->SetProcessSession(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The guards

bool CRasterEditGuard::Begin() {
    if (IsErrorPending() || !m_raster) return false;
    if (!m_raster->Open(0, -1, -1)) return false;
    m_opened = true;
    // If this fails, m_opened is already set, so End still closes the raster but ends no edit.
    if (!m_raster->BeginEdit(&m_rowTableCreated)) return false;
    m_editing = true;
    return true;
}

bool CRasterEditGuard::CompressRows() {
    return m_raster && m_raster->CompressRowTable();
}

bool CRasterEditGuard::End() {
    // Read once before EndEdit, so that the edit and the close are settled by the same outcome.
    const bool ok = !IsErrorPending();
    if (m_editing) {
        m_raster->EndEdit(m_rowTableCreated, ok);
        m_editing = false;
        m_rowTableCreated = false;
    }
    if (!m_opened) return false;
    m_opened = false;
    return ok ? m_raster->Close(true, false) : m_raster->CloseOnError(false);
}

bool CRasterOpenGuard::Open(CCompressRasterMono* raster) {
    if (IsErrorPending()) return false;
    if (raster) m_raster = raster;
    if (!m_raster) return ReportError(kTextNoRaster);
    if (!m_raster->Open(0, -1, -1)) return false;
    m_opened = true;
    return true;
}

bool CRasterOpenGuard::Close() {
    // Having nothing to close is a success here unless an error is pending, whereas
    // CRasterEditGuard::End returns false.
    if (!m_opened) return !IsErrorPending();
    m_opened = false;
    return IsErrorPending() ? m_raster->CloseOnError(false) : m_raster->Close(true, false);
}

}  // namespace qmtrace
