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

// Connects the C entry points to the vectoriser's bodies by three routes. Conversions and the
// read-out of their vectors use VectorExportCall, which adds the gate and turns an escaped
// exception into a return code. Other calls that must not meet a running one use only the gate,
// and the remaining queries go straight to their bodies and are answered at any time. A host can
// call the exports by name or through the table from qm_GetVectorTransferInformationPointer, which
// leads to the same functions. Vectors are read after a conversion with qm_StartGetVectorData,
// then repeated qm_GetVectorData calls.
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

// The code is Vector's own, kVectGeneral when the call was refused, or kVectOutOfMemory when an
// exception escaped. In the last case work memory kept from earlier calls is gone too.
int qm_Vector(Vect_P* para) {
    return VectorExportCall([&] { return Vector(para); });
}

void qm_GetVectMemorySize(VECT_MEMORY_SIZE* size) {
    GetVectMemorySize(size);
}

int qm_StartGetVectorData(void) {
    return VectorExportCall([] { return StartGetVectorData(); });
}

// Hands out one element per call, so the host calls it until the code is no longer 0;
// WriteResultVectors takes -2 as the regular end. A refused call does not run the body and leaves
// the four outputs as the caller set them.
int qm_GetVectorData(int* count, VECT_DATA** element, int** xs, int** ys) {
    return VectorExportCall([&] { return GetVectorData(count, element, xs, ys); });
}

// Both steps run under one entry of the gate, so no other gated call can come between freeing the
// vectors and resetting the notch results.
void qm_VectFree(void) {
    WhenIdleVoid([] {
        VectFree();
        ResetNotchResultArray();
    });
}

// VectorCall runs the body directly after an escaped exception, because the gate is already held
// there.
void qm_VectorizeMemoryLastFree(void) {
    WhenIdleVoid([] { VectorizeMemoryLastFree(); });
}

// The body gets all its data as arguments and is called without the gate, so arcs can be handled
// while another call runs.
void qm_Vect_y_mirror_circle(VECT_ARC* out, const VECT_ARC* in, double height) {
    Vect_y_mirror_circle(out, in, height);
}

namespace {

// The table a host gets holds the exports, so that a call through it is refused while another
// call runs, as the export is. The raster engine keeps its own copy of the vectoriser's table,
// whose entries are the bodies: its snaps and error texts run inside a trace.
VECT_TRANSFER_INFORMATION HostTransferTable(int version) {
    // A copy by value: the assignments below change only the host's table, and the vectoriser's
    // own keeps its bodies. Members not assigned below keep what the vectoriser put there for this
    // version.
    VECT_TRANSFER_INFORMATION t = *GetVectorTransferInformationPointer(version);
    // A function entry added to the table needs its own line in this list. Without one the host
    // would get the body itself, and a call through it would pass by the gate.
    t.InitVectorizeSnapPara = qm_InitVectorizeSnapPara;
    t.VectorizeSnap = qm_VectorizeSnap;
    t.GetVectorErrorText = qm_GetVectorErrorText;
    t.VectorizeMemoryLastFree = qm_VectorizeMemoryLastFree;
    t.Vector = qm_Vector;
    t.GetVectorDefaultPara = qm_GetVectorDefaultPara;
    t.GetVectMemorySize = qm_GetVectMemorySize;
    t.VectFree = qm_VectFree;
    t.VectArgSize = qm_VectArgSize;
    t.Vectparaset_curve = qm_Vectparaset_curve;
    t.Vectparaset_limitwidth = qm_Vectparaset_limitwidth;
    t.Vectparaset_contour_type = qm_Vectparaset_contour_type;
    t.Vectparaset_curve_maxn = qm_Vectparaset_curve_maxn;
    t.Vectparaset_grouping_type = qm_Vectparaset_grouping_type;
    t.Vectparaset_work_image = qm_Vectparaset_work_image;
    t.Vectparaset_black_noise_n = qm_Vectparaset_black_noise_n;
    t.Vectparaset_white_noise_n = qm_Vectparaset_white_noise_n;
    t.Vectparaset_memory_model = qm_Vectparaset_memory_model;
    t.Vectparaset_compression = qm_Vectparaset_compression;
    t.Vectparaset_divided_layer = qm_Vectparaset_divided_layer;
    t.Vectparaset_brief_disp = qm_Vectparaset_brief_disp;
    t.Vectparaset_malloc_func = qm_Vectparaset_malloc_func;
    t.Vectparaset_free_func = qm_Vectparaset_free_func;
    t.Vectparaset_raster_type = qm_Vectparaset_raster_type;
    t.Vectparaset_raster_accuracy = qm_Vectparaset_raster_accuracy;
    t.Vectparaset_circle_mode = qm_Vectparaset_circle_mode;
    t.Vectparaset_circle_accuracy = qm_Vectparaset_circle_accuracy;
    t.Vectparaset_smooth_mode = qm_Vectparaset_smooth_mode;
    t.Vectparaset_any_smoothing_black = qm_Vectparaset_any_smoothing_black;
    t.Vectparaset_any_smoothing_white = qm_Vectparaset_any_smoothing_white;
    t.Vectparaset_para_mode = qm_Vectparaset_para_mode;
    t.GetVectParaMode = qm_GetVectParaMode;
    t.Vectparaset_sharp_mag = qm_Vectparaset_sharp_mag;
    t.Vectparaset_overlapline_delete = qm_Vectparaset_overlapline_delete;
    t.Vectparaset_roughpoint = qm_Vectparaset_roughpoint;
    t.Vectparaset_short_line_delete_mode = qm_Vectparaset_short_line_delete_mode;
    t.Vectparaset_getwidth_flag = qm_Vectparaset_getwidth_flag;
    t.StartGetVectorData = qm_StartGetVectorData;
    t.GetVectorResultInfo = qm_GetVectorResultInfo;
    t.GetVectorData = qm_GetVectorData;
    t.Vect_y_mirror_circle = qm_Vect_y_mirror_circle;
    t.InitThinningPara = qm_InitThinningPara;
    t.Thinning = qm_Thinning;
    t.VectOnlyLine = qm_VectOnlyLine;
    t.GetVectVersion = qm_GetVectVersion;
    t.Vectparaset_work_filename = qm_Vectparaset_work_filename;
    t.Vectparaset_language = qm_Vectparaset_language;
    t.InitVectorizeAutoTracePara = qm_InitVectorizeAutoTracePara;
    t.VectorizeAutoTrace = qm_VectorizeAutoTrace;
    // Two entries of the table lead to this one export, so a host may release through either.
    t.VectorizeMemoryLastFree2 = qm_VectorizeMemoryLastFree;
    t.GetDeleteNotchDefaultPara = qm_GetDeleteNotchDefaultPara;
    t.GetDeleteNotchEachDefaultPara = qm_GetDeleteNotchEachDefaultPara;
    return t;
}

}  // namespace

