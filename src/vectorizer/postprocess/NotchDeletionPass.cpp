// Notch deletion over the output lines of a run.
#include "vectorizer/postprocess/NotchDeletionPass.h"

#include "foundation/ArrayEx.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/postprocess/EraseNotch.h"

namespace qmtrace {

namespace {

// Every notch deleted in the last run; each record owns its vertex lists.
CArrayEx<RASTER_DELETE_NOTCH_RESULT_LINE> g_NotchResultLines;
RASTER_DELETE_NOTCH_RESULT g_NotchResultInfo = {0, nullptr};

void PublishNotchResults() {
    g_NotchResultInfo.dr_nCount = g_NotchResultLines.GetSize();
    g_NotchResultInfo.dr_pLines =
        g_NotchResultLines.IsEmpty() ? nullptr : g_NotchResultLines.begin();
}

// The notches of one line into the result array and the line's new points into the run.
int DeleteNotchFromLine(int line, RASTER_DELETE_NOTCH_PARA& request) {
    const int first = g_LineStart[line];
    const int last = g_LineEnd[line];
    CDeleteNotchPointArray input;
    for (int i = first; i <= last; ++i) {
        if (!input.Add(MakeNotchPoint(g_PointX[i], g_PointY[i]))) return kVectOutOfMemory;
    }
    CDeleteNotchPointArray output;
    CEraseNotch eraser;
    request.dn_nLineIndex = line;
    if (!eraser.DeleteNotch(&output, &input, &request)) {
        g_ErrorRecord.Show(false, false);
        return kVectOutOfMemory;
    }
    RASTER_DELETE_NOTCH_RESULT* result = nullptr;
    if (!eraser.StoreResult(&result)) return kVectOutOfMemory;
    for (int k = 0; k < result->dr_nCount; ++k) {
        if (!g_NotchResultLines.Add(result->dr_pLines[k])) {
            // The lines not yet in the array go with the result, the others with the array.
            for (int j = 0; j < k; ++j) result->dr_pLines[j].dl_pList0 = nullptr;
            for (int j = 0; j < k; ++j) result->dr_pLines[j].dl_pList1 = nullptr;
            CEraseNotch::FreeResult(&result, true);
            ResetNotchResultArray();
            return kVectOutOfMemory;
        }
    }
    CEraseNotch::FreeResult(&result, false);

    // The polyline never grows; its rounded points replace the line's.
    const int m = std::min(output.GetSize(), last - first + 1);
    if (m < 1) return kVectOk;
    for (int k = 0; k < m; ++k) {
        g_PointX[first + k] = RoundToInt(output[k].dp_dX);
        g_PointY[first + k] = RoundToInt(output[k].dp_dY);
    }
    g_LineEnd[line] = first + m - 1;
    return kVectOk;
}

}  // namespace

void ResetNotchResultArray() {
    for (RASTER_DELETE_NOTCH_RESULT_LINE& line : g_NotchResultLines)
        FreeDeleteNotchResultLine(&line);
    g_NotchResultLines.RemoveAll();
    g_NotchResultInfo = {0, nullptr};
}

void GetVectorResultInfo(RASTER_DELETE_NOTCH_RESULT** info) {
    if (info) *info = &g_NotchResultInfo;
}

void DeleteNotchFromResultLines() {
    ResetNotchResultArray();
    if (!g_pVectPara || !g_pVectPara->pDeleteNotchPara) return;
    RASTER_DELETE_NOTCH_PARA request = *g_pVectPara->pDeleteNotchPara;
    StepProgress progress(ReportPassProgress, ++g_nPassCounter);
    const int lines = g_nOutputLineCount;
    for (int line = 0; line < lines; ++line) {
        if (!progress.Item(line, lines)) {
            g_nVectError = kVectCancelled;
            return;
        }
        if (const int error = DeleteNotchFromLine(line, request); error != kVectOk) {
            g_nVectError = error;
            PublishNotchResults();
            return;
        }
    }
    PublishNotchResults();
    progress.Done();
}

}  // namespace qmtrace
