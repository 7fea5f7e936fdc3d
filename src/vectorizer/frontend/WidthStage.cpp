#include "vectorizer/frontend/WidthStage.h"

#include "foundation/ArrayEx.h"
#include "foundation/ErrorRecord.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/frontend/FrontEndImage.h"
#include "vectorizer/frontend/FrontEndState.h"
#include "vectorizer/frontend/IsolatedPointThinning.h"

namespace qmtrace {
namespace {

// Where the input image waits while the planes are worked on. A host routine that is not set,
// a missing spare plane or an unknown mode would leave nothing to restore from, so those take
// the work file.
StorageMode EffectiveStorageMode() {
    switch (g_nStorageMode) {
        case StorageMode::SparePlane:
            if (g_RasterFront.spare) return StorageMode::SparePlane;
            break;
        case StorageMode::HostRoutine:
            if (g_VectOptions.workImage) return StorageMode::HostRoutine;
            break;
        default: break;
    }
    return StorageMode::WorkFile;
}

void KeepInputImage(StorageMode mode) {
    RasterFrontState& front = g_RasterFront;
    switch (mode) {
        case StorageMode::SparePlane:
            CopyPlane(front.spare, front.Current(), front.geometry);
            break;
        case StorageMode::WorkFile: SaveImageToWorkFile(front.work1, front.Current()); break;
        case StorageMode::HostRoutine: break;
    }
}

// Refills `plane` with the input image as it stood when it was kept.
void RestoreInputImage(StorageMode mode, BYTE* plane) {
    RasterFrontState& front = g_RasterFront;
    switch (mode) {
        case StorageMode::SparePlane: CopyPlane(plane, front.spare, front.geometry); break;
        case StorageMode::HostRoutine:
            if (const int code = CallHost(g_VectOptions.workImage, plane)) front.error = code;
            // The host's image has ink in the margin that the rule pass needs white.
            ClearPlaneBorder(plane, front.geometry);
            break;
        case StorageMode::WorkFile: LoadImageFromWorkFile(front.work1, plane); break;
    }
}

// Removes the solid cores that hold a W x W square, keeping the strokes around them.
void RemoveSolidAreas() {
    RasterFrontState& front = g_RasterFront;
    const StorageMode mode = EffectiveStorageMode();
    KeepInputImage(mode);
    if (front.Failed()) return;
    const int halfWidth = front.settings.openWidth / 2;
    bool emptied = false;
    {
        RuleTable erosion;
        BuildErosionTable(erosion);
        // Each erosion changes only the rims of what is left, so most of the plane stays as the
        // pass before made it. Its flags go before the dilations take theirs.
        CAlternatingRulePasses passes;
        for (int i = 0; i < halfWidth && !emptied; ++i) {
            emptied = !RulePassFromCurrent(erosion, passes);
            if (front.Failed()) return;
        }
    }
    if (!emptied) {
        CDilationRun dilations;
        for (int i = 0; i < halfWidth - 1; ++i) {
            if (!DilateStep(Dilation::Square, dilations)) return;
        }
    }
    if (front.current == PlaneId::Image) CopyPlane(front.work, front.image, front.geometry);
    front.current = PlaneId::Image;
    if (mode == StorageMode::SparePlane) {
        // Restoring the image and taking the cores out of it is one pass over the planes.
        CopyPixelsNotIn(front.image, front.spare, front.work, front.geometry);
        return;
    }
    RestoreInputImage(mode, front.image);
    ClearPixelsSetIn(front.image, front.work, front.geometry);
}

void ThinWithTables() {
    RasterFrontState& front = g_RasterFront;
    RuleTable first, second;
    BuildThinningTable1(first);
    BuildThinningTable2(second);
    CAlternatingRulePasses passes;
    const bool limited = front.settings.traceMethod == TraceMethod::CentreLine;
    for (int subPass = 0;; ++subPass) {
        const bool even = subPass % 2 == 0;
        const bool changed = even ? ThinningSubPass(RuleDirection::ImageToWork, first, passes)
                                  : ThinningSubPass(RuleDirection::WorkToImage, second, passes);
        front.current = even ? PlaneId::Work : PlaneId::Image;
        if (front.Failed()) return;
        if (!even && !changed) return;
        if (limited && subPass > front.settings.thinningLimit) {
            front.error = kVectWideLine;
            return;
        }
    }
}

void RecordBandPoint(int x, int y, void* context) {
    static_cast<CArrayEx<POINT>*>(context)->Add(POINT{x, y});
}

// The input image for the isolated-point stage, from wherever it was kept.
void LoadInputForMending() {
    RasterFrontState& front = g_RasterFront;
    if (front.settings.traceMethod == TraceMethod::CentreLine) {
        LoadImageFromWorkFile(front.work1, front.work);
    } else {
        RestoreInputImage(EffectiveStorageMode(), front.work);
    }
}

}  // namespace

bool DilateStep(Dilation dilation, CDilationRun& run) {
    RasterFrontState& front = g_RasterFront;
    if (!BeginFrontStep()) return false;
    run.Apply(dilation, front.Other(), front.Current(), front.geometry);
    front.Flip();
    return true;
}

void RunWidthStage() {
    RasterFrontState& front = g_RasterFront;
    switch (front.settings.traceMethod) {
        case TraceMethod::CentreLine:
            if (g_VectOptions.getWidthFlag == 1 || front.settings.thinningOptions != 0) {
                SaveImageToWorkFile(front.work1, front.Current());
            }
            break;
        case TraceMethod::Contour: {
            CDilationRun thickening;
            if (!DilateStep(Dilation::RightDown, thickening)) return;
            RuleTable outline;
            BuildNeighbourBandTable(outline, 2);
            RulePassFromCurrent(outline);
            break;
        }
        case TraceMethod::Mixed: RemoveSolidAreas(); break;
    }
}

void ThinPlane() {
    RasterFrontState& front = g_RasterFront;
    const int options = front.settings.thinningOptions;
    if (options == 0) {
        ThinWithTables();
        return;
    }
    if (!ThinWithRepairs()) return;
    if (front.Failed()) return;
    LoadInputForMending();
    if (front.Failed()) return;
    CArrayEx<POINT>* points = static_cast<CArrayEx<POINT>*>(front.para->pBandPoints);
    const IsolatedPointOptions mend{
        (options & ThinningOption::ExtendIsolatedPoints) != 0,
        (options & ThinningOption::RecordIsolatedPoints) != 0 && points != nullptr};
    MendIsolatedPoints(front.image, front.work, front.geometry, mend, RecordBandPoint, points);
}

int CountNeighbours(const BYTE* plane, const PlaneGeometry& geometry, int x, int y) {
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx || dy) && nx >= 0 && ny >= 0 && nx < geometry.Width() && ny < geometry.rows &&
                PixelAt(plane, geometry, nx, ny)) {
                ++count;
            }
        }
    }
    return count;
}