// Filled again on every call, as the vectoriser's own table is; while another call runs it is
// handed out as it stands.
VECT_TRANSFER_INFORMATION* qm_GetVectorTransferInformationPointer(int version) {
    // The first call fills the table before the gate is asked, so even a host that first asks
    // while another call runs gets a filled table. That one has the library's own version, not the
    // requested one.
    static VECT_TRANSFER_INFORMATION table = HostTransferTable(VECT_TRANSFER_VERSION);
    // The table is overwritten in place and its address stays the same. A host that asks for one
    // version and then another holds two equal pointers, and both show the later version.
    WhenIdleVoid([&] { table = HostTransferTable(version); });
    return &table;
}

// It also resets the vectoriser's callbacks, which a running conversion is using.
void qm_InitThinningPara(VECT_THINNING_PARA* para) {
    // A refused call leaves the block as the caller passed it, without defaults.
    WhenIdleVoid([&] { InitThinningPara(para); });
}

int qm_Thinning(BYTE* work, BYTE* image, int bytesPerLine, int lines, VECT_THINNING_PARA* para) {
    return WhenIdle([&] { return Thinning(work, image, bytesPerLine, lines, para); },
                    int{kVectGeneral});
}

int qm_VectOnlyLine(int* count, int* xs, int* ys, int points, const int* sourceXs,
                    const int* sourceYs, Vect_P* para, void** work) {
    // An escaped exception here releases all the work memory of the vectoriser, not only what this
    // call took.
    return VectorExportCall(
        [&] { return VectOnlyLine(count, xs, ys, points, sourceXs, sourceYs, para, work); });
}

void qm_GetDeleteNotchDefaultPara(RASTER_DELETE_NOTCH_PARA* para) {
    GetDeleteNotchDefaultPara(para);
}

void qm_GetDeleteNotchEachDefaultPara(RASTER_DELETE_NOTCH_EACH_PARA* para) {
    GetDeleteNotchEachDefaultPara(para);
}

// On a refusal *info keeps the value the caller gave it, and the void return does not tell the two
// cases apart.
void qm_GetVectorResultInfo(RASTER_DELETE_NOTCH_RESULT** info) {
    WhenIdleVoid([&] { GetVectorResultInfo(info); });
}
