// The family of 1-bit neighbourhood filters that every morphological operation stands on: a base
// that binds a source and a destination image, a filter that slides a window of source rows down
// a clip rectangle and lets a row kernel compute each output row, and the 3x3 look-up-table
// filter whose kernel maps every pixel's neighbourhood through a 512-entry table. The table kernel
// is also a free function, so that callers with whole image buffers of their own can run it over
// many rows at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

class CBitmapS;

// The 3x3 block around a pixel as a table index: row y-1 in the high bits and, inside a row, the
// left pixel in the higher bit.
enum NeighborBit : int {
    kBitSE = 0,
    kBitS = 1,
    kBitSW = 2,
    kBitE = 3,
    kBitCentre = 4,
    kBitW = 5,
    kBitNE = 6,
    kBitN = 7,
    kBitNW = 8,
};

inline constexpr int kNeighborTableSize = 512;

// A pixel and its eight neighbours, each 0 or 1; N is the pixel in the row above.
struct NeighborPixels {
    int centre, n, ne, e, se, s, sw, w, nw;

    static constexpr NeighborPixels FromIndex(int index) {
        const auto bit = [index](int position) { return (index >> position) & 1; };
        return {bit(kBitCentre), bit(kBitN),  bit(kBitNE), bit(kBitE), bit(kBitSE),
                bit(kBitS),      bit(kBitSW), bit(kBitW),  bit(kBitNW)};
    }

    // The number of set neighbours.
    constexpr int CountSet() const { return n + ne + e + se + s + sw + w + nw; }

    // How often a clear neighbour is followed by a set one, going round N, NE, E, ... NW, N.
    constexpr int CountTransitions() const {
        const int ring[9] = {n, ne, e, se, s, sw, w, nw, n};
        int transitions = 0;
        for (int i = 0; i < 8; ++i) transitions += (ring[i] == 0 && ring[i + 1] != 0) ? 1 : 0;
        return transitions;
    }
};

// One image a filter reads or writes: packed 1-bit rows, most significant bit first, set = ink.
// Row y starts at bits + y * rowBytes. The filter does not own the bits.
struct FilterImage {
    BYTE* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;

    BYTE* Row(int y) const { return bits + static_cast<ptrdiff_t>(y) * rowBytes; }
};

class CRasterFilterBase : public CObject {
public:
    CRasterFilterBase() = default;
    CRasterFilterBase(const CRasterFilterBase&) = delete;
    CRasterFilterBase& operator=(const CRasterFilterBase&) = delete;

    // Binds one 1-bit bitmap as source and destination, then prepares the filter for the
    // clip rectangle (inclusive corners). False when the preparation failed.
    bool AttachRaster(CBitmapS& bitmap, int x1, int y1, int x2, int y2);
    bool AttachRasters(CBitmapS& destination, const CBitmapS& source, int x1, int y1, int x2,
                       int y2);
    // The same with the host's image records.
    bool AttachBitmap(const BITMAP& bitmap, int x1, int y1, int x2, int y2);
    bool AttachBitmaps(const BITMAP& destination, const BITMAP& source, int x1, int y1, int x2,
                       int y2);

    // Prepares the filter for a clip rectangle.
    virtual bool Init(int x1, int y1, int x2, int y2);

    const FilterImage& GetSource() const { return m_source; }
    const FilterImage& GetDestination() const { return m_destination; }

protected:
    FilterImage m_source;
    FilterImage m_destination;
};

// Slides a window of an odd number of source rows down the clip rectangle and lets a row kernel
// compute one output row from it. Everything outside the clip rectangle reads as background, and
// a source row is read before the destination row above it is written, so a filter may work in
// place.
class CRowWindowFilter : public CRasterFilterBase {
public:
    // Spare bytes left and right of each window row and of the output row, so that a kernel may
    // read one byte beyond the clip range on either side.
    static constexpr int kWindowMargin = 2;
    static constexpr int kOutputMargin = 8;

    explicit CRowWindowFilter(int windowRows = 3);
    ~CRowWindowFilter() override;

    // Keeps the clip rectangle and allocates the window and the output row.
    bool Init(int x1, int y1, int x2, int y2) override;
    virtual void Free();

    // Computes `byteCount` output bytes for the centre window row. `windowBytes` is the first byte
    // of the clip range in window row 0; rows -1 and +1 lie at -+ windowStride. `outBytes` is the
    // same byte of the output row. Sets *unchangedOut to whether the output equals the centre
    // row; false stops the pass.
    virtual bool ProcessRow(bool* unchangedOut, BYTE* outBytes, const BYTE* windowBytes,
                            ptrdiff_t windowStride, int byteCount, const void* arg1, int arg2) = 0;

