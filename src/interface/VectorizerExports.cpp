// The vectoriser's exports. Each runs its body and returns what the body returns.
#include "foundation/ErrorRecord.h"
#include "interface/CallGate.h"
#include "interface/VectorCall.h"
#include "qmtrace/C_Vect.h"
#include "vectorizer/TransferTable.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorResults.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/fitting/VectOnlyLine.h"
#include "vectorizer/frontend/FrontEndBuffers.h"
#include "vectorizer/frontend/StandAloneThinning.h"
#include "vectorizer/postprocess/EraseNotch.h"
#include "vectorizer/postprocess/NotchDeletionPass.h"

using namespace qmtrace;

void qm_GetVectorDefaultPara(Vect_P* para) {
    GetVectorDefaultPara(para);
}

void qm_VectArgSize(int points, int chainPoints) {
    WhenIdleVoid([&] { VectArgSize(points, chainPoints); });
}

int qm_GetVectParaMode(void) {
    return GetVectParaMode();
}

const char* qm_GetVectVersion(void) {
    return GetVectVersion();
}

const char* qm_GetVectorErrorText(int code) {
    return GetVectorErrorText(code);
}

int qm_Vector(Vect_P* para) {
    return VectorExportCall([&] { return Vector(para); });
}

void qm_GetVectMemorySize(VECT_MEMORY_SIZE* size) {
    GetVectMemorySize(size);
}

int qm_StartGetVectorData(void) {
    return VectorExportCall([] { return StartGetVectorData(); });
}

int qm_GetVectorData(int* count, VECT_DATA** element, int** xs, int** ys) {
    return VectorExportCall([&] { return GetVectorData(count, element, xs, ys); });
}

void qm_VectFree(void) {
    WhenIdleVoid([] {
        VectFree();
        ResetNotchResultArray();
    });
}

void qm_VectorizeMemoryLastFree(void) {
    WhenIdleVoid([] { VectorizeMemoryLastFree(); });
}

void qm_Vect_y_mirror_circle(VECT_ARC* out, const VECT_ARC* in, double height) {
    Vect_y_mirror_circle(out, in, height);
}

VECT_TRANSFER_INFORMATION* qm_GetVectorTransferInformationPointer(int version) {
    return GetVectorTransferInformationPointer(version);
}

// It also resets the vectoriser's callbacks, which a running conversion is using.
void qm_InitThinningPara(VECT_THINNING_PARA* para) {
    WhenIdleVoid([&] { InitThinningPara(para); });
}

int qm_Thinning(BYTE* work, BYTE* image, int bytesPerLine, int lines, VECT_THINNING_PARA* para) {
    return WhenIdle([&] { return Thinning(work, image, bytesPerLine, lines, para); },
                    int{kVectGeneral});
}

int qm_VectOnlyLine(int* count, int* xs, int* ys, int points, const int* sourceXs,
                    const int* sourceYs, Vect_P* para, void** work) {
    return VectorExportCall(
        [&] { return VectOnlyLine(count, xs, ys, points, sourceXs, sourceYs, para, work); });
}

void qm_GetDeleteNotchDefaultPara(RASTER_DELETE_NOTCH_PARA* para) {
    GetDeleteNotchDefaultPara(para);
}

void qm_GetDeleteNotchEachDefaultPara(RASTER_DELETE_NOTCH_EACH_PARA* para) {
    GetDeleteNotchEachDefaultPara(para);
}

void qm_GetVectorResultInfo(RASTER_DELETE_NOTCH_RESULT** info) {
    WhenIdleVoid([&] { GetVectorResultInfo(info); });
}
