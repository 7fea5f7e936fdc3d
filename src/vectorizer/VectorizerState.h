// The process-wide state of a vectorisation. One conversion runs at a time, on the caller's
// thread, so nothing here is locked. The state is grouped by who writes it; every group says
// when it is set and who reads it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "foundation/ArrayEx.h"
#include "qmtrace/C_Vect.h"

namespace qmtrace {

// ---- Options: written only by the option setters, kept from run to run ------------------------
//
// The fixed preset of para_mode 1 and the band vectorisations also change them (for good).

struct VectOptions {
    int curveMode = 0;           // the last value given to the curve setter; not read further
    double curveFactor = 1.0;    // arc point marking
    double curveAngle1 = 174.0;  // degrees; gentle-arc test
    double curveAngle2 = 150.0;  // degrees; gentle-arc test
    double limitWidth = 5.0;     // millimetres; thinning limit of the front end, width probe
    int contourType = 0;         // 1: the other contour connectivity
    int curveMaxN = 2147483647;  // the most points of one output curve; stored only
    int groupingType = 1;        // line grouping kind of the result output
    VECT_WORK_IMAGE_FUNC workImage = nullptr;  // the host's routine that restores the image
    int blackNoiseN = 0;                       // pixels
    int whiteNoiseN = 0;                       // pixels
    int memoryModel = 0;  // how the input image is kept while the planes are worked on
    int compression = 1;  // 1: the image copy in work file 1 is run-length coded
    int dividedLayer = 0;
    int briefDisp = 0;                      // 1: progress reports only the start of each step
    VECT_MALLOC_FUNC mallocFunc = nullptr;  // the host's allocator for the work memory
    VECT_FREE_FUNC freeFunc = nullptr;
    int rasterType = 1;      // 1-5 the contour smoothing; with trace method 1 raster mode
    int rasterAccuracy = 1;  // row of the fitting accuracy presets
    int circleMode = 0;      // nonzero recognises arcs and circles
    int circleAccuracy = 2;  // row of the circle-recognition presets
    int smoothMode = 0;      // smoothing of the result elements
    double smoothA = 0.0;
    double smoothB = 0.0;
    int paraMode = 0;                     // 1: the fixed preset at each run
    const char* workFileName1 = nullptr;  // the host's strings, not copied
    const char* workFileName2 = nullptr;
    int language = 1;  // 1: Japanese error texts, else English
    int anySmoothingBlack = 0;
    int anySmoothingWhite = 0;
    double sharpMag = 1.0;         // sharpening magnification
    int overlapLineDelete = 0;     // 1: delete overlapping two-point lines
    int roughPoint = 0;            // rough-point mode of the fitting
    int shortLineDeleteMode = 0;   // 1 drops short segments, 2 short polylines
    double shortLineLength = 5.0;  // millimetres
    int getWidthFlag = 0;          // 1: measure line widths
};
extern VectOptions g_VectOptions;

// Work-array sizes of qm_VectArgSize: points of all chains (a) and of one chain (b).
extern int g_nArgPoints;       // a; 16000
extern int g_nArgChainPoints;  // b; 160000
extern int64_t g_nArgPoints2;  // 2a
extern int64_t g_nArgPoints3;  // 3a
extern int64_t g_nArgPoints6;  // 6a

// ---- Run: written by the driver --------------------------------------------------------------

extern Vect_P* g_pVectPara;        // the block of the running conversion; null once it ended
extern Vect_P g_VectParaCopy;      // the block as it stood after the passes; retrieval reads it
extern Vect_P g_BandVectPara;      // the block that the band vectorisations fill and run
extern int g_nVectError;           // the run's error code; every pass sets it, the first one wins
extern int g_nPassCounter;         // step number of the pass progress; reset before the passes
extern bool g_bBandMode;           // a band vectorisation runs the driver
extern void* g_pBandTraceContext;  // the traced-line set of that band run
extern VECT_AUTO_TRACE_PARA* g_pBandTracePara;  // its band block, or null
extern int g_nBandFirstRow;  // image rows of the band (whole image: 0 .. rows - 1)
extern int g_nBandLastRow;
extern int g_nBandRowCount;
extern bool g_bRunPasses;     // cleared by the front end when only dots were found
extern bool g_bRetainMemory;  // nRetainMemory of the block, kept so that freeing never reads it
extern bool g_bResultReady;   // a run ended well and its result has not been freed

// The block that the run's settings are read from: the running conversion's own, else, while
// its result is held, the copy kept at its end (the host's block may be gone); null otherwise.
const Vect_P* RunVectPara();

// The work files of the run: the block's fpWork1 and fpWork2 once the driver has opened them.
extern FILE* g_fpWork1;
extern FILE* g_fpWork2;

// Work memory: the peak of the heap mark, and the figures of qm_GetVectMemorySize.
extern int64_t g_nHeapPeak;
extern VECT_MEMORY_SIZE g_VectMemorySize;

// The progress and cancel functions of the run: the block's, or ones that do nothing.
extern VECT_PROGRESS_FUNC g_pfnProgress;
extern VECT_CANCEL_FUNC g_pfnCancel;

// Dots found by the front end, when the block asks for them; handed out after the lines.
extern std::unique_ptr<CArrayEx<VECT_DOT_ITEM>> g_pDotList;

// Buffers of result retrieval, obtained after the passes.
struct ResultBuffers {
    int32_t* rasterX = nullptr;  // raster mode: b points of one contour record
    int32_t* rasterY = nullptr;
    BYTE* rasterStream = nullptr;  // raster mode: the read buffer of the contour stream
    int32_t* backupX = nullptr;    // the points of the line being cut, put back when it is done
    int32_t* backupY = nullptr;
};
extern ResultBuffers g_ResultBuffers;

// ---- Mode words: written by SetVectorRunMode at the start of each run --------------------------

// How the front end keeps the input image while it works on the planes.
enum class StorageMode { SparePlane = 0, HostRoutine = 1, WorkFile = 2 };

extern int g_nCompression;        // the compression option
extern bool g_bDetailedProgress;  // percentages as well as step starts
extern bool g_bPixelSearch;       // thick lines are classified (width measurement)
extern bool g_bDividedLayer;
extern StorageMode g_nStorageMode;
extern bool g_bStorageSwap;  // the spare plane is needed
extern bool g_bRasterMode;   // contour raster mode: the line passes are skipped

// ---- Derived values: written by SetVectorDerivedPara and SetDerivedThresholds ------------------
//
// r below is dResolutionFactor + 0.00001, s the sharpening factor, scale the pixels per
// millimetre of the passes (nDpi x 8.0 x 0.005).

struct VectDerived {
    // Kept from the block as they were at the start of the passes.
    int dpi = 400;
    int arcPieceMode = 0;
    int chordSpanClass = 5;
    int sharpLevel = 3;
    double chordTolerance = 0.01;  // per unit of chord length
    double straightenAngle = 0.0;  // degrees