    // Asked at the end of every pass.
    virtual bool IsCancelled() { return false; }
    virtual const char* GetCancelMessage() const;
    virtual void OnBeginPass() {}
    virtual void OnEndPass() {}

    // One pass over the clip rectangle; *unchangedOut (when given) tells whether no row changed.
    // False when the kernel failed or the pass was cancelled.
    bool RunPass(bool* unchangedOut, const void* arg1 = nullptr, int arg2 = 0);
    // `count` passes; nothing, and true, when count < 1. Stops at the first failure.
    bool Repeat(int count, bool* unchangedOut, const void* arg1 = nullptr, int arg2 = 0);

    int GetWindowRows() const { return m_windowRows; }
    RECT GetClip() const { return {m_x1, m_y1, m_x2, m_y2}; }

private:
    BYTE* WindowRow(int i);
    void ShiftInRow(int y, bool blank);

    int m_windowRows;
    CNewMemoryBlock<BYTE> m_window;
    ptrdiff_t m_windowStride = 0;
    CNewMemoryBlock<BYTE> m_output;
    int m_x1 = -1;
    int m_y1 = -1;
    int m_x2 = -1;
    int m_y2 = -1;
};

// A 3x3 filter of one to four passes, each a 512-entry table filled once from a decision function
// of the subclass. Entry t is the new centre of neighbourhood t: 0 clears it, anything else sets
// it.
class CNeighborLutFilter : public CRowWindowFilter {
public:
    static constexpr int kMaxPasses = 4;
    // `Run` cycles through the passes with these pass arguments; the second fails when the limit
    // ends the cycle while pixels still change.
    static constexpr int kCycle = -1;
    static constexpr int kCycleUntilConverged = -2;

    // A negative cycle length means the pass count.
    CNeighborLutFilter(int passCount, int cycleLength);
    ~CNeighborLutFilter() override;

    void SetCycleLength(int cycleLength);

    bool Init(int x1, int y1, int x2, int y2) override;
    void Free() override;
    // `arg1` points to the index of the pass whose table is applied.
    bool ProcessRow(bool* unchangedOut, BYTE* outBytes, const BYTE* windowBytes,
                    ptrdiff_t windowStride, int byteCount, const void* arg1, int arg2) override;

    // Allocates and fills the tables; needs no image. They stay valid until `Free`.
    bool BuildTables();
    // The table of a pass, the next one 512 bytes further on; null before `BuildTables`.
    const BYTE* GetTables() const { return m_tables.GetData(); }
    const BYTE* GetTable(int pass) const;
    int GetPassCount() const { return m_passCount; }
    int GetCycleLength() const { return m_cycleLength; }

    // pass >= 0 runs that pass once. kCycle and kCycleUntilConverged run up to maxIterations
    // passes 0, 1, ... cycle length - 1, 0, 1, ... and, with stopWhenUnchanged, stop after a pass
    // that changed nothing.
    virtual bool Run(int pass, int maxIterations, bool stopWhenUnchanged);

    // The new centre for a neighbourhood; unless a subclass says otherwise a pass keeps it.
    virtual BYTE DecidePass0(const NeighborPixels& pixels) { return Keep(pixels); }
    virtual BYTE DecidePass1(const NeighborPixels& pixels) { return Keep(pixels); }
    virtual BYTE DecidePass2(const NeighborPixels& pixels) { return Keep(pixels); }
    virtual BYTE DecidePass3(const NeighborPixels& pixels) { return Keep(pixels); }

    virtual const char* GetNotConvergedMessage() const;

private:
    static BYTE Keep(const NeighborPixels& pixels) { return static_cast<BYTE>(pixels.centre); }
    bool FillTable(int pass, BYTE* table);

    int m_passCount;
    int m_cycleLength;
    CNewMemoryBlock<BYTE> m_tables;
};

// The table kernel over `byteCount` bytes from `in`: each output byte comes from the bytes at in,
// in - stride and in + stride and their left and right neighbours, so the caller provides one
// readable row before and after the range and one byte before and after it. Run over many rows
// at once, the last pixel of one row and the first of the next count as horizontal neighbours.
// *unchangedOut (when given) tells whether every output byte equals its input byte.
void ApplyNeighborLutToRow(bool* unchangedOut, BYTE* out, const BYTE* in, ptrdiff_t stride,
                           ptrdiff_t byteCount, const BYTE* table);

}  // namespace qmtrace
