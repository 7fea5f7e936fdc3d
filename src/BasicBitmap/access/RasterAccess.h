// The common first base of every raster worker. It reads the image that a `CImageReference`
// names through one row-address operation and a clip window, tests pixels, keeps 1-bit work
// planes and work bitmaps (windows of the image for fast neighbourhood work) and answers the
// probes of the tracers. The attachment is resolved once, so a pixel test costs a switch on the
// kind and the clip test.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "BasicBitmap/access/ImageReference.h"
#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

class CPointList;

// One of the three work bitmaps: a 1-bit window of the image that follows the tested pixel.
class CWorkBitmapSlot {
public:
    CWorkBitmapSlot();
    CWorkBitmapSlot(const CWorkBitmapSlot&) = delete;
    CWorkBitmapSlot& operator=(const CWorkBitmapSlot&) = delete;
    virtual ~CWorkBitmapSlot();

    std::unique_ptr<CBitmapS> bitmap;  // null until created
    int32_t width = -1;
    int32_t height = -1;
    int32_t marginX = -1;
    int32_t marginY = -1;
    RECT window = {-1, -1, -1, -1};  // image coordinates of the loaded window, inclusive
    RECT inner = {-1, -1, -1, -1};   // the window shrunk by the margins

    bool Contains(int x, int y) const {
        return x >= inner.left && x <= inner.right && y >= inner.top && y <= inner.bottom;
    }
};

class CRasterAccess : public CObject {
public:
    static constexpr int kWorkBitmapCount = 3;
    static constexpr int kMaxExtraPlanes = 8;
    static constexpr int kPlaneGuardRows = 2;

    CRasterAccess();
    CRasterAccess(const CRasterAccess&) = delete;
    CRasterAccess& operator=(const CRasterAccess&) = delete;
    ~CRasterAccess() override;

    // Called after work bitmap `index` has been refilled; a worker overrides it to process the
    // window.
    virtual bool PrepareWorkBitmap(int index);

    // Whether pixel (x, y) is foreground: through the selected work bitmap, else the attached
    // image. Outside the clip rectangle every pixel is background.
    virtual bool TestPixel(int x, int y);

    // Attachment.
    void Reset();
    // Keeps the current reference as the previous one and returns it.
    const CImageReference* AttachImage(const CImageReference& reference);
    bool BeginAccess();
    bool EndAccess();

    // The colour of a pixel, red in bits 0-7, green in 8-15, blue in 16-23.
    COLORREF GetPixelColor(int x, int y);
    int GetMonoThreshold();
    bool IsUncompressedBitmap() const;
    int GetRasterWidth() const;
    int GetRasterHeight() const;

    // The 8-neighbours of (x, y) whose state equals `wantForeground`, clockwise from the upper
    // left; returns their count.
    int GetNeighborPixels(POINT out[8], int x, int y, bool wantForeground);
    int CountNeighborPixels(int x, int y, bool wantForeground);

    // Writes a rectangle of the attached image, clipped; with `mustBeInside` a rectangle that
    // leaves the clip rectangle is refused.
    bool FillRect(int x1, int y1, int x2, int y2, bool foreground, bool mustBeInside);

    // Work planes: a current, a saved and up to 8 extra 1-bit planes of one window, each with two
    // cleared guard rows above and below, in one block of work memory.
    bool AllocWorkMemory(int bytes);
    void FreeWorkMemory();
    bool SetupWorkPlanes(int width, int height, int extraPlanes);
    void ClearWorkPlanes();
    bool LoadWorkPlane(int x1, int y1, int x2, int y2);
    void SaveWorkPlane();
    void RestoreWorkPlane();
    void GetWorkPlaneBitmap(BITMAP* out) const;
    // The set 8-neighbours of image point (x, y) in the current or the saved plane.
    int GetNeighborWorkPixels(POINT out[8], int x, int y) const;
    int GetNeighborSavedPixels(POINT out[8], int x, int y) const;
    int CountNeighborWorkPixels(int x, int y) const;
    bool SetWorkPixels(const CPointList& points);
    // Clears from `plane` every pixel that survives an opening of size `width`: the areas that are
    // thicker than lines. Defined with the neighbourhood filters.
    bool RemoveThickParts(BYTE* plane, BYTE* scratch, int width);

    // Work bitmaps.
    bool CreateWorkBitmap(int index, int width, int height, int marginX, int marginY,
                          bool allowExisting);
    // -1 makes `TestPixel` read the attached image again; returns the previous selection.
    int SelectWorkBitmap(int index);
    bool CopyToWorkBitmap(int index, int x, int y);

