// The operation's own steps: construction, the row step that advances the row converters and
// reports progress, and the span step that renders a span or records it for the tasks.
#include "rasterops/transform/RasterTransformOp.h"

#include <algorithm>

#include "BasicBitmap/color/LookupPalette.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/LinearMap.h"
#include "foundation/task/Progress.h"
#include "rasterops/transform/AffineMap.h"
#include "rasterops/transform/RowConverters.h"
#include "rasterops/transform/TransformContainers.h"

namespace qmtrace {

CRasterTransformOp::CRasterTransformOp() = default;

CRasterTransformOp::~CRasterTransformOp() {
    FreeBufferPointer(&m_pIndexToMono);
    FreeBufferPointer(&m_pSrcGrayTable);
    m_SpanRecords.SetSize(0);
}

void CRasterTransformOp::PrepareColorWords() {
    const auto fill = [](COLORREF* words, const CPaletteS* palette) {
        const int count = palette && palette->GetEntries() ? palette->GetEntryCount() : 0;
        for (int i = 0; i < 256; ++i)
            words[i] = i < count ? palette->GetEntries()[i].ToColor() : COLORREF{0};
    };
    fill(m_srcColorWords, m_pSrcPalette);
    fill(m_dstColorWords, m_pDstPalette);
    for (int i = 0; i < 256; ++i) {
        m_srcColorBytes[i][0] = BlueOf(m_srcColorWords[i]);
        m_srcColorBytes[i][1] = GreenOf(m_srcColorWords[i]);
        m_srcColorBytes[i][2] = RedOf(m_srcColorWords[i]);
    }
}

bool CRasterTransformOp::Begin(int, int, int, int, void*) {
    return true;
}

bool CRasterTransformOp::LineRange(int, int, int, void*) {
    return true;
}

bool CRasterTransformOp::End(void*) {
    return true;
}

bool CRasterTransformOp::BeginLine(int line, void* taskState) {
    // The row converters and the progress belong to the caller's thread; tasks render only
    // destinations that use neither.
    if (taskState) return true;
    if (line != m_nLastRow) {
        if (m_bMonoThreshold && m_pMonoConverter) m_pMonoConverter->NextRow();
        if (m_bDiffuseError && m_pErrorDiffuser) m_pErrorDiffuser->NextRow();
    }
    int step = 0;
    if (m_pProgress && m_pProgress->Update(step, line)) {
        if (m_pDstRaster->CheckCancel()) return ReportCancel();
        if (!m_pDstRaster->ReportProgress(step)) return false;
    }
    m_nLastRow = line;
    return true;
}

bool CRasterTransformOp::Span(int x1, int y1, int x2, int y2) {
    if (!m_bRecordSpans) return HandleSpan(x1, y1, x2, y2, nullptr);
    // Two spans of one row may fall to different tasks, and the row's line position is that of
    // its last span: it is kept here, in the scan's order, and not by the tasks.
    if (m_bRecordLinePositions && !m_pDstRaster->SetLinePosition(0, y1, x1, x2)) return false;
    if (m_nSpanCount >= m_nSpanCapacity) {
        if (!m_SpanRecords.SetSize(m_nSpanCapacity + m_nSpanGrowBy, m_nSpanGrowBy)) return false;
        m_nSpanCapacity += m_nSpanGrowBy;
    }
    m_SpanRecords[m_nSpanCount++] = {x1, y1, x2, y2};
    return true;
}

bool CRasterTransformOp::HandleSpan(int x1, int y, int x2, int y2,
                                    TRANSFORM_TASK_STATE* taskState) {
    TRANSFORM_SPAN_RESULT result = {};
    if (!taskState && m_bRecordLinePositions && !m_pDstRaster->SetLinePosition(0, y, x1, x2))
        return false;
    const POINT from = {x1, y};
    const POINT to = {x2, y};
    const int pieces = std::min(m_pMap->GetSpanDivisionCount(&from, &to), x2 - x1 + 1);
    CLinearMap columns;
    if (!columns.Set(0.0, x1, pieces, x2)) return false;
    int start = x1;
    for (int t = 1; t <= pieces; ++t) {
        const int end = RoundToInt(columns.Evaluate(t));
        if (start <= end) {
            if (!RenderSpanChecked(&result, start, y, end, y2, true)) return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace qmtrace
