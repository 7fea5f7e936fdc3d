/*
 * Gathers the vectoriser's entry points, which the includes below bring in from several modules,
 * into one table of function pointers. A caller passes the version it was built with and gets back
 * the address of a single static table, through which it then reaches the run, parameter, result,
 * thinning and snap functions. Nothing is vectorised here. The table is cleared and refilled on
 * each call, so all callers share the same object and no call depends on an earlier one.
 */
#include "vectorizer/TransferTable.h"

#include "foundation/Messages.h"
#include "vectorizer/BandVectorize.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorResults.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/fitting/VectOnlyLine.h"
#include "vectorizer/frontend/StandAloneThinning.h"
#include "vectorizer/postprocess/EraseNotch.h"
#include "vectorizer/postprocess/NotchDeletionPass.h"

namespace qmtrace {

namespace {

// Tells the user in Japanese that the vectoriser DLL and the C_Vect header differ in version.
constexpr char kTextVersionMismatch[] =
    "ベクトル変換 DLL と、ヘッダー（C_Vect）のバージョンが、異なります。";

// The value comes from the header shared with the raster engine, so a change there reaches both
// sides only when both are rebuilt.
uint32_t Compatibility() {
    return kVectTransferCompatibility;
}

// What the reserved words point to: the engine refuses a table with a null entry.
void Reserved() {}

// Static storage, because its address is handed out and must outlive the call; the caller must not
// free it.
VECT_TRANSFER_INFORMATION g_TransferInformation;

}  // namespace

VECT_TRANSFER_INFORMATION* GetVectorTransferInformationPointer(int version) {
    VECT_TRANSFER_INFORMATION& t = g_TransferInformation;
    // Clears entries first, so one added to the struct but not assigned below stays null, and the
    // engine then refuses the table.
    t = {};
    // This build's own version, not the argument, so the caller can still compare the two itself.
    t.nVersion = VECT_TRANSFER_VERSION;
    t.Compatibility = Compatibility;
    t.InitVectorizeSnapPara = InitVectorizeSnapPara;
    t.VectorizeSnap = VectorizeSnap;
    t.GetVectorErrorText = GetVectorErrorText;
    t.VectorizeMemoryLastFree = VectorizeMemoryLastFree;
    // One do-nothing function serves all the reserved words.
    t.Reserved6 = Reserved;
    t.Vector = Vector;
    t.GetVectorDefaultPara = GetVectorDefaultPara;
    t.GetVectMemorySize = GetVectMemorySize;
    t.VectFree = VectFree;
    t.VectArgSize = VectArgSize;
    t.Vectparaset_curve = Vectparaset_curve;
    t.Vectparaset_limitwidth = Vectparaset_limitwidth;
    t.Vectparaset_contour_type = Vectparaset_contour_type;
    t.Vectparaset_curve_maxn = Vectparaset_curve_maxn;
    t.Vectparaset_grouping_type = Vectparaset_grouping_type;
    t.Vectparaset_work_image = Vectparaset_work_image;
    t.Vectparaset_black_noise_n = Vectparaset_black_noise_n;
    t.Vectparaset_white_noise_n = Vectparaset_white_noise_n;
    t.Vectparaset_memory_model = Vectparaset_memory_model;
    t.Vectparaset_compression = Vectparaset_compression;
    t.Vectparaset_divided_layer = Vectparaset_divided_layer;
    t.Vectparaset_brief_disp = Vectparaset_brief_disp;
    t.Vectparaset_malloc_func = Vectparaset_malloc_func;
    t.Vectparaset_free_func = Vectparaset_free_func;
    t.Vectparaset_raster_type = Vectparaset_raster_type;
    t.Vectparaset_raster_accuracy = Vectparaset_raster_accuracy;
    t.Vectparaset_circle_mode = Vectparaset_circle_mode;
    t.Vectparaset_circle_accuracy = Vectparaset_circle_accuracy;
    t.Vectparaset_smooth_mode = Vectparaset_smooth_mode;
    t.Vectparaset_any_smoothing_black = Vectparaset_any_smoothing_black;
    t.Vectparaset_any_smoothing_white = Vectparaset_any_smoothing_white;
    t.Vectparaset_para_mode = Vectparaset_para_mode;
    t.GetVectParaMode = GetVectParaMode;
    t.Vectparaset_sharp_mag = Vectparaset_sharp_mag;
    t.Vectparaset_overlapline_delete = Vectparaset_overlapline_delete;
    t.Vectparaset_roughpoint = Vectparaset_roughpoint;
    t.Vectparaset_short_line_delete_mode = Vectparaset_short_line_delete_mode;
    t.Vectparaset_getwidth_flag = Vectparaset_getwidth_flag;
    t.StartGetVectorData = StartGetVectorData;
    t.GetVectorResultInfo = GetVectorResultInfo;
    t.GetVectorData = GetVectorData;
    t.Vect_y_mirror_circle = Vect_y_mirror_circle;
    t.InitThinningPara = InitThinningPara;
    t.Thinning = Thinning;
    t.VectOnlyLine = VectOnlyLine;
    t.GetVectVersion = GetVectVersion;
    t.Vectparaset_work_filename = Vectparaset_work_filename;
    t.Reserved49 = Reserved;
    t.Reserved50 = Reserved;
    t.Vectparaset_language = Vectparaset_language;
    t.Reserved52 = Reserved;
    t.Reserved53 = Reserved;
    t.InitVectorizeAutoTracePara = InitVectorizeAutoTracePara;
    t.VectorizeAutoTrace = VectorizeAutoTrace;
    // The same function as the entry without the 2; calling either has the same effect.
    t.VectorizeMemoryLastFree2 = VectorizeMemoryLastFree;
    t.GetDeleteNotchDefaultPara = GetDeleteNotchDefaultPara;
    t.GetDeleteNotchEachDefaultPara = GetDeleteNotchEachDefaultPara;
    // An exact comparison: an older and a newer caller both get the message.
    if (version != VECT_TRANSFER_VERSION) ShowMessage(kTextVersionMismatch);
    return &t;
}

}  // namespace qmtrace
