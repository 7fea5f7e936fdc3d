// The raster front end's stage order: pre-processing, the width stage, thinning, labelling and
// tracing, over the caller's image and the work plane.
#include "vectorizer/frontend/RasterFrontEnd.h"

#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/frontend/ContourTracing.h"
#include "vectorizer/frontend/FrontEndBuffers.h"
#include "vectorizer/frontend/FrontEndImage.h"
#include "vectorizer/frontend/FrontEndState.h"
#include "vectorizer/frontend/PreProcessing.h"
#include "vectorizer/frontend/SkeletonTracing.h"
#include "vectorizer/frontend/SmallFigures.h"
#include "vectorizer/frontend/WidthStage.h"

namespace qmtrace {
namespace {

// Replaces the whole shared state, so no error, chain count or choice of plane survives from an
// earlier run.
void BindRun(Vect_P* para) {
    RasterFrontState& front = g_RasterFront;
    front = RasterFrontState();
    front.para = para;
    front.settings = DeriveFrontEndSettings(*para);
    front.geometry = {para->nBytesPerLine, para->nLines};
    front.image = para->pImage;
    front.work = g_FrontBuffers.workPlane;
    front.spare = g_FrontBuffers.sparePlane;
    front.work1 = para->fpWork1;
    front.work2 = para->fpWork2;
    // This list lives outside the front state, so the reset above does not empty it.
    g_SmallFigures.RemoveAll();
}

// Copies the addresses held in g_FrontBuffers, so it must run after AllocRasterFrontBuffers has
// succeeded.
void BindTables() {
    RasterFrontState& front = g_RasterFront;
    const FrontBuffers& b = g_FrontBuffers;
    const FeatureTable::Buffers tables{
        reinterpret_cast<FeatureRecord*>(b.featureRecords),
        b.featureMeanY,
        reinterpret_cast<FeaturePixel*>(b.featurePixelXY),
        b.featurePixelLabels,
        b.nextLinks,
        reinterpret_cast<RowBucket*>(b.rowBuckets),
    };
    front.features = FeatureTable(tables, g_nArgPoints, front.geometry.rows);
    front.flood = {b.floodResultX, b.floodResultY, b.floodStackX, b.floodStackY};
    front.chainX = b.chainX;
    front.chainY = b.chainY;
    // Tracing is told of ten points fewer than the argument: 5000 gives 4990.
    front.chainCapacity = g_nArgChainPoints - 10;
}

// A negative position means failure and sets the run's error; `position` is overwritten even then.
bool RecordPosition(int64_t& position) {
    position = GetWorkFilePosition(g_RasterFront.work1);
    if (position >= 0) return true;
    g_RasterFront.error = kVectFileOpen;
    return false;
}

// Cleans, opens and thins the picture in the image plane.
void PreparePicture() {
    RasterFrontState& front = g_RasterFront;
    const bool centreLine = front.settings.traceMethod != TraceMethod::Contour;
    RunPreProcessing();
    if (front.Failed()) return;
    if (centreLine) RunWidthStage();
    if (front.Failed()) return;
    // The stages may leave their result in either plane; the steps from here on expect it in the
    // image plane, so `current` is reset along with the copy.
    if (front.current == PlaneId::Work) CopyPlane(front.image, front.work, front.geometry);
    front.current = PlaneId::Image;
    // An error from thinning is not tested here; the caller's next Failed() stops the run.
    if (centreLine) ThinPlane();
}

void TraceChains() {
    RasterFrontState& front = g_RasterFront;
    // Chains are appended at the first free place, which then becomes the section's start.
    if (!SeekWorkFile(front.work1, g_WorkFilePositions.nextFree)) {
        front.error = kVectFileRead;
        return;
    }
    if (!RecordPosition(g_WorkFilePositions.frontSections[0].start)) return;
    if (front.settings.traceMethod == TraceMethod::Contour) {
        TraceContours(front.work1, front.work2);
    } else {
        TraceSkeleton(front.work1, front.work2);
    }
    g_nFrontOutputCount = front.chainCount;
    const int64_t end = GetWorkFilePosition(front.work1);
    // A failed query leaves nextFree at its old value instead of storing a negative offset.
    if (end >= 0) g_WorkFilePositions.nextFree = end;
}

// Hands the input image to the width measurement of the passes.
void PublishImage() {
    RasterFrontState& front = g_RasterFront;
    if (front.settings.traceMethod == TraceMethod::Contour) return;
    if (!g_bPixelSearch && g_VectOptions.getWidthFlag != 1) return;
    g_FrontImage = {front.image, front.geometry.Width(), front.geometry.bytesPerRow,
                    front.geometry.rows, front.settings.openWidth + 1};
    // The stages changed the image plane in place, so the saved picture is read back over the
    // thinned one. This can only happen once tracing is done.
    if (front.imageSaved) LoadImageFromWorkFile(front.work1, front.image);
}

}  // namespace

int RasterFrontEnd(Vect_P* para) {
    RasterFrontState& front = g_RasterFront;
    BindRun(para);
    ClearPlaneBorder(front.image, front.geometry);
    ClearPlaneBorder(front.work, front.geometry);
    PreparePicture();
    // Given back before the tables are allocated, on failure too; clearing the pointer keeps later
    // stages from using the released plane.
    ReleaseSparePlane();
    front.spare = nullptr;
    if (!front.Failed()) {
        if (AllocRasterFrontBuffers(front.geometry.rows)) {
            BindTables();
        } else {
            front.error = kVectOutOfMemory;
        }
    }
    if (!front.Failed()) LabelFeaturePoints();
    if (!front.Failed()) TraceChains();
    // A nonzero global error replaces the front end's own code, even one already set.
    if (g_nVectError != 0) front.error = g_nVectError;
    // The section's end is taken before PublishImage, which may read from the same work file.
    if (!front.Failed() && RecordPosition(g_WorkFilePositions.frontSections[0].end)) {
        PublishImage();
    }
    // Set on failure as well; 100 rows give 101.
    g_nFrontRowCount = front.geometry.rows + 1;
    return front.error;
}

}  // namespace qmtrace
