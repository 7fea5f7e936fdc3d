// The connected components of the foreground of a 1-bit bitmap, one by one. At every foreground
// pixel still set, the scanner extracts the whole component: it clears the component's pixels (so
// that each component is met once), counts them, takes its box and hands the pixels inside a
// window to a virtual callback in batches, solid parts as byte blocks. Subclasses decide what a
// component is for: noise removal erases small ones, the vectoriser takes components from seeds
// of its own.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/ArrayEx.h"
#include "foundation/MemoryBlock.h"
#include "foundation/PagedBitArray.h"
#include "rasterops/regionscan/BitmapRowScanner.h"

namespace qmtrace {

class CComponentScanner : public CBitmapRowScanner {
public:
    // Options; further bits belong to subclasses.
    static constexpr UINT kFourConnected = 0x01;
    static constexpr UINT kEightConnected = 0x02;

    static constexpr int kDefaultCapacity = 10000;
    static constexpr int kDefaultCountLimit = 10'000'000;

    CComponentScanner() = default;
    ~CComponentScanner() override;

    // Receives the component's points (x, y) and block records (kPaintBlockMark, 0), (x1, y1),
    // (x2, y2), clipped to the window; `final` with the last batch, which may be empty.
    virtual bool OnComponentPoints(std::span<const POINT> points, bool final);

    bool StartAtPixel(int x, int y) override { return ExtractComponent(x, y); }

    // The bitmap, top-down and 1 bit a pixel, whose pixels the scan clears. Its outermost rows
    // and columns should be background.
    void SetBitmap(BITMAP* bitmap) { m_bitmap = bitmap; }
    void SetOptions(UINT options) { m_options = options; }
    UINT GetOptions() const { return m_options; }
    // Pixels inside the window (inclusive) are reported.
    void SetWindow(const RECT& window) { m_window = window; }
    void SetBufferCapacity(int capacity) { m_capacity = capacity; }
    void SetCountLimit(int limit) { m_countLimit = limit; }

    bool Prepare();
    bool ScanWindow();
    // Extracts the component that holds (x, y); a clear pixel is done at once.
    bool ExtractComponent(int x, int y);
    void FreeBuffers();

    // The current component, and the number extracted since preparation.
    RECT GetComponentBox() const { return m_box; }
    int GetPixelCount() const { return m_pixelCount; }
    int GetComponentCount() const { return m_componentCount; }
    int GetConnectivity() const { return m_connectivity; }

private:
    friend class CComponentRows;

    BYTE* Row(int y) { return m_rowTable[y]; }
    bool Push(int x, int y);
    bool GrowStack();
    bool HandOverBatch();
    bool TakeBlock(int column, int firstRow, int lastRow);
    void Widen(int x1, int y1, int x2, int y2);
    void Count(int64_t pixels);

    BITMAP* m_bitmap = nullptr;
    UINT m_options = 0;
    RECT m_window = {0, 0, -1, -1};
    int m_capacity = kDefaultCapacity;
    int m_countLimit = kDefaultCountLimit;
    RECT m_box = {-1, -1, -1, -1};
    int m_pixelCount = 0;
    int m_componentCount = 0;
    int m_connectivity = 4;
    CPointArray m_stack;
    int m_depth = 0;
    CNewMemoryBlock<POINT> m_buffer;
    int m_entries = 0;
    CPagedBitArray m_byteMap;
    CNewMemoryBlock<BYTE*> m_rowTable;
    bool m_firstPoint = true;
};

}  // namespace qmtrace