    // Probes of the tracers.
    bool FindNearestForeground(int* outX, int* outY, int x, int y, int mode, int maxRadius);
    bool GetLineWidthAt(int* outWidth, int x, int y, int maxLength, bool acceptUnmeasured);
    bool FindForegroundAlong(int* outX, int* outY, int x, int y, int dx, int dy, bool mustMove,
                             const char* message);
    bool FindBackgroundAlong(int* outX, int* outY, int x, int y, int dx, int dy, bool mustMove,
                             const char* message);
    bool CountLinePixels(int* outForeground, int* outBackground, const POINT* p1, const POINT* p2);
    bool MeasureLineRun(int* outCount, int minHalfWidth, int minFullWidth, const POINT* p1,
                        const POINT* p2, bool wantForeground, bool stopAtFirst);

    // What the workers read of the attachment.
    ImageKind GetKind() const { return m_kind; }
    const CImageReference& GetImageReference() const { return m_reference; }
    CCompressRasterMono* GetRaster() const { return m_raster; }
    CBitmapS* GetBitmap() const { return m_bitmap; }
    RECT GetClip() const { return {m_clipX1, m_clipY1, m_clipX2, m_clipY2}; }
    bool IsInClip(int x, int y) const {
        return x >= m_clipX1 && x <= m_clipX2 && y >= m_clipY1 && y <= m_clipY2;
    }

    // The current plane and the window it holds.
    BYTE* GetPlane() const { return m_plane; }
    BYTE* GetSavedPlane() const { return m_savedPlane; }
    BYTE* GetExtraPlane(int index) const { return m_extraPlanes[index]; }
    int GetExtraPlaneCount() const { return m_extraPlaneCount; }
    int GetPlaneWidth() const { return m_planeWidth; }
    int GetPlaneHeight() const { return m_planeHeight; }
    int GetPlaneRowBytes() const { return m_planeRowBytes; }
    RECT GetPlaneWindow() const { return m_window; }
    const CWorkBitmapSlot& GetWorkBitmapSlot(int index) const { return m_workBitmaps[index]; }
    int GetSelectedWorkBitmap() const { return m_selectedWorkBitmap; }

private:
    enum class RowUse { WorkPlane, WorkBitmap };

    void ResolveAttachment();
    CBitmapS* GetColorBitmap() const;
    int GetImageWidth() const;
    int GetImageHeight() const;
    bool TestImagePixel(int x, int y);
    bool TestWorkBitmapPixel(int index, int x, int y);
    const BYTE* GetRecordRow(int y) const;
    const BYTE* GetRasterMonoRow(int y);
    bool CopyImageRow(BYTE* dst, int y, int x1, int x2, RowUse use);
    int CollectPlaneNeighbors(const BYTE* plane, POINT out[8], int x, int y) const;
    bool FindAlong(int* outX, int* outY, int x, int y, int dx, int dy, bool mustMove,
                   const char* message, bool wantForeground);

    CImageReference m_reference;
    CImageReference m_previousReference;

    // The resolved attachment.
    ImageKind m_kind = ImageKind::None;
    BYTE* m_bits = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowBytes = 0;
    int32_t m_planes = 0;
    int32_t m_bitsPerPixel = 0;
    CCompressRasterMono* m_raster = nullptr;
    CBitmapS* m_bitmap = nullptr;
    int32_t m_clipX1 = -1;
    int32_t m_clipY1 = -1;
    int32_t m_clipX2 = -1;
    int32_t m_clipY2 = -1;
    bool m_invert = false;

    // Work memory and the planes laid out in it.
    CNewMemoryBlock<BYTE> m_workMemory;
    int64_t m_workMemorySize = 0;
    BYTE* m_plane = nullptr;
    int32_t m_planeWidth = 0;
    int32_t m_planeHeight = 0;
    int32_t m_planeRowBytes = 0;
    BYTE* m_savedPlane = nullptr;
    RECT m_window = {-1, -1, -1, -1};
    int32_t m_extraPlaneCount = 0;
    std::array<BYTE*, kMaxExtraPlanes> m_extraPlanes = {};

    std::array<CWorkBitmapSlot, kWorkBitmapCount> m_workBitmaps;
    int32_t m_selectedWorkBitmap = -1;

    // Scratch of the nearest-foreground probe.
    int32_t m_foundX = -1;
    int32_t m_foundY = -1;
    bool m_startIsForeground = false;
};

// Begins access to the attached image for a scope. Ending it never changes the error state that
// the scope left.
class CRasterAccessGuard {
public:
    static constexpr UINT kBeginAccess = 0x1;

    CRasterAccessGuard(CRasterAccess* access, UINT flags);
    CRasterAccessGuard(const CRasterAccessGuard&) = delete;
    CRasterAccessGuard& operator=(const CRasterAccessGuard&) = delete;
    virtual ~CRasterAccessGuard();

private:
    CRasterAccess* m_access;
    UINT m_flags;
};

}  // namespace qmtrace
