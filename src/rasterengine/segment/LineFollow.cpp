// Following a skeleton line pixel by pixel from a start pixel until it ends, closes, reaches a
// limit or a stop point, or meets a junction; and the width of the line along the way. The work
// window moves with the line: it is prepared again only every interval + 1 steps, and the
// interval is the line's width, so a wide line moves the window less often.
#include <algorithm>
#include <optional>
#include <unordered_set>

#include "foundation/Numeric.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/segment/TraceEnds.h"

namespace qmtrace {

namespace {

// Says that the line cannot be traced because its end side is a filled area.
constexpr char kTextAreaAtEnd[] = "線分の端点側が、面になっているため、トレースできません。";
// Says that the width cannot be calculated and that there may be a filled figure.
constexpr char kTextNoWidth[] = "幅が、計算できません。塗りつぶし図形がある可能性があります。";

// A width meter that reads the engine's image. A probe that finds an error pending marks the
// meter as failed.
class CTraceWidthMeter : public CLineWidthMeter {
public:
    explicit CTraceWidthMeter(CRasterEngine& engine) : m_engine(engine) {}

    bool Failed() const { return m_failed; }

    int GetDotValue(int x, int y) override { return IsLineDot(x, y) ? 1 : 0; }
    // The pixel test has no way to return a failure, so the pending error is looked at after each
    // read. The mark stays set, and the caller must ask Failed() before using a measured width.
    bool IsLineDot(int x, int y) override {
        const bool line = m_engine.TestPixel(x, y);
        if (IsErrorPending()) m_failed = true;
        return line;
    }

private:
    CRasterEngine& m_engine;
    bool m_failed = false;
};

// The pixels a follow has visited. A skeleton line passes each pixel once; a line that comes back
// to one of its pixels, other than its start, would circle for ever.
class CVisitedPixels {
public:
    enum class Visit { First, Again, Failed };

