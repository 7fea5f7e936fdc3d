#include "rasterops/filters/SmallDotEraser.h"

#include <algorithm>
#include <cstdio>

#include "foundation/ArrayEx.h"
#include "platform/Window.h"

namespace qmtrace {

namespace {

constexpr char kProgressFormat[] = "処理中 ： y [%d]";

// Room for the pending stack (at most limit + 1 entries) and the visited list, from index 1.
int64_t StackSize(int dotLimit) {
    return std::max<int64_t>(2 * static_cast<int64_t>(dotLimit) + 10, 10);
}

}  // namespace

CSmallDotEraser::CSmallDotEraser(CWnd* progressWindow) : m_progressWindow(progressWindow) {}

CSmallDotEraser::~CSmallDotEraser() = default;

std::unique_ptr<CSmallDotEraser> NewSmallDotEraser() {
    return NewObject<CSmallDotEraser>();
}

void CSmallDotEraser::FreeStacks() {
    m_pendingX.Free();
    m_pendingY.Free();
    m_visitedX.Free();
    m_visitedY.Free();
    m_stacksAllocated = false;
}

bool CSmallDotEraser::PrepareStacks(int dotLimit) {
    if (m_stacksAllocated && m_stackDotLimit == dotLimit) return true;
    FreeStacks();
    const int64_t size = StackSize(dotLimit);
    for (CNewMemoryBlock<int>* block : {&m_pendingX, &m_pendingY, &m_visitedX, &m_visitedY}) {
        if (!block->Alloc(size)) {
            FreeStacks();
            return false;
        }
    }
    m_stacksAllocated = true;
    m_stackDotLimit = dotLimit;
    return true;
}

void CSmallDotEraser::ShowProgress(const char* text) {
    if (m_progressWindow) m_progressWindow->SetWindowText(text);
}

void CSmallDotEraser::WritePixel(int x, int y, bool ink) {
    if (x < m_clip.left || x > m_clip.right || y < m_clip.top || y > m_clip.bottom) return;
    BYTE& byte = m_bits[static_cast<ptrdiff_t>(y) * m_rowBytes + (x >> 3)];
    const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
    byte = ink ? static_cast<BYTE>(byte | bit) : static_cast<BYTE>(byte & ~bit);
}

bool CSmallDotEraser::Push(int x, int y) {
    ++m_stackTop;
    m_pendingX[m_stackTop] = x;
    m_pendingY[m_stackTop] = y;
    if (m_groupCount >= m_dotLimit) return false;
    ++m_groupCount;
    ++m_visitedCount;
    m_visitedX[m_visitedCount] = x;
    m_visitedY[m_visitedCount] = y;
    // Erased when pushed, so no pixel is pushed twice.
    WritePixel(x, y, false);
    return true;
}

bool CSmallDotEraser::Flood(int x, int y) {
    m_groupCount = 0;
    m_visitedCount = 0;
    m_stackTop = 0;
    Push(x, y);
    static constexpr POINT kSteps[8] = {{0, -1},  {0, 1},  {-1, 0}, {1, 0},
                                        {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    const int steps = m_connectivity == 8 ? 8 : 4;
    while (m_stackTop > 0) {
        m_currentX = m_pendingX[m_stackTop];
        m_currentY = m_pendingY[m_stackTop];
        --m_stackTop;
        for (int i = 0; i < steps; ++i) {
            const int nx = m_currentX + kSteps[i].x;
            const int ny = m_currentY + kSteps[i].y;
            if (TestPixel(nx, ny) && !Push(nx, ny)) return false;
        }
    }
    return m_groupCount > 0;
}

void CSmallDotEraser::PutBack() {
    for (int i = 1; i <= m_visitedCount; ++i) WritePixel(m_visitedX[i], m_visitedY[i], true);
}

bool CSmallDotEraser::IsInsideSolidArea(const BYTE* row, int k, int rowBytes) const {
    // Solid when the byte and the bytes above and below are full and their neighbours' touching
    // pixels are set too.
    if (k < 1) return false;
    for (const BYTE* line : {row - rowBytes, row, row + rowBytes}) {
        if (line[k] != 0xFF || !(line[k - 1] & 0x01) || !(line[k + 1] & 0x80)) return false;
    }
    return true;
}

void CSmallDotEraser::ScanRow(int y, int rowBytes) {
    BYTE* row = m_bits + static_cast<ptrdiff_t>(y) * rowBytes;
    const bool mayBeSolid = y >= m_clip.top + 2 && y <= m_clip.bottom - 2;
    // The last byte of a row is not scanned; groups reach it from the bytes before.
    for (int k = 0; k + 1 < rowBytes; ++k) {
        const BYTE value = row[k];
        if (value == 0) continue;
        if (value == 0xFF && mayBeSolid && IsInsideSolidArea(row, k, rowBytes)) continue;
        for (int pixel = 0; pixel < 8; ++pixel) {
            if (!(value & (0x80 >> pixel))) continue;
            if (!Flood(8 * k + pixel, y)) PutBack();
        }
    }
}

bool CSmallDotEraser::EraseSmallDots(const CImageReference& reference, int dotLimit) {
    AttachImage(reference);
    m_dotLimit = dotLimit;
    if (!PrepareStacks(dotLimit)) return false;

    const BITMAP& record = reference.GetBitmapRecord();
    m_bits = static_cast<BYTE*>(record.bmBits);
    m_rowBytes = record.bmWidthBytes;
    // Kept inside the record, whose rows the scan reads and writes directly.
    const RECT clip = CRasterAccess::GetClip();
    m_clip = {std::max<int32_t>(clip.left, 0), std::max<int32_t>(clip.top, 0),
              std::min(clip.right, record.bmWidth - 1), std::min(clip.bottom, record.bmHeight - 1)};
    // The last row is not scanned either; groups that reach into it are still erased.
    if (m_bits) {
        for (int y = m_clip.top; y < m_clip.bottom; ++y) {
            if (y % kProgressRows == 0 && m_progressWindow) {
                // Formatted on the stack: the scan allocates nothing beyond its stacks.
                char text[64];
                std::snprintf(text, sizeof text, kProgressFormat, y);
                ShowProgress(text);
            }
            ScanRow(y, m_rowBytes);
        }
    }
    ShowProgress("");
    return true;
}

}  // namespace qmtrace
