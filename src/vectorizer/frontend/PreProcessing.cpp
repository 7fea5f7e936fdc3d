#include "vectorizer/frontend/PreProcessing.h"

#include <bit>
#include <cstring>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ScopeExit.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkMemory.h"
#include "vectorizer/frontend/DotExtraction.h"
#include "vectorizer/frontend/EraseInnerFigures.h"
#include "vectorizer/frontend/FrontEndState.h"
#include "vectorizer/frontend/WidthStage.h"

namespace qmtrace {
namespace {

void ClearCurrentBorder() {
    ClearPlaneBorder(g_RasterFront.Current(), g_RasterFront.geometry);
}

void ProtrusionPass() {
    RuleTable protrusion;
    BuildProtrusionTable(protrusion);
    RulePassFromCurrent(protrusion);
}

// The background's turn: the same step on the inverted picture.
template <class Step>
void OnBackground(Step step) {
    RasterFrontState& front = g_RasterFront;
    if (!InvertPlane(front.Current(), front.Current())) return;
    step();
    if (front.Failed()) return;
    InvertPlane(front.Current(), front.Current());
    // Inverting made the margin black, and the rule pass needs it white.
    ClearCurrentBorder();
}

void CloseGaps(int count) {
    RasterFrontState& front = g_RasterFront;
    CDilationRun dilations;
    for (int i = 0; i < count; ++i) {
        if (!DilateStep(i % 2 == 0 ? Dilation::RightDown : Dilation::LeftUp, dilations)) return;
    }
    RuleTable first, second;
    BuildThinningTable1(first);
    BuildThinningTable2(second);
    for (int i = 0; i < count; ++i) {
        RulePassFromCurrent(i % 2 == 0 ? second : first);
        if (front.Failed()) return;
    }
    RuleTable diagonal;
    BuildDiagonalContactTable(diagonal);
    if (!InvertPlane(front.Other(), front.Current())) return;
    front.Flip();
    RulePassFromCurrent(diagonal);
    if (front.Failed()) return;
    if (!InvertPlane(front.Other(), front.Current())) return;
    front.Flip();
    ClearCurrentBorder();
}

// The flood lists of the run when they exist, else lists of the step's own.
class StepFloodLists {
public:
    StepFloodLists() {
        const FloodLists& run = g_RasterFront.flood;
        if (run.resultX && run.resultY && run.stackX && run.stackY) {
            m_lists = run;
            return;
        }
        int32_t** lists[4] = {&m_lists.resultX, &m_lists.resultY, &m_lists.stackX, &m_lists.stackY};
        for (int32_t** list : lists) {
            *list = static_cast<int32_t*>(AllocWorkBuffer(FloodLists::kEntries + 5, 4));
            m_owned = true;
            if (!*list) m_failed = true;
        }
    }
    StepFloodLists(const StepFloodLists&) = delete;
    StepFloodLists& operator=(const StepFloodLists&) = delete;
    ~StepFloodLists() {
        if (!m_owned) return;
        FreeWorkBuffer(m_lists.resultX);
        FreeWorkBuffer(m_lists.resultY);
        FreeWorkBuffer(m_lists.stackX);
        FreeWorkBuffer(m_lists.stackY);
    }