    // An insertion that fails gives an empty optional, which keeps lack of memory apart from a
    // pixel that was there already.
    Visit Add(CPoint point) {
        const auto inserted =
            Guarded([&] { return std::optional<bool>(m_pixels.insert(Key(point)).second); });
        if (!inserted) return Visit::Failed;
        return *inserted ? Visit::First : Visit::Again;
    }

private:
    // Both coordinates become unsigned 32-bit values first. Otherwise a negative y would be
    // sign-extended over the half that holds x; (1,-1) gives 0x1FFFFFFFF.
    static uint64_t Key(CPoint point) {
        return (uint64_t{static_cast<uint32_t>(point.x)} << 32) | static_cast<uint32_t>(point.y);
    }
    std::unordered_set<uint64_t> m_pixels;
};

}  // namespace

// Runs FollowSkeleton at depth 0, the depth at which spurs can be passed. `half` receives the
// range of lines added meanwhile and the line's last two points, also when the follow fails.
bool CRasterEngine::TraceTowardsEnd(CTracePointList& line, int* closed, CPoint direction,
                                    CPoint start, int pointLimit, bool traceBranches,
                                    bool freshWindow, int junctionIndex,
                                    CLineWidthHistogram* histogram, int startWidth,
                                    int windowInterval, RASTER_FOLLOW_RESULT* follow,
                                    RASTER_HALF_TRACE* half) {
    if (half) half->firstLine = m_TracedLines.GetCount();
    const bool ok =
        FollowSkeleton(line, closed, direction, start, pointLimit, traceBranches, freshWindow,
                       junctionIndex, histogram, startWidth, windowInterval, follow, 0);
    if (half) {
        // A return to the origin deletes a branch traced before this half.
        half->lineCount = std::max(m_TracedLines.GetCount() - half->firstLine, 0);
        const int count = line.GetSize();
        // INT32_MAX coordinates mark a point that the line is too short to have.
        half->last = count >= 1 ? line[count - 1] : CPoint{INT32_MAX, INT32_MAX};
        half->secondLast = count >= 2 ? line[count - 2] : CPoint{INT32_MAX, INT32_MAX};
    }
    return ok;
}

// m_pSeed points to a local of this call, so it is set back to null on success and failure alike;
// do not add a return in between. While it is set, ResolveJunction will not pass through a
// junction that holds an end of a known line.
bool CRasterEngine::TraceTowardsEndWithSeed(CTracePointList& line, int* closed, CPoint direction,
                                            CPoint start, int pointLimit, bool traceBranches,
                                            bool freshWindow, int junctionIndex,
                                            CLineWidthHistogram* histogram, int startWidth,
                                            int windowInterval, RASTER_FOLLOW_RESULT* follow,
                                            RASTER_HALF_TRACE* half) {
    RASTER_TRACE_SEED seed;
    seed.knownLines = m_pKnownLines ? &m_pKnownLines->first : nullptr;
    m_pSeed = &seed;
    const bool ok =
        TraceTowardsEnd(line, closed, direction, start, pointLimit, traceBranches, freshWindow,
                        junctionIndex, histogram, startWidth, windowInterval, follow, half);
    m_pSeed = nullptr;
    return ok;
}

// Appends pixels to `line` until one of the stops applies, and reports the reason in result.code.
// False means an error, not an end of the line. Calls itself through ResolveJunction, with depth +
// 1, to probe the exits of a junction.
bool CRasterEngine::FollowSkeleton(CTracePointList& line, int* closed, CPoint direction,
                                   CPoint start, int pointLimit, bool traceBranches,
                                   bool freshWindow, int junctionIndex,
                                   CLineWidthHistogram* histogram, int startWidth,
                                   int windowInterval, RASTER_FOLLOW_RESULT* follow, int depth) {
    if (IsErrorPending()) return false;
    RASTER_FOLLOW_RESULT local;
    RASTER_FOLLOW_RESULT& result = follow ? *follow : local;
    result = {};
    if (closed) *closed = 0;
    if (!line.Add(start) || !line.Add(direction)) return false;

    const RASTER_AUTO_TRACE_CALC_PARA& para = m_Para;
    const bool pointStop = GetChainHead()->IsPointStop();
    // At least 1, because it is the divisor of the sampling test.
    const int sampleInterval = std::max(para.at_WidthSampleInterval, 1);
    int interval = windowInterval;
    // A fresh follow starts with the counter at its limit, so the first round prepares a window.
    // Otherwise the window left by the caller must serve for the first windowInterval steps.
    int counter = freshWindow ? interval : 0;
    bool firstWindow = freshWindow;
    int width = startWidth;
    CPixelPairArray pairs;
    CVisitedPixels visited;
    if (visited.Add(start) == CVisitedPixels::Visit::Failed ||
        visited.Add(direction) == CVisitedPixels::Visit::Failed) {
        return false;
    }
    CPoint current = direction;
    CPoint previous = start;

    enum class Stop { None, Done, Junction, Closed };
    Stop stop = Stop::None;
    int code = kFollowStopped;
    while (stop == Stop::None) {
        // The window moves with the line.
        if (counter != interval) {
            ++counter;
        } else {
            // Mode 1 always takes the largest width. Mode 0 measures at the line's newest point,
            // except for the first window of a fresh follow, which uses startWidth. Other modes
            // keep startWidth throughout.
            if (para.at_FollowWidthMode == 1) {
                width = para.at_MaxLineWidth;
            } else if (para.at_FollowWidthMode == 0 && !firstWindow) {
                int measured = -1;
                if (!MeasureWidthAtListPoint(&measured, line, -1)) return false;
                // Without a measurement the width grows step by step: 10 with a factor of 1.5
                // becomes 15, then 23, up to at_MaxLineWidth.
                width = measured != -1 ? measured
                                       : std::min(RoundToInt(width * para.at_WidthGrowFactor),
                                                  para.at_MaxLineWidth);
            }
            firstWindow = false;
            int half = 0;
            GetWindowHalfSize(width, &half, &interval);
            if (!PrepareWorkWindowAt(current.x, current.y, half)) return false;
            counter = 0;
        }

        const int count = line.GetSize();
        // No sample is taken until the line has at_WidthChordPoints points, and then only when the
        // point count is a multiple of the interval: with an interval of 5, at 20, 25 and 30
        // points.
        if (para.at_SampleWidth && count >= para.at_WidthChordPoints &&
            count % sampleInterval == 0) {
            int sample = -1;
            if (!MeasureWidthAtListPoint(&sample, line, -1)) return false;
            if (histogram && sample != -1) histogram->Add(sample);
        }

        POINT neighbours[8];
        const int neighbourCount = GetNeighborWorkPixels(neighbours, current.x, current.y);
        bool nextKnown = false;
        CPoint next = {0, 0};
        // Not even the pixel the line came from is set any more in this skeleton, so there is
        // nothing left to follow. at_AreaEndIsError decides whether that is an error or an open
        // end.
        if (neighbourCount == 0) {
            if (para.at_AreaEndIsError) return ReportError(kTextAreaAtEnd);
            SetEndOpen(line.end, current);
            code = kFollowLonePixel;
            stop = Stop::Done;
            break;
        }
        // A single neighbour is taken as the way back, so the line ends here.
        if (neighbourCount == 1) {
            SetEndOpen(line.end, current);
            code = kFollowFreeEnd;
            stop = Stop::Done;
            break;
        }
        if (neighbourCount >= 3) {
            // Spurs of a junction passed earlier must not be mixed with those of this one. The
            // list outlives the loop because TraceJunctionArea needs it after a stop.
            pairs.RemoveAll();
            RASTER_JUNCTION_RECORD junction;
            junction.current = current;
            junction.previous = previous;
            junction.pairs = &pairs;
            junction.width = width;
            if (!ResolveJunction(junction, depth)) return false;
            if (junction.result == 0) {
                SetEndOpen(line.end, current);
                code = kFollowFreeEnd;
                stop = Stop::Done;
                break;
            }
            // The number of line exits goes into the code: two exits give 3, three give 4.
            if (junction.result >= 2) {
                code = junction.result + 1;
                stop = Stop::Junction;
                break;
            }
            // One line exit: the other exits are spurs, and the line goes on through the area.
            if (pointStop && IsNearStopTarget(junction.centroid)) {
                // A stop target close to the junction ends the line here, although only one line
                // leaves and it could go on.
                code = kFollowJunction;
                stop = Stop::Junction;
                break;
            }
            const CPoint exit = junction.exit;
            const CPoint areaPixel = junction.areaPixel;
            POINT onward[8];
            const int onwardCount = GetNeighborWorkPixels(onward, exit.x, exit.y);
            // The exit was accepted with fewer than three neighbours, one of them the area pixel,
            // so the first other one is the way on. It is looked up here because `previous` and
            // `current` are about to jump across the area.
            for (int i = 0; i < onwardCount && !nextKnown; ++i) {
                if (!(onward[i] == areaPixel)) {
                    next = onward[i];
                    nextKnown = true;
                }
            }
            // The line crosses the area to the exit's pixel without a gap, so that it stays
            // 8-connected.
            if (!line.AddConnectedPoint(areaPixel) || !line.Add(exit)) return false;
            // Only a failure matters here; a pixel seen before does not end the line at this
            // point.
            if (visited.Add(areaPixel) == CVisitedPixels::Visit::Failed ||
                visited.Add(exit) == CVisitedPixels::Visit::Failed) {
                return false;
            }
            previous = areaPixel;
            current = exit;
            // The crossing can land on the start pixel, which the test at the end of the round
            // would not see.
            if (areaPixel == start || exit == start) {
                stop = Stop::Closed;
                break;
            }
            if (!nextKnown) {
                SetEndOpen(line.end, current);
                code = kFollowFreeEnd;
                stop = Stop::Done;
                break;
            }
        }

        // Tested after the junction has been passed, so the exit pixel just reached is tested as
        // well.
        if (pointStop && IsStopPoint(current)) {
            if (!MarkStopPointReached(current)) return false;
            SetEndOpen(line.end, current);
            code = kFollowStopped;
            stop = Stop::Done;
            break;
        }

        if (!nextKnown) {
            // Of two neighbours the line takes the one it did not come from. If neither is the
            // previous pixel, the direction is unknown and the end is left unresolved.
            if (previous == neighbours[0]) {
                next = neighbours[1];
            } else if (previous == neighbours[1]) {
                next = neighbours[0];
            } else {
                SetEndUnresolved(line.end, current);
                code = kFollowUnresolved;
                stop = Stop::Done;
                break;
            }
        }
        previous = current;
        current = next;
        if (!line.Add(current)) return false;

        // The limit counts every point in the list, including start and direction: from an empty
        // list, a limit of 6 allows four more. It is tested before the closing test, so a line
        // that reaches both at once is not reported as closed.
        if (pointLimit != -1 && line.GetSize() >= pointLimit) {
            SetEndOpen(line.end, current);
            code = kFollowStopped;
            stop = Stop::Done;
            break;
        }
        // Must come before the visited test: the start is already in the set, and a closed line
        // would otherwise end as a free end.
        if (current == start) {
            stop = Stop::Closed;
            break;
        }
        const CVisitedPixels::Visit visit = visited.Add(current);
        if (visit == CVisitedPixels::Visit::Failed) return false;
        // The line has run into itself away from its start, so it ends here with an open end.
        if (visit == CVisitedPixels::Visit::Again) {
            SetEndOpen(line.end, current);
            code = kFollowFreeEnd;
            stop = Stop::Done;
        }
    }

    if (stop == Stop::Junction) {
        // Probes and junction branches come with traceBranches off and only leave the end
        // unresolved. For a main line the junction's area is built now, and the end is tied to a
        // junction only if the flag says so.
        if (traceBranches) {
            int areaFlag = 0;
            if (!TraceJunctionArea(&areaFlag, current, previous, pairs)) return false;
            result.areaFlag = areaFlag;
            if (areaFlag) {
                SetEndAtJunction(line.end, current, junctionIndex);
            } else {
                SetEndUnresolved(line.end, current);
            }
        } else {
            SetEndUnresolved(line.end, current);
        }
    } else if (stop == Stop::Closed) {
        if (closed) {
            *closed = 1;
        } else {
            SetEndOpen(line.end, current);
        }
        // A closed line shares the code of a free end. A probe that circles back to its area pixel
        // within the limit is therefore treated as a spur.
        code = kFollowFreeEnd;
    }
    line.FreeExtra();
    result.code = code;
    return true;
}

// Takes the line's direction from a chord of at_WidthChordPoints points ending at the point; index
// -1 means the last one. With a chord of 8, point 20 is measured against point 12. Point 3 has too
// few points behind it, so points 0 and 8 are used, or 0 and the last one on a shorter line.
bool CRasterEngine::MeasureWidthAtListPoint(int* width, const CPointList& line, int index) {
    *width = -1;
    if (IsErrorPending()) return false;
    const int count = line.GetSize();
    if (count == 0) return ReportError(kTextNoWidth);
    const int k = index == -1 ? count - 1 : index;
    if (k < 0 || k >= count) return ReportError(kTextNoWidth);
    const int chord = m_Para.at_WidthChordPoints;
    const int64_t from = int64_t{k} - chord;
    if (from >= 0 && from < count) {
        return MeasureWidthAcross(width, line[k], line[k], line[static_cast<int>(from)]);
    }
    return MeasureWidthAcross(width, line[k], line[0], line[std::clamp(chord, 0, count - 1)]);
}

// Measures the width at p across the direction from a to b. A true return with -1 means that no
// width was found, and callers must allow for it; false is kept for real errors. Equal points give
// no direction and are an error.
bool CRasterEngine::MeasureWidthAcross(int* width, CPoint p, CPoint a, CPoint b) {
    *width = -1;
    if (IsErrorPending()) return false;
    if (a == b) return ReportError(kTextNoWidth);
    RASTER_LINE_WIDTH_PARA para;
    GetLineWidthDefaultPara(&para);
    // The meter's limit is the largest line width times a factor: 60 with a factor of 1.5 allows
    // 90.
    para.lw_MaxWidth = RoundToInt(m_Para.at_MaxLineWidth * m_Para.at_MeterWidthFactor);
    para.lw_SearchLine = 1;
    para.lw_SearchLength = 5;
    CTraceWidthMeter meter(*this);
    int measured = -1;
    const bool ok = meter.GetWidthAtPoint(&measured, p, a, b, 1, &para);
    // Must come before ResetError below, which would wipe out an error from reading the image and
    // let the trace go on with wrong pixels.
    if (meter.Failed()) return false;
    m_LastWidthSection = meter.GetCrossSection();
    if (!ok) {
        // A width that cannot be found is no reason to stop the trace, but a pending error would
        // make the next engine call fail.
        ResetError();
        return true;
    }
    *width = measured;
    return true;
}

}  // namespace qmtrace
