// The row walk under the component scanner: it dispatches on the bitmap's pixel format, walks the
// rows of a rectangle with progress and cancellation, lists each row's foreground pixels and
// starts the subclass's work at those that are still set.
#pragma once

#include <cstdint>

#include "BasicBitmap/bits/RowRuns.h"
#include "platform/Types.h"

namespace qmtrace {

class CProgressNotify;

class CBitmapRowScanner {
public:
    CBitmapRowScanner() = default;
    CBitmapRowScanner(const CBitmapRowScanner&) = delete;
    CBitmapRowScanner& operator=(const CBitmapRowScanner&) = delete;
    virtual ~CBitmapRowScanner() = default;

    virtual int GetWidth(const BITMAP* bitmap) { return bitmap->bmWidth; }
    virtual int GetHeight(const BITMAP* bitmap) { return bitmap->bmHeight; }
    // The walk over a 1-bit bitmap. A negative x1 or y1 means 0, a negative x2 or y2 the last
    // column or row.
    virtual bool Scan(BITMAP* bitmap, int x1, int y1, int x2, int y2);
    // Grey and colour bitmaps are refused; a subclass that can read them overrides these.
    virtual bool ScanGrey(BITMAP* bitmap, int x1, int y1, int x2, int y2);
    virtual bool ScanColor(BITMAP* bitmap, int x1, int y1, int x2, int y2);
    // What the scan does, for the refusal messages.
    virtual const char* GetOperationName() = 0;
    virtual bool OnScanBegin(BITMAP* /*bitmap*/) { return true; }
    virtual bool OnScanEnd(BITMAP* /*bitmap*/) { return true; }
    // Starts at each listed pixel (its `x`), left to right, that is still set.
    virtual bool ProcessRow(int count, const RASTER_RUN* pixels, int y);
    virtual bool StartAtPixel(int x, int y);

    // Copies the record, scans it as its pixel format asks and tells the progress object.
    bool Run(BITMAP* bitmap, int x1, int y1, int x2, int y2);

    void SetProgress(CProgressNotify* progress) { m_progress = progress; }
    CProgressNotify* GetProgress() const { return m_progress; }

protected:
    bool Refuse(const char* imageKind);
    bool IsSet(int x, int y) const {
        return (m_pixels[int64_t{y} * m_rowBytes + (x >> 3)] & (0x80 >> (x & 7))) != 0;
    }

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowBytes = 0;
    BYTE* m_pixels = nullptr;

private:
    CProgressNotify* m_progress = nullptr;
    RECT m_rect = {-1, -1, -1, -1};
};

}  // namespace qmtrace
