/*
 * Turns a thinned skeleton into labelled feature points and chains of pixel coordinates in a work
 * file. LabelFeaturePoints makes one feature of each connected group of junction pixels; the
 * tracer looks these labels up, so labelling has to come first. The tracer then fills the work
 * plane with end and branch points and sweeps twice, first from those pixels and then over the
 * loops left. Walking a chain uses up the image plane. Planes, chain buffers, feature table and
 * error code are shared through g_RasterFront. The feature table is written last, because closed
 * loops can still move their features.
 */
#include "vectorizer/frontend/SkeletonTracing.h"

#include <bit>
#include <cstdlib>
#include <vector>

#include "foundation/Numeric.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorGeometry.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/WorkFileCodec.h"
#include "vectorizer/fitting/LineApproximation.h"
#include "vectorizer/frontend/FrontEndState.h"
#include "vectorizer/frontend/RulePass.h"
#include "vectorizer/frontend/SmallFigures.h"

namespace qmtrace {
namespace {

// Limit handed to FloodErase for one group of junction pixels; any status but Done ends the
// labelling with kVectComplexPattern.
constexpr int kLabellingFloodLimit = 32000;

// Where a chain goes on: right, left, down, lower right, lower left, up, upper right, upper left.
constexpr POINT kFollowSteps[8] = {{1, 0},  {-1, 0}, {0, 1},  {1, 1},
                                   {-1, 1}, {0, -1}, {1, -1}, {-1, -1}};
// Where a chain looks for the feature it ends at.
constexpr POINT kEndSteps[8] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                {0, 1},   {1, -1}, {1, 0},  {1, 1}};

// Pixels outside the plane count as white, so callers may probe neighbours of border pixels.
bool IsInk(const BYTE* plane, const PlaneGeometry& geometry, int x, int y) {
    return x >= 0 && y >= 0 && x < geometry.Width() && y < geometry.rows &&
           PixelAt(plane, geometry, x, y);
}

// Pixels x - 1, x and x + 1 of a row as bits 2, 1 and 0, for 1 <= x <= width - 2.
uint32_t ThreePixels(const BYTE* row, int x) {
    // For x = 8, `first` is 7, in byte 0 with shift 7; the pair shifted right by 6 leaves pixels
    // 7, 8 and 9. With shift 5 the three end exactly at the byte's last bit, so the next byte,
    // which may lie past the row, is not read.
    const int first = x - 1;
    const int byte = first >> 3;
    const int shift = first & 7;
    // The second byte counts only when the three pixels reach into it.
    const uint32_t pair = static_cast<uint32_t>(row[byte]) << 8 | (shift > 5 ? row[byte + 1] : 0);
    return pair >> (13 - shift) & 7;
}

// Percentages per row of a sweep, whatever the display mode; the sweeps are the long steps.
class SweepProgress {
public:
    SweepProgress(int sweep, int rows) : m_sweep(sweep), m_rows(rows) {}

    // Polls for cancellation on each row but reports only when the whole percentage changes. False
    // means that the error is already set and the sweep must stop.
    bool Row(int row) {
        if (QueryCancel()) {
            g_RasterFront.error = kVectCancelled;
            return false;
        }
        const int percent = m_rows > 0 ? static_cast<int>(int64_t{row} * 100 / m_rows) : 100;
        if (percent != m_last) {
            m_last = percent;
            ReportThinningProgress(m_sweep, percent);
        }
        return true;
    }

    void Done() { ReportThinningProgress(m_sweep, 100); }

private:
    int m_sweep;
    int m_rows;
    // Below any real percentage, so the first row gets reported.
    int m_last = -100;
};

// Calls `visit(x)` for each black pixel of row y of the plane, left to right, skipping white
// bytes; stops when it returns false. The plane may change while the row is scanned.
template <class Visit>
bool ForEachInkInRow(const BYTE* plane, const PlaneGeometry& geometry, int y, Visit visit) {
    const BYTE* row = plane + int64_t{y} * geometry.bytesPerRow;
    for (int byte = NextInkByte(row, 0, geometry.bytesPerRow); byte < geometry.bytesPerRow;
         byte = NextInkByte(row, byte + 1, geometry.bytesPerRow)) {
        for (int bit = 0; bit < 8; ++bit) {
            // The byte is read again for every bit, so pixels that `visit` clears further along
            // are not visited. Tracing relies on this: a chain that runs right from its start must
            // not be started again at its own pixels.
            if ((row[byte] & (0x80 >> bit)) && !visit(byte * 8 + bit)) return false;
        }
    }
    return true;
}

}  // namespace

