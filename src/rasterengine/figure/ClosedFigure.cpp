// The closed-figure search and the assembly of a traced outline into result lines: from a point
// inside a figure the search walks down to the figure's edge, traces the figure met there and
// keeps it when it encloses the point; the traced segments are joined where the outline runs on
// through a junction, and a closed outline is made to start at its straightest point.
#include <algorithm>
#include <cmath>

#include "foundation/geometry/Polygon.h"
#include "foundation/geometry/StraightLine.h"
#include "rasterengine/RasterEngine.h"

namespace qmtrace {

namespace {

constexpr char kTextOnFigure[] = "図形上が、指定されたため、閉図形を認識することができません。";
constexpr char kTextCrossing[] = "他のライン（または図形）が、交差しています。";
constexpr char kTextLargeFigure[] =
    "閉図形領域内に、指定されたサイズより大きな図形があり、その図形がトレースされました。";
constexpr char kTextJunctionUnclear[] = "網目になっている等で、交点個所を、正しく認識できません。";
constexpr char kTextIntersectionUnclear[] = "交点個所を、正しく認識できません。";
constexpr char kTextNoLineOrThick[] =
    "近くに、線分がないか、または、太い線が指定されました。太い線を指定した場合には、混在イメージ"
    "のモードで、実行して下さい。";
constexpr char kTextNoLine[] = "近くに、線分がありません。";

// One line of the assembled outline: a range of the result line's points and its two ends.
struct RASTER_TRACE_LINE_EX {
    // Both indices are inclusive and point into the result line; -1 marks an entry not yet filled.
    // The line's own firstIndex and lastIndex are left as traced and are not updated when lines
    // are merged.
    int32_t first = -1;
    int32_t last = -1;
    RASTER_TRACE_LINE line;
};

void InitTraceLineEx(RASTER_TRACE_LINE_EX& entry) {
    entry.first = entry.last = -1;
    InitTraceLine(entry.line);
}

// Mode 1 joins at a crossing whose junction was worked out to a point with an endKind below 3,
// mode 2 at any crossing, and every other mode at none.
bool IsJoinableEnd(const RASTER_TRACE_LINE_END& end, int mode) {
    if (!end.crossing) return false;
    if (mode == 1) {
        return end.junction.active && end.junction.hasPoint && end.junction.endKind < 3;
    }
    return mode == 2;
}

// Joins whatever the join mode is, even 0, because AreJoined tests it outside the mode condition.
bool IsCrossedEnd(const RASTER_TRACE_LINE_END& end) {
    return end.junction.active && end.junction.crossed;
}

// Shifted: the end's junction point lies one point along the next line.
bool IsShiftedEnd(const RASTER_TRACE_LINE_END& end) {
    return end.junction.active && end.junction.word6;
}

// One qualifying end is enough, so two lines are joined even when the end on the other side
// carries no junction.
bool AreJoined(const RASTER_TRACE_LINE_END& a, const RASTER_TRACE_LINE_END& b, int mode) {
    return (mode != 0 && (IsJoinableEnd(a, mode) || IsJoinableEnd(b, mode))) || IsCrossedEnd(a) ||
           IsCrossedEnd(b);
}

// Gives twice the signed area, closing the outline from the last point back to the first. The
// square (0,0), (1,0), (1,1), (0,1) gives 2. The factors become double before they are multiplied,
// so large coordinates do not overflow an int.
double GetShoelace(const CPointList& points, int first, int last) {
    double sum = 0.0;
    for (int i = first; i <= last; ++i) {
        const CPoint p = points[i];
        const CPoint q = points[i == last ? first : i + 1];
        sum += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return sum;
}

// The range has to start and end on equal points. A 1 by 3 rectangle has area 3 and is tiny, a 2
// by 2 square with area 4 is not. A range of one point counts as closed with area 0, so it is tiny
// too.
bool IsTinyClosedLine(const CPointList& points, int first, int last) {
    if (first < 0 || last < first || !(points[first] == points[last])) return false;
    return std::fabs(GetShoelace(points, first, last)) / 2.0 < 3.1;
}

}  // namespace

// The point of points[first .. last] that is straightest at three scales.
int FindStraightestPoint(const CPointList& points, int first, int last) {
    // The widest scale needs 20 points on both sides of a candidate. Shorter ranges simply give
    // their middle.
    if (last - first < 43 || first + 20 > last - 20) return (first + last) / 2;
    int best = (first + last) / 2;
    // Above any cosine, so the first candidate always replaces the middle.
    double least = 2.0;
    for (int j = first + 20; j <= last - 20; j += 5) {
        // Takes the largest cosine of the three scales, so a point is only as straight as its
        // worst scale. A straight run gives -1 and a right angle 0, hence the smallest value wins;
        // on a tie the earlier point stays.
        double m = -1.0;
        for (const int d : {5, 10, 20}) {
            double c = -1.0;
            const CPoint a = points[j - d];
            const CPoint v = points[j];
            const CPoint b = points[j + d];
            if (!GetAngleCos(c, a.x, a.y, v.x, v.y, b.x, b.y)) {
                ResetError();
                // A scale whose angle cannot be computed must not count against the point, so it
                // gets the lowest cosine, and the error is cleared to keep it from failing the
                // whole trace.
                c = -1.0;
            }
            m = std::max(m, c);
        }
        if (m < least) {
            least = m;
            best = j;
        }
    }
    return best;
}

// Orders the segments along the result line, merges those that run on through a junction, joins
// the last to the first, moves shifted boundaries and drops tiny loops. New point sequences are
// appended to the result line and the old points stay in place, so indices taken earlier remain
// valid. With nothing traced it succeeds with no ranges and closed still 1.
bool CRasterEngine::AssembleTraceLines(CArrayEx<RASTER_LINE_RANGE>& ranges, int* closed) {
    ranges.RemoveAll();
    *closed = 1;
    const int kind = m_Para.at_TraceKind;
    const bool figure = kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR;
    const bool figureOpen = figure && !m_bFigureClosed;
    if (m_TracedLines.IsEmpty() || !m_TracedLines.GetAt(0).segments) return true;
    CTracePointList& result = m_TracedLines.GetAt(0);
    const CTraceLineList& segments = *result.segments;

    for (const RASTER_TRACE_LINE& segment : segments) {
        for (const RASTER_TRACE_LINE_END* end : {&segment.endA, &segment.endB}) {
            if (end->crossing && end->junction.active) {
                if (!AddNotice(1, &end->point, 7, kTextCrossing, false)) return false;
            }
        }
    }
    // Taken before anything is appended, so it bounds the segments' own points.
    const int count = result.GetSize();
    if (count == 0 || segments.IsEmpty()) return true;

    CArrayEx<RASTER_TRACE_LINE_EX> entries;
    for (const RASTER_TRACE_LINE& segment : segments) {
        if (segment.firstIndex < 0 || segment.lastIndex < 0) continue;
        RASTER_TRACE_LINE_EX entry;
        InitTraceLineEx(entry);
        entry.first = segment.firstIndex;
        // Reaches one point further so that neighbouring lines share their boundary point: a
        // segment 0 to 9 becomes 0 to 10, or stays at 9 when the line has just 10 points.
        entry.last = std::min(segment.lastIndex + 1, count - 1);
        entry.line = segment;
        if (!entries.Add(entry)) return false;
    }
    if (entries.IsEmpty()) return true;
    std::reverse(entries.begin(), entries.end());
    for (int i = 0; i < entries.GetSize(); ++i) {
        for (int k = i + 1; k < entries.GetSize(); ++k) {
            // Compares with the last index of the earlier entry. Of 10 to 20 and 0 to 10 the
            // second moves forward, while 10 to 20 after 0 to 10 stays, since starting exactly on
            // the shared point is no reason to swap.
            if (entries[k].first < entries[i].last) std::swap(entries[i], entries[k]);
        }
    }

    const int mode = m_Para.at_TracePara.at_JoinMode;
    CArrayEx<RASTER_TRACE_LINE_EX> merged;
    RASTER_TRACE_LINE_EX current = entries[0];
    for (int k = 1; k < entries.GetSize(); ++k) {
        // The merged line keeps the first end of its first segment and takes over the second end
        // of each segment joined, so the later tests see the outer ends. A gap between two
        // segments makes a figure count as open.
        if (AreJoined(entries[k - 1].line.endB, entries[k].line.endA, mode)) {
            current.last = entries[k].last;
            current.line.endB = entries[k].line.endB;
        } else {
            if (!merged.Add(current)) return false;
            if (figure) *closed = 0;
            current = entries[k];
        }
    }
    if (!merged.Add(current)) return false;

    const auto emit = [&] {
        for (const RASTER_TRACE_LINE_EX& entry : merged) {
            if (!ranges.Add(RASTER_LINE_RANGE{0, entry.first, entry.last})) return false;
        }
        return true;
    };
    // An open figure is handed out as its pieces are.
    if (figureOpen) return emit();

    // Appends result[from .. to] to the result line and gives the range the appended points
    // cover. Continuing what was appended just before, a point equal to the last one is left out.
    const auto append = [&](int from, int to, RASTER_TRACE_LINE_EX& entry, bool continues) {
        // The size before the call limits the reading, so the loop never picks up points it has
        // just added.
        const int start = result.GetSize();
        for (int i = std::max(from, 0); i <= to && i < start; ++i) {
            if ((continues || result.GetSize() > start) && result.Last() == result[i]) continue;
            // The point is copied first so that Add is not handed a reference into the array it is
            // growing.
            if (!result.Add(CPoint(result[i]))) return false;
        }
        entry.first = start;
        entry.last = result.GetSize() - 1;
        return true;
    };

    bool oneEntryWrap = false;
    {
        const RASTER_TRACE_LINE_EX head = merged[0];
        const RASTER_TRACE_LINE_EX tail = merged[merged.GetSize() - 1];
        // The outline closes only if its last end also joins its first. Otherwise the lines stay
        // as they are and a figure is reported as not closed.
        if (!AreJoined(tail.line.endB, head.line.endA, mode)) {
            if (figure) *closed = 0;
        } else {
            RASTER_TRACE_LINE_EX wrapped;
            InitTraceLineEx(wrapped);
            wrapped.line.endA = tail.line.endA;
            wrapped.line.endB = head.line.endB;
            const int from = result.GetSize();
            if (merged.GetSize() == 1) {
                // The closed line starts again at its straightest point.
                const int j = FindStraightestPoint(result, head.first, head.last);
                if (!append(j, head.last, wrapped, false) || !append(head.first, j, wrapped, true))
                    return false;
                merged.RemoveAll();
                oneEntryWrap = true;
            } else {
                if (!append(tail.first, tail.last, wrapped, false) ||
                    !append(head.first, head.last, wrapped, true))
                    return false;
                // The joined line replaces both its parts and goes to the end of the list, so the
                // lines between them keep their order and now come first.
                merged.RemoveAt(merged.GetSize() - 1);
                merged.RemoveAt(0);
            }
            // The second append has set first to the start of its own part; the line begins where
            // the first part does.
            wrapped.first = from;
            if (!merged.Add(wrapped)) return false;
        }
    }

    // An end whose junction point lies one point off moves the boundary between its lines.
    if (!oneEntryWrap) {
        for (int i = 0; i + 1 < merged.GetSize(); ++i) {
            RASTER_TRACE_LINE_EX& left = merged[i];
            RASTER_TRACE_LINE_EX& right = merged[i + 1];
            if (IsShiftedEnd(left.line.endB)) {
                ++left.last;
                ++right.first;
            }
            if (IsShiftedEnd(right.line.endA)) {
                --left.last;
                --right.first;
            }
        }
        // A boundary move can step past either end of the result line, so the indices are brought
        // back into it before they are used.
        const int lastPoint = result.GetSize() - 1;
        for (RASTER_TRACE_LINE_EX& entry : merged) {
            entry.first = std::clamp(entry.first, 0, lastPoint);
            entry.last = std::clamp(entry.last, 0, lastPoint);
        }
    }

    // A shifted last end: the outline starts where the tracing loop last went on.
    bool oneEntryAligned = false;
    if (!merged.IsEmpty()) {
        RASTER_TRACE_LINE_EX& head = merged[0];
        RASTER_TRACE_LINE_EX& tail = merged[merged.GetSize() - 1];
        if (IsShiftedEnd(tail.line.endB) && head.last > head.first) {
            // If the last continuation point is not among the last line's points, the cut falls on
            // that line's last point.
            int s = tail.last;
            for (int i = tail.first; i <= tail.last; ++i) {
                if (result[i] == m_LastContinuation) {
                    s = i;
                    break;
                }
            }
            if (merged.GetSize() == 1) {
                // The single line becomes point s followed by its points from the first up to s,
                // so it starts and ends on s and whatever came after s is left out.
                const int start = result.GetSize();
                if (!result.Add(CPoint(result[s])) || !append(head.first, s, head, true))
                    return false;
                head.first = start;
                oneEntryAligned = true;
            } else {
                const int headFirst = head.first;
                const int headLast = head.last;
                // With several lines, the last one is copied up to s and the first one gets point
                // s in front, so both meet there.
                if (!append(tail.first, s, tail, false)) return false;
                const int start = result.GetSize();
                if (!result.Add(CPoint(result[s])) || !append(headFirst, headLast, head, true))
                    return false;
                head.first = start;
            }
        }
    }

    // A shifted first end takes the point before it from the last line.
    if (merged.GetSize() >= 2 && !oneEntryAligned) {
        RASTER_TRACE_LINE_EX& head = merged[0];
        RASTER_TRACE_LINE_EX& tail = merged[merged.GetSize() - 1];
        if (IsShiftedEnd(head.line.endA) && tail.last > tail.first) {
            const int start = result.GetSize();
            if (!result.Add(CPoint(result[tail.last - 1])) ||
                !append(head.first, head.last, head, true))
                return false;
            head.first = start;
            --tail.last;
        }
    }

    // Runs backwards because removing an entry moves the later ones down.
    for (int i = merged.GetSize() - 1; i >= 0; --i) {
        if (IsTinyClosedLine(result, merged[i].first, merged[i].last)) merged.RemoveAt(i);
    }
    return emit();
}

// Each round looks for ink below the search point, traces from there, and either accepts the
// figure or passes it and starts again lower down. The loop ends on an accepted figure, a stop, a
// notice or an error, including a walk that finds no further ink or background. An outer contour
// is traced directly, without this search.
bool CRasterEngine::SearchClosedFigure(const CImageReference& image, int x, int y,
                                       const RASTER_OPTIONAL_POINT& startSide,
                                       const RASTER_OPTIONAL_POINT& direction,
                                       RASTER_AUTO_TRACE_CALC_PARA* block) {
    m_ImageRef = image;
    AttachImage(image);
    if (!LoadCalcPara(block)) return false;
    if (m_Para.at_TraceKind == RE_TRACE_KIND_OUTER_CONTOUR) {
        return TraceByKind(image, x, y, startSide, direction, block);
    }
    // A reference into the caller's block, so the extent settings written in the loop reach
    // TraceByKind and remain in the block afterwards.
    RASTER_TRACE_PARA& settings = block->at_TracePara;
    const bool sizeCheck = settings.at_FigureSizeCheck != 0;
    const bool goOn = settings.at_ContinueFigureSearch != 0;
    const int skipMode = settings.at_FigureSkipMode;
    const int maxWidth = settings.at_FigureMaxWidth;
    const int maxHeight = settings.at_FigureMaxHeight;

    SelectWorkBitmap(-1);
    CPoint search = {x, y};
    // A start on ink first moves down to the background. The enclosure test further down still
    // uses the original x and y.
    if (TestPixel(x, y) && !FindBackgroundAlong(&search.x, &search.y, x, y, 0, 1, false, nullptr)) {
        return false;
    }
    for (;;) {
        SelectWorkBitmap(-1);
        if (TestPixel(search.x, search.y)) return ReportError(kTextOnFigure);
        CPoint edge;
        if (!FindForegroundAlong(&edge.x, &edge.y, search.x, search.y, 0, 1, false, nullptr)) {
            return false;
        }
        if (sizeCheck || skipMode != 0) {
            settings.at_ExtentRecording = 1;
            settings.at_ExtentColumnX = edge.x;
        }
        // Starts on the pixel just above the ink met.
        const bool traced = TraceByKind(image, edge.x, edge.y - 1, startSide, direction, block);
        if (traced && m_bStopped) return true;
        // With neither option set, the first figure met is the answer, whether or not it encloses
        // the point.
        if (!goOn && !sizeCheck) return traced;
        bool small = false;
        if (!traced) {
            // Finding no segment is the one failure that lets the search go on, provided the error
            // can be cleared.
            if (!m_bNoSegment || !ClearRecoverableError()) return false;
        } else {
            bool inside = false;
            if (m_bClosed && !m_TracedLines.IsEmpty()) {
                const CTracePointList& outline = m_TracedLines.GetAt(0);
                inside = outline.GetSize() >= 3 &&
                         IsPointInPolygon(outline, 0, outline.GetSize() - 1, x, y);
            }
            if (sizeCheck) {
                // A width or height equal to the limit is still small: with a limit of 50, columns
                // 10 to 60 pass and 10 to 61 are large. Without a valid extent the figure counts
                // as small.
                const bool large =
                    m_bExtentValid && (m_TraceExtent[2] - m_TraceExtent[0] > maxWidth ||
                                       m_TraceExtent[3] - m_TraceExtent[1] > maxHeight);
                small = !large;
                if (large && !goOn) {
                    if (inside) return true;
                    return AddNotice(0, nullptr, 8, kTextLargeFigure, true);
                }
                // Under the size check a small figure is passed over even when it encloses the
                // point, because it is the large ones that are wanted.
                if (large && inside) return true;
            } else if (goOn && inside) {
                return true;
            }
        }
        SelectWorkBitmap(-1);
        int below = edge.y;
        // Skipping moves the next walk from the figure's upper edge to the recorded ink in the
        // same column. With the edge at row 100 and that ink at 140, nothing in rows 101 to 139 is
        // traced. Otherwise the walk leaves just the ink met at the edge.
        if ((skipMode == 2 || (skipMode == 1 && small)) && m_nExtentTop != INT32_MIN &&
            m_nExtentTop >= edge.y && TestPixel(x, m_nExtentTop)) {
            below = m_nExtentTop;
        }
        // The designated point has to outlast the reset. Image and parameters are then set up
        // again as on entry, before the next walk reads pixels.
        const CPoint kept = m_DesignatedPoint;
        FreeTraceWork();
        Init();
        m_DesignatedPoint = kept;
        m_ImageRef = image;
        AttachImage(image);
        if (!LoadCalcPara(block)) return false;
        if (!FindBackgroundAlong(&search.x, &search.y, x, below, 0, 1, false, nullptr)) {
            return false;
        }
    }
}

// Traces the junction area around the start point, takes the branch whose second point lies
// highest, and returns that point with a neighbouring background pixel on the side of the
// reference point.
bool CRasterEngine::FindIntersectionNear(int* outX, int* outY, int* outRefX, int* outRefY,
                                         int /*reserved1*/, int /*reserved2*/, int referenceX,
                                         int referenceY) {
    const int kept = m_Para.at_BranchPointLimit;
    m_Para.at_BranchPointLimit = 3;
    CPixelPairArray pairs;
    int flag = 0;
    const CPoint centre = m_StartPoint;
    const bool traced = TraceJunctionArea(&flag, centre, centre, pairs);
    // Put back before the result is looked at, so a failed trace does not leave the limit at 3.
    m_Para.at_BranchPointLimit = kept;
    if (!traced) return false;
    if (m_JunctionAreas.IsEmpty()) return ReportError(kTextJunctionUnclear);
    int branchCount = 0;
    const CPoint* best = nullptr;
    for (const auto& line : m_TracedLines) {
        if (line->main) continue;
        ++branchCount;
        // Branches with fewer than two points are counted but offer no point, so branches can
        // exist while best stays null; that case gets its own error below.
        if (line->GetSize() >= 2 && (!best || (*line)[1].y < best->y)) best = &(*line)[1];
    }
    if (branchCount == 0) {
        if (m_Para.at_TraceKind != RE_TRACE_KIND_OUTER_CONTOUR) return ReportCannotTraceCentre();
        // The longer text advises switching to mixed image mode, so it is used only when that mode
        // is off.
        return ReportError(m_Para.at_MixedImageMode ? kTextNoLine : kTextNoLineOrThick);
    }
    if (!best) return ReportError(kTextIntersectionUnclear);
    // Copied because best points into a traced line, and the lists are deleted next.
    const CPoint point = *best;
    DeleteTraceLists();
    const CPoint candidates[4] = {{point.x + 1, point.y},
                                  {point.x - 1, point.y},
                                  {point.x, point.y + 1},
                                  {point.x, point.y - 1}};
    const CPoint* chosen = nullptr;
    int64_t least = INT64_MAX;
    for (const CPoint& c : candidates) {
        if (TestWorkPlanePixel(c.x, c.y)) continue;
        // For point (10,10) and reference (14,11) the squared distances are 10 to the right, 26 to
        // the left, 16 below and 20 above, so (11,10) is chosen. On a tie the earlier candidate
        // stays.
        const int64_t dx = c.x - referenceX;
        const int64_t dy = c.y - referenceY;
        if (dx * dx + dy * dy < least) {
            least = dx * dx + dy * dy;
            chosen = &c;
        }
    }
    // Reached when all four neighbours are set. The outputs are written only after this test, so
    // they stay untouched on every failure.
    if (!chosen) return ReportError(kTextIntersectionUnclear);
    *outX = point.x;
    *outY = point.y;
    *outRefX = chosen->x;
    *outRefY = chosen->y;
    return true;
}

}  // namespace qmtrace
