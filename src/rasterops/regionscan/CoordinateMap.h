// The coordinate maps of the transform-by-map engine, and the warning record of the transforms.
// A map takes a source sample to a destination sample; samples are pixels times the grid, so
// that an enlarging map visits each source pixel several times and leaves no holes.
#pragma once

#include <cstdint>

#include "BasicBitmap/bits/RowRuns.h"
#include "platform/Types.h"

namespace qmtrace {

// What a transform tells beside success: some samples could not be mapped.
struct RASTER_TRANSFORM_WARNING {
    int32_t bSet;             // a warning was stored
    const char* lpszMessage;  // its text
    int32_t bUnmappableArea;  // samples were skipped
};

void ClearTransformWarning(RASTER_TRANSFORM_WARNING* warning);
// Does nothing without a record; callers then set the unmappable-area flag.
void SetTransformWarning(RASTER_TRANSFORM_WARNING* warning, const char* message);

class CCoordinateMap {
public:
    virtual ~CCoordinateMap() = default;

    // (x, y) and (X, Y) are in samples: pixels times the grid. False: this sample has no image.
    virtual bool Map(int64_t& mappedX, int64_t& mappedY, int64_t x, int64_t y, int gridX,
                     int gridY) = 0;
    virtual int GetGridX() const = 0;
    virtual int GetGridY() const = 0;
    // A map that handles a span's runs itself returns true; the engine then maps nothing.
    virtual bool MapSpan(const RASTER_RUN* /*runs*/, int /*count*/, int /*subRow*/) {
        return false;
    }
    virtual bool Finish() { return true; }
    virtual int GetKind() const { return 0; }
    // Step values, read only by maps of other kinds.
    virtual double GetStepX() const { return 1.0; }
    virtual double GetStepY() const { return 1.0; }
};

// X = a·x + b·y + c, Y = d·x + e·y + f, sampled on a grid that grows with the enlargement.
class CAffineGridMap : public CCoordinateMap {
public:
    // A grid of 0 is chosen from the matrix, -1 is one finer than that, any other is taken.
    void Set(double a, double b, double c, double d, double e, double f, int gridX, int gridY);

    bool Map(int64_t& mappedX, int64_t& mappedY, int64_t x, int64_t y, int gridX,
             int gridY) override;
    int GetGridX() const override { return m_gridX; }
    int GetGridY() const override { return m_gridY; }

private:
    int m_gridX = 1;
    int m_gridY = 1;
    double m_a = 1.0;
    double m_b = 0.0;
    double m_c = 0.0;
    double m_d = 0.0;
    double m_e = 1.0;
    double m_f = 0.0;
};

}  // namespace qmtrace