// Bit k of the result stands for kFollowSteps[k], and a set bit means a pixel black in `image` but
// white in `work`. Feature pixels are therefore not walked over; they stop a chain. Both branches
// must give the same bit order, since the tracer takes the lowest set bit as its next step.
uint32_t ChainContinuations(const BYTE* image, const BYTE* work, const PlaneGeometry& geometry,
                            int x, int y) {
    if (x < 1 || y < 1 || x > geometry.Width() - 2 || y > geometry.rows - 2) {
        uint32_t found = 0;
        for (int k = 0; k < 8; ++k) {
            const int nx = x + kFollowSteps[k].x, ny = y + kFollowSteps[k].y;
            if (IsInk(image, geometry, nx, ny) && !IsInk(work, geometry, nx, ny)) found |= 1u << k;
        }
        return found;
    }
    // Inside the plane, the three rows of the neighbourhood are read once, three pixels a row.
    const int64_t bpr = geometry.bytesPerRow;
    const BYTE* imageRow = image + y * bpr;
    const BYTE* workRow = work + y * bpr;
    // The complement also sets the high bits, but ThreePixels returns three bits at most, so the
    // AND removes them.
    const uint32_t up = ThreePixels(imageRow - bpr, x) & ~ThreePixels(workRow - bpr, x);
    const uint32_t level = ThreePixels(imageRow, x) & ~ThreePixels(workRow, x);
    const uint32_t down = ThreePixels(imageRow + bpr, x) & ~ThreePixels(workRow + bpr, x);
    constexpr uint32_t kLeft = 4, kMiddle = 2, kRight = 1;
    const auto bit = [](uint32_t pixels, uint32_t which, int order) {
        return (pixels & which) != 0 ? 1u << order : 0u;
    };
    return bit(level, kRight, 0) | bit(level, kLeft, 1) | bit(down, kMiddle, 2) |
           bit(down, kRight, 3) | bit(down, kLeft, 4) | bit(up, kMiddle, 5) | bit(up, kRight, 6) |
           bit(up, kLeft, 7);
}

namespace {

// Writes all chains of one skeleton to a file that it neither opens nor closes. The points of the
// current chain live in the shared chainX and chainY, so a chain has to be written before the next
// one is traced.
class SkeletonTracer {
public:
    explicit SkeletonTracer(FILE* file) : m_front(g_RasterFront), m_file(file) {}

    void Run() {
        if (!PrepareFeaturePlane()) return;
        WriteHeader();
        if (!Sweep(1)) return;
        // Sweep 1 clears the pixels it walks, but not the feature pixels it starts from or ends
        // at. Those must leave the image now, or sweep 2 would take them for loops.
        ClearPixelsSetIn(m_front.image, m_front.work, m_front.geometry);
        if (!Sweep(2)) return;
        if (m_front.settings.smallFigureMode == 1) WriteSmallFigures(m_file);
        // A chain record opens with its count, which is at least 2, so -1 cannot be mistaken for
        // one.
        WriteWorkInt(-1, m_file);
        WriteFeatureTableSection(m_file);
        SettleEmptyTrace();
    }

private:
    // The points sit at indices 1 to `count` of the chain buffers, index 0 being unused. A label
    // of -1 means no feature at that end; `followed` says that at least one step was walked, not
    // merely that an end was found.
    struct Chain {
        int count = 0;
        uint32_t kind = 0;
        int startLabel = -1;
        int endLabel = -1;
        bool followed = false;
    };

