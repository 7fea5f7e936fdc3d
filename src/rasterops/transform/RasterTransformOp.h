// The colour transform engine's operation: the region scan over the destination polygon whose
// every span is mapped back into the source and filled by one span kernel. The kernels are
// members, spread over files by family (integer copies, nearest, generic, fine); the fields are
// open to all of them, because every kernel reads the same settings of one transform call.
#pragma once

#include <cstdint>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "foundation/ArrayEx.h"
#include "platform/Types.h"
#include "rasterops/regionscan/RegionOperation.h"

namespace qmtrace {

class CAffineMap;
class CCompressRasterMono;
class CLookupPalette;
class CMonoRowConverter;
class CPaletteRowDiffuser;
class CPaletteS;
class CProgressQuantizer;
struct RASTER_BACKGROUND_COLOR_PARA;
struct RASTER_TRANSFORM_WARNING;

// What the kernels tell about one span. Nothing reads it after them.
struct TRANSFORM_SPAN_RESULT {
    uint32_t nWritten;  // the span was written
    uint32_t nFlag1;    // set by the per-pixel kernels
    uint32_t nFlag2;
    uint32_t nFlag3;
};

// One destination span recorded by the region scan for rendering on tasks.
struct TRANSFORM_SPAN_RECORD {
    int32_t x1;
    int32_t y;
    int32_t x2;
    int32_t y2;
};

// What a task hands the operation's steps; null when the scan calls them.
struct TRANSFORM_TASK_STATE {
    int32_t nTaskIndex;
    int32_t nTaskCount;
};

// Options of a colour transform.
enum TransformColorOptions : uint32_t {
    kXformMoveFigure = 0x1,           // erase the source region with the source background
    kXformEraseWithForeground = 0x2,  // erase the source region with the source foreground
    kXformInvert = 0x4,
    kXformOverlayMono = 0x8,  // a 1-bit destination span keeps its pixels
    kXformEraseSourceBackground = 0x400,
    kXformEraseSourceForeground = 0x800,
    kXformClearDestination = 0x1000,
    kXformRopAnd = 0x4000,
    kXformRopOr = 0x8000,
    kXformRopXor = 0x10000,
    kXformCopyIndices = 0x20000,
    kXformFine = 0x40000,
    kXformMonoThreshold = 0x80000,
    kXformDiffuseError = 0x100000,
    kXformToneTable = 0x200000,
    kXformInPlaceIfPossible = 0x400000,
    kXformDestinationPoints = 0x800000,
    kXformRecordLinePositions = 0x1000000,
    kXformExtendEdge = 0x2000000,
    kXformOneOutline = 0x4000000,
    kXformFourthByte = 0x20000000,
    kXformInPlace = 0x40000000,
    kXformNoCopyBack = 0x80000000,
};

class CRasterTransformOp : public CRegionOperation {
public:
    CRasterTransformOp();
    ~CRasterTransformOp() override;

    // ---- The scan's steps (RasterTransformOp.cpp) -----------------------------------------
    bool Begin(int x1, int y1, int x2, int y2, void* taskState) override;
    bool BeginLine(int line, void* taskState) override;
    bool LineRange(int line, int from, int to, void* taskState) override;
    bool Span(int x1, int y1, int x2, int y2) override;
    bool End(void* taskState) override;
    bool HandleSpan(int x1, int y, int x2, int y2, TRANSFORM_TASK_STATE* taskState);

    // ---- Rendering on tasks (TransformTasks.cpp) ------------------------------------------
    bool RunParallel(const CRegionPolygon& polygon, UINT options, int step, int lowOffset,
                     int highOffset, int clipX1, int clipY1, int clipX2, int clipY2);

    // ---- The span renderer (SpanRenderer.cpp) ---------------------------------------------
    bool RenderSpanChecked(TRANSFORM_SPAN_RESULT* result, int x1, int y, int x2, int y2,
                           bool allowIntegerPath);
    bool RenderSpan(TRANSFORM_SPAN_RESULT* result, int x1, int y, int x2, int y2,
                    bool allowIntegerPath);

