// The copy of a rectangle of one image into a rectangle of another whose pixel format and size may
// differ: nearest-position copies, the area-averaging reduction, tone curves and the marking of
// background pixels in the fourth byte of 32-bit images.
#pragma once

#include <cstdint>

#include "BasicBitmap/access/RasterAccess.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "platform/Types.h"

namespace qmtrace {

// One table of per-row column windows: `count` pairs (low, high) of source columns.
struct CColumnWindowTable {
    int32_t count;
    const int32_t* pairs;
};

// A sampled box of one destination column: every `step`-th source column from `first`.
struct CSamplePattern {
    int32_t firstUnits;  // first sample position in the row's units (nibbles or bytes)
    int32_t stepUnits;
    int32_t count;
    int32_t first;  // first sample column
    int32_t step;
};

class CPixelConvert : public CRasterAccess {
public:
    CPixelConvert();
    ~CPixelConvert() override;

    // The public entry: with `useExtended` a source that keeps a reduced raster serving the view
    // is read from it. The record's exclusion flag is cleared while a coverage pass is due, and
    // set back afterwards.
    bool CopyRect(const CImageReference& dst, int x1, int y1, int x2, int y2,
                  const CImageReference& src, int sx1, int sy1, int sx2, int sy2,
                  RASTER_CONVERT_PARA* para, bool useExtended);
    bool CopySelectingRaster(const CImageReference& dst, int x1, int y1, int x2, int y2,
                             const CImageReference& src, int sx1, int sy1, int sx2, int sy2,
                             RASTER_CONVERT_PARA* para, bool useExtended);
    // Cuts the source rectangle to the source raster, the destination in proportion.
    bool CopyClipped(const CImageReference& dst, int x1, int y1, int x2, int y2,
                     const CImageReference& src, int sx1, int sy1, int sx2, int sy2,
                     const RASTER_CONVERT_PARA* para);
    bool ConvertRect(const CImageReference& dst, int x1, int y1, int x2, int y2,
                     const CImageReference& src, int sx1, int sy1, int sx2, int sy2,
                     const RASTER_CONVERT_PARA* para);

    // The area-averaging reduction into the attached 24- or 32-bit image. `sampling` holds
    // {pixel step, row step, 0}; null means every pixel.
    bool ReduceCopy(int dstX1, int dstY1, int dstX2, int dstY2, const CImageReference& src,
                    int srcX1, int srcY1, int srcX2, int srcY2, const int* sampling,
                    const RASTER_CONVERT_PARA* para);
    // The column window of source row y: (-1, -1) without the record's window flag.
    bool SetColumnWindow(int y, const RASTER_CONVERT_PARA* para);

    int GetColumnWindowLow() const { return m_windowLow; }
    int GetColumnWindowHigh() const { return m_windowHigh; }
    bool IsReadingReducedRaster() const { return m_reducedRaster != 0; }

private:
    struct ReduceState;

    bool AccumulateRows(ReduceState& state, int dstY);

    // The accumulators of one sampled source row over all destination columns: four words per
    // column (three channel sums and the sample count, or in darkest mode the smallest channel
    // sum, the packed colour of that sample, 0 and the count).
    bool Accumulate8(uint32_t* acc, const CSamplePattern* patterns, const uint32_t* lookup,
                     const BYTE* row, int columns);
    bool Accumulate12(uint32_t* acc, const CSamplePattern* patterns, const BYTE* row, int columns);
    bool Accumulate16(uint32_t* acc, const CSamplePattern* patterns, const BYTE* row, int columns);
    bool Accumulate20(uint32_t* acc, const CSamplePattern* patterns, const BYTE* row, int columns);
    bool Accumulate24(uint32_t* acc, const CSamplePattern* patterns, const BYTE* row, int columns);
    bool Accumulate8Keyed(uint32_t* acc, const CSamplePattern* patterns, const uint32_t* lookup,
                          const BYTE* row, int columns);
    bool Accumulate24Keyed(uint32_t* acc, const CSamplePattern* patterns, const BYTE* row,
                           int columns);
    bool Accumulate8Window(uint32_t* acc, const CSamplePattern* patterns, const uint32_t* lookup,
                           const BYTE* row, int columns);
    bool Accumulate24Window(uint32_t* acc, const CSamplePattern* patterns, const BYTE* row,
                            int columns);
    template <class Samples, int Mode>
    void AccumulateSamples(uint32_t* acc, const CSamplePattern* patterns, const uint32_t* lookup,
                           const BYTE* row, int columns);
    bool RunCoveragePass(const CImageReference& dst, int x1, int y1, int x2, int y2,
                         const RASTER_CONVERT_PARA* para);

    int32_t m_countAbove255 = 0;
    int32_t m_countAbove65535 = 0;
    int32_t m_stop = 0;
    uint32_t* m_includedCounts = nullptr;
    int32_t m_levelShift = 0;
    // Low and high bounds of pixel byte 2, of pixel byte 1 and of pixel byte 0.
    BYTE m_box[6] = {255, 255, 255, 255, 255, 255};
    int32_t* m_includeTable = nullptr;
    int32_t m_windowLow = -1;
    int32_t m_windowHigh = -1;
    int32_t m_sourceRow = -1;
    int32_t m_reducedRaster = 0;
    int32_t m_darkest = 0;
};

// Puts the selection of a source's raster back when the scope ends.
class CRasterSelectionGuard {
public:
    CRasterSelectionGuard() = default;
    CRasterSelectionGuard(const CRasterSelectionGuard&) = delete;
    CRasterSelectionGuard& operator=(const CRasterSelectionGuard&) = delete;
    virtual ~CRasterSelectionGuard();

    // Selects raster `extended` of `reference` and remembers the one active before.
    void Select(const CImageReference* reference, bool extended);

private:
    int32_t m_selection = 0;
    const CImageReference* m_reference = nullptr;
    bool m_previous = false;
};

// Pixel step and row step of sampling density n.
void GetSamplingSteps(int* pixelStep, int* rowStep, int n);

// One inclusive source range per destination index dstLo..dstHi, and the longest range length.
bool BuildBoxRanges(int* maxLength, int* ranges, int srcLo, int srcHi, int dstLo, int dstHi);

// One pattern per destination index first..last, sampling every `step`-th column from `phase`.
void BuildSamplePatterns(CSamplePattern* records, const int* ranges, int step, int phase, int first,
                         int last, int unitsPerPixel);

// The tone tables of the record's mid-tone and black level over the input tables (the identity
// when in0 is null); `applied` says whether the record changes tones at all.
bool BuildToneTables(bool* applied, const RASTER_CONVERT_PARA* para, BYTE* out0, BYTE* out1,
                     BYTE* out2, const BYTE* in0, const BYTE* in1, const BYTE* in2);

// Shifts every byte left by `shift`, or right by -shift; bits never cross between bytes.
void ShiftRowBytes(BYTE* buffer, int shift, int length);

}  // namespace qmtrace