    bool PrepareFeaturePlane() {
        RuleTable features;
        BuildFeaturePointTable(features);
        // Replaces the work plane's contents with end and branch points. End points get no label
        // from LabelFeaturePoints, which asks for three black neighbours, so chains there count as
        // free.
        RulePass(RuleDirection::ImageToWork, features);
        if (m_front.Failed()) return false;
        if (m_front.settings.smallFigureMode == 1) ClearSmallFigurePixels();
        ClearPlaneBorder(m_front.image, m_front.geometry);
        ClearPlaneBorder(m_front.work, m_front.geometry);
        return true;
    }

    void WriteHeader() {
        WriteWorkInt(0, m_file);
        WriteWorkInt(0, m_file);
        WriteWorkInt(m_front.geometry.bytesPerRow, m_file);
        WriteWorkInt(m_front.geometry.rows, m_file);
    }

    // The first sweep starts chains at the end and branch points, the second at what is left:
    // loops without any.
    bool Sweep(int sweep) {
        const PlaneGeometry& geometry = m_front.geometry;
        // Sweep 2 scans the very plane that tracing clears: once a loop is walked from its first
        // pixel, the rest of it is gone before the scan gets there.
        const BYTE* starts = sweep == 1 ? m_front.work : m_front.image;
        SweepProgress progress(sweep, geometry.rows);
        for (int y = 2; y <= geometry.rows - 3; ++y) {
            if (!progress.Row(y)) return false;
            const bool going = ForEachInkInRow(starts, geometry, y, [&](int x) {
                return StartAt(sweep, x, y) && !m_front.Failed() && g_nVectError == 0;
            });
            if (!going) return false;
        }
        progress.Done();
        return true;
    }

    // Traces from one pixel until no step is left. A branch point with three untouched arms gives
    // three chains, and a fourth trace that walks nowhere ends the loop. False stops the sweep.
    bool StartAt(int sweep, int x, int y) {
        LoopStart start;
        if (sweep == 2) {
            // A loop has no feature of its own, so its first pixel becomes one. Marked in `work`,
            // it cannot be walked over, and its label lets the chain be seen to come back to where
            // it began.
            SetPixel(m_front.work, m_front.geometry, x, y);
            if (!m_front.features.CanAddFeature() || !m_front.features.CanAddPixel()) {
                m_front.error = kVectManyData;
                return false;
            }
            const int label = m_front.features.AddFeature(x, 1, y);
            // The links and the pixel index are kept so that WriteClosedChain can move this entry
            // to the loop's corner.
            start.links = m_front.features.AddPixel(x, y, label);
            start.index = m_front.features.PixelCount();
        }
        for (;;) {
            Chain chain;
            if (!TraceChain(sweep, x, y, chain)) return false;
            if (IsWorthWriting(chain)) {
                // Shorter loops are written as ordinary chains from where they were found. With a
                // curvature step of 5, a loop needs 14 points, its repeated start included.
                const bool loop = sweep == 2 && chain.startLabel >= 0 &&
                                  chain.startLabel == chain.endLabel &&
                                  chain.count >= 2 * m_front.settings.curvatureStep + 4;
                ++m_front.chainCount;
                WriteWorkInt(chain.count, m_file);
                WriteWorkInt(static_cast<int32_t>(chain.kind), m_file);
                if (loop) {
                    WriteClosedChain(m_file, chain.startLabel, chain.endLabel, chain.count, start);
                } else {
                    WriteWorkInt(chain.startLabel, m_file);
                    WriteWorkInt(chain.endLabel, m_file);
                    WritePoints(1, chain.count);
                }
            }
            // Tested after writing, because a two-pixel segment can be worth writing although
            // nothing was followed.
            if (!chain.followed) return true;
        }
    }