    bool Failed() const { return m_failed; }
    const FloodLists& Lists() const { return m_lists; }

private:
    FloodLists m_lists;
    bool m_owned = false;
    bool m_failed = false;
};

bool IsInkAt(const BYTE* plane, const PlaneGeometry& geometry, int x, int y) {
    return x >= 0 && y >= 0 && x < geometry.Width() && y < geometry.rows &&
           PixelAt(plane, geometry, x, y);
}

// Up to eight bytes of a row from `bytes` as pixels, the first in the top bit; white beyond.
uint64_t LoadPixels(const BYTE* bytes, int count) {
    uint64_t word = 0;
    if (count == 8) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        std::memcpy(&word, bytes, static_cast<size_t>(count));
    }
    return __builtin_bswap64(word);
}

// The pixels of the `count` (1 to 8) bytes from `byte` of row y with at least `sides` (0 to 4)
// black pixels among those above, below, left and right of them, all at once, the first in the
// top bit; the row ends have no side beyond.
uint64_t WithBlackSides(const BYTE* plane, const PlaneGeometry& geometry, int y, int byte,
                        int count, int sides) {
    const int bytesPerRow = geometry.bytesPerRow;
    const BYTE* here = plane + int64_t{y} * bytesPerRow + byte;
    const uint64_t up = LoadPixels(here - bytesPerRow, count);
    const uint64_t down = LoadPixels(here + bytesPerRow, count);
    const uint64_t middle = LoadPixels(here, count);
    const uint64_t before = byte > 0 ? here[-1] & 1u : 0;
    // A word of fewer than eight bytes is the last of its row.
    const uint64_t after = byte + count < bytesPerRow ? here[8] >> 7 : 0;
    const uint64_t left = middle >> 1 | before << 63;
    const uint64_t right = middle << 1 | after;
    switch (sides) {
        case 0: return ~uint64_t{0};
        case 1: return up | down | left | right;
        case 2: return (up & down) | (left & right) | ((up | down) & (left | right));
        case 3: return (up & down & (left | right)) | (left & right & (up | down));
        default: return up & down & left & right;
    }
}

// Draws the first `count` pixels of a fill back into `picture` and takes them out of `starts`.
void PutBack(BYTE* picture, BYTE* starts, int64_t bytesPerRow, const FloodLists& lists, int count) {
    const int32_t* xs = lists.resultX;
    const int32_t* ys = lists.resultY;
    for (int i = 0; i < count; ++i) {
        const int64_t offset = ys[i] * bytesPerRow + (xs[i] >> 3);
        const unsigned pixel = 0x80u >> (xs[i] & 7);
        picture[offset] |= static_cast<BYTE>(pixel);
        starts[offset] &= static_cast<BYTE>(~pixel);
    }
}

// The fills of the speck removal from the start pixels of a row, which erase the figures of
// fewer than `limit` pixels from the picture.
class SpeckFills {
public:
    SpeckFills(BYTE* starts, BYTE* picture, const PlaneGeometry& geometry, const FloodLists& lists,
               int limit)
        : m_starts(starts),
          m_picture(picture),
          m_geometry(geometry),
          m_lists(lists),
          m_limit(limit) {}

    // False when a fill outgrew its lists.
    bool FromRow(int y) {
        const int bytesPerRow = m_geometry.bytesPerRow;
        const BYTE* row = m_starts + int64_t{y} * bytesPerRow;
        int first = 0;
        for (; first + 8 <= bytesPerRow; first += 8) {
            uint64_t word;
            std::memcpy(&word, row + first, sizeof word);
            if (word != 0 && !FromWord(y, first, 8)) return false;
        }
        return first == bytesPerRow || FromWord(y, first, bytesPerRow - first);
    }

private:
    // From the start pixels of the `count` bytes from `first` of row y.
    bool FromWord(int y, int first, int count) {
        const BYTE* row = m_starts + int64_t{y} * m_geometry.bytesPerRow;
        // A pixel whose black sides alone make `limit` pixels is in no speck, and the fill from
        // it would only put them back. Fills from the pixels before it leave its sides as they
        // are while it stays black, so they can be counted for the word at once.
        const uint64_t large =
            m_limit <= 5 ? WithBlackSides(m_picture, m_geometry, y, first, count, m_limit - 1) : 0;
        for (uint64_t todo = LoadPixels(row + first, count) & ~large; todo != 0;) {
            const int index = std::countl_zero(todo);
            todo &= ~(uint64_t{1} << 63 >> index);
            // A fill before may have shown it to belong to a figure already put back.
            if (!(row[first + index / 8] & 0x80u >> index % 8)) continue;
            const FloodResult fill =
                FloodErase(m_picture, m_geometry, first * 8 + index, y, m_lists, m_limit, false);
            if (fill.status == FloodStatus::Overflow) return false;
            // A figure of `limit` pixels or more is no speck: it goes back. Fills from the
            // pixels it has already shown to belong to it would find the same, so they are no
            // longer starts.
            if (fill.status == FloodStatus::LimitReached || fill.count >= m_limit) {
                PutBack(m_picture, m_starts, m_geometry.bytesPerRow, m_lists, fill.count);
            }
        }
        return true;
    }

    BYTE* m_starts;
    BYTE* m_picture;
    const PlaneGeometry& m_geometry;
    const FloodLists& m_lists;
    int m_limit;
};

// One edge-step examination: a run along `along` from the start pixel, with the outside of the
// black area at `outside` and the area itself on the other side.
class EdgeStep {
public:
    EdgeStep(BYTE* plane, const PlaneGeometry& geometry, POINT start, POINT along, POINT outside)
        : m_plane(plane),
          m_geometry(geometry),
          m_start(start),
          m_along(along),
          m_outside(outside) {}

