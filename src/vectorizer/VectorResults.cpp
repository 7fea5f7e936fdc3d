#include "vectorizer/VectorResults.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/ErrorRecord.h"
#include "qmtrace/RasterEngine.h"
#include "vectorizer/RasterStream.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

namespace {

constexpr int kEndOfData = -2;

enum class Phase { Lines, Dots, Ended };

// Element types of VECT_DATA.
enum ElementType : int32_t { kPolyline = 0, kGentleArcPolyline = 1, kArc = 2, kDot = 3 };

// Bits of a line's flag byte.
constexpr BYTE kLineFlagGentle = 1;
constexpr BYTE kLineFlagThick = 2;
constexpr BYTE kLineFlagSpecial = 4;  // the traced line of a band run

constexpr double kNoWidth = -1.0;
constexpr double kInchesPerMillimetre = 0.03937007874015748;

// The short-line limits of the smoothing, from the smooth_mode option: e0, e1, e2 are distances
// in pixels, e3 the short-line length in millimetres and e4 the factor of short lines.
struct SmoothingRow {
    double e0, e1, e2, e3, e4;
};
constexpr SmoothingRow kSmoothingRows[] = {{0.5, 0.5, 0.5, 5.0, 0.1},  {0.5, 0.5, 0.65, 5.0, 0.1},
                                           {1.0, 0.5, 1.25, 5.0, 0.1}, {1.8, 0.5, 2.25, 5.0, 0.1},
                                           {3.5, 0.5, 4.4, 5.0, 0.1},  {6.0, 0.5, 6.75, 5.0, 0.1},
                                           {10.0, 0.5, 11.5, 5.0, 0.1}};
// The rows when the traced lines were smoothed already (nSmoothPolyline 1).
constexpr SmoothingRow kSmoothedPolylineRows[] = {
    {0.5, 0.5, 0.5, 5.0, 0.1},      {0.12, 0.12, 0.2, 10.0, 0.01}, {0.25, 0.25, 0.3, 10.0, 0.01},
    {0.35, 0.35, 0.45, 10.0, 0.01}, {0.5, 0.5, 0.6, 10.0, 0.01},   {0.6, 0.7, 0.8, 10.0, 0.01},
    {10.0, 0.5, 11.5, 5.0, 0.1}};
constexpr int kSmoothingRowCount = std::size(kSmoothingRows);
constexpr int kHostSmoothingMode = -1;

// One element as the retrieval hands it out.
struct Element {
    VECT_DATA* record = nullptr;
    int count = 0;
    int32_t* xs = nullptr;
    int32_t* ys = nullptr;
};

// The line whose pieces are being handed out.
struct CurrentLine {
    int index = 0;
    int first = 0;  // its first point in the point arrays
    int count = 0;
    BYTE flag = 0;
    POINT start = {};
    POINT end = {};
};

// A polyline of mode 1 of short_line_delete_mode, of which the runs of long segments are handed
// out one after the other.
struct ShortLineState {
    bool cutting = false;
    Element element;
    int next = 0;  // where the search for the next long segment starts
};

// A band run whose traced-line set is a figure's outline hands the lines that the set marks as
// reversed out backwards: the pieces of such a line are collected, their points reversed, and
// handed out last piece first.
struct BandItem {
    VECT_DATA record;
    int first;  // its points in the collected coordinates
    int last;
};
struct BandCollection {
    std::vector<int32_t> xs;
    std::vector<int32_t> ys;
    std::vector<BandItem> items;
    VECT_DATA record = {};

