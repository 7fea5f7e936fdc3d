// Removes specks from a 1-bit image: every connected group of ink of at most a given number of
// pixels is erased, larger groups stay. Each group is erased by a flood fill on explicit stacks
// that counts as it goes and puts the group back as soon as it passes the limit, so the work per
// seed is bounded by the limit.
#pragma once

#include <memory>

#include "BasicBitmap/access/RasterAccess.h"
#include "foundation/MemoryBlock.h"

namespace qmtrace {

class CWnd;

class CSmallDotEraser : public CRasterAccess {
public:
    static constexpr int kDefaultDotLimit = 3;
    // The scan names its row in the progress window every this many rows.
    static constexpr int kProgressRows = 100;

    explicit CSmallDotEraser(CWnd* progressWindow = nullptr);
    ~CSmallDotEraser() override;

    // Erases every group of at most `dotLimit` pixels inside the clip rectangle of the image, a
    // host's 1-bit image record whose pixels change in place. False only when the stacks cannot
    // be allocated.
    bool EraseSmallDots(const CImageReference& reference, int dotLimit);

    int GetDotLimit() const { return m_dotLimit; }
    int GetConnectivity() const { return m_connectivity; }

private:
    bool PrepareStacks(int dotLimit);
    void FreeStacks();
    void ScanRow(int y, int rowBytes);
    bool IsInsideSolidArea(const BYTE* row, int k, int rowBytes) const;
    // Erases the group of the seed; false when it passed the limit.
    bool Flood(int x, int y);
    bool Push(int x, int y);
    void PutBack();
    void WritePixel(int x, int y, bool ink);
    void ShowProgress(const char* text);

    CWnd* m_progressWindow;
    bool m_stacksAllocated = false;
    int m_stackDotLimit = 0;
    int m_dotLimit = kDefaultDotLimit;
    int m_visitedCount = 0;
    int m_currentX = 0;
    int m_currentY = 0;
    int m_stackTop = 0;  // entries from 1; 0 = empty
    int m_groupCount = 0;
    CNewMemoryBlock<int> m_pendingX;
    CNewMemoryBlock<int> m_pendingY;
    CNewMemoryBlock<int> m_visitedX;
    CNewMemoryBlock<int> m_visitedY;
    int m_connectivity = 4;

    // The attached record, read directly by the scan.
    BYTE* m_bits = nullptr;
    int m_rowBytes = 0;
    RECT m_clip = {0, 0, -1, -1};
};

// The eraser, or null with the error recorded.
std::unique_ptr<CSmallDotEraser> NewSmallDotEraser();

}  // namespace qmtrace