    // Where a fine span's ends lie: both inside the source's inner limits, both within a pixel
    // tolerance of it (already clamped), or anywhere.
    enum class FinePlace { Inside, Near, Elsewhere };
    // Chooses the fine kernel (SpanRendererFine.cpp).
    bool RenderFineSpan(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1, double sx2,
                        double sy2, int x1, int y, int x2, int y2, FinePlace place, bool level);

    // ---- Integer span copies (IntegerSpanCopy.cpp) ----------------------------------------
    bool CopySpanRowForward(TRANSFORM_SPAN_RESULT* result, int sx, int sy, int x1, int y, int x2,
                            int y2, int count);
    bool CopySpanRowReversed(TRANSFORM_SPAN_RESULT* result, int sx, int sy, int x1, int y, int x2,
                             int y2, int count);
    bool CopySpanColumnForward(TRANSFORM_SPAN_RESULT* result, int sx, int sy, int x1, int y, int x2,
                               int y2, int count);
    bool CopySpanColumnReversed(TRANSFORM_SPAN_RESULT* result, int sx, int sy, int x1, int y,
                                int x2, int y2, int count);
    bool BuildIndexToMono();
    // The column loops, one per way the source bitmap holds its rows; `step` is +1 or -1.
    bool CopySpanColumnForwardByRowTable(int sx, int sy, int x1, int y, int count);
    bool CopySpanColumnForwardByRow(int sx, int sy, int x1, int y, int count);
    bool CopySpanColumnForwardByBuffer(int sx, int sy, int x1, int y, int count);
    bool CopySpanColumnReversedByRowTable(int sx, int sy, int x1, int y, int count);
    bool CopySpanColumnReversedByRow(int sx, int sy, int x1, int y, int count);
    bool CopySpanColumnReversedByBuffer(int sx, int sy, int x1, int y, int count);

    // ---- Nearest and generic copies (NearestSpanCopy.cpp, GenericSpanCopy.cpp) -------------
    bool CopySpanNearest(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1, double sx2,
                         double sy2, int x1, int y, int x2, int y2);
    bool CopySpanGeneric(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1, double sx2,
                         double sy2, int x1, int y, int x2, int y2);
    bool BuildSrcGrayTable();

    // ---- Fine kernels (FineSpan*.cpp) -------------------------------------------------------
    // All take (result, sx1, sy1, sx2, sy2, x1, y, x2, y2).
#define QMTRACE_FINE_SPAN_KERNEL(name)                                                       \
    bool name(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1, double sx2, double sy2, \
              int x1, int y, int x2, int y2)
    QMTRACE_FINE_SPAN_KERNEL(FineSpan24To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpan32To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpan8To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpan32To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpan24To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpan32To32FourthByte);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanCopy24To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanCopy32To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanCopy32To32FourthByte);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanInside24To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanInside32To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanInside24To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanInside32To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanInside32To32FourthByte);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanInsideCopy24To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanInsideCopy32To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanInsideCopy32To32FourthByte);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevel24To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevel32To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevel8To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevel24To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevel32To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevel8To32);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevelKeyed24To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevelKeyed8To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevelKeyed32To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevelMasked24To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevelMasked8To24);
    QMTRACE_FINE_SPAN_KERNEL(FineSpanLevelMasked32To24);
