// The run state's storage; VectorizerState.h says what each variable holds.
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

// Holds the conversion state as plain globals, whose initial values stand until the setters, the
// driver and the passes overwrite them. The one function picks the parameter block that settings
// are read from, using the block pointer, the kept copy and the result flag defined here.
VectOptions g_VectOptions;

int g_nArgPoints = 16000;
int g_nArgChainPoints = 160000;
// Stored, not computed: with a = 16000 these hold 32000, 48000 and 96000, so changing g_nArgPoints
// alone leaves them stale.
int64_t g_nArgPoints2 = 32000;
int64_t g_nArgPoints3 = 48000;
int64_t g_nArgPoints6 = 96000;

Vect_P* g_pVectPara = nullptr;
Vect_P g_VectParaCopy = {};
Vect_P g_BandVectPara = {};
// Once this differs from kVectOk, work-file reads, writes and seeks return at once, so a leftover
// code would block the next run's file work.
int g_nVectError = 0;
int g_nPassCounter = 0;
bool g_bBandMode = false;
void* g_pBandTraceContext = nullptr;
VECT_AUTO_TRACE_PARA* g_pBandTracePara = nullptr;
int g_nBandFirstRow = 0;
int g_nBandLastRow = 0;
int g_nBandRowCount = 0;
bool g_bRunPasses = true;
bool g_bRetainMemory = false;
bool g_bResultReady = false;

FILE* g_fpWork1 = nullptr;
FILE* g_fpWork2 = nullptr;

int64_t g_nHeapPeak = 0;
VECT_MEMORY_SIZE g_VectMemorySize = {};

VECT_PROGRESS_FUNC g_pfnProgress = nullptr;
VECT_CANCEL_FUNC g_pfnCancel = nullptr;

std::unique_ptr<CArrayEx<VECT_DOT_ITEM>> g_pDotList;

ResultBuffers g_ResultBuffers;

int g_nCompression = 1;
bool g_bDetailedProgress = true;
bool g_bPixelSearch = false;
bool g_bDividedLayer = false;
StorageMode g_nStorageMode = StorageMode::SparePlane;
bool g_bStorageSwap = false;
bool g_bRasterMode = false;

VectDerived g_VectDerived;
FittingPresets g_FittingPresets;

int32_t* g_PointX = nullptr;
int32_t* g_PointY = nullptr;
BYTE* g_PointKind = nullptr;
int32_t* g_ChainStart = nullptr;
int32_t* g_ChainStartNode = nullptr;
int32_t* g_ChainEndNode = nullptr;
BYTE* g_ChainPixelFlag = nullptr;
int32_t* g_NodeMemberX = nullptr;
int32_t* g_NodeMemberY = nullptr;
int32_t* g_NodeMemberNode = nullptr;
NodePosition* g_NodePos = nullptr;
int32_t* g_NodeWord = nullptr;
int32_t* g_LineStart = nullptr;
int32_t* g_LineEnd = nullptr;
BYTE* g_LineFlag = nullptr;

int g_nOutputLineCount = 0;
std::vector<int32_t> g_BandChainRecord;
std::vector<int32_t> g_BandLineRecord;
int g_nChainExtentX = -1;
int g_nChainExtentY = -1;

WorkFilePositions g_WorkFilePositions;
bool g_bSpecialLinesReversed = false;

FrontBuffers g_FrontBuffers;
FrontImage g_FrontImage;
int g_nFrontRowCount = 0;
int g_nFrontOutputCount = 0;

const Vect_P* RunVectPara() {
    // The running block wins even while an older result is held.
    if (g_pVectPara) return g_pVectPara;
    // The copy's address is never null, so without the flag callers would take a zeroed or
    // outdated block for a valid one.
    return g_bResultReady ? &g_VectParaCopy : nullptr;
}

}  // namespace qmtrace
