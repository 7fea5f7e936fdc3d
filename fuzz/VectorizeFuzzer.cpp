// Whole-image conversion through the exports: an image, the fields of its parameter block and
// the process-wide options all come from the fuzzer. Every run must end in a result or a code,
// and free what it took.
#include <cstdio>

#include <qmtrace/qmtrace.h>

#include "FuzzImage.h"
#include "FuzzInput.h"
#include "FuzzResult.h"

using qmtrace::fuzz::CFuzzInput;

namespace {

// The options are process-wide: each run sets all of them, so that a run does not depend on the
// one before.
void SetOptions(CFuzzInput& in) {
    qm_Vectparaset_curve(in.Int(0, 4));
    qm_Vectparaset_limitwidth(in.Real(-1.0, 20.0));
    qm_Vectparaset_contour_type(in.Int(0, 1));
    // Half the runs pass the largest int, the same value SetDefaultOptions uses; the others draw a
    // limit small enough to be reached, or -1.
    qm_Vectparaset_curve_maxn(in.Bool() ? 2147483647 : in.Int(-1, 5000));
    qm_Vectparaset_grouping_type(in.Int(0, 2));
    qm_Vectparaset_black_noise_n(in.Int(-1, 40));
    qm_Vectparaset_white_noise_n(in.Int(-1, 40));
    // Only 0 and 2 are tried; 1 is never passed.
    qm_Vectparaset_memory_model(in.Bool() ? 0 : 2);
    qm_Vectparaset_compression(in.Int(0, 1));
    qm_Vectparaset_divided_layer(in.Int(0, 1));
    qm_Vectparaset_brief_disp(in.Int(0, 1));
    qm_Vectparaset_raster_type(in.Int(-1, 6));
    qm_Vectparaset_raster_accuracy(in.Int(-1, 7));
    qm_Vectparaset_circle_mode(in.Int(0, 1));
    qm_Vectparaset_circle_accuracy(in.Int(-1, 7));
    qm_Vectparaset_smooth_mode(in.Int(-2, 4), in.Real(-1.0, 10.0), in.Real(-1.0, 10.0));
    qm_Vectparaset_any_smoothing_black(in.Int(-1, 8));
    qm_Vectparaset_any_smoothing_white(in.Int(-1, 8));
    qm_Vectparaset_para_mode(in.Int(0, 1));
    qm_Vectparaset_sharp_mag(in.Real(-1.0, 5.0));
    qm_Vectparaset_overlapline_delete(in.Int(0, 1));
    qm_Vectparaset_roughpoint(in.Int(0, 2));
    qm_Vectparaset_short_line_delete_mode(in.Int(0, 2), in.Real(-1.0, 10.0));
    qm_Vectparaset_getwidth_flag(in.Int(0, 2));
    // No work image or file name is set in either kind of run, so these process-wide options hold
    // no pointer into a run that has ended.
    qm_Vectparaset_work_image(nullptr);
    qm_Vectparaset_work_filename(nullptr, nullptr);
    qm_Vectparaset_language(in.Int(0, 1));
}

// Must cover the same options as SetOptions. One missing here would keep the value of an earlier
// tuned run, and the same input would then behave differently by its place in the sequence.
void SetDefaultOptions() {
    qm_Vectparaset_curve(0);
    qm_Vectparaset_limitwidth(5.0);
    qm_Vectparaset_contour_type(0);
    qm_Vectparaset_curve_maxn(2147483647);
    qm_Vectparaset_grouping_type(1);
    qm_Vectparaset_black_noise_n(0);
    qm_Vectparaset_white_noise_n(0);
    qm_Vectparaset_memory_model(0);
    qm_Vectparaset_compression(1);
    qm_Vectparaset_divided_layer(0);
    qm_Vectparaset_brief_disp(0);
    qm_Vectparaset_raster_type(1);
    qm_Vectparaset_raster_accuracy(1);
    qm_Vectparaset_circle_mode(1);
    qm_Vectparaset_circle_accuracy(2);
    qm_Vectparaset_smooth_mode(0, 0.0, 0.0);
    qm_Vectparaset_any_smoothing_black(0);
    qm_Vectparaset_any_smoothing_white(0);
    qm_Vectparaset_para_mode(0);
    qm_Vectparaset_sharp_mag(1.0);
    qm_Vectparaset_overlapline_delete(0);
    qm_Vectparaset_roughpoint(0);
    qm_Vectparaset_short_line_delete_mode(0, 5.0);
    qm_Vectparaset_getwidth_flag(1);
    qm_Vectparaset_work_image(nullptr);
    qm_Vectparaset_work_filename(nullptr, nullptr);
    qm_Vectparaset_language(1);
}

// Expects a block already filled with defaults, since it does not write every field. The image and
// work-file fields are left to the caller, which sets them afterwards.
void SetFields(CFuzzInput& in, Vect_P& p) {
    p.nDpi = in.Int(-10, 1200);
    p.nScanOptions = in.Int(0, 255);
    p.nCloseCount = in.Int(-1, 4);
    p.nTraceMethod = in.Int(-1, 3);
    p.dOpenWidth = in.Real(-1.0, 8.0);
    p.dMinFreeChain = in.Real(-1.0, 5.0);
    p.dMinEndChain = in.Real(-1.0, 5.0);
    p.nArcPieceMode = in.Int(0, 1);
    p.nChordSpanClass = in.Int(-1, 8);
    p.nSharpLevel = in.Int(-1, 6);
    // The range reaches below zero on purpose: in steps of 0.0006, draws 0 to 166 give a negative
    // tolerance and 167 gives 0.0002.
    p.dChordTolerance = in.Real(-0.1, 0.5);
    p.dMaxDeviation = in.Real(-0.1, 1.0);
    p.dStraightenAngle = in.Real(-5.0, 45.0);
    p.dSpurRatio = in.Real(-0.5, 2.0);
    p.dSpurLength = in.Real(-1.0, 10.0);
    p.nDotMode = in.Int(0, 2);
    p.nStepParam.nMinSize = in.Int(-1, 20);
    p.nStepParam.nMaxSize = in.Int(-1, 40);
    p.nStepParam.nPreset = in.Int(0, 6);
    // Only 4 and 8 are passed; input that has run out gives 8.
    p.nStepParam.nConnectivity = in.Bool() ? 4 : 8;
    // A reference, so the writes land in the nested block of `p` itself; the same holds for `part`
    // below.
    VECT_ERASE_INNER_LINE_PARA& erase = p.EraseInnerLinePara;
    erase.bEraseInnerLine = in.Int(0, 1);
    erase.nEraseValue1 = in.Int(0, 1);
    erase.nEraseValue2 = in.Int(-1, 30);
    erase.nEraseValue3 = in.Int(-1, 6);
    erase.nEraseValue4 = in.Int(0, 1);
    erase.bContourAfterErase = in.Int(0, 1);
    erase.nEraseValue6 = in.Int(0, 1);
    erase.nEraseValue7 = in.Int(-1, 10);
    erase.nEraseValue8 = in.Int(0, 1);
    erase.nEraseValue11 = in.Int(0, 1);
    erase.nEraseValue12 = in.Int(-1, 5);
    VECT_PARA_PART& part = p.ParaPart;
    part.nSmoothPolyline = in.Int(0, 1);
    part.nSmoothKeepEnds = in.Int(-1, 5);
    part.nFitOption = in.Int(0, 2);
    part.nCircleTable = in.Int(0, 1);
    part.nExtraVertex = in.Int(-1, 3);
    part.dResolutionFactor = in.Real(-1.0, 4.0);
    part.nNodeWordLimit = in.Int(-1, 20000);
    part.nSmallFigureMode = in.Int(0, 2);
    part.nThreeEndMethod = in.Int(0, 1);
    part.dEndDirectionLength = in.Real(-1.0, 20.0);
    part.dMinArcLength = in.Real(-1.0, 50.0);
    part.dMinArcAngle = in.Real(-1.0, 90.0);
    // The mask keeps the lowest bit alone: draws 0, 1, 2 and 3 become 0, 1, 0 and 1.
    p.nThinningOptions = in.Int(0, 3) & 1;  // bit 2 wants a point collection of the host's
    p.nNoiseRemoval = in.Int(0, 1);
    p.nNoiseSizeA = in.Int(-1, 100);
    p.nNoiseSizeB = in.Int(-1, 100);
    p.nRetainMemory = in.Int(0, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    // The first choice keeps the defaults, which is how most hosts call.
    const bool tuned = in.Bool();
    // One of the two setters runs every time, because the options outlive the run; skipping the
    // call for an untuned run would let the previous input's settings through.
    if (tuned) {
        SetOptions(in);
    } else {
        SetDefaultOptions();
    }
    Vect_P p;
    // The block is uninitialised until this call, so SetFields has to come after it and the image
    // and file fields after both.
    qm_GetVectorDefaultPara(&p);
    if (tuned) SetFields(in, p);
    qmtrace::fuzz::CFuzzImage image = qmtrace::fuzz::ReadFuzzImage(in, 256, 256);
    // The library is handed a pointer into the image's own vector, which stays in scope and
    // unresized until the function returns.
    p.pImage = image.bits.data();
    p.nBytesPerLine = image.bytesPerRow;
    p.nLines = image.height;
    // tmpfile gives a nameless file that disappears when closed, or null when it can't make one; a
    // null is passed on as it is, and the closing below checks for it.
    p.fpWork1 = std::tmpfile();
    p.fpWork2 = std::tmpfile();
    // The result is walked only after a return of 0, and before the release calls that follow.
    if (qm_Vector(&p) == 0) qmtrace::fuzz::ReadVectorResult();
    // Both releases run whatever code the conversion returned and whatever nRetainMemory was
    // drawn, so that memory doesn't pile up over many runs in one process. The work files stay
    // open until they are done.
    qm_VectFree();
    qm_VectorizeMemoryLastFree();
    if (p.fpWork1) std::fclose(p.fpWork1);
    if (p.fpWork2) std::fclose(p.fpWork2);
    return 0;
}