#undef QMTRACE_FINE_SPAN_KERNEL

    // ---- Row addresses shared by the kernels ----------------------------------------------
    // Row r of the source copy (bottom-up flag, row table, pixel block, compressed raster).
    BYTE* GetSrcRow(int r) const {
        return m_pSrcBitmap->GetRowAddress(r);
    }
    BYTE* GetDstRow(int y) const {
        return m_pDstBitmap->GetRowAddress(y);
    }

    // Fills the colour words of both palettes and the source palette's pixel bytes; call once the
    // palettes are built.
    void PrepareColorWords();
    // The colour words (red low) of the source and destination palette entries, 256 each; an
    // index beyond a table's entries is black.
    COLORREF m_srcColorWords[256] = {};
    COLORREF m_dstColorWords[256] = {};
    // The source palette's colours as the blue, green and red bytes of a pixel.
    BYTE m_srcColorBytes[256][3] = {};

    // ---- Fields, set up by the transform before the scan ----------------------------------
    CBitmapS* m_pSrcBitmap = nullptr;
    CBitmapS* m_pDstBitmap = nullptr;
    CProgressQuantizer* m_pProgress = nullptr;
    CCompressRasterMono* m_pDstRaster = nullptr;
    CCompressRasterMono* m_pSrcRaster = nullptr;
    // Option flags.
    bool m_bInvert = false;
    bool m_bRopAnd = false;
    bool m_bRopOr = false;
    bool m_bRopXor = false;
    bool m_bRopCopy = true;  // none of the three combining modes
    bool m_bFourthByte = false;
    bool m_bExtendEdge = false;
    bool m_bRecordLinePositions = false;
    // Palettes.
    CPaletteS* m_pSrcPalette = nullptr;
    CLookupPalette* m_pDstPalette = nullptr;
    int32_t m_nSrcBackgroundIndex = 0;
    bool m_bSamePalette = false;
    bool m_bCopyIndices = false;
    bool m_bFineMode = false;
    // Source geometry.
    int32_t m_nSrcMaxX = 0;
    int32_t m_nSrcMaxY = 0;
    int32_t m_nSrcBits = 0;
    int32_t m_nDstBits = 0;
    // Tolerances of the span renderer.
    double m_dEpsilon = 1e-5;
    double m_dNegEpsilon = -1e-5;
    double m_dInnerMaxX = 0.0;
    double m_dInnerMaxY = 0.0;
    double m_dOuterMaxX = 0.0;
    double m_dOuterMaxY = 0.0;
    // Minus the first source row held in m_pSrcBitmap.
    int32_t m_nSrcRowOffset = 0;
    // Row converters.
    CMonoRowConverter* m_pMonoConverter = nullptr;
    CPaletteRowDiffuser* m_pErrorDiffuser = nullptr;
    int32_t m_nLastRow = kNoRow;
    bool m_bMonoThreshold = false;
    bool m_bDiffuseError = false;
    int32_t m_nMonoThreshold = 128;
    bool m_bOverlayMono = false;
    COLORREF m_crSrcForeground = 0x000000;
    COLORREF m_crSrcBackground = 0xFFFFFF;
    uint32_t m_dwOptions = 0;
    bool m_bToneTable = false;
    const BYTE* m_pToneTableR = nullptr;
    const BYTE* m_pToneTableG = nullptr;
    const BYTE* m_pToneTableB = nullptr;
    double m_dDiffuseRatio = 0.5;
    // Caches the kernels fill on first use. They are never built under tasks: spans into 1- and
    // 8-bit destinations, the only ones that use them, are rendered on the caller's thread.
    bool m_bRowMonoIndexReady = false;
    BYTE m_nRowMonoForeIndex = 0xFF;
    BYTE m_nRowMonoBackIndex = 0;
    BYTE* m_pIndexToMono = nullptr;
    BYTE* m_pSrcGrayTable = nullptr;
    bool m_bMonoIndexReady = false;
    BYTE m_nMonoBackIndex = 0;
    BYTE m_nMonoForeIndex = 0xFF;
    // Transparency.
    const RASTER_BACKGROUND_COLOR_PARA* m_pBackground = nullptr;
    bool m_bBackgroundA = false;  // key colour
    bool m_bBackgroundB = false;  // row mask
    CAffineMap* m_pMap = nullptr;
    RASTER_TRANSFORM_WARNING* m_pWarning = nullptr;
    // Spans recorded for rendering on tasks.
    CArrayEx<TRANSFORM_SPAN_RECORD> m_SpanRecords;
    bool m_bRecordSpans = false;
    int32_t m_nSpanCount = 0;
    int32_t m_nSpanCapacity = 0;
    int32_t m_nSpanGrowBy = 0;

    static constexpr int32_t kNoRow = -999;
};

}  // namespace qmtrace
