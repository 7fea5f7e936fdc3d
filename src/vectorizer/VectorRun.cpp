// The start and the end of a run: the check of the block, the retained memory, and the release of
// what a run holds.
#include "vectorizer/VectorRun.h"

#include <algorithm>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "vectorizer/VectorDriver.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorResults.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkMemory.h"
#include "vectorizer/frontend/FrontEndBuffers.h"
#include "vectorizer/passes/LineWidthProbe.h"

namespace qmtrace {

namespace {

// Memory kept between runs, and the sizes it was obtained for.
struct RetainedMemory {
    bool held = false;
    int points = 0;
    int chainPoints = 0;
};
RetainedMemory g_RetainedMemory;

template <class Action>
void ForEachWorkArray(Action action) {
    action(g_PointX);
    action(g_PointY);
    action(g_PointKind);
    action(g_ChainStart);
    action(g_ChainStartNode);
    action(g_ChainEndNode);
    action(g_ChainPixelFlag);
    action(g_NodeMemberX);
    action(g_NodeMemberY);
    action(g_NodeMemberNode);
    action(g_NodePos);
    action(g_NodeWord);
    action(g_LineStart);
    action(g_LineEnd);
    action(g_LineFlag);
}

void FreeResultBuffers() {
    ResultBuffers& r = g_ResultBuffers;
    FreeWorkBuffer(r.rasterX);
    FreeWorkBuffer(r.rasterY);
    FreeWorkBuffer(r.rasterStream);
    FreeWorkBuffer(r.backupX);
    FreeWorkBuffer(r.backupY);
}

// Releases what the last run left behind, keeping only the arrays that are retained, and closes
// the work files that it opened.
void ResetVectorRunPointers() {
    ForEachWorkArray([](auto*& array) { ReleaseUnlessRetained(array); });
    FreeResultBuffers();
    CloseVectorWorkFiles();
    ResetNotchResultArray();
}

void FreeRetainedVectorArrays() {
    ForEachWorkArray([](auto*& array) { FreeWorkBuffer(array); });
}

// A run that needs more room than the retained memory has starts afresh.
void ReconcileRetainedMemory(const Vect_P& para) {
    RetainedMemory& kept = g_RetainedMemory;
    if (para.nRetainMemory == 0) {
        if (kept.held) VectorizeMemoryLastFree();
        return;
    }
    if (kept.held && (g_nArgPoints > kept.points || g_nArgChainPoints > kept.chainPoints))
        VectorizeMemoryLastFree();
    if (!kept.held) kept = {true, g_nArgPoints, g_nArgChainPoints};
}

int32_t SectionBytes(const WorkFileSection& section) {
    return SaturateToInt(section.end - section.start);
}

}  // namespace

int Vector(Vect_P* para) {
    if (!para) return kVectNotInitialised;
    // Erasing inner lines before tracing contours runs the contour method, whatever the block says.
    const VECT_ERASE_INNER_LINE_PARA& erase = para->EraseInnerLinePara;
    const int traceMethod = para->nTraceMethod;
    const bool contourAfterErase = erase.bEraseInnerLine != 0 && erase.bContourAfterErase != 0;
    if (contourAfterErase) para->nTraceMethod = 1;
    ResetError();
    const int result = RunVectorize(para);
    if (contourAfterErase) para->nTraceMethod = traceMethod;
    return result;
}

int RunVectorize(Vect_P* para, bool band, VECT_AUTO_TRACE_PARA* bandBlock) {
    if (const int check = CheckVectorParaMarkers(para); check != kVectOk) return check;
    if (const int check = CheckVectorParaValues(para); check != kVectOk) return check;
    // A result that the host never freed is released now, with the files of its run.
    VectFree();
    g_pVectPara = para;
    // The preset sets the work-array sizes, which the retained memory must be checked against.
    if (g_VectOptions.paraMode == 1) ApplyParaModePreset(para);
    ReconcileRetainedMemory(*para);
    g_bRetainMemory = para->nRetainMemory != 0;
    ResetVectorRunPointers();
    const int result = VectorizeDriver(para, band, bandBlock);
    if (result != kVectOk) VectFree();
    // The host may give its block up now; the result is read from the copy kept of it.
    g_pVectPara = nullptr;
    g_bResultReady = result == kVectOk;
    return result;
}

void VectFree() {
    g_bResultReady = false;
    ResetVectorRetrieval();  // while the points that it puts back are still there
    FreeLineWidths();
    g_pDotList.reset();
    ResetVectorRunPointers();
}

void VectorizeMemoryLastFree() {
    VectFree();
    FreeRetainedVectorArrays();
    FreeResultOutputBuffers();
    FreeLineTraceBuffers();
    FreeLineJoinBuffers();
    FreeRasterFrontBuffers();
    g_RetainedMemory = {};
}

void GetVectMemorySize(VECT_MEMORY_SIZE* size) {
    if (!size) return;
    const WorkFilePositions& p = g_WorkFilePositions;
    VECT_MEMORY_SIZE figures = g_VectMemorySize;
    figures.nFrontSecondSection = SectionBytes(p.frontSections[1]);
    figures.nFrontFirstSection = SectionBytes(p.frontSections[0]);
    figures.nJoinSection = SectionBytes(p.joinSection);
    figures.nOutputSection = SectionBytes(p.outputSection);
    *size = figures;
}

int GetDotCount() {
    const Vect_P* para = RunVectPara();
    if (!para || para->nDotMode == 0 || !g_pDotList) return 0;
    return g_pDotList->GetSize();
}

}  // namespace qmtrace
