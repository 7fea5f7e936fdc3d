// What one scaled expansion of a raster computes once for the horizontal direction: the tables
// that map source columns to destination columns, their 16-bit copies and a run buffer.
#pragma once

#include <cstdint>

#include "BasicBitmap/bits/RowRuns.h"
#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

class CCompressRasterMono;

class CStretchScaleBase : public CObject {
public:
    CStretchScaleBase() = default;
    CStretchScaleBase(const CStretchScaleBase&) = delete;
    CStretchScaleBase& operator=(const CStretchScaleBase&) = delete;

protected:
    // The raster's run records were sized for the expansion; they are not kept beyond it.
    void ReleaseRasterRuns();

    CCompressRasterMono* m_raster = nullptr;
};

class CStretchXScale : public CStretchScaleBase {
public:
    ~CStretchXScale() override { Release(); }

    // A part built once serves every later call, whatever its rectangles.
    bool Build(CCompressRasterMono* raster, int yMode, int x1, int x2, int sx1, int sx2);
    void Release();

    bool IsBuilt() const { return m_built; }
    const int* GetStartTable() const { return m_start.GetData(); }
    const int* GetEndTable() const { return m_end.GetData(); }
    const WORD* GetStartTable16() const { return m_start16.GetData(); }
    const WORD* GetEndTable16() const { return m_end16.GetData(); }
    int GetTableSize() const { return m_tableSize; }
    RASTER_RUN* GetRunBuffer() { return m_runs.GetData(); }
    int GetRunCapacity() const { return m_runCapacity; }
    void SetBuild16BitTables(bool build) { m_build16Bit = build; }

private:
    int32_t m_yMode = 0;
    int32_t m_x1 = 0;
    int32_t m_x2 = 0;
    int32_t m_sx1 = 0;
    int32_t m_sx2 = 0;
    bool m_build16Bit = true;
    bool m_built = false;
    CNewMemoryBlock<int> m_start;
    CNewMemoryBlock<int> m_end;
    CNewMemoryBlock<WORD> m_start16;
    CNewMemoryBlock<WORD> m_end16;
    int32_t m_tableSize = 0;
    CNewMemoryBlock<RASTER_RUN> m_runs;
    int32_t m_runCapacity = 0;
};

class CStretchScaleRecord : public CObject {
public:
    CStretchXScale& GetX() { return m_x; }

private:
    CStretchXScale m_x;
};

}  // namespace qmtrace