    // Follows the skeleton from (x, y) as far as it goes; false on an error.
    bool TraceChain(int sweep, int startX, int startY, Chain& chain) {
        const PlaneGeometry& geometry = m_front.geometry;
        int32_t* xs = m_front.chainX;
        int32_t* ys = m_front.chainY;
        chain.count = 1;
        xs[1] = startX;
        ys[1] = startY;
        chain.startLabel = m_front.features.LookupLabel(startX, startY);
        chain.kind = chain.startLabel == -1 ? LineFlag::FreeStart : 0;
        int x = startX, y = startY;
        for (;;) {
            const uint32_t continuations =
                ChainContinuations(m_front.image, m_front.work, geometry, x, y);
            if (continuations == 0) break;
            // `count + 1` is the index about to be written, so it has to stay below the capacity.
            if (chain.count + 1 >= m_front.chainCapacity) {
                m_front.error = kVectLongLine;
                return false;
            }
            // The lowest set bit wins: with right and down both open the value is 5, and the chain
            // goes right. The other pixel stays in the image for a later trace.
            const POINT& step = kFollowSteps[std::countr_zero(continuations)];
            x += step.x;
            y += step.y;
            // Clearing as it walks keeps the chain from turning back on itself and guarantees an
            // end. It also keeps a line between two branch points from being traced again from its
            // far end.
            ClearPixel(m_front.image, geometry, x, y);
            ++chain.count;
            xs[chain.count] = x;
            ys[chain.count] = y;
            chain.followed = true;
        }
        POINT end{-1, -1};
        bool hasEnd = false;
        for (const POINT& step : kEndSteps) {
            const int nx = x + step.x, ny = y + step.y;
            // After one step the start is still a neighbour and set in `work`, so a short chain
            // would end where it began. From five points on, meeting the start again is accepted
            // as a real return.
            if (chain.count < 5 && nx == startX && ny == startY) continue;
            if (IsInk(m_front.work, geometry, nx, ny)) {
                end = {nx, ny};
                hasEnd = true;
                break;
            }
        }
        // Overrides whatever end was found and also closes the loops that the five-point test held
        // back. A diamond of four pixels is walked to count 4, and its start is then appended as
        // point 5.
        if (sweep == 2 && chain.followed && std::abs(x - startX) <= 1 &&
            std::abs(y - startY) <= 1) {
            end = {startX, startY};
            hasEnd = true;
        }
        chain.endLabel = -1;
        if (hasEnd) {
            if (chain.count + 1 >= m_front.chainCapacity) {
                m_front.error = kVectLongLine;
                return false;
            }
            ++chain.count;
            xs[chain.count] = end.x;
            ys[chain.count] = end.y;
            chain.endLabel = m_front.features.LookupLabel(end.x, end.y);
        }
        // Covers both a chain that found no end pixel and one whose end pixel has no label, such
        // as the tip of a line. `kind` holds at most FreeStart here, so adding sets the second
        // flag cleanly.
        if (chain.endLabel == -1) chain.kind += LineFlag::FreeEnd;
        return true;
    }

    bool IsWorthWriting(const Chain& chain) const {
        const int32_t* xs = m_front.chainX;
        const int32_t* ys = m_front.chainY;
        bool traced = chain.followed;
        if (!traced && m_front.settings.thinningOptions != 0 && chain.count == 2 &&
            chain.kind == LineFlag::BothFree) {
            // The two-pixel segments that mending made are taken once, from their upper or
            // left end.
            const int dx = xs[2] - xs[1], dy = ys[2] - ys[1];
            // These are half of the eight directions, one from each opposite pair. The segment
            // (5,5)-(6,5) passes with dx = 1 when started at (5,5) and fails with dx = -1 when
            // started at (6,5).
            traced = (dx == 1 && dy == 0) || (dx == 0 && dy == 1) || (dx == -1 && dy == 1) ||
                     (dx == 1 && dy == 1);
        }
        if (!traced || chain.count < 2) return false;
        // The counts include the appended end pixel. Chains labelled at both ends pass whatever
        // their length, since dropping one would break a connection between two features.
        if (chain.kind == LineFlag::BothFree && chain.count <= m_front.settings.minFreeChain) {
            return false;
        }
        if ((chain.kind == LineFlag::FreeStart || chain.kind == LineFlag::FreeEnd) &&
            chain.count <= m_front.settings.minEndChain) {
            return false;
        }
        for (int i = 1; i <= chain.count; ++i) {
            if (xs[i] < 0 || ys[i] < 0) return false;
        }
        return true;
    }

    void WritePoints(int first, int last) {
        WriteChainStep(m_file, kChainStart, 0, 0);
        for (int i = first; i <= last; ++i) {
            WriteChainStep(m_file, kChainPoint, m_front.chainX[i], m_front.chainY[i]);
        }
        WriteChainStep(m_file, kChainEnd, 0, 0);
    }

