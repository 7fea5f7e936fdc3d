// Noise removal and hole filling: every black component of a rectangle that is small enough is
// erased, or, with the hole-fill switch, every white one is filled. "Small" is a pixel-count
// limit, limits on the width and height of the component's box, or both. The raster is treated
// tile by tile; in each tile the small-component eraser extracts the components with the
// component scanner and rebuilds the tile from those it keeps.
#pragma once

#include <cstdint>
#include <span>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/MemoryBlock.h"
#include "rasterops/regionscan/ComponentScanner.h"

namespace qmtrace {

// Told about every component of a noise removal, before (phase 0) and after (phase 1) the
// default handling; clearing *proceed before skips that handling, false fails the command.
class CComponentObserver {
public:
    virtual ~CComponentObserver() = default;
    virtual bool OnComponent(int phase, std::span<const POINT> points, bool keep, int offsetX,
                             int offsetY, bool* proceed) = 0;
};

// Options of the command.
enum NoiseRemovalOption : int {
    kNoiseFourConnected = 0x01,
    kNoiseEightConnected = 0x02,
    kNoiseMayCrossBorder = 0x04,   // components that cross the rectangle's border may go
    kNoiseClearErased = 0x08,      // erased components are written as 0 into the target
    kNoiseDirect = 0x10,           // no keep buffer: tiles are not copied back
    kNoiseOrientationFree = 0x20,  // the size limits ignore orientation
};

// Scanner options of the eraser beyond the connectivity.
inline constexpr UINT kEraserMayCrossBorder = 16;
inline constexpr UINT kEraserClearErased = 32;
inline constexpr UINT kEraserDirect = 64;
inline constexpr UINT kEraserOrientationFree = 128;

// The scanner options for the options of the command.
UINT GetEraserOptions(int commandOptions);

// Judges each component by its count and box and hands it on with the verdict.
class CSmallComponentEraser : public CComponentScanner {
public:
    CSmallComponentEraser() = default;
    ~CSmallComponentEraser() override;

    // What the user of the eraser sets before `Prepare`.
    bool invert = false;  // judge the white components: invert the tile and back
    int offsetX = 0;      // raster = tile bitmap + offset
    int offsetY = 0;
    RECT work = {0, 0, -1, -1};  // the whole rectangle of the command, raster coordinates
    bool useCountLimit = false;
    int countLimit = 0;
    bool useSizeLimit = false;
    int widthLimit = 0;
    int heightLimit = 0;

    // Takes the switches from the options and sizes the scanner's buffer so that only the last
    // batch of a component can belong to one that is erased.
    bool Prepare();
    // Erases on the scanner's bitmap in its window: the tile bitmap and the tile's rectangle.
    bool ProcessTile();
    void FreeBuffers();

    // Receives each batch of a component with its verdict.
    virtual bool EmitComponent(std::span<const POINT> points, bool keep);

    bool OnComponentPoints(std::span<const POINT> points, bool final) override;
    const char* GetOperationName() override;

protected:
    bool IsDirect() const { return m_direct; }
    // The kept components are drawn here, in tile-bitmap coordinates.
    BYTE* KeepRow(int y) { return m_keepRows[y]; }
    bool HasKeepBuffer() const { return !m_keep.IsEmpty(); }

private:
    bool Judge(int count, const RECT& box) const;
    bool FitsSizeLimits(int width, int height) const;
    bool AllocKeepBuffer(const BITMAP& bitmap);

    CNewMemoryBlock<BYTE> m_keep;
    int64_t m_eraseThreshold = 0;
    bool m_mayCrossBorder = false;
    bool m_direct = false;
    CNewMemoryBlock<BYTE*> m_keepRows;
    int m_keepRowCount = 0;
};

// The eraser of the raster command: kept components are drawn back into the tile, erased ones
// into a target raster.
class CTileComponentEraser : public CSmallComponentEraser {
public:
    CCompressRasterMono* target = nullptr;
    int targetOffsetX = 0;
    int targetOffsetY = 0;
    CComponentObserver* observer = nullptr;

    bool Prepare();
    bool EmitComponent(std::span<const POINT> points, bool keep) override;

private:
    void DrawKept(std::span<const POINT> points);
    bool WriteErased(std::span<const POINT> points, int totalX, int totalY);

    bool m_clearErased = false;
};

}  // namespace qmtrace