    void EraseIfBump() {
        int run = 0;
        POINT p = m_start;
        while (Ink(p)) {
            if (Ink(p + m_outside) || !Ink(p - m_outside)) return;
            ++run;
            p = p + m_along;
        }
        const Stretch ahead = Walk(p, m_along);
        const Stretch behind = Walk(m_start - m_along, POINT{-m_along.x, -m_along.y});
        if (!ahead.acceptable || !behind.acceptable) return;
        if (ahead.length < 1 || behind.length < 1) return;
        if (ahead.areaEnds && behind.areaEnds) return;
        for (int i = 0; i < run; ++i) {
            const POINT q{m_start.x + m_along.x * i, m_start.y + m_along.y * i};
            ClearPixel(m_plane, m_geometry, q.x, q.y);
        }
    }

private:
    struct Stretch {
        int length = 0;
        bool acceptable = false;
        bool areaEnds = false;
    };

    bool Ink(POINT p) const { return IsInkAt(m_plane, m_geometry, p.x, p.y); }

    // The edge of the area beside the line, as far as it runs straight.
    Stretch Walk(POINT p, POINT step) const {
        Stretch stretch;
        for (;; p = p + step) {
            const bool line = Ink(p);
            const bool outside = Ink(p + m_outside);
            const bool area = Ink(p - m_outside);
            if (!line && !outside && area) {
                ++stretch.length;
                if (stretch.length > m_geometry.Width() + m_geometry.rows) return stretch;
                continue;
            }
            if (line) {
                stretch.acceptable = area;  // another step of the same edge
            } else if (!outside) {
                stretch.acceptable = stretch.areaEnds = true;  // the area ends
            }
            return stretch;
        }
    }

    BYTE* m_plane;
    const PlaneGeometry& m_geometry;
    POINT m_start, m_along, m_outside;
};

// A compressed raster whose progress and cancel queries go to the run's callbacks.
class CVectProgressRaster : public CCompressRasterMono {
public:
    explicit CVectProgressRaster(int step) : m_step(step) {}

    bool OnProcessProgress(int value) override {
        ReportFrontProgress(m_step, value);
        return true;
    }

    bool OnProcessCheckCancel() override {
        if (!QueryCancel()) return false;
        m_cancelled = true;
        return true;
    }

    bool WasCancelled() const { return m_cancelled; }

private:
    int m_step;
    bool m_cancelled = false;
};

constexpr int kRasterNoiseOptions = 2;
constexpr int kRasterNoiseTileWidth = 10000;
constexpr int kRasterNoiseTileHeight = 5000;

// Removes the black components whose box fits size A x size B, through the raster operations.
void RemoveRasterNoise(int sizeA, int sizeB) {
    RasterFrontState& front = g_RasterFront;
    const PlaneGeometry& geometry = front.geometry;
    BITMAP bitmap{0, geometry.Width(), geometry.rows, geometry.bytesPerRow, 1, 1, front.Current()};
    const int code = Guarded([&] {
        CVectProgressRaster raster(front.passCounter);
        if (!raster.CopyFromBitmapBits(&bitmap, true, false, false, -1, -1, -1, -1, 400, 400, 0,
                                       nullptr)) {
            return kVectOutOfMemory;
        }
        if (!raster.RemoveNoiseOrFillHoles(0, 0, geometry.Width() - 1, geometry.rows - 1, nullptr,
                                           0, 0, false, 0, true, sizeA, sizeB, false,
                                           kRasterNoiseOptions, kRasterNoiseTileWidth,
                                           kRasterNoiseTileHeight, nullptr)) {
            return raster.WasCancelled() || IsErrorCancel() ? kVectCancelled : kVectOutOfMemory;
        }
        if (!raster.CopyToBitmapBits(&bitmap, false, true, -1, -1, -1, -1, -1, -1, -1, -1,
                                     kCopyPaletteIndices, 0, nullptr)) {
            return kVectOutOfMemory;
        }
        return kVectOk;
    });
    if (code != kVectOk || IsErrorPending()) {
        front.error = code != kVectOk ? code : kVectOutOfMemory;
        ResetError();
        return;
    }
    ReportFrontProgress(front.passCounter, 100);
}

}  // namespace

bool InvertPlane(BYTE* destination, const BYTE* source) {
    if (!BeginFrontStep()) return false;
    InvertPlaneBits(destination, source, g_RasterFront.geometry);
    return true;
}

void RemoveSmallComponents(int limit) {
    RasterFrontState& front = g_RasterFront;
    const PlaneGeometry& geometry = front.geometry;
    ClearCurrentBorder();
    RuleTable outline;
    BuildNeighbourBandTable(outline, 0);
    RulePassFromCurrent(outline);
    // The selector goes back to the full picture, whatever happens below.
    const ScopeExit back([&] { front.Flip(); });
    if (front.Failed()) return;
    const StepFloodLists lists;
    if (lists.Failed()) {
        front.error = kVectOutOfMemory;
        return;
    }
    SpeckFills fills(front.Current(), front.Other(), geometry, lists.Lists(), limit);
    StepProgress progress(ReportFrontProgress, front.passCounter);
    for (int y = 2; y <= geometry.rows - 2; ++y) {
        if (!progress.Item(y, geometry.rows)) {
            front.error = kVectCancelled;
            return;
        }
        if (!fills.FromRow(y)) {
            front.error = kVectComplexPattern;
            return;
        }
    }
    progress.Done();
}

