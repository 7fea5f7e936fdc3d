/*
 * Walks a bitmap row by row and hands the runs of each row to ProcessRow, which starts work at
 * their first pixels. Run is the way in: it brackets the work with the progress object, lets
 * OnScanBegin adjust the record and picks the scan by pixel format. The grey, colour and start
 * handlers defined here only refuse, with an error that names the image kind and the operation.
 */
#include "rasterops/regionscan/BitmapRowScanner.h"

#include <algorithm>

#include "BasicBitmap/bitmap/PixelFormat.h"
#include "BasicBitmap/bits/RowRuns.h"
#include "foundation/ErrorRecord.h"
#include "foundation/MemoryBlock.h"
#include "foundation/task/Progress.h"

namespace qmtrace {
namespace {

constexpr char kTextRefused[] = "%sの%sには、対応していません。";
constexpr char kTextUnsupportedBitmap[] = "このタイプのビットマップには、対応していません。";
constexpr char kWordGrey[] = "ｸﾞﾚｰ ｲﾒｰｼﾞ ";
constexpr char kWordFullColor[] = "ﾌﾙｶﾗｰ ｲﾒｰｼﾞ ";
constexpr char kWordMono[] = "ﾓﾉｸﾛ ｲﾒｰｼﾞ ";
constexpr int kProgressSteps = 100;

}  // namespace

bool CBitmapRowScanner::Refuse(const char* imageKind) {
    return ReportErrorFormat(kTextRefused, imageKind, GetOperationName());
}

bool CBitmapRowScanner::ScanGrey(BITMAP*, int, int, int, int) {
    return Refuse(kWordGrey);
}

bool CBitmapRowScanner::ScanColor(BITMAP*, int, int, int, int) {
    return Refuse(kWordFullColor);
}

bool CBitmapRowScanner::StartAtPixel(int, int) {
    return Refuse(kWordMono);
}

bool CBitmapRowScanner::ProcessRow(int count, const RASTER_RUN* pixels, int y) {
    for (int i = 0; i < count; ++i) {
        // The runs were listed before the row's first call, so a pixel that an earlier
        // StartAtPixel has cleared meanwhile is skipped.
        if (IsSet(pixels[i].x, y) && !StartAtPixel(pixels[i].x, y)) return false;
    }
    return true;
}

bool CBitmapRowScanner::Scan(BITMAP* bitmap, int x1, int y1, int x2, int y2) {
    m_width = bitmap->bmWidth;
    m_height = bitmap->bmHeight;
    m_rowBytes = bitmap->bmWidthBytes;
    m_pixels = static_cast<BYTE*>(bitmap->bmBits);
    // A negative coordinate stands for the bitmap's own edge on that side. Larger values are kept
    // in m_rect and only the local bounds are cut: with a width of 100, x2 = 500 leaves
    // m_rect.right at 500 and reads up to column 99.
    m_rect = {x1 < 0 ? 0 : x1, y1 < 0 ? 0 : y1, x2 < 0 ? m_width - 1 : x2,
              y2 < 0 ? m_height - 1 : y2};
    // Only rows and columns that the bitmap has are read.
    const int left = std::max<int>(m_rect.left, 0);
    const int right = std::min<int>(m_rect.right, m_width - 1);
    const int top = std::max<int>(m_rect.top, 0);
    const int bottom = std::min<int>(m_rect.bottom, m_height - 1);

    CNewMemoryBlock<RASTER_RUN> list;
    if (!list.Alloc(int64_t{m_width} + 8)) return false;
    CProgressQuantizer quantizer(m_rect.top, m_rect.bottom, kProgressSteps);
    int step = 0;
    quantizer.Update(step, m_rect.top);
    if (m_progress && !m_progress->ProcessProgress(0)) return false;
    for (int y = top; y <= bottom; ++y) {
        if (m_progress && m_progress->ProcessCheckCancel()) return false;
        if (m_progress && quantizer.Update(step, y) && !m_progress->ProcessProgress(step))
            return false;
        // With no columns in range the count is 0, yet ProcessRow is still called for the row.
        const int count =
            left <= right ? ExtractBitmapRowRuns(list.GetData(), *bitmap, y, left, right, m_width)
                          : 0;
        if (!ProcessRow(count, list.GetData(), y)) return false;
    }
    return !m_progress || m_progress->ProcessProgress(kProgressSteps);
}

bool CBitmapRowScanner::Run(BITMAP* bitmap, int x1, int y1, int x2, int y2) {
    if (m_progress && !m_progress->ProcessBegin()) return false;
    // Work goes on a copy, so changes to the record's fields do not reach the caller's; bmBits
    // still points to the same pixels.
    BITMAP record = *bitmap;
    bool result = OnScanBegin(&record);
    if (result) {
        switch (GetPixelFormat(record)) {
            case PixelFormat::Mono: result = Scan(&record, x1, y1, x2, y2); break;
            case PixelFormat::Grey: result = ScanGrey(&record, x1, y1, x2, y2); break;
            case PixelFormat::Full24:
            case PixelFormat::Full32: result = ScanColor(&record, x1, y1, x2, y2); break;
            default: result = ReportError(kTextUnsupportedBitmap); break;
        }
        // OnScanEnd is skipped after a failure, whereas ProcessEnd follows every successful
        // ProcessBegin.
        result = result && OnScanEnd(&record);
    }
    if (m_progress) m_progress->ProcessEnd(result && !IsErrorPending());
    return result;
}

}  // namespace qmtrace
