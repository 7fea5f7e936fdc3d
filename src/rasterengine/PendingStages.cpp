// The entries of the stages that are built apart from the engine (the trace kinds 1 to 3 and the
// point stop), for as long as a stage is missing: each refuses its work with a message. Every one
// is weak, so that the stage's own definition takes its place.
#include "rasterengine/RasterEngine.h"

#define QMTRACE_PENDING __attribute__((weak))

namespace qmtrace {

namespace {

constexpr char kTextKindNotAvailable[] = "このトレースの種類には、まだ対応していません。";
constexpr char kTextPointStopNotAvailable[] = "ポイントストップには、まだ対応していません。";

}  // namespace

QMTRACE_PENDING bool CRasterEngine::TraceOuterContour(const CImageReference& /*image*/, int /*x*/,
                                                      int /*y*/,
                                                      const RASTER_OPTIONAL_POINT& /*startSide*/,
                                                      const RASTER_OPTIONAL_POINT& /*direction*/,
                                                      RASTER_AUTO_TRACE_CALC_PARA* /*block*/) {
    return ReportError(kTextKindNotAvailable);
}

QMTRACE_PENDING bool CRasterEngine::SearchClosedFigure(const CImageReference& /*image*/, int /*x*/,
                                                       int /*y*/,
                                                       const RASTER_OPTIONAL_POINT& /*startSide*/,
                                                       const RASTER_OPTIONAL_POINT& /*direction*/,
                                                       RASTER_AUTO_TRACE_CALC_PARA* /*block*/) {
    return ReportError(kTextKindNotAvailable);
}

QMTRACE_PENDING bool CRasterEngine::TraceKinds123(const CImageReference& /*image*/, int /*x*/,
                                                  int /*y*/,
                                                  const RASTER_OPTIONAL_POINT& /*startSide*/,
                                                  const RASTER_OPTIONAL_POINT& /*direction*/,
                                                  RASTER_AUTO_TRACE_CALC_PARA* /*block*/,
                                                  int /*pass*/, int* /*retry*/) {
    return ReportError(kTextKindNotAvailable);
}

QMTRACE_PENDING bool CRasterEngine::PointStopAtStart(bool* reached, CRasterEngine* /*tracing*/,
                                                     int /*x*/, int /*y*/,
                                                     RASTER_AUTO_TRACE_CALC_PARA* /*block*/) {
    *reached = false;
    return ReportError(kTextPointStopNotAvailable);
}

QMTRACE_PENDING bool CRasterEngine::PointStopOutput(const CImageReference& /*image*/, int /*x*/,
                                                    int /*y*/,
                                                    const RASTER_OPTIONAL_POINT& /*startSide*/,
                                                    const RASTER_OPTIONAL_POINT& /*direction*/,
                                                    RASTER_AUTO_TRACE_CALC_PARA* /*block*/) {
    return ReportError(kTextPointStopNotAvailable);
}

// Without a reached list no stop point counts as reached.
QMTRACE_PENDING bool CRasterEngine::AllStopPointsReached() const {
    return false;
}

QMTRACE_PENDING bool CRasterEngine::AssembleTraceLines(CArrayEx<RASTER_LINE_RANGE>& /*ranges*/,
                                                       int* /*closed*/) {
    return ReportError(kTextKindNotAvailable);
}

QMTRACE_PENDING void CRasterEngine::FreeLaterStageWork() {}

}  // namespace qmtrace
