// Rendering a transform on tasks: the region scan records every destination span first, and the
// recorded spans are cut into consecutive ranges, one per task. Spans never overlap, so the
// tasks write disjoint pixels; what carries state from row to row (the error diffusion into 8
// bits and the binarising into 1 bit) and the caches those destinations fill stay on the
// caller's thread.
#include <algorithm>
#include <array>

#include "foundation/task/MultiTask.h"
#include "rasterops/transform/RasterTransformOp.h"

namespace qmtrace {
namespace {

// The range table has room for this many tasks.
constexpr int kMostTransformTasks = 10;
constexpr int kLeastSpanGrowth = 10;

class CRasterTransformTask : public CMultiTask {
public:
    CRasterTransformTask(CRasterTransformOp& op, std::span<const RowRange> ranges)
        : m_op(op), m_ranges(ranges) {}

    bool ExecuteTask(int index, int count) override {
        const RowRange range = m_ranges[index];
        if (range.start < 0) return true;
        TRANSFORM_TASK_STATE state = {index, count};
        const TRANSFORM_SPAN_RECORD& first = m_op.m_SpanRecords[range.start];
        const TRANSFORM_SPAN_RECORD& last = m_op.m_SpanRecords[range.end];
        if (!m_op.Begin(first.x1, first.y, first.x2, last.y2, &state)) return false;
        for (int i = range.start; i <= range.end; ++i) {
            const TRANSFORM_SPAN_RECORD& span = m_op.m_SpanRecords[i];
            if (!m_op.BeginLine(span.y, &state) ||
                !m_op.LineRange(span.y, span.x1, span.x2, &state) ||
                !m_op.HandleSpan(span.x1, span.y, span.x2, span.y2, &state)) {
                return false;
            }
        }
        return m_op.End(&state);
    }

private:
    CRasterTransformOp& m_op;
    std::span<const RowRange> m_ranges;
};

}  // namespace

bool CRasterTransformOp::RunParallel(const CRegionPolygon& polygon, UINT options, int step,
                                     int lowOffset, int highOffset, int clipX1, int clipY1,
                                     int clipX2, int clipY2) {
    int tasks = std::min(GetTaskCount(), kMostTransformTasks);
    if (m_nDstBits == 1 || m_nDstBits == 8) tasks = 1;
    m_bRecordSpans = tasks > 1;
    if (m_bRecordSpans) {
        m_nSpanGrowBy = std::max(clipY2 - clipY1, kLeastSpanGrowth);
        m_SpanRecords.SetSize(0);
        m_nSpanCount = 0;
        m_nSpanCapacity = 0;
        if (!m_SpanRecords.SetSize(m_nSpanGrowBy, m_nSpanGrowBy)) return false;
        m_nSpanCapacity = m_nSpanGrowBy;
    }
    const bool scanned =
        Run(polygon, options, step, lowOffset, highOffset, clipX1, clipY1, clipX2, clipY2);
    if (!scanned) return false;
    if (!m_bRecordSpans) return true;
    m_bRecordSpans = false;

    std::array<RowRange, kMostTransformTasks> ranges;
    ranges.fill(RowRange());
    const std::span<RowRange> used(ranges.data(), static_cast<size_t>(tasks));
    SplitRowRange(0, m_nSpanCount - 1, used);
    CRasterTransformTask task(*this, used);
    return task.Execute(tasks);
}

}  // namespace qmtrace
