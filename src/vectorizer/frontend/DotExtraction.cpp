/*
 * Finds small compact blobs in the current plane, adds them to the dot list and clears them from
 * the plane. ExtractDots derives the rules, copies the plane into a larger work raster and runs a
 * component scanner over that copy. EmitComponent receives the blobs, turns them into image pixels
 * and has TestDot judge size, fill and shape; an accepted blob is listed and then erased. One flag
 * in the scanner and one in the progress object tell ExtractDots afterwards whether storing failed
 * or the host cancelled.
 */
#include "vectorizer/frontend/DotExtraction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/task/Progress.h"
#include "rasterops/fill/FloodFillEngine.h"
#include "rasterops/tiled/NoiseRemoval.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/frontend/FrontEndState.h"

namespace qmtrace {
namespace {

struct DotPreset {
    double low;
    double high;
    int size;
};
constexpr DotPreset kDotPresets[] = {
    {0.2, 0.8, 43}, {0.225, 0.8, 30}, {0.25, 0.8, 23}, {0.275, 0.85, 20}, {0.3, 0.9, 18},
};

// The work raster has a spare byte at each end of a row and eight spare rows above and below,
// so that no blob touches its edge.
constexpr int kSpareBytes = 1;
constexpr int kSpareRows = 8;
constexpr int kMarginX = 8 * kSpareBytes;

// The inner weight: blobs of radius below 2.8 have no inside to speak of; from 3 to 6 pixels of
// radius the pixels within the inscribed circle count more and more as explained.
double InnerWeight(double r) {
    if (r < 2.8) return 0.0;
    // A radius of 4.5 gives a weight of 0.5.
    return std::clamp((r - 3.0) / (6.0 - 3.0), 0.0, 1.0);
}

// Progress and cancel of the component scan go to the run's callbacks.
class CDotProgress : public CProgressNotify {
public:
    explicit CDotProgress(int step) : m_step(step) {}

    bool OnProcessProgress(int percent) override {
        ReportFrontProgress(m_step, percent);
        // A report does not stop the scan; cancelling is left to OnProcessCheckCancel.
        return true;
    }
    bool OnProcessCheckCancel() override {
        if (!QueryCancel()) return false;
        // Remembered, because the scan's yes or no result does not tell a cancel from a failure.
        cancelled = true;
        return true;
    }

    bool cancelled = false;

private:
    int m_step;
};

// The scanner of the work raster: each blob that fits the largest dot is judged by TestDot.
class CDotScanner : public CSmallComponentEraser {
public:
    explicit CDotScanner(const DotRules& rules) : m_rules(rules) {}

    // Returns false only after setting `failed`; a blob that is no dot gives true and stays in the
    // picture.
    bool EmitComponent(std::span<const POINT> points, bool keep) override {
        if (keep) return true;  // larger than any dot
        if (!Guarded([&] {
                m_pixels.clear();
                for (size_t i = 0; i < points.size(); ++i) {
                    if (points[i].x == kPaintBlockMark && i + 2 < points.size()) {
                        // A block: whole bytes, eight pixels a row from its first column.
                        const POINT from = points[i + 1], to = points[i + 2];
                        // A block from (16, 8) to (23, 9) of the work raster adds 16 pixels: image
                        // columns 8 to 15 in rows 0 and 1.
                        for (int y = from.y; y <= to.y; ++y) {
                            for (int x = from.x; x <= to.x; ++x) m_pixels.push_back(Image({x, y}));
                        }
                        // Passes over the two corner points, which would otherwise be counted as
                        // pixels.
                        i += 2;
                        continue;
                    }
                    m_pixels.push_back(Image(points[i]));
                }
                return true;
            })) {
            failed = true;
            return false;
        }
        VECT_DOT_ITEM dot;
        if (!TestDot(m_pixels, m_rules, dot)) return true;
        // Listing comes before erasing, so a dot that the list cannot take keeps its pixels in the
        // picture.
        if (!g_pDotList || !g_pDotList->Add(dot)) {
            failed = true;
            return false;
        }
        // The dot leaves the picture, so that it is not traced as well.
        RasterFrontState& front = g_RasterFront;
        // The pixels are cleared in the front end's plane, not in the work raster, whose margins
        // have no counterpart there.
        for (const POINT p : m_pixels) {
            if (p.x >= 0 && p.y >= 0 && p.x < front.geometry.Width() && p.y < front.geometry.rows) {
                ClearPixel(front.Current(), front.geometry, p.x, p.y);
            }
        }
        return true;
    }

    bool failed = false;

private:
    static POINT Image(POINT work) { return {work.x - kMarginX, work.y - kSpareRows}; }