    RasterFrontState& m_front;
    FILE* m_file;
};

}  // namespace

void LabelFeaturePoints() {
    RasterFrontState& front = g_RasterFront;
    const PlaneGeometry& geometry = front.geometry;
    // Tables from an earlier run are dropped even when the method below returns early for
    // contours.
    front.features.Reset();
    RuleTable labelling;
    BuildLabellingTable(labelling);
    RulePass(RuleDirection::ImageToWork, labelling);
    if (front.Failed()) return;
    ClearPlaneBorder(front.work, geometry);
    if (front.settings.traceMethod == TraceMethod::Contour) return;
    if (front.settings.smallFigureMode == 1) {
        FindSmallFigures();
        if (front.Failed()) return;
    }
    StepProgress progress(ReportFrontProgress, ++front.passCounter);
    for (int y = 2; y <= geometry.rows - 2; ++y) {
        if (!progress.Item(y, geometry.rows)) {
            front.error = kVectCancelled;
            return;
        }
        const bool going = ForEachInkInRow(front.work, geometry, y, [&](int x) {
            const FloodResult fill =
                FloodErase(front.work, geometry, x, y, front.flood, kLabellingFloodLimit, true);
            if (fill.status != FloodStatus::Done) {
                front.error = kVectComplexPattern;
                return false;
            }
            // An empty fill makes no feature, and the mean below would divide by zero.
            if (fill.count == 0) return true;
            if (!front.features.CanAddFeature()) {
                front.error = kVectManyData;
                return false;
            }
            // The feature sits at the rounded mean of its group, which need not be a pixel of it;
            // every pixel of the group is registered with the same label, so a chain may arrive at
            // any of them.
            int64_t sumX = 0, sumY = 0;
            for (int i = 0; i < fill.count; ++i) {
                sumX += front.flood.resultX[i];
                sumY += front.flood.resultY[i];
            }
            const int label = front.features.AddFeature(
                RoundToInt(static_cast<double>(sumX) / fill.count), fill.count,
                RoundToInt(static_cast<double>(sumY) / fill.count));
            for (int i = 0; i < fill.count; ++i) {
                if (!front.features.CanAddPixel()) {
                    front.error = kVectManyData;
                    return false;
                }
                front.features.AddPixel(front.flood.resultX[i], front.flood.resultY[i], label);
            }
            return true;
        });
        if (!going) return;
    }
    progress.Done();
}

// Writes a loop so that it begins and ends at its corner. Point n must repeat point 1, as
// TraceChain leaves it, and the caller has already written the count n and the kind.
void WriteClosedChain(FILE* file, int startLabel, int endLabel, int n, LoopStart& start) {
    RasterFrontState& front = g_RasterFront;
    const LoopCorner corner =
        FindLoopCorner(front.chainX, front.chainY, n, front.settings.curvatureStep);
    // The label alone depends on this; the loop is still turned to `corner.index`.
    const bool noCorner = !corner.found || n < front.settings.minClosedLength;
    WriteWorkInt(startLabel, file);
    WriteWorkInt(noCorner ? kNoCornerLabel : endLabel, file);
    const int32_t* xs = front.chainX;
    const int32_t* ys = front.chainY;
    WriteChainStep(file, kChainStart, 0, 0);
    // For n = 20 and a corner at 8, points 8 to 20 and then 2 to 8 make 13 + 7 = 20, matching the
    // count in the record. Point 1 is left out because point 20 is the same pixel.
    for (int i = corner.index; i <= n; ++i) WriteChainStep(file, kChainPoint, xs[i], ys[i]);
    for (int i = 2; i <= corner.index; ++i) WriteChainStep(file, kChainPoint, xs[i], ys[i]);
    WriteChainStep(file, kChainEnd, 0, 0);
    // The loop's feature moves to where the loop now starts.
    if (start.moved) return;
    // `start` outlives this call, so a further closed chain from the same pixel leaves the feature
    // where the first one put it.
    start.moved = true;
    FeatureTable& features = front.features;
    // The links saved by AddPixel are handed back before the same table index is registered at the
    // corner, so the entry is moved and no second one is added.
    features.RestoreLinks(start.links);
    features.RegisterPixel(start.index, xs[corner.index], ys[corner.index], startLabel);
    features.MoveFeature(startLabel, xs[corner.index], ys[corner.index]);
}

