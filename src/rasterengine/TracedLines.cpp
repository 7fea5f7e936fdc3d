// The engine's lists of traced lines: storing a given outline as the only traced line, and
// emptying them.
#include "rasterengine/RasterEngine.h"

namespace qmtrace {

namespace {
constexpr char kTextNoFigure[] = "ベクトル化する図形が、ありません。";
}

bool CRasterEngine::SetTracedOutline(std::unique_ptr<CTracePointList> line, int kind,
                                     double width) {
    if (!line || line->IsEmpty()) return ReportError(kTextNoFigure);
    line->width = width;
    line->main = 1;
    line->start = {kind, kind, line->First().x, line->First().y, 0, -1};
    line->end = {kind, kind, line->Last().x, line->Last().y, 0, -1};
    m_SnappedPoint = line->First();
    m_bClosed = kind == kTraceEndClosed;
    m_bReturnedToOrigin = false;
    DeleteTraceLists();
    return m_TracedLines.AddTail(std::move(line)) != nullptr;
}

void CRasterEngine::DeleteTraceLists() {
    m_TracedLines.DeleteAll();
    m_JunctionAreas.DeleteAll();
}

}  // namespace qmtrace