    void Clear() {
        xs.clear();
        ys.clear();
        items.clear();
    }
};

struct Retrieval {
    Phase phase = Phase::Ended;
    int lineCursor = 0;
    int piecePosition = 0;
    int lastElement = -1;
    int dotCursor = 0;
    int lineCount = 0;
    bool restorePending = false;  // the points of `line` are put back before the next element
    int orientation = 0;          // raster mode: of the contour being handed out
    CurrentLine line;
    ShortLineState shortLine;
    ResultSmoothing smoothing;
    VECT_DATA record = {};
    VECT_DATA dotRecord = {};
    BandCollection band;
};
Retrieval g_Retrieval;

const RASTER_AUTO_TRACE_RESULT* BandTraceSet() {
    return g_bBandMode ? static_cast<const RASTER_AUTO_TRACE_RESULT*>(g_pBandTraceContext)
                       : nullptr;
}

// The record of the traced-line set that an output line of a band run comes from, or null.
const RASTER_AUTO_TRACE_LINE* TracedLineOf(int line) {
    const RASTER_AUTO_TRACE_RESULT* set = BandTraceSet();
    if (!set || !set->tr_Lines || line < 0 || static_cast<size_t>(line) >= g_BandLineRecord.size())
        return nullptr;
    const int32_t index = g_BandLineRecord[static_cast<size_t>(line)];
    return index >= 0 && index < set->tr_LineCount ? &set->tr_Lines[index] : nullptr;
}

// A band run's pieces carry the widths, the end words and the reversal of their traced line.
void SetBandWords(VECT_DATA& record, int line) {
    const RASTER_AUTO_TRACE_LINE* traced = TracedLineOf(line);
    if (!traced) return;
    record.dWidth = traced->tl_Width;
    record.dWidth2 = traced->tl_MeanWidth;
    record.nBandWordA = traced->tl_HasColor;
    record.nBandWordB = static_cast<int32_t>(traced->tl_Color);
    if (BandTraceSet()->tr_FigureMode != 0) record.nReverse = traced->tl_Reversed;
}

bool CollectsBandLines() {
    const RASTER_AUTO_TRACE_RESULT* set = BandTraceSet();
    return set && set->tr_FigureMode != 0;
}

SmoothingRow HostSmoothingRow(const Vect_P& para) {
    const double a = g_VectOptions.smoothA;
    const double b = g_VectOptions.smoothB;
    SmoothingRow row = {MillimetresToPixels(a), 0.5, 0.0, 5.0, 0.1};
    if (para.ParaPart.nSmoothPolyline == 1) {
        // A negative second value gives both in pixels.
        if (b >= 0) {
            row.e1 = MillimetresToPixels(b);
        } else {
            row.e0 = -a;
            row.e1 = -b;
        }
    }
    row.e2 = row.e0;
    return row;
}

ResultSmoothing SmoothingFor(const Vect_P& para) {
    const int mode = g_VectOptions.smoothMode;
    SmoothingRow row;
    if (mode == kHostSmoothingMode) {
        row = HostSmoothingRow(para);
    } else {
        const int index = std::clamp(mode, 0, kSmoothingRowCount - 1);
        row = para.ParaPart.nSmoothPolyline == 1 ? kSmoothedPolylineRows[index]
                                                 : kSmoothingRows[index];
    }
    return {
        .e0Squared = row.e0 * row.e0,
        .e1Squared = row.e1 * row.e1,
        .e2Squared = row.e2 * row.e2,
        .reduceDistance = std::max({row.e0, row.e1, row.e2}),
        .shortLineLength = MillimetresToPixels(row.e3),
        .shortLineFactor = row.e4,
    };
}

// Puts back the points of the line whose pieces were handed out: the piece finders and the
// smoothing change them in place.
void RestoreLine() {
    Retrieval& r = g_Retrieval;
    if (!r.restorePending) return;
    r.restorePending = false;
    const CurrentLine& line = r.line;
    if (!g_ResultBuffers.backupX || line.count <= 0) return;
    std::memcpy(g_PointX + line.first, g_ResultBuffers.backupX, sizeof(int32_t) * line.count);
    std::memcpy(g_PointY + line.first, g_ResultBuffers.backupY, sizeof(int32_t) * line.count);
}

// Raster mode: the next contour record, into the raster buffers. False after the last one or
// with the error code set.
bool LoadNextContour() {
    Retrieval& r = g_Retrieval;
    if (r.lineCursor >= r.lineCount) return false;
    int count = 0, orientation = 0;
    if (!ReadRasterRecord(count, orientation)) return false;
    r.line = {r.lineCursor, 0, count, 0, {}, {}};
    r.orientation = orientation;
    return true;
}

// Takes the next line of the table; false after the last one.
bool LoadNextLine() {
    Retrieval& r = g_Retrieval;
    if (g_bRasterMode) return LoadNextContour();
    while (r.lineCursor < r.lineCount) {
        const int index = r.lineCursor;
        const int first = g_LineStart[index];
        const int64_t count = int64_t{g_LineEnd[index]} - first + 1;
        if (count < 1) {  // nothing to hand out
            ++r.lineCursor;
            continue;
        }
        // A band run hands out the traced line alone unless its block asks for every line.
        const bool special = (g_LineFlag[index] & kLineFlagSpecial) != 0;
        if (g_bBandMode && g_pBandTracePara && g_pBandTracePara->va_bAllLines == 0 && !special) {
            ++r.lineCursor;
            continue;
        }
        CurrentLine& line = r.line;
        line = {index, first, static_cast<int>(count), g_LineFlag[index], {}, {}};
        line.start = {g_PointX[first], g_PointY[first]};
        line.end = {g_PointX[first + line.count - 1], g_PointY[first + line.count - 1]};
        std::memcpy(g_ResultBuffers.backupX, g_PointX + first, sizeof(int32_t) * line.count);
        std::memcpy(g_ResultBuffers.backupY, g_PointY + first, sizeof(int32_t) * line.count);
        r.restorePending = true;
        if (g_bBandMode && special && g_bSpecialLinesReversed) {
            std::reverse(g_PointX + first, g_PointX + first + line.count);
            std::reverse(g_PointY + first, g_PointY + first + line.count);
        }
        return true;
    }
    return false;
}

// The next piece of the output lines, before filtering and smoothing.
int BuildNextElement(Element& element) {
    Retrieval& r = g_Retrieval;
    g_nVectError = kVectOk;
    if (r.piecePosition == 0) {
        RestoreLine();
        if (!LoadNextLine()) return g_nVectError != kVectOk ? g_nVectError : kEndOfData;
    }
    const CurrentLine& line = r.line;
    int32_t* const xs = g_bRasterMode ? g_ResultBuffers.rasterX : g_PointX + line.first;
    int32_t* const ys = g_bRasterMode ? g_ResultBuffers.rasterY : g_PointY + line.first;
    const int position = r.piecePosition;

    VECT_DATA& record = r.record;
    record = {};
    record.nType = line.flag & kLineFlagGentle;
    int end = line.count - 1;
    if (g_VectDerived.arcPieceMode != 0) {
        const LinePiece piece = NextArcOrLinePiece(line.count, position, xs, ys);
        end = piece.end;
        if (piece.gentleArc) record.nType = kGentleArcPolyline;
    } else if (FindNextArc(record.Arc.Arc, end, line.count, position, xs, ys) == kArc) {
        record.nType = kArc;
    }
    // Every piece moves on, so that a finder's slip cannot hold the retrieval in place.
    end = std::clamp(end, std::min(position + 1, line.count - 1), line.count - 1);

    record.bThick = (line.flag & kLineFlagThick) != 0;
    record.dWidth = record.dWidth2 = LineWidthOf(line.index);
    record.nLine = line.index;
    record.bFirstPiece = position == 0;
    record.bLastPiece = end == line.count - 1;
    record.nStartX = line.start.x;
    record.nStartY = line.start.y;
    record.nEndX = line.end.x;
    record.nEndY = line.end.y;
    SetBandWords(record, line.index);
    if (g_bRasterMode) {
        // An outline is no line of the table: it has its orientation and nothing else.
        record.nOrientation = r.orientation;
        record.nLine = -1;
        record.bThick = record.bFirstPiece = record.bLastPiece = 0;
    }

    element.record = &record;
    if (record.nType == kArc) {
        element.count = 0;
        element.xs = element.ys = nullptr;
    } else {
        element.count = end - position + 1;
        element.xs = xs + position;
        element.ys = ys + position;
    }
    if (end < line.count - 1) {
        r.piecePosition = end;
    } else {
        r.piecePosition = 0;
        ++r.lineCursor;
    }
    return g_nVectError;
}

int GetNextElement(Element& element) {
    const int result = BuildNextElement(element);
    // Raster mode hands its contours out as the contour smoothing left them.
    if (result == kVectOk && g_VectOptions.smoothMode != 0 && !g_bRasterMode &&
        element.record->nType == kPolyline && element.count > 0) {
        // The last point starts the next piece of the line, so it stays as it was.
        const int last = element.count - 1;
        const int32_t lastX = element.xs[last];
        const int32_t lastY = element.ys[last];
        SmoothResultElement(element.count, element.xs, element.ys, g_Retrieval.smoothing);
        element.xs[last] = lastX;
        element.ys[last] = lastY;
    }
    return result;
}

bool IsLongSegment(const Element& e, int i, double limit) {
    return SegmentLength(e.xs[i], e.ys[i], e.xs[i + 1], e.ys[i + 1]) > limit;
}

// Mode 1: the runs of segments longer than the limit, one after the other.
int NextWithoutShortSegments(Element& element, double limit) {
    ShortLineState& state = g_Retrieval.shortLine;
    for (;;) {
        if (!state.cutting) {
            const int result = GetNextElement(state.element);
            if (result != kVectOk) return result;
            if (state.element.record->nType != kPolyline) {
                element = state.element;
                return kVectOk;
            }
            state.cutting = true;
            state.next = 0;
        }
        const Element& e = state.element;
        int from = state.next;
        while (from < e.count - 1 && !IsLongSegment(e, from, limit)) ++from;
        if (from >= e.count - 1) {
            state.cutting = false;
            continue;
        }
        int to = from + 1;
        while (to < e.count - 1 && IsLongSegment(e, to, limit)) ++to;
        element = {e.record, to - from + 1, e.xs + from, e.ys + from};
        state.next = to;
        if (to >= e.count - 1) state.cutting = false;
        return kVectOk;
    }
}

// Mode 2: polylines shorter than the limit are left out.
int NextWithoutShortPolylines(Element& element, double limit) {
    for (;;) {
        const int result = GetNextElement(element);
        if (result != kVectOk) return result;
        if (element.record->nType != kPolyline ||
            PolylineLength(element.count, element.xs, element.ys) >= limit)
            return kVectOk;
    }
}

int GetNextFilteredElement(Element& element) {
    const double limit = MillimetresToPixels(g_VectOptions.shortLineLength);
    switch (g_VectOptions.shortLineDeleteMode) {
        case 1: return NextWithoutShortSegments(element, limit);
        case 2: return NextWithoutShortPolylines(element, limit);
        default: return GetNextElement(element);
    }
}

// Hands out the last collected piece of a reversed line.
Element TakeBandItem() {
    BandCollection& band = g_Retrieval.band;
    const BandItem item = band.items.back();
    band.items.pop_back();
    band.record = item.record;
    Element element;
    element.record = &band.record;
    if (item.record.nType != kArc) {
        element.count = item.last - item.first + 1;
        element.xs = band.xs.data() + item.first;
        element.ys = band.ys.data() + item.first;
    }
    return element;
}

// Collects the pieces of a reversed line, or returns an element that is not reversed as it is.
// `restart` asks the caller to begin the element anew, now with the collected pieces pending.
int CollectReversedLine(Element& element, bool& restart) {
    BandCollection& band = g_Retrieval.band;
    for (;;) {
        const int result = GetNextFilteredElement(element);
        if (result != kVectOk) return result;
        const VECT_DATA& record = *element.record;
        if (record.nReverse == 0) return kVectOk;
        const bool stored = [&] {
            try {
                if (record.bFirstPiece == 1) band.Clear();
                BandItem item{record, static_cast<int>(band.xs.size()), 0};
                if (record.nType != kArc) {
                    for (int i = element.count - 1; i >= 0; --i) {
                        band.xs.push_back(element.xs[i]);
                        band.ys.push_back(element.ys[i]);
                    }
                }
                item.last = static_cast<int>(band.xs.size()) - 1;
                band.items.push_back(item);
                return true;
            } catch (const std::bad_alloc&) {
                return false;
            }
        }();
        if (!stored) {
            ResetError();
            return kVectOutOfMemory;
        }
        if (record.bLastPiece == 1) {
            restart = true;
            return kVectOk;
        }
    }
}

int GetNextChainElement(Element& element, bool& restart) {
    restart = false;
    if (!CollectsBandLines()) return GetNextFilteredElement(element);
    if (!g_Retrieval.band.items.empty()) {
        element = TakeBandItem();
        return kVectOk;
    }
    return CollectReversedLine(element, restart);
}

VECT_DATA BuildDotElement(const VECT_DOT_ITEM& dot, int number, int dotMode) {
    VECT_DATA record = {};
    if (dotMode == 1) {
        record.nType = kArc;
        VECT_ARC& circle = record.Arc.Arc;
        circle.nKind = 0;
        circle.dCenterX = dot.dCenterX;
        circle.dCenterY = dot.dCenterY;
        circle.dRadius = dot.dRadius;
        circle.dStartAngle = 0.0;
        circle.dEndAngle = 360.0;
    } else {
        record.nType = kDot;
        record.Arc.Dot = dot;
    }
    record.bThick = 1;
    record.nElement = number;
    record.dWidth = record.dWidth2 = kNoWidth;
    record.bFirstPiece = 1;
    record.bLastPiece = 1;
    record.nReverse = 1;
    return record;
}

void RewindVectorData() {
    Retrieval& r = g_Retrieval;
    RestoreLine();
    r.lineCursor = 0;
    r.piecePosition = 0;
    r.lineCount = g_VectParaCopy.nOutCount;
    r.smoothing = SmoothingFor(g_VectParaCopy);
    r.shortLine = {};
    if (g_bRasterMode) RewindRasterStream();
}

}  // namespace