    double maxDeviation = 1.1;  // pixels; at least 1.1
    double spurRatio = 0.1;
    int spurLength = 0;       // pixels
    double sharpening = 0.9;  // s

    int endAngleArm = 1;         // E = max(1, round(4r)): arm of the end-angle test
    int trimLength = 1;          // T = max(1, round(4sr)): points trimmed at a junction end
    int cornerArm = 1;           // K = max(round(4sr), round(4r)): arm of the corner value
    int straightArm = 1;         // A = max(1, round(4r)): length of a straight arm
    int cornerWindow = 3;        // W = max(3, round(2.5sr))
    int untrimmedLength = 16;    // round(16r): lines this short are not trimmed
    bool sharpenCorners = true;  // nSharpLevel nonzero
    int cornerConstants[4] = {4, 4, 20, 1};
    int maxChordSpan = 32000;  // points before a forced split
    double cornerCosines[4] = {-0.75, -0.6, -0.9, -0.65};
    double cornerCosineFactor = 1.5;
    double sharpenDistance = 0.0;     // Dsharp = 12sr + T
    int minNodeDistance = 0;          // Dn = max(0, round(1.5sr))
    double endSnapDistance = 0.5;     // Ds = max(0.5, 1.3sr)
    int straightenLength = 20;        // round(20r)
    double collapseLength = 0.0;      // 8sr
    double joinCosine = 0.707;        // line-end joining
    double gentleArcCosine = -0.3;    // cosine limit of the gentle-arc test
    double curveCosine1 = 0.0;        // cos of the first curve angle
    double curveCosine2 = 0.0;        // cos of the second curve angle
    int frontCountPlus4[2] = {4, 4};  // the front end's output count + 4, twice
};
extern VectDerived g_VectDerived;

// The fitting accuracy presets of the raster_accuracy row, as the contour fitting reads them.
struct FittingPresets {
    int integers[4] = {32000, 10, 2, 10};
    double negCos2First = 0.0;   // -cos^2(160 degrees)
    double negCos2Second = 0.0;  // -cos^2(140 degrees)
    double g2 = 0.0;             // g squared
    double h2 = 0.0;             // h squared
    double i = 0.0;              // i, not squared
};
extern FittingPresets g_FittingPresets;

// ---- Work arrays: obtained by AllocVectorWorkArrays and the pass sequence -----------------------
//
// Points, chains and nodes count from 1; the output line table counts from 0 and names point
// indices. Each array comes from the work-memory allocator, zero-filled.

struct NodePosition {
    int32_t x;
    int32_t y;
};

extern int32_t* g_PointX;          // 6a: x of the points of all chains and lines
extern int32_t* g_PointY;          // 6a
extern BYTE* g_PointKind;          // 6a: kind in the low 3 bits, 64 band special, 128 after a split
extern int32_t* g_ChainStart;      // 2a: first point of each traced chain
extern int32_t* g_ChainStartNode;  // 2a: node at the start, 0 free, -2 removed chain
extern int32_t* g_ChainEndNode;    // 2a
extern BYTE* g_ChainPixelFlag;     // 2a bits, most significant first; with g_bPixelSearch only
extern int32_t* g_NodeMemberX;     // 3a
extern int32_t* g_NodeMemberY;     // 3a
extern int32_t* g_NodeMemberNode;  // 3a
extern NodePosition* g_NodePos;    // a + 128
extern int32_t* g_NodeWord;        // a: attribute word of each node
extern int32_t* g_LineStart;       // 2a: first point of each output line
extern int32_t* g_LineEnd;         // 2a: last point of each output line
extern BYTE* g_LineFlag;           // 2a: flag byte of each output line

// The number of output lines that the passes produced.
extern int g_nOutputLineCount;

// Band runs with a traced-line set: the record of the set behind each traced chain (1-based, as
// the chains) and behind each output line (0-based, as the lines), -1 for none. An output line
// made of several chains takes the record of its special chain, else of its first. Retrieval
// reads the band words from it. Empty outside band runs.
extern std::vector<int32_t> g_BandChainRecord;
extern std::vector<int32_t> g_BandLineRecord;

// The extent of the traced area: the third and fourth words of the chain section header, as line
// tracing read them.
extern int g_nChainExtentX;
extern int g_nChainExtentY;

// ---- Work file 1 positions: written by whoever writes a section, cleared by the driver ----------

struct WorkFileSection {
    int64_t start = 0;
    int64_t end = 0;
};

struct WorkFilePositions {
    int64_t nextFree = 0;              // work file 1: where the next section is appended
    int64_t imageCopyStart = 0;        // the front end's saved image
    WorkFileSection frontSections[2];  // the front end's two sections, in writing order
    WorkFileSection joinSection;       // line-end joining's connecting records
    WorkFileSection outputSection;     // the result output's chain stream
    int64_t rasterStreamStart = 0;     // raster mode: the contour records
};
extern WorkFilePositions g_WorkFilePositions;

// Set by the result output when it wrote the special lines of a band run reversed.
extern bool g_bSpecialLinesReversed;

// ---- Raster front end: buffers obtained for it, results it leaves ------------------------------

// The planes and tables of the front end. The kept ones follow the retain rule of the work arrays.
struct FrontBuffers {
    BYTE* workPlane = nullptr;          // (rows + 1) x bytes per row; never kept
    BYTE* sparePlane = nullptr;         // the same size; only with g_bStorageSwap and method 2
    int32_t* rowBuckets = nullptr;      // first and last registered pixel of each row; never kept
    int32_t* nextLinks = nullptr;       // 3a
    int32_t* featurePixelXY = nullptr;  // 3a (x, y) pairs
    int32_t* featurePixelLabels = nullptr;  // 3a
    int32_t* featureRecords = nullptr;      // a (mean x, pixel count) pairs
    double* featureMeanY = nullptr;         // a
    int32_t* chainX = nullptr;              // b
    int32_t* chainY = nullptr;              // b
    int32_t* floodResultX = nullptr;        // 1200 each
    int32_t* floodResultY = nullptr;
    int32_t* floodStackX = nullptr;
    int32_t* floodStackY = nullptr;
};
extern FrontBuffers g_FrontBuffers;

// The image that the width probe reads after the front end, when widths are measured.
struct FrontImage {
    BYTE* image = nullptr;
    int widthPixels = 0;
    int bytesPerLine = 0;
    int rows = 0;
    int probeWidth = 0;
};
extern FrontImage g_FrontImage;

extern int g_nFrontRowCount;     // rows + 1 after the front end
extern int g_nFrontOutputCount;  // chains written, or contour records in raster mode

// ---- Line approximation: written by the fitting passes (fitting/) ------------------------------
//
// Set by the line tracing pass; the later passes read them.

// The lines in g_ChainStart: line L holds the points from g_ChainStart[L] to
// g_ChainStart[L + 1] - 1, and the entry after the last line names the terminator point. The
// line-end joining raises it when it adds connecting lines.
extern int g_nChainCount;       // chains of the run, in g_ChainStart and the node-link tables
extern int g_nPointCount;       // points in g_PointX, g_PointY, g_PointKind, terminator included
extern int g_nNodeCount;        // nodes in g_NodePos and g_NodeWord
extern int g_nNodeMemberCount;  // members in g_NodeMemberX, g_NodeMemberY, g_NodeMemberNode

// The special line of a band run as the line tracing pass read it: its end value and end words
// and its end modes, which the band run hands back in its band block.
struct BandSpecialLine {
    bool found = false;
    double endValue = -1.0;  // the line's mean width
    int32_t endWordA = 0;
    int32_t endWordB = 0;
    int32_t startMode = -1;  // -1: the set's word was not 0, 1 or 2, and is not copied
    int32_t endMode = -1;
};
extern BandSpecialLine g_BandSpecialLine;

// ---- Line widths: written by the width probe (passes/LineWidthProbe.cpp) ----------------------
//
// One width in pixels per output line, -1.0 for none; null until the probe of a run has run.
extern double* g_LineWidth;
extern int g_nLineWidthCount;

// The width of output line `line`, -1.0 when none was measured.
inline double LineWidthOf(int line) {
    return g_LineWidth && line >= 0 && line < g_nLineWidthCount ? g_LineWidth[line] : -1.0;
}

}  // namespace qmtrace
