// The result that a trace hands to the host, its notices, and its release. Every block of a
// result comes from the run-time heap and belongs to the library until the host frees it.
#include <algorithm>
#include <cstring>

#include "BasicBitmap/color/GrayLevels.h"
#include "foundation/ErrorTexts.h"
#include "foundation/HeldPointers.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Numeric.h"
#include "platform/Text.h"
#include "rasterengine/EngineTexts.h"
#include "rasterengine/RasterEngine.h"

namespace qmtrace {

namespace {

constexpr char kTextNoLine[] = "トレースされたラインが、ありません。";
constexpr char kTextNoContinuation[] =
    "端点から先に延びる線分が無いため、トレースを続けることができませんでした。";

// A heap block of `count` elements; the elements may be pointers (the record table).
template <class T>
T* AllocateBlock(int count) {
    // No elements means null without an error, so callers that can have a count of zero must test
    // for it before they take null as a failure.
    if (count <= 0) return nullptr;
    constexpr size_t kElementSize = sizeof(T);  // NOLINT(bugprone-sizeof-expression)
    void* block = GuardedMalloc(kElementSize * static_cast<size_t>(count));
    if (!block) ReportError(kTextOutOfMemory);
    return static_cast<T*>(block);
}

void InitAutoTraceInnerResult(RASTER_AUTO_TRACE_INNER_RESULT& inner) {
    inner = {};
    // The indexes start at -1 because 0 is a valid index, for example of the first notice.
    inner.ir_MainNotice = -1;
    inner.ir_FirstAfterOffset = -1;
    inner.ir_Offset = -1;
    inner.ir_ThirdIndex = -1;
}

void InitAutoTraceResult(RASTER_AUTO_TRACE_RESULT& result) {
    result = {};
    result.tr_Valid = 1;
    result.tr_PlainLines = 1;
    result.tr_FigureClosed = 1;
    InitAutoTraceInnerResult(result.tr_Inner);
}

void InitResultLine(RASTER_AUTO_TRACE_LINE& line) {
    line = {};
    // Both ends start as open, and a width of -1.0 stands for not measured.
    line.tl_Start = {RE_TRACE_END_OPEN, RE_TRACE_END_OPEN, 0, 0, 0};
    line.tl_End = line.tl_Start;
    line.tl_Width = -1.0;
    line.tl_MeanWidth = -1.0;
}

// A copy of `points` on the heap, or null with the error recorded (null also for no points).
POINT* CopyPoints(const CPointArray& points) {
    // The null for an empty list looks the same as a failed allocation. SetLinePoints and
    // FillResultAreas therefore check for empty lists before they call this.
    POINT* copy = AllocateBlock<POINT>(points.GetSize());
    if (copy) std::copy(points.begin(), points.end(), copy);
    return copy;
}

int MapEndKind(int kind) {
    switch (kind) {
        case kTraceEndJunction: return RE_TRACE_END_JUNCTION;
        case kTraceEndClosed: return RE_TRACE_END_CLOSED;
        // An end without a kind is reported as open too.
        default: return RE_TRACE_END_OPEN;
    }
}

}  // namespace

RASTER_RESULT_COUNTS& GetResultCounts() {
    static RASTER_RESULT_COUNTS counts;
    return counts;
}

namespace {

CHeldPointers<RASTER_AUTO_TRACE_RESULT>& HeldResults() {
    // The register of results now in the host's hands. StoreResult enters them and FreeResult
    // accepts only pointers found here.
    static CHeldPointers<RASTER_AUTO_TRACE_RESULT> held;
    return held;
}

// The memory of a result with its stop-point records.
void ReleaseResult(RASTER_AUTO_TRACE_RESULT* record) {
    // The count and the table are taken out of the record first, because the loop below may free
    // the record itself and they could not be read from it afterwards.
    const int count = record->tr_RecordCount;
    RASTER_AUTO_TRACE_RESULT** records = record->tr_Records;
    record->tr_RecordCount = 0;
    record->tr_Records = nullptr;
    GuardedFree(record->tr_Inner.ir_Candidates);
    record->tr_Inner.ir_Candidates = nullptr;
    bool callerFreed = false;
    for (int i = 0; i < count && records; ++i) {
        // The table normally contains the record it hangs on. A result with a single record lists
        // itself as entry 0, so the loop frees it and the last line must not free it again. A
        // record without a table is freed by that last line.
        if (records[i] == record) callerFreed = true;
        FreeAutoTraceResultRecord(records[i]);
        records[i] = nullptr;
    }
    GuardedFree(records);
    if (!callerFreed) FreeAutoTraceResultRecord(record);
}

}  // namespace

// The colour of a traced line: the mean colour of its pixels that are darker than the
// monochrome threshold, red in the low byte.
bool GetLineColour(CRasterAccess& access, COLORREF* colour, const CPointArray& points) {
    const int threshold = access.GetMonoThreshold();
    int64_t sum[3] = {0, 0, 0};
    int64_t count = 0;
    for (const CPoint& p : points) {
        const COLORREF c = access.GetPixelColor(p.x, p.y);
        const BYTE r = c & 0xFF;
        const BYTE g = (c >> 8) & 0xFF;
        const BYTE b = (c >> 16) & 0xFF;
        // Pixels as light as the threshold or lighter are background and would pull the mean
        // towards the paper colour.
        if (RgbToGray(r, g, b) >= threshold) continue;
        sum[0] += r;
        sum[1] += g;
        sum[2] += b;
        ++count;
    }
    // Errors from reading pixels are checked once after the loop, and the caller's colour is left
    // unchanged in that case.
    if (IsErrorPending()) return false;
    *colour = 0;
    // A line without a dark pixel is no failure: it gets colour 0, and the division below is never
    // reached with a count of zero.
    if (count == 0) return true;
    // A red sum of 302 over 3 pixels is 100.67 and gives 101. Means of 10, 20 and 30 for red,
    // green and blue are packed as 0x1E140A.
    const auto mean = [&](int i) {
        const double value = static_cast<double>(sum[i]) / static_cast<double>(count);
        return static_cast<COLORREF>(std::min(RoundToInt(value), 255));
    };
    *colour = mean(0) | (mean(1) << 8) | (mean(2) << 16);
    return true;
}

// ---- Storing ----------------------------------------------------------------------------------

bool CRasterEngine::StoreResult(RASTER_AUTO_TRACE_RESULT** result) {
    *result = nullptr;
    // Follows the selected sub-engines down to the innermost one, whose traced lines and stop data
    // make up the result. The walk ends at an index out of range or an empty slot.
    CRasterEngine* engine = this;
    while (engine->m_nSelectedResult >= 0 &&
           engine->m_nSelectedResult < engine->m_nSubEngineCount &&
           engine->m_SubEngines[engine->m_nSelectedResult]) {
        engine = engine->m_SubEngines[engine->m_nSelectedResult];
    }
    // Building the result takes the stop output records over: ask first whether there were any.
    const bool emptyStopOutput = engine->m_nStopIndex >= 0 && engine->m_nStopOutputCount == 0;
    if (!engine->BuildResult(result)) return false;
    // From here on the result is registered, so later failures can go through FreeResult. If
    // registering fails, FreeResult would refuse the pointer, and the memory is released directly.
    if (!HeldResults().Hold(*result)) {
        ReleaseResult(*result);
        *result = nullptr;
        return false;
    }
    RASTER_RESULT_COUNTS& counts = GetResultCounts();
    // Counted only once the result is held, so that FreeResult, also when called further down
    // after a failed copy, takes back exactly what was added.
    ++counts.outstanding;
    ++counts.handedOut;

    RASTER_AUTO_TRACE_RESULT& record = **result;
    RASTER_AUTO_TRACE_INNER_RESULT& inner = record.tr_Inner;
    if (emptyStopOutput) {
        inner.ir_RecordCount = 0;
        inner.ir_Records = nullptr;
        inner.ir_FirstAfterOffset = inner.ir_Offset = inner.ir_ThirdIndex = -1;
    } else {
        if (engine->m_nStopIndex >= 0) {
            // The index is moved by the offset: an offset of 4 and a stop index of 2 give 6.
            inner.ir_FirstAfterOffset = engine->m_nStopOffset + engine->m_nStopIndex;
            inner.ir_Offset = engine->m_nStopOffset;
            inner.ir_ThirdIndex = engine->m_nStopThirdIndex;
        }
        inner.ir_RecordCount = record.tr_RecordCount;
        // This is the same table as the one in the outer record, not a copy, so it must be freed
        // only once, through tr_Records.
        inner.ir_Records = record.tr_Records;
    }
    inner.ir_CandidateCount = engine->m_nReportedCandidates;
    if (!engine->CopyStopPointRecords(inner)) {
        // The error of the failed copy is saved across FreeResult and put back, so that the caller
        // sees the cause and not whatever the release leaves behind.
        CErrorRecord kept;
        kept.Copy(CurrentError());
        FreeResult(result);
        CurrentError().Copy(kept);
        return false;
    }
    return true;
}

bool CRasterEngine::CopyStopPointRecords(RASTER_AUTO_TRACE_INNER_RESULT& inner) {
    // The candidates are read from the head of the chain, while the reported count comes from the
    // engine that built the result. The count is therefore limited to what the list holds: 5
    // reported and 3 present give 3, and a missing list gives 0.
    const CRasterEngine* head = GetChainHead();
    const CArrayEx<RASTER_POINT_STOP_CANDIDATE>* candidates = head->m_pCandidates;
    const int count = std::min(inner.ir_CandidateCount, candidates ? candidates->GetSize() : 0);
    inner.ir_CandidateCount = std::max(count, 0);
    if (count <= 0) return true;
    inner.ir_Candidates = AllocateBlock<RASTER_POINT_STOP_CANDIDATE>(count);
    if (!inner.ir_Candidates) return false;
    std::copy(candidates->begin(), candidates->begin() + count, inner.ir_Candidates);
    return true;
}

bool CRasterEngine::BuildResult(RASTER_AUTO_TRACE_RESULT** result) {
    // There are three cases. Without a stop index, a record is built from this engine's own lines.
    // With a stop index but no output, the host gets an initialised record without a table.
    // Otherwise the collected stop records are handed over.
    if (m_nStopIndex < 0) {
        if (!BuildResultRecord(result)) return false;
        auto** records = AllocateBlock<RASTER_AUTO_TRACE_RESULT*>(1);
        if (!records) {
            // The record is not registered yet, so it is freed directly and not through
            // FreeResult.
            FreeAutoTraceResultRecord(*result);
            *result = nullptr;
            return false;
        }
        // The record becomes the only entry of its own table, so the host can walk the table in
        // the same way as with several stop records. ReleaseResult allows for this self-reference.
        records[0] = *result;
        (*result)->tr_RecordCount = 1;
        (*result)->tr_Records = records;
        return true;
    }
    if (m_nStopOutputCount == 0 || !m_pStopOutput) {
        auto* record = AllocateBlock<RASTER_AUTO_TRACE_RESULT>(1);
        if (!record) return false;
        InitAutoTraceResult(*record);
        *result = record;
        return true;
    }
    // The new table is allocated before anything is changed, so on failure the engine still owns
    // its stop output.
    auto** records = AllocateBlock<RASTER_AUTO_TRACE_RESULT*>(m_nStopOutputCount);
    if (!records) return false;
    std::copy(m_pStopOutput, m_pStopOutput + m_nStopOutputCount, records);
    // Keeps the choice inside the table: index 7 with 3 records selects entry 2.
    const int index = std::clamp(m_nStopIndex, 0, m_nStopOutputCount - 1);
    *result = records[index];
    (*result)->tr_RecordCount = m_nStopOutputCount;
    (*result)->tr_Records = records;
    // Only the old pointer table is freed. The records themselves now belong to the result, and
    // clearing the members keeps the engine from using them again.
    GuardedFree(m_pStopOutput);
    m_pStopOutput = nullptr;
    m_nStopOutputCount = 0;
    return true;
}

// Decides whether the lines are assembled from outline pieces or handed out as traced. Figure
// kinds are assembled only when junction branches are traced and no erase is pending; a pending
// erase gives the plain lines.
bool CRasterEngine::IsFigureMode() const {
    const int kind = m_Para.at_TraceKind;
    return (kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR) &&
           m_Para.at_TraceJunctionBranches != 0 && !m_bErasePending;
}

bool CRasterEngine::BuildResultRecord(RASTER_AUTO_TRACE_RESULT** result) {
    *result = nullptr;
    CTraceImageAccess access(m_ImageRef);
    if (IsErrorPending()) return false;
    auto* record = AllocateBlock<RASTER_AUTO_TRACE_RESULT>(1);
    if (!record) return false;
    InitAutoTraceResult(*record);
    // Each step attaches its blocks to the record as it goes, so a record that is only partly
    // filled can be freed as a whole below.
    bool ok = FillResultRecord(*record) && BuildInnerResult(record->tr_Inner);
    if (ok) {
        RASTER_AUTO_TRACE_INNER_RESULT& inner = record->tr_Inner;
        inner.ir_AllStopsReached = AllStopPointsReached() ? 1 : 0;
        // FillResultLines accepts an empty list of traced lines, so this is the place where a
        // trace without lines becomes an error.
        if (m_TracedLines.IsEmpty()) {
            ok = ReportError(kTextNoLine);
        } else {
            const CTracePointList& first = m_TracedLines.GetAt(0);
            if (!first.IsEmpty()) {
                inner.ir_FirstLineStart = first.First();
                inner.ir_FirstLineEnd = first.Last();
            }
            inner.ir_FirstLinePointCount = first.GetSize();
        }
    }
    if (!ok) {
        FreeAutoTraceResultRecord(record);
        return false;
    }
    *result = record;
    return true;
}

bool CRasterEngine::FillResultRecord(RASTER_AUTO_TRACE_RESULT& result) {
    result.tr_Start = m_SnappedPoint;
    // 1 is a closed line, 2 one that came back to its origin without being marked closed, and 0
    // neither. Closed takes precedence.
    result.tr_Closed = m_bClosed ? 1 : m_bReturnedToOrigin ? 2 : 0;
    result.tr_PlainLines = IsFigureMode() ? 0 : 1;
    return FillResultAreas(result) && FillResultLines(result);
}

bool CRasterEngine::FillResultAreas(RASTER_AUTO_TRACE_RESULT& result) {
    const int count = m_JunctionAreas.GetCount();
    result.tr_AreaCount = 0;
    if (count == 0) return true;
    auto* areas = AllocateBlock<RASTER_AUTO_TRACE_AREA>(count);
    if (!areas) return false;
    // The pointers must be null before the count is published: if a later copy fails, the release
    // walks all areas, including those not filled yet.
    std::fill(areas, areas + count, RASTER_AUTO_TRACE_AREA{0, 0, nullptr});
    result.tr_Areas = areas;
    result.tr_AreaCount = count;
    for (int i = 0; i < count; ++i) {
        const CTracePointListEx& area = m_JunctionAreas.GetAt(i);
        // On a closed line all areas carry index 0 instead of their position.
        areas[i].ta_Index = m_bClosed ? 0 : i;
        // An empty area keeps its null pointer and zero count. CopyPoints would return null for
        // it, which the next lines take for a failure.
        if (area.IsEmpty()) continue;
        areas[i].ta_Points = CopyPoints(area);
        if (!areas[i].ta_Points) return false;
        areas[i].ta_PointCount = area.GetSize();
    }
    return true;
}

// One end of a traced line as the host sees it.
static void ConvertTraceEnd(const CRasterEngine& engine, RASTER_AUTO_TRACE_END& out,
                            const RASTER_TRACE_END& in, bool figure) {
    // The rules below are applied in order and later ones win: first the plain mapping, then the
    // trace kind, then the figure, and last the closed state of the engine.
    const int kind = engine.Para().at_TraceKind;
    out.ae_Kind = MapEndKind(in.kind);
    out.ae_SubKind = MapEndKind(in.subKind);
    // Only the segment trace tells a closed end from an open one.
    if (kind != RE_TRACE_KIND_SEGMENT) {
        if (out.ae_Kind == RE_TRACE_END_CLOSED) out.ae_Kind = RE_TRACE_END_OPEN;
        if (out.ae_SubKind == RE_TRACE_END_CLOSED) out.ae_SubKind = RE_TRACE_END_OPEN;
    }
    out.ae_X = in.x;
    out.ae_Y = in.y;
    out.ae_Info = in.info;
    if (figure) out.ae_Kind = out.ae_SubKind = RE_TRACE_END_OPEN;
    // A closed engine overrides even the open ends just set for a figure, and sends the host to
    // area index 0.
    if (engine.m_bClosed) {
        out.ae_Kind = out.ae_SubKind = RE_TRACE_END_CLOSED;
        out.ae_Info = 0;
    } else if (kind == RE_TRACE_KIND_LINE && out.ae_SubKind != RE_TRACE_END_CLOSED) {
        // For a line trace the subkind comes from the reserved word alone: its default of -1 gives
        // open, 1 or more gives junction.
        out.ae_SubKind = in.reserved < 1 ? RE_TRACE_END_OPEN : RE_TRACE_END_JUNCTION;
    }
}

namespace {

// Appends the points `first` to `last` of a traced line; every kind but the segment closes the
// gaps between consecutive points that are not neighbours.
bool AppendLinePoints(CPointList& out, const CPointArray& in, int first, int last, bool backwards,
                      bool connect) {
    // Both bounds are included. First 3 and last 6 give points 3, 4, 5, 6, or 6, 5, 4, 3
    // backwards. An empty line, passed as 0 and -1, runs no step and succeeds.
    for (int k = 0, n = last - first + 1; k < n; ++k) {
        const CPoint p = in[backwards ? last - k : first + k];
        if (!(connect ? out.AddConnectedPoint(p) : out.Add(p))) return false;
    }
    return true;
}

bool SetLinePoints(RASTER_AUTO_TRACE_LINE& line, const CPointList& points) {
    line.tl_PointCount = points.GetSize();
    // No points is a success with a null block. The test has to come before the copy, where null
    // means that memory ran out.
    if (points.IsEmpty()) return true;
    line.tl_Points = CopyPoints(points);
    return line.tl_Points != nullptr;
}

// Whether a piece of an outline is handed out from its last point: a piece runs from its end with
// the larger x (then the larger y), a closed piece so that its shoelace sum is positive.
bool RunsBackwards(const CPointArray& source, const RASTER_LINE_RANGE& range) {
    const CPoint a = source[range.first];
    const CPoint b = source[range.last];
    // With ends (2,5) and (9,1) the last point has the larger x, so the piece is turned round and
    // starts at (9,1). The outcome depends on the two end points alone, not on the direction in
    // which the piece was traced.
    if (a.x != b.x || a.y != b.y) return a.x < b.x || (a.x == b.x && a.y < b.y);
    if (range.first == range.last) return true;
    // Summed in 64 bits because the product of two coordinates can exceed 32 bits. The closed path
    // (0,0), (1,0), (1,1), (0,1), (0,0) sums to 2, which is positive, so it keeps its order.
    int64_t doubleArea = 0;
    for (int k = range.first; k < range.last; ++k) {
        const CPoint p = source[k];
        const CPoint q = source[k + 1];
        doubleArea += int64_t{p.x} * q.y - int64_t{q.x} * p.y;
    }
    return doubleArea < 0;
}

}  // namespace

// Attaches a block of initialised lines to the result but leaves tr_LineCount to the caller, who
// must set it: the release frees the points of counted lines only.
RASTER_AUTO_TRACE_LINE* CRasterEngine::AllocateResultLines(RASTER_AUTO_TRACE_RESULT& result,
                                                           int count) {
    auto* lines = AllocateBlock<RASTER_AUTO_TRACE_LINE>(count);
    if (!lines) return nullptr;
    for (int i = 0; i < count; ++i) InitResultLine(lines[i]);
    result.tr_Lines = lines;
    return lines;
}

bool CRasterEngine::FillResultLines(RASTER_AUTO_TRACE_RESULT& result) {
    if (!(IsFigureMode() ? FillFigureLines(result) : FillTracedLines(result))) return false;
    // Without a block of lines there was no line to hand out, and nothing to measure.
    if (!result.tr_Lines || m_Para.at_TraceKind == RE_TRACE_KIND_SEGMENT) return true;
    // Without an erase the image still shows the lines and can be measured directly. After an
    // erase, the widths from the trace stand unless the host asked for a measurement.
    if (!IsEraseLinesRequested()) return MeasureResultWidths(result);
    if (!m_pCalcPara->at_MeasureErasedWidths) return true;
    // The widths are measured on the lines as they were before the erase.
    if (!ApplyErasedPixels(1)) return false;
    const bool measured = MeasureResultWidths(result);
    // Runs even when the measurement failed, which is why its outcome is kept in a variable: the
    // pixels are erased again unless the host wants them repainted.
    if (!m_pCalcPara->at_RepaintErasedPixels && !ApplyErasedPixels(0)) return false;
    return measured;
}

// Each traced line becomes one result line.
bool CRasterEngine::FillTracedLines(RASTER_AUTO_TRACE_RESULT& result) {
    const bool connect = m_Para.at_TraceKind != RE_TRACE_KIND_SEGMENT;
    // An image with one bit per pixel has no colour to record.
    const bool colour = m_Para.at_RecordLineColor != 0 && m_ImageRef.GetBitCount() >= 2;
    result.tr_FigureMode = 0;
    result.tr_FigureClosed = 1;
    const int lineCount = m_TracedLines.GetCount();
    if (lineCount == 0) return true;
    RASTER_AUTO_TRACE_LINE* lines = AllocateResultLines(result, lineCount);
    if (!lines) return false;
    // The full count can be set before the points are copied because the lines were initialised.
    // If a line fails midway, the release passes over those without points.
    result.tr_LineCount = lineCount;
    for (int i = 0; i < lineCount; ++i) {
        const CTracePointList& source = m_TracedLines.GetAt(i);
        RASTER_AUTO_TRACE_LINE& line = lines[i];
        line.tl_Width = line.tl_MeanWidth = source.width;
        line.tl_Main = source.main;
        if (colour) {
            if (!GetLineColour(*this, &line.tl_Color, source)) return false;
            line.tl_HasColor = 1;
        }
        ConvertTraceEnd(*this, line.tl_Start, source.start, false);
        ConvertTraceEnd(*this, line.tl_End, source.end, false);
        CPointList points;
        if (!AppendLinePoints(points, source, 0, source.GetSize() - 1, false, connect) ||
            !SetLinePoints(line, points)) {
            return false;
        }
    }
    return true;
}

// A figure's outline is assembled from pieces of the traced lines: joined, each traced line
// gathers its pieces into one result line; otherwise each piece is a result line of its own.
bool CRasterEngine::FillFigureLines(RASTER_AUTO_TRACE_RESULT& result) {
    const int kind = m_Para.at_TraceKind;
    const bool connect = kind != RE_TRACE_KIND_SEGMENT;
    result.tr_FigureMode = 1;
    CArrayEx<RASTER_LINE_RANGE> ranges;
    int closed = 1;
    if (!AssembleTraceLines(ranges, &closed)) return false;
    result.tr_FigureClosed = closed;
    const bool joined =
        (kind == RE_TRACE_KIND_CLOSED_FIGURE && m_Para.at_TracePara.at_JoinClosedFigure) ||
        (kind == RE_TRACE_KIND_OUTER_CONTOUR && m_Para.at_TracePara.at_JoinOuterContour);
    // An upper limit, since short pieces are dropped below. Two traced lines cut into five ranges
    // need 2 lines when joined and 5 otherwise.
    const int lineCount = ranges.IsEmpty() ? 0
                          : joined         ? m_TracedLines.GetCount()
                                           : ranges.GetSize();
    if (lineCount == 0) return true;
    RASTER_AUTO_TRACE_LINE* lines = AllocateResultLines(result, lineCount);
    if (!lines) return false;
    result.tr_LineCount = 0;
    int kept = 0;
    for (int i = 0; i < lineCount; ++i) {
        // The slot moves on only when a line is kept, so a dropped piece leaves no hole and its
        // slot is used by the next one.
        RASTER_AUTO_TRACE_LINE& line = lines[kept];
        CPointList points;
        const CTracePointList* source = nullptr;
        if (joined) {
            source = &m_TracedLines.GetAt(i);
            // The pieces of a traced line are appended in the order of the range list and always
            // forwards; only separate pieces can be reversed.
            for (const RASTER_LINE_RANGE& range : ranges) {
                if (range.line == i &&
                    !AppendLinePoints(points, *source, range.first, range.last, false, connect)) {
                    return false;
                }
            }
        } else {
            const RASTER_LINE_RANGE& range = ranges[i];
            source = &m_TracedLines.GetAt(range.line);
            const bool backwards = RunsBackwards(*source, range);
            line.tl_Reversed = backwards ? 1 : 0;
            if (!AppendLinePoints(points, *source, range.first, range.last, backwards, connect)) {
                return false;
            }
        }
        // A piece with fewer than two points is no line, for instance a traced line to which no
        // range belongs.
        if (points.GetSize() < 2) continue;
        line.tl_Width = line.tl_MeanWidth = source->width;
        line.tl_Main = source->main;
        ConvertTraceEnd(*this, line.tl_Start, source->start, true);
        ConvertTraceEnd(*this, line.tl_End, source->end, true);
        if (!SetLinePoints(line, points)) return false;
        // The count grows only after the points are stored, so it covers complete lines only,
        // packed at the front of the block.
        result.tr_LineCount = ++kept;
    }
    return true;
}

// Measures each result line and then gives all of them the same overall mean, weighted by the
// lines' weights. Widths of 2.0 and 4.0 with weights 10 and 30 give (20 + 120) / 40 = 3.5. Lines
// without a positive width are left out, and if none has one the mean is -1.0.
bool CRasterEngine::MeasureResultWidths(RASTER_AUTO_TRACE_RESULT& result) {
    CLineWidthHistogram histogram;
    if (!histogram.SetMaxWidth(m_Para.at_MaxLineWidth)) return false;
    histogram.lowTrim = m_Para.at_WidthTrimLow;
    histogram.highTrim = m_Para.at_WidthTrimHigh;
    double sum = 0.0;
    double total = 0.0;
    for (int i = 0; i < result.tr_LineCount; ++i) {
        RASTER_AUTO_TRACE_LINE& line = result.tr_Lines[i];
        double weight = 0.0;
        if (!MeasureLineWidth(line.tl_Points, line.tl_PointCount, histogram, &weight)) {
            return false;
        }
        line.tl_Width = histogram.GetTrimmedMeanWidth();
        if (line.tl_Width > 0) {
            sum += weight * line.tl_Width;
            total += weight;
        }
    }
    const double mean = total > 0 ? sum / total : -1.0;
    for (int i = 0; i < result.tr_LineCount; ++i) result.tr_Lines[i].tl_MeanWidth = mean;
    return true;
}

bool CRasterEngine::MeasureLineWidth(const CPoint* points, int n, CLineWidthHistogram& histogram,
                                     double* weight) {
    // The histogram is shared by all lines of the result, so it must be emptied before each one.
    histogram.Clear();
    *weight = 0.0;
    if (n < 3) return true;
    // Lines below 120 points take about twenty samples or more: 100 points give a step of 5, 15
    // points a step of 1. Longer lines are sampled at each sixth point, so 600 points give up to
    // 100 samples.
    const int step = n / 6 < 20 ? std::max(1, n / 20) : 6;
    const int64_t c = m_Para.at_WidthChordPoints;
    // The weight is the line's length scaled by the share of samples that gave a width: 12 valid
    // out of 16 taken on 100 points weigh 75.
    int taken = 0;
    int valid = 0;
    for (int i = 0; i < n; i += step) {
        // The chord ends are computed in 64 bits so that a large chord setting cannot overflow.
        int64_t a = i - c;
        int64_t b = i + c;
        // The chord is the host's number: whatever its sign, it never reaches past the line.
        const bool inside = a >= 0 && a < n && b >= 0 && b < n;
        // Short lines pull the chord in to their ends, as they would otherwise yield few samples
        // or none: with 10 points and a chord of 4, sample 1 uses points 0 and 5. From 13 points
        // on, samples whose chord leaves the line are skipped and do not count as taken.
        if (n < 13) {
            a = std::clamp<int64_t>(a, 0, n - 1);
            b = std::clamp<int64_t>(b, 0, n - 1);
        } else if (!inside) {
            continue;
        }
        int width = -1;
        if (!MeasureWidthAcross(&width, points[i], points[a], points[b])) {
            // A single sample that cannot be measured does not end the trace. Its error is cleared
            // and it counts as taken but not valid, which lowers the line's weight.
            ResetError();
            width = -1;
        }
        ++taken;
        if (width != -1) ++valid;
        histogram.Add(width);
    }
    // Without a sample the line has no weight.
    if (taken > 0) *weight = static_cast<double>(int64_t{valid} * n) / taken;
    return true;
}

bool CRasterEngine::AddNotice(int pointCount, const CPoint* points, int id, const char* message,
                              bool once) {
    // Duplicates are recognised by id alone, so a second notice with other points or another text
    // is dropped as well, and the call still reports success.
    if (once) {
        for (const RASTER_TRACE_NOTICE& notice : m_Notices) {
            if (notice.tn_Id == id) return true;
        }
    }
    RASTER_TRACE_NOTICE notice;
    InitTraceNotice(notice);
    // At most two points are kept, and the caller's array must hold as many as are taken. With a
    // count of zero it is not read.
    notice.tn_PointCount = std::clamp(pointCount, 0, 2);
    if (notice.tn_PointCount >= 1) notice.tn_Point1 = points[0];
    if (notice.tn_PointCount >= 2) notice.tn_Point2 = points[1];
    notice.tn_Id = id;
    // Only the pointer is stored, so the text must outlive the notice list.
    notice.tn_Message = message;
    return m_Notices.Add(notice);
}

bool CRasterEngine::BuildInnerResult(RASTER_AUTO_TRACE_INNER_RESULT& inner) {
    const int kind = m_Para.at_TraceKind;
    inner.ir_Status = 0;
    inner.ir_MainNotice = -1;
    inner.ir_NoticeCount = 0;
    inner.ir_Notices = nullptr;
    // A segment trace returns status 0 and no notices.
    if (kind == RE_TRACE_KIND_SEGMENT) return true;
    const bool figureKind =
        kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR;
    if (kind == RE_TRACE_KIND_LINE) inner.ir_Status = m_bStopped ? 0 : 1;
    if (figureKind) inner.ir_Status = m_bFigureClosed ? 1 : 0;

    for (const auto& line : m_TracedLines) {
        if (!line->segments) continue;
        for (const RASTER_TRACE_LINE& segment : *line->segments) {
            for (const RASTER_TRACE_LINE_END* end : {&segment.endA, &segment.endB}) {
                // Notices raised at segment ends are added to the engine's own list, after those
                // already there. Id 0 marks an end without a notice.
                const RASTER_TRACE_NOTICE& notice = end->junction.notice;
                if (notice.tn_Id == 0) continue;
                const CPoint points[2] = {notice.tn_Point1, notice.tn_Point2};
                if (!AddNotice(notice.tn_PointCount, points, notice.tn_Id, notice.tn_Message,
                               false)) {
                    return false;
                }
            }
        }
    }

    // Returns the first notice in list order that has any of the ids; the order of the ids does
    // not matter. With ids 3 and 1 in the list, a search for {1, 2, 3} gives index 0.
    const auto findNotice = [&](std::initializer_list<int> ids) {
        for (int i = 0; i < m_Notices.GetSize(); ++i) {
            for (int id : ids) {
                if (m_Notices[i].tn_Id == id) return i;
            }
        }
        return -1;
    };
    int main = -1;
    if (figureKind) {
        main = findNotice({RE_TRACE_NOTICE_FIGURE});
        // A figure notice sets the status to 0 even if the figure was closed.
        if (main >= 0) inner.ir_Status = 0;
    }
    // A closed figure without a figure notice skips this and keeps -1 as its main notice, although
    // other notices may still be listed.
    if (main < 0 && (kind == RE_TRACE_KIND_LINE || !m_bFigureClosed)) {
        main = findNotice({1, 2, 3});
        if (figureKind) {
            // The ids are searched one at a time so that their order sets the priority, whatever
            // the order of the notices in the list.
            for (int id : {RE_TRACE_NOTICE_FAR_LINE, RE_TRACE_NOTICE_NO_CONTINUATION,
                           RE_TRACE_NOTICE_GAP_END}) {
                if (main < 0) main = findNotice({id});
            }
            // A figure that was not closed always gets a reason: if no notice fits, one is added
            // here, with the first traced point when there is one.
            if (main < 0) {
                const int count = m_PointList.IsEmpty() ? 0 : 1;
                const CPoint first = count ? m_PointList.First() : CPoint{0, 0};
                if (!AddNotice(count, &first, RE_TRACE_NOTICE_NO_CONTINUATION, kTextNoContinuation,
                               false)) {
                    return false;
                }
                main = m_Notices.GetUpperBound();
            }
        }
    }
    inner.ir_MainNotice = main;

    // Counted only now, because the fallback above may have added a notice.
    const int count = m_Notices.GetSize();
    if (count == 0) return true;
    inner.ir_Notices = AllocateBlock<RASTER_TRACE_NOTICE>(count);
    if (!inner.ir_Notices) return false;
    // The texts leave in code page 932.
    for (int i = 0; i < count; ++i) {
        inner.ir_Notices[i] = m_Notices[i];
        inner.ir_Notices[i].tn_Message =
            LastingCp932(m_Notices[i].tn_Message ? m_Notices[i].tn_Message : "");
    }
    inner.ir_NoticeCount = count;
    return true;
}

// ---- Release ----------------------------------------------------------------------------------

void FreeAutoTraceResultRecord(RASTER_AUTO_TRACE_RESULT* record) {
    // Frees the points before the arrays that hold their pointers, and the record last. The
    // candidates and the record table are not touched here; ReleaseResult deals with them, as the
    // table may lead back to this record.
    if (!record) return;
    for (int i = 0; i < record->tr_AreaCount && record->tr_Areas; ++i) {
        GuardedFree(record->tr_Areas[i].ta_Points);
    }
    GuardedFree(record->tr_Areas);
    for (int i = 0; i < record->tr_LineCount && record->tr_Lines; ++i) {
        GuardedFree(record->tr_Lines[i].tl_Points);
    }
    GuardedFree(record->tr_Lines);
    GuardedFree(record->tr_Inner.ir_Notices);
    GuardedFree(record);
}

void CRasterEngine::FreeResult(RASTER_AUTO_TRACE_RESULT** result) {
    if (!result || !*result) return;
    // The register is asked before the record is read, so a pointer that was not handed out or was
    // already freed gives an error and its memory is left alone.
    if (!HeldResults().Release(*result)) {
        ReportError(kTextResultNotHeld);
        return;
    }
    RASTER_RESULT_COUNTS& counts = GetResultCounts();
    --counts.outstanding;
    ++counts.freed;
    ReleaseResult(*result);
    *result = nullptr;
}

void FreeAutoTraceResult(RASTER_AUTO_TRACE_RESULT** result) {
    CRasterEngine::FreeResult(result);
}

bool GetAutoTraceInnerResult(RASTER_AUTO_TRACE_INNER_RESULT** inner,
                             RASTER_AUTO_TRACE_RESULT* result) {
    // The output is cleared before the error is reported, so the caller is not left with an old
    // pointer. The inner result is part of the result and is valid only until that is freed.
    if (inner) *inner = result ? &result->tr_Inner : nullptr;
    if (!inner || !result) return ReportError(kTextNullArgument);
    return true;
}

}  // namespace qmtrace
