// The descriptor of the image that a raster worker operates on: a plain `BITMAP` record whose
// pixels belong to the caller, a compressed monochrome raster or a program bitmap, with a clip
// rectangle and an invert flag. It also answers the questions that the engines ask of the image
// whatever its kind. It owns nothing it points to.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

class CBitmapS;
class CCompressRasterMono;
struct RASTER_CONVERT_PARA;

enum class ImageKind : int32_t {
    None = 0,
    BitmapRecord = 1,  // a `BITMAP` record held by copy, rows top-down
    Raster = 3,        // a `CCompressRasterMono`, maybe with an attached colour bitmap
    Bitmap = 5,        // a `CBitmapS`
};

class CImageReference {
public:
    CImageReference() = default;
    CImageReference(const CImageReference&) = default;
    CImageReference& operator=(const CImageReference&) = default;
    virtual ~CImageReference() = default;

    // A negative corner stands for the image's own edge and is resolved when a worker attaches
    // the reference. Corners are inclusive.
    void SetBitmapRecord(const BITMAP* record, int x1, int y1, int x2, int y2, bool invert);
    void SetBitmap(CBitmapS* bitmap, int x1, int y1, int x2, int y2, bool invert);
    void SetRaster(CCompressRasterMono* raster, int x1, int y1, int x2, int y2);
    void SetWholeBitmap(CBitmapS* bitmap, bool invert);
    void SetWholeRaster(CCompressRasterMono* raster);

    // Whether the image has 1 plane of 1 bit; records `message` when not.
    bool CheckMonochrome(const char* message) const;

    int GetBitCount() const;
    int GetReductionX() const;
    int GetReductionY() const;

    // Makes the extended (reduced) raster active, or the original one; returns whether the
    // extended one was active before.
    bool SelectRaster(bool extended) const;

    // Whether the source rectangle (x, y, w, h), shown in a view of viewWidth x viewHeight, is
    // drawn from the extended raster; the rectangle to draw goes to the out-pointers that are not
    // null.
    bool SelectRasterForDisplay(int* outX, int* outY, int* outW, int* outH, int viewWidth,
                                int viewHeight, int x, int y, int w, int h,
                                const RASTER_CONVERT_PARA* settings) const;

    // Access to compressed storage.
    bool LockRaster() const;
    void UnlockRaster() const;
    bool HasExtendedRaster() const;

    ImageKind GetKind() const { return m_kind; }
    const BITMAP& GetBitmapRecord() const { return m_record; }
    CCompressRasterMono* GetRaster() const { return m_raster; }
    CBitmapS* GetBitmap() const { return m_bitmap; }
    RECT GetClip() const { return {m_x1, m_y1, m_x2, m_y2}; }
    bool IsInverted() const { return m_invert; }

private:
    ImageKind m_kind = ImageKind::None;
    BITMAP m_record = {};
    CCompressRasterMono* m_raster = nullptr;
    CBitmapS* m_bitmap = nullptr;
    int32_t m_x1 = 0;
    int32_t m_y1 = 0;
    int32_t m_x2 = 0;
    int32_t m_y2 = 0;
    bool m_invert = false;
};

}  // namespace qmtrace