namespace {

// Black pixels of `image` from (x, y) one step at a time, at most ten, stopping at white or the
// edge.
int RunLength(const BYTE* image, const PlaneGeometry& geometry, int x, int y, int dx, int dy) {
    int length = 0;
    for (int step = 1; step <= 10; ++step) {
        const int nx = x + dx * step, ny = y + dy * step;
        if (nx < 0 || ny < 0 || nx >= geometry.Width() || ny >= geometry.rows) break;
        if (!PixelAt(image, geometry, nx, ny)) break;
        ++length;
    }
    return length;
}

bool Inside(const PlaneGeometry& geometry, int x, int y) {
    return x >= 0 && y >= 0 && x < geometry.Width() && y < geometry.rows;
}

void ExtendPoint(BYTE* skeleton, const BYTE* image, const PlaneGeometry& geometry, int x, int y) {
    const int right = RunLength(image, geometry, x, y, 1, 0);
    const int left = RunLength(image, geometry, x, y, -1, 0);
    const int down = RunLength(image, geometry, x, y, 0, 1);
    const int up = RunLength(image, geometry, x, y, 0, -1);
    if (right == 0 && left == 0 && down == 0 && up == 0) {
        const POINT candidates[4] = {{x, y + 1}, {x, y - 1}, {x + 1, y}, {x - 1, y}};
        for (const POINT& p : candidates) {
            if (Inside(geometry, p.x, p.y) && CountNeighbours(skeleton, geometry, p.x, p.y) == 1) {
                SetPixel(skeleton, geometry, p.x, p.y);
                return;
            }
        }
        return;
    }
    // The longest run; ties go to right, then left, then down, then up.
    POINT step{1, 0};
    int longest = right;
    if (left > longest) longest = left, step = {-1, 0};
    if (down > longest) longest = down, step = {0, 1};
    if (up > longest) longest = up, step = {0, -1};
    if (Inside(geometry, x + step.x, y + step.y))
        SetPixel(skeleton, geometry, x + step.x, y + step.y);
}

}  // namespace

void MendIsolatedPoints(BYTE* skeleton, const BYTE* image, const PlaneGeometry& geometry,
                        IsolatedPointOptions options, void (*record)(int x, int y, void* context),
                        void* context) {
    const int64_t bpr = geometry.bytesPerRow;
    for (int y = 2; y <= geometry.rows - 3; ++y) {
        const BYTE* row = skeleton + y * bpr;
        for (int64_t byte = 0; byte < bpr; ++byte) {
            if (row[byte] == 0) continue;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = static_cast<int>(byte * 8 + bit);
                if (!(row[byte] & (0x80 >> bit))) continue;
                if (CountNeighbours(skeleton, geometry, x, y) != 0) continue;
                if (options.record) record(x, y, context);
                if (options.extend) ExtendPoint(skeleton, image, geometry, x, y);
            }
        }
    }
}

}  // namespace qmtrace
