// The flood fill of one colour around a seed pixel of a 1-bit image, in place: every filled pixel
// takes the other colour, so it is never visited twice, and is reported in batches to a virtual
// operation. Paint data streams the batches to its work file; the raster engine's line erasing
// keeps them its own way. The fill keeps its waiting pixels on an explicit stack and takes solid
// interiors eight pixels wide and many rows high at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/ArrayEx.h"
#include "foundation/MemoryBlock.h"
#include "foundation/PagedBitArray.h"
#include "platform/Types.h"

namespace qmtrace {

class CProgressNotify;

// The records of a fill report and of the paint-data work file are pairs of 32-bit words. A block
// takes three records: the mark (kPaintBlockMark, 0), then (x1, y1) and (x2, y2) of a rectangle of
// whole bytes whose every pixel was filled.
inline constexpr int32_t kPaintBlockMark = 0x7FFFFFFE;
inline constexpr int32_t kPaintEndMark = 0x7FFFFFFD;
inline constexpr int kPaintBlockRecords = 3;

class CFloodFillEngine : public CObject {
public:
    // Options.
    static constexpr UINT kFourConnected = 0x01;
    static constexpr UINT kEightConnected = 0x02;  // wins over kFourConnected
    static constexpr UINT kStopAtBorder = 0x04;    // reaching the window's edge fails the fill

    static constexpr int kBatchSize = 10000;

    CFloodFillEngine();
    CFloodFillEngine(const CFloodFillEngine&) = delete;
    CFloodFillEngine& operator=(const CFloodFillEngine&) = delete;
    ~CFloodFillEngine() override;

    // Receives a batch of records; `final` on the last call of a fill, also when the fill stops at
    // the border. False stops the fill, with the reason recorded.
    virtual bool StorePoints(std::span<const POINT> records, bool final);
    // The inclusive window in which the fill may move. The default leaves `window` as it is.
    virtual void GetWindowBounds(RECT& window);
    // Row y of the image, the leftmost pixel the highest bit; null outside the window.
    virtual BYTE* GetRowAddress(int y) = 0;
    // Whether the image is seen inverted.
    virtual bool IsInverted() = 0;

    void SetOptions(UINT options) { m_options = options; }
    UINT GetOptions() const { return m_options; }

    // Takes connectivity and window, and makes room for the stack, the batch and the block mask.
    bool Setup();

    // Fills the region of set pixels around (x, y), or of clear pixels with `fillClear`, as the
    // image is seen. `progress` may be null.
    bool Fill(int x, int y, bool fillClear, CProgressNotify* progress);

    // The outcome of the last fill.
    double GetArea() const { return m_area; }
    RECT GetBoundingBox() const { return m_box; }  // inclusive; all -1 before the first pixel
    bool IsBorderReached() const { return m_borderReached; }
    void SetBorderReached() { m_borderReached = true; }
    bool IsWrongColor() const { return m_wrongColor; }
    void ClearWrongColor() { m_wrongColor = false; }
    int GetConnectivity() const { return m_connectivity; }
    RECT GetWindow() const { return m_window; }

private:
    enum class FillMode { ClearSetPixels = 0, SetClearPixels = 1 };

    template <class Rows>
    friend class CByteBlockSweep;
    // Row y of the window, asked of GetRowAddress once a fill.
    BYTE* Row(int y);
    bool ForgetRows();
    bool ReportMissingRow();
    bool IsTarget(const BYTE* row, int x) const;
    bool IsBorderPixel(int x, int y) const;
    bool Push(int x, int y);
    bool DrainStack();
    bool TryBlocks(int x, int y);
    bool TakeBlock(int column, int firstRow, int lastRow);
    void Widen(int x1, int y1, int x2, int y2);
    bool Flush();
    bool StopAtBorder();
    int ProgressPercent() const;

    UINT m_options = 0;
    bool m_borderReached = false;
    bool m_wrongColor = false;
    int m_batchSize = kBatchSize;
    RECT m_box = {-1, -1, -1, -1};
    double m_area = 0.0;
    int m_connectivity = 4;
    int m_depth = 0;
    int m_batchCount = 0;
    CPointArray m_stack;
    CNewMemoryBlock<POINT> m_batch;
    CPagedBitArray m_blockMask;
    bool m_firstPixel = true;
    CProgressNotify* m_progress = nullptr;
    FillMode m_mode = FillMode::ClearSetPixels;
    RECT m_window = {0, 0, -1, -1};
    std::vector<BYTE*> m_rows;  // rows fetched in the current fill, indexed by y
};

}  // namespace qmtrace
