#include "vectorizer/VectorDriver.h"

#include <algorithm>
#include <cstdio>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/WorkMemory.h"
#include "vectorizer/fitting/LineSources.h"
#include "vectorizer/frontend/FrontEndBuffers.h"
#include "vectorizer/passes/LineWidthClass.h"
#include "vectorizer/passes/LineWidthProbe.h"

namespace qmtrace {

namespace {

// The work files that the driver opened from their names; the host's own streams stay open.
FILE* g_OpenedWork1 = nullptr;
FILE* g_OpenedWork2 = nullptr;

// The smallest image that the front end can work on: its three-row white margin at the top and
// the bottom, and a row to trace between them.
constexpr int kLeastRows = 7;

// Room after each work array, so that a pass may look one element past its last one.
constexpr int64_t kIntSlack = 512;
constexpr int64_t kByteSlack = 128;
constexpr int64_t kNodePositionSlack = 128;

// Buffers of the raster-mode result stream.
constexpr int64_t kRasterStreamBytes = 500100;

// Room after the points of the longest line in the polyline buffers.
constexpr int64_t kPolylineSlackBytes = 32;

// The work arrays keep this many entries in reserve; sizes that leave none hold no data at all.
constexpr int kReservedEntries = 10;

int CheckRunInput(const Vect_P& para, bool band) {
    if (!band && (!para.pImage || para.nBytesPerLine < 1 || para.nLines < kLeastRows))
        return kVectNoVectorData;
    if (!g_VectOptions.workFileName1 && !para.fpWork1) return kVectFileOpen;
    if (g_nArgPoints <= kReservedEntries) return kVectManyData;
    if (g_nArgChainPoints <= kReservedEntries) return kVectLongLine;
    return kVectOk;
}

int OpenWorkFiles(Vect_P* para) {
    g_fpWork1 = g_fpWork2 = nullptr;
    const char* const names[2] = {g_VectOptions.workFileName1, g_VectOptions.workFileName2};
    FILE** const opened[2] = {&g_OpenedWork1, &g_OpenedWork2};
    FILE** const handles[2] = {&para->fpWork1, &para->fpWork2};
    for (int k = 0; k < 2; ++k) {
        if (!names[k]) continue;
        *opened[k] = OpenWorkFile(names[k], "w+b");
        if (!*opened[k]) {
            CloseVectorWorkFiles();
            return kVectFileOpen;
        }
        *handles[k] = *opened[k];
    }
    g_fpWork1 = para->fpWork1;
    g_fpWork2 = para->fpWork2;
    return kVectOk;
}

void ResetRunState(Vect_P* para, bool band, VECT_AUTO_TRACE_PARA* bandBlock) {
    g_nVectError = kVectOk;
    g_WorkFilePositions = {};
    g_pVectPara = para;
    g_ResultBuffers = {};
    g_bSpecialLinesReversed = false;
    g_nOutputLineCount = 0;
    g_nChainCount = g_nPointCount = g_nNodeCount = g_nNodeMemberCount = 0;
    g_nFrontOutputCount = 0;
    g_nFrontRowCount = 0;
    g_nChainExtentX = g_nChainExtentY = -1;
    g_VectMemorySize = {};
    g_VectDerived.dpi = para->nDpi;
    para->nOutCount = 0;
    g_bBandMode = band;
    g_pBandTracePara = band ? bandBlock : nullptr;
    // Only a band run reads a traced-line set; any other finds none left from an earlier one.
    if (!band) g_pBandTraceContext = nullptr;
    if (g_pBandTracePara) {
        g_pBandTracePara->va_dEndValue = -1.0;
        g_pBandTracePara->va_nEndWordA = 0;
        g_pBandTracePara->va_nEndWordB = 0;
    }
}

// The image rows around the traced lines of a band run, with a margin of 50 rows.
void SetBandRows() {
    constexpr int kBandMargin = 50;
    int yMin = 0, yMax = -1;
    if (g_pBandTraceContext) {
        GetBandYRange(*static_cast<const RASTER_AUTO_TRACE_RESULT*>(g_pBandTraceContext), yMin,
                      yMax);
    }
    g_nBandFirstRow = static_cast<int>(std::max<int64_t>(0, int64_t{yMin} - kBandMargin));
    g_nBandLastRow = SaturateToInt(int64_t{yMax} + kBandMargin);
    g_nBandRowCount = SaturateToInt(int64_t{g_nBandLastRow} - g_nBandFirstRow + 1);
}

bool CreateDotList() {
    return Guarded([] {
        g_pDotList = std::make_unique<CArrayEx<VECT_DOT_ITEM>>();
        return true;
    });
}

int32_t MemoryFigure(int64_t peak, int64_t mark) {
    return SaturateToInt(std::max<int64_t>(0, peak - mark));
}

// The arrays that the passes share, in the order in which they are obtained.
bool AllocVectorWorkArrays() {
    const int64_t a = g_nArgPoints;
    const int64_t ints2a = 4 * g_nArgPoints2 + kIntSlack;
    const int64_t ints3a = 4 * g_nArgPoints3 + kIntSlack;
    const int64_t ints6a = 4 * g_nArgPoints6 + kIntSlack;
    return RetainOrAllocate(g_PointX, ints6a) && RetainOrAllocate(g_ChainStart, ints2a) &&
           (!g_bPixelSearch || RetainOrAllocate(g_ChainPixelFlag, g_nArgPoints2 / 8 + kByteSlack,
                                                RetainedUse::Scattered)) &&
           RetainOrAllocate(g_PointKind, g_nArgPoints6 + kByteSlack) &&
           RetainOrAllocate(g_ChainStartNode, ints2a) && RetainOrAllocate(g_ChainEndNode, ints2a) &&
           RetainOrAllocate(g_PointY, ints6a) && RetainOrAllocate(g_NodeMemberX, ints3a) &&
           RetainOrAllocate(g_NodeMemberY, ints3a) && RetainOrAllocate(g_NodeMemberNode, ints3a) &&
           RetainOrAllocate(g_NodePos, int64_t{sizeof(NodePosition)} * (a + kNodePositionSlack),
                            RetainedUse::Scattered) &&
           RetainOrAllocate(g_NodeWord, 4 * a + kIntSlack);
}

void ReleaseNodeArrays() {
    ReleaseUnlessRetained(g_NodeWord);
    ReleaseUnlessRetained(g_NodePos);
    ReleaseUnlessRetained(g_NodeMemberNode);
    ReleaseUnlessRetained(g_NodeMemberY);
    ReleaseUnlessRetained(g_NodeMemberX);
}

bool AllocLineTable() {
    const int64_t bytes = 4 * g_nArgPoints2;
    return RetainOrAllocate(g_LineStart, bytes) && RetainOrAllocate(g_LineEnd, bytes) &&
           RetainOrAllocate(g_LineFlag, bytes);
}

bool Failed() {
    return g_nVectError != kVectOk;
}

// The passes in their fixed order; the first error code ends the sequence.
void VectorPassSequence(const Vect_P& para) {
    SetDerivedThresholds(para);
    if (!g_bRasterMode) {
        TraceLineChains();
        if (Failed()) return;
        if (g_bPixelSearch) SearchChainPixels();
        if (Failed()) return;
        JoinLineEnds();
        if (Failed()) return;
        StraightenLines();
        if (Failed()) return;
    }
    ReleaseNodeArrays();
    if (!AllocLineTable()) {
        VectFree();
        g_nVectError = kVectOutOfMemory;
        return;
    }
    DeleteOverlapTwoPointLines();
    if (Failed()) return;
    if (!g_bRasterMode) {
        SplitChainsIntoLines();
        if (Failed()) return;
    }
    ReleaseUnlessRetained(g_PointKind);
    ReleaseUnlessRetained(g_ChainStart);
    if (!g_bRasterMode) {
        OutputResultChains();
        if (Failed()) return;
    }
    FitResultLines();
    if (Failed()) return;
    ProbeLineWidths();
}

int RunVectorPasses(Vect_P* para) {
    g_nVectError = kVectOk;
    g_nPassCounter = 0;
    VectorPassSequence(*para);
    para->nOutCount = g_nOutputLineCount;
    para->pLineStart = g_LineStart;
    para->pLineEnd = g_LineEnd;
    para->pLineFlag = g_LineFlag;
    para->pPointX = g_PointX;
    para->pPointY = g_PointY;
    para->nOutExtentX = g_nChainExtentX;
    para->nOutExtentY = g_nChainExtentY;
    return g_nVectError;
}

// Derives the values of the passes, obtains the work arrays and runs the passes.
int SetVectorDerivedPara(Vect_P* para) {
    DeriveVectorValues(*para);
    if (!AllocVectorWorkArrays()) {
        VectFree();
        return kVectOutOfMemory;
    }
    return RunVectorPasses(para);
}

bool AllocRasterResultBuffers() {
    ResultBuffers& r = g_ResultBuffers;
    const int64_t b = g_nArgChainPoints;
    r.rasterX = static_cast<int32_t*>(AllocWorkBuffer(b, 4));
    r.rasterY = static_cast<int32_t*>(AllocWorkBuffer(b, 4));
    r.rasterStream = static_cast<BYTE*>(AllocWorkBuffer(1, kRasterStreamBytes));
    return r.rasterX && r.rasterY && r.rasterStream;
}

// The buffers that keep the points of the line being cut, sized for the longest line.
bool AllocPolylineBuffers(const Vect_P& para) {
    int64_t longest = 0;
    if (!g_bRasterMode) {
        for (int line = 0; line < para.nOutCount; ++line)
            longest = std::max<int64_t>(longest, int64_t{g_LineEnd[line]} - g_LineStart[line] + 1);
    }
    const int64_t bytes = longest * 4 + kPolylineSlackBytes;
    ResultBuffers& r = g_ResultBuffers;
    r.backupX = static_cast<int32_t*>(AllocWorkBuffer(1, bytes));
    r.backupY = static_cast<int32_t*>(AllocWorkBuffer(1, bytes));
    return r.backupX && r.backupY;
}

int Fail(int code) {
    VectFree();
    return code;
}

}  // namespace

int VectorizeDriver(Vect_P* para, bool band, VECT_AUTO_TRACE_PARA* bandBlock) {
    if (const int check = CheckRunInput(*para, band); check != kVectOk) return check;
    if (const int opened = OpenWorkFiles(para); opened != kVectOk) return opened;
    ResetRunState(para, band, bandBlock);
    SetVectorRunMode(*para);
    InstallCallbacks(para->lpfnProgress, para->lpfnCancel);
    if (para->nDotMode != 0 && !CreateDotList()) return Fail(kVectOutOfMemory);

    g_nHeapPeak = 0;
    const int64_t frontMark = GetHeapMark();
    g_bRunPasses = true;
    int front = kVectOk;
    if (band) {
        // The raster engine has traced the lines already: no front end.
        SetBandRows();
    } else {
        front = RunRasterFrontEnd(para);
        g_nBandFirstRow = 0;
        g_nBandLastRow = g_nFrontRowCount - 1;
        g_nBandRowCount = g_nFrontRowCount;
    }
    g_VectMemorySize.nFrontPeakMemory = MemoryFigure(g_nHeapPeak, frontMark);
    if (front != kVectOk) return front;
    if (g_nVectError != kVectOk) return g_nVectError;
    RewindWorkFile(para->fpWork1);
    RewindWorkFile(para->fpWork2);

    g_nHeapPeak = 0;
    const int64_t passMark = GetHeapMark();
    if (g_bRunPasses) {
        if (const int passes = SetVectorDerivedPara(para); passes != kVectOk) return Fail(passes);
    } else {
        para->nOutCount = 0;
    }
    g_VectMemorySize.nPassPeakMemory = MemoryFigure(g_nHeapPeak, passMark);

    if (g_bRasterMode) {
        para->nOutCount = g_nFrontOutputCount;
        para->nOutExtentX = SaturateToInt(int64_t{para->nBytesPerLine} * 8);
        para->nOutExtentY = para->nLines;
        if (!AllocRasterResultBuffers()) return Fail(kVectOutOfMemory);
    }
    g_VectParaCopy = *para;
    if (!AllocPolylineBuffers(*para)) return Fail(kVectOutOfMemory);
    return kVectOk;
}

void CloseVectorWorkFiles() {
    CloseWorkFile(g_OpenedWork1);
    CloseWorkFile(g_OpenedWork2);
    g_OpenedWork1 = g_OpenedWork2 = nullptr;
    g_fpWork1 = g_fpWork2 = nullptr;
}

}  // namespace qmtrace
