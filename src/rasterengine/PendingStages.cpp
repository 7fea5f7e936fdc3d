// The entries of the stages that are built apart from the engine, for as long as a stage is
// missing: each refuses its work with a message. Every one is weak, so that the stage's own
// definition takes its place.
#include "rasterengine/RasterEngine.h"

#define QMTRACE_PENDING __attribute__((weak))

namespace qmtrace {

namespace {

constexpr char kTextEraseNotAvailable[] = "線の消去には、まだ対応していません。";

}  // namespace

QMTRACE_PENDING bool CRasterEngine::ApplyErasedPixels(int /*paintMode*/) {
    return ReportError(kTextEraseNotAvailable);
}

}  // namespace qmtrace