void WriteFeatureTableSection(FILE* file) {
    const RasterFrontState& front = g_RasterFront;
    // The section's bounds are taken from the file position before the first and after the last
    // integer; anything written in between would become part of it.
    g_WorkFilePositions.frontSections[1].start = GetWorkFilePosition(file);
    const FeatureTable& features = front.features;
    WriteWorkInt(front.chainCount, file);
    WriteWorkInt(features.FeatureCount(), file);
    // Features and pixels are numbered from 1, and both lists are preceded by their lengths.
    for (int f = 1; f <= features.FeatureCount(); ++f) {
        WriteWorkInt(features.Record(f).meanX, file);
        WriteWorkInt(features.Record(f).pixelCount, file);
        WriteWorkInt(features.MeanY(f), file);
    }
    WriteWorkInt(features.PixelCount(), file);
    for (int p = 1; p <= features.PixelCount(); ++p) {
        WriteWorkInt(features.Pixel(p).x, file);
        WriteWorkInt(features.Pixel(p).y, file);
        WriteWorkInt(features.Label(p), file);
    }
    g_WorkFilePositions.frontSections[1].end = GetWorkFilePosition(file);
}

// Decides what a trace without chains means. An earlier error is kept as it is; a non-empty dot
// list with dot mode on clears g_bRunPasses instead of failing; otherwise the error becomes
// kVectNoVectorData.
void SettleEmptyTrace() {
    RasterFrontState& front = g_RasterFront;
    if (front.Failed() || g_nVectError != 0 || front.chainCount != 0) return;
    const bool dotsOnly =
        front.para && front.para->nDotMode != 0 && g_pDotList && !g_pDotList->IsEmpty();
    if (dotsOnly) {
        g_bRunPasses = false;
    } else {
        front.error = kVectNoVectorData;
    }
}

void TraceSkeleton(FILE* work1, FILE* /*work2*/) {
    SkeletonTracer(work1).Run();
}

// Finds the corner of a closed chain from the cosines at its points, each measured against the
// points `step` before and after. Chains too short for the step give index 2 and not found, so the
// index can still be used to start from.
LoopCorner FindLoopCorner(const int32_t* x, const int32_t* y, int n, int step) {
    if (1.5 * step > n || n < 3) return {2, false};
    // Point 1 repeats point n, so the loop has n - 1 distinct points, numbered 2 to n. With n =
    // 10, index 1 becomes 10 and 11 becomes 2. One correction is enough while the step is below n.
    auto wrap = [n](int i) {
        if (i < 2) i += n - 1;
        if (i > n) i += 1 - n;
        return i;
    };
    std::vector<double> cosine(static_cast<size_t>(n) + 1, 1.0);
    for (int i = 2; i <= n; ++i) {
        const int back = wrap(i - step), ahead = wrap(i + step);
        cosine[i] = VertexCos(x[i], y[i], x[back], y[back], x[ahead], y[ahead]).value;
    }
    int best = 2;
    for (int i = 3; i <= n; ++i) {
        if (cosine[i] > cosine[best]) best = i;
    }
    // Looks again within three points of the best one, averaging three cosines each time, so that
    // a single jagged pixel does not decide the corner. The starting value lies below any mean,
    // and on a tie the earlier point stays.
    double bestMean = -32000.0;
    int corner = best;
    for (int j = best - 3; j <= best + 3; ++j) {
        const double mean = (cosine[wrap(j - 1)] + cosine[wrap(j)] + cosine[wrap(j + 1)]) / 3.0;
        if (mean > bestMean) {
            bestMean = mean;
            corner = j;
        }
    }
    // `corner` may have run past either end of the loop in the search, so it is wrapped before it
    // is returned.
    return {wrap(corner), bestMean >= -0.7};
}

}  // namespace qmtrace