    // Held by reference, so the rules must outlive the scanner.
    const DotRules& m_rules;
    std::vector<POINT> m_pixels;
};

}  // namespace

double DotRatioMap::At(int m) const {
    // The test for a size of 1 or less also keeps the divisor below from being zero.
    if (m >= size || size <= 1) return high;
    // With low 0.25, high 0.8 and size 23, m = 12 gives 0.25 + 0.55 * 11 / 22 = 0.525.
    const double ratio = low + (high - low) * (m - 1) / (size - 1);
    // std::clamp needs its bounds in order, and the parameters may hold a low above the high.
    return std::clamp(ratio, std::min(low, high), std::max(low, high));
}

DotRules DeriveDotRules(const VECT_DOT_PARA& para) {
    DotRules rules;
    rules.minSize = para.nMinSize;
    rules.maxSize = para.nMaxSize;
    // Any value other than 4 means eight-connected.
    rules.fourConnected = para.nConnectivity == 4;
    rules.fill = {para.dFillLowRatio, para.dFillHighRatio, para.nFillMapSize};
    rules.shape = {para.dShapeLowRatio, para.dShapeHighRatio, para.nShapeMapSize};
    // Other preset numbers keep the block's own two maps. The size limits come from the block in
    // either case.
    if (para.nPreset >= 1 && para.nPreset <= 5) {
        const DotPreset& row = kDotPresets[para.nPreset - 1];
        rules.fill = rules.shape = {row.low, row.high, row.size};
    }
    return rules;
}

bool TestDot(std::span<const POINT> pixels, const DotRules& rules, VECT_DOT_ITEM& dot) {
    if (pixels.empty()) return false;
    int minX = pixels[0].x, maxX = minX, minY = pixels[0].y, maxY = minY;
    for (const POINT p : pixels) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Both ends are included, so w and h are at least 1 and the divisions below never meet zero.
    const int w = maxX - minX + 1, h = maxY - minY + 1;
    const int d = std::min(w, h), m = std::max(w, h);
    // The centre of the bounding box, not of the ink: columns 4 to 7 give 5.5.
    const double cx = (minX + maxX) / 2.0, cy = (minY + maxY) / 2.0;
    const double r = d / 2.0;
    const int count = static_cast<int>(pixels.size());
    int inside = 0;
    for (const POINT p : pixels) {
        const double dx = p.x - cx, dy = p.y - cy;
        if (dx * dx + dy * dy < r * r) ++inside;
    }
    const double explained = InnerWeight(r) * inside;
    // The larger the radius, the more of the inner pixels are taken off the count. A solid 9 x 9
    // square has r = 4.5 and weight 0.5; 69 of its 81 pixels lie inside the circle, so 34 are
    // taken off and 47 remain, a fill of 47 / 63.6 = 0.74.
    const double unexplained = count - std::trunc(explained);
    const double fill = unexplained / (kPi * (d / 2.0) * (d / 2.0));
    const double shape = static_cast<double>(d) / m;
    if (w < rules.minSize || w > rules.maxSize || h < rules.minSize || h > rules.maxSize) {
        return false;
    }
    // The longer side picks both limits. With the default maps a side of 9 asks for 0.45, which
    // the solid square passes with fill 0.74 and shape 1.
    if (fill < rules.fill.At(m) || shape < rules.shape.At(m)) return false;
    dot = {cx, cy, (w / 2.0 + h / 2.0) / 2.0, unexplained, fill, shape, minX, minY, maxX, maxY};
    return true;
}

void ExtractDots() {
    RasterFrontState& front = g_RasterFront;
    // Returns before the step counter is raised, so a run without a dot list has no step for it.
    if (!front.para || !g_pDotList) return;
    const DotRules rules = DeriveDotRules(front.para->nStepParam);
    const PlaneGeometry& geometry = front.geometry;
    const int step = ++front.passCounter;
    const int code = Guarded([&] {
        const int bytesPerRow = geometry.bytesPerRow + 2 * kSpareBytes;
        const int rows = geometry.rows + 2 * kSpareRows;
        // Filled with zeros, so the spare margin is white. A plane of 100 bytes by 800 rows gets a
        // raster of 102 by 816.
        std::vector<BYTE> work(static_cast<size_t>(bytesPerRow) * rows, 0);
        for (int y = 0; y < geometry.rows; ++y) {
            const BYTE* from = front.Current() + int64_t{y} * geometry.bytesPerRow;
            std::copy_n(from, geometry.bytesPerRow,
                        work.data() + int64_t{y + kSpareRows} * bytesPerRow + kSpareBytes);
        }
        BITMAP bitmap{0, bytesPerRow * 8, rows, bytesPerRow, 1, 1, work.data()};
        CDotProgress progress(step);
        CDotScanner scanner(rules);
        scanner.SetBitmap(&bitmap);
        scanner.SetOptions((rules.fourConnected ? CComponentScanner::kFourConnected
                                                : CComponentScanner::kEightConnected) |
                           kEraserDirect | kEraserMayCrossBorder);
        scanner.SetWindow({0, 0, bitmap.bmWidth - 1, rows - 1});
        scanner.SetProgress(&progress);
        scanner.useSizeLimit = true;
        scanner.widthLimit = scanner.heightLimit = std::max(rules.maxSize, 0);
        scanner.work = {0, 0, bitmap.bmWidth - 1, rows - 1};
        const bool done = scanner.Prepare() && scanner.ScanWindow();
        // Reached whether or not the scan succeeded.
        scanner.FreeBuffers();
        // The cancel is looked at first, so that a stopped scan is not reported as lack of memory.
        if (progress.cancelled) return int{kVectCancelled};
        if (!done || scanner.failed) return int{kVectOutOfMemory};
        return int{kVectOk};
    });
    // An error still pending counts as out of memory even when the code is kVectOk. It is then
    // cleared, as the front end's code carries the result.
    if (code != kVectOk || IsErrorPending()) {
        front.error = code == kVectOk ? kVectOutOfMemory : code;
        ResetError();
        return;
    }
    g_pDotList->FreeExtra();
    ReportFrontProgress(step, 100);
}

}  // namespace qmtrace