void SmoothPlaneEdgeSteps(BYTE* plane, const PlaneGeometry& geometry, int firstRow, int lastRow) {
    const int width = geometry.Width();
    for (int y = firstRow; y <= lastRow; ++y) {
        const BYTE* row = plane + int64_t{y} * geometry.bytesPerRow;
        for (int byte = 0; byte < geometry.bytesPerRow; ++byte) {
            if (row[byte] == 0) continue;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byte * 8 + bit;
                if (x < 2 || x > width - 2 || !(row[byte] & (0x80 >> bit))) continue;
                auto ink = [&](int dx, int dy) { return IsInkAt(plane, geometry, x + dx, y + dy); };
                const POINT here{x, y};
                if (!ink(-1, 0)) {
                    if (!ink(0, 1) && ink(0, -1)) {
                        EdgeStep(plane, geometry, here, {1, 0}, {0, 1}).EraseIfBump();
                    } else if (ink(0, 1) && !ink(0, -1)) {
                        EdgeStep(plane, geometry, here, {1, 0}, {0, -1}).EraseIfBump();
                    }
                }
                if (!(row[byte] & (0x80 >> bit))) continue;
                if (!ink(0, -1)) {
                    if (!ink(1, 0) && ink(-1, 0)) {
                        EdgeStep(plane, geometry, here, {0, 1}, {1, 0}).EraseIfBump();
                    } else if (ink(1, 0) && !ink(-1, 0)) {
                        EdgeStep(plane, geometry, here, {0, 1}, {-1, 0}).EraseIfBump();
                    }
                }
            }
        }
    }
}

void SmoothEdgeSteps() {
    RasterFrontState& front = g_RasterFront;
    const PlaneGeometry& geometry = front.geometry;
    StepProgress progress(ReportFrontProgress, ++front.passCounter);
    for (int y = 2; y <= geometry.rows - 2; ++y) {
        if (!progress.Item(y, geometry.rows)) {
            front.error = kVectCancelled;
            return;
        }
        SmoothPlaneEdgeSteps(front.Current(), geometry, y, y);
    }
    ReportThinningProgress(0, 100);
}

void RunPreProcessing() {
    RasterFrontState& front = g_RasterFront;
    const FrontEndSettings& settings = front.settings;
    if (front.para && front.para->EraseInnerLinePara.bEraseInnerLine != 0) {
        const PlaneGeometry& geometry = front.geometry;
        front.error = EraseInnerFigures(front.Current(), geometry.Width(), geometry.rows,
                                        geometry.bytesPerRow, &front.passCounter,
                                        front.para->EraseInnerLinePara);
        // The step may leave the plane inverted, with a black margin that the rule pass needs
        // white.
        ClearCurrentBorder();
        if (front.Failed()) return;
    }
    if (settings.scanOptions & ScanOption::RemoveProtrusions) ProtrusionPass();
    if (front.Failed()) return;
    if (settings.scanOptions & ScanOption::FillNotches) OnBackground(ProtrusionPass);
    if (front.Failed()) return;
    if (g_VectOptions.anySmoothingBlack != 0) SmoothEdgeSteps();
    if (front.Failed()) return;
    if (g_VectOptions.anySmoothingWhite != 0) OnBackground(SmoothEdgeSteps);
    if (front.Failed()) return;
    if (settings.closeCount > 0) CloseGaps(settings.closeCount);
    if (front.Failed()) return;
    if (g_VectOptions.whiteNoiseN > 0) {
        OnBackground([] { RemoveSmallComponents(g_VectOptions.whiteNoiseN); });
    }
    if (front.Failed()) return;
    if (g_VectOptions.blackNoiseN > 0) RemoveSmallComponents(g_VectOptions.blackNoiseN);
    if (front.Failed() || !front.para) return;
    const Vect_P& para = *front.para;
    if (para.nDotMode != 0) ExtractDots();
    if (front.Failed()) return;
    if (para.nNoiseRemoval == 1 && para.nNoiseSizeA >= 1 && para.nNoiseSizeB >= 1) {
        RemoveRasterNoise(para.nNoiseSizeA, para.nNoiseSizeB);
    }
}

}  // namespace qmtrace