int StartGetVectorData() {
    Retrieval& r = g_Retrieval;
    if (!g_bResultReady) {
        r.phase = Phase::Ended;
        return kVectOk;
    }
    r.phase = Phase::Lines;
    r.lastElement = -1;
    r.band = {};
    RewindVectorData();
    return kVectOk;
}

int GetVectorData(int* count, VECT_DATA** element, int** xs, int** ys) {
    // Nowhere to put the element: nothing is read, so the next call with room gets it.
    if (!count || !element || !xs || !ys) return kVectGeneral;
    Retrieval& r = g_Retrieval;
    r.dotRecord = {};
    *count = 0;
    *element = &r.dotRecord;
    *xs = *ys = nullptr;
    if (!g_bResultReady) r.phase = Phase::Ended;
    while (r.phase == Phase::Lines) {
        const int line = r.lineCursor;
        Element e;
        bool restart = false;
        const int result = GetNextChainElement(e, restart);
        if (restart) continue;
        if (result != kEndOfData) {
            if (result != kVectOk) return result;
            e.record->nElement = line;
            r.lastElement = line;
            *count = e.count;
            *element = e.record;
            *xs = e.xs;
            *ys = e.ys;
            return kVectOk;
        }
        r.phase = Phase::Dots;
        r.dotCursor = 0;
    }
    if (r.phase == Phase::Dots) {
        const int dots = g_pDotList ? g_pDotList->GetSize() : 0;
        if (r.dotCursor < dots) {
            r.dotRecord = BuildDotElement((*g_pDotList)[r.dotCursor++], ++r.lastElement,
                                          g_VectParaCopy.nDotMode);
            return kVectOk;
        }
        r.phase = Phase::Ended;
    }
    return kEndOfData;
}

void ResetVectorRetrieval() {
    RestoreLine();
    g_Retrieval = {};
    g_BandChainRecord.clear();
    g_BandLineRecord.clear();
}

void Vect_y_mirror_circle(VECT_ARC* out, const VECT_ARC* in, double height) {
    if (!out || !in) return;
    VECT_ARC mirrored = *in;
    mirrored.dCenterY = height - in->dCenterY;
    mirrored.dStartAngle = -in->dEndAngle;
    mirrored.dEndAngle = -in->dStartAngle;
    *out = mirrored;
}

double MillimetresToPixels(double millimetres) {
    return g_VectDerived.dpi * millimetres * kInchesPerMillimetre;
}

double SegmentLength(int x0, int y0, int x1, int y1) {
    const double dx = double(x1) - x0;
    const double dy = double(y1) - y0;
    return std::sqrt(dx * dx + dy * dy);
}

double PolylineLength(int n, const int32_t* xs, const int32_t* ys) {
    double length = 0.0;
    for (int i = 0; i + 1 < n; ++i) length += SegmentLength(xs[i], ys[i], xs[i + 1], ys[i + 1]);
    return length;
}

}  // namespace qmtrace
