#include "BasicBitmap/bits/StretchScale.h"

#include <algorithm>

#include "BasicBitmap/mono/CompressRasterMono.h"

namespace qmtrace {

void CStretchScaleBase::ReleaseRasterRuns() {
    if (m_raster) m_raster->FreeRunBuffer();
}

bool CStretchXScale::Build(CCompressRasterMono* raster, int yMode, int x1, int x2, int sx1,
                           int sx2) {
    if (m_built) return true;
    m_raster = raster;
    m_yMode = yMode;
    m_x1 = x1;
    m_x2 = x2;
    m_sx1 = sx1;
    m_sx2 = sx2;
    const int64_t size = static_cast<int64_t>(sx2) - sx1 + 8;
    if (!m_start.Alloc(size) || !m_end.Alloc(size)) return false;
    if (m_build16Bit && (!m_start16.Alloc(size) || !m_end16.Alloc(size))) return false;
    m_tableSize = static_cast<int32_t>(size);
    CCompressRasterMono::BuildPositionTables(m_start.GetData(), m_end.GetData(), x1, x2, sx1, sx2,
                                             m_tableSize, m_start16.GetData(), m_end16.GetData());
    const int64_t capacity = std::max<int64_t>(size, static_cast<int64_t>(x2) - x1 + 8);
    if (!m_runs.Alloc(capacity)) return false;
    m_runCapacity = static_cast<int32_t>(capacity);
    m_built = true;
    return true;
}

void CStretchXScale::Release() {
    if (!m_built) return;
    m_runs.Free();
    m_runCapacity = 0;
    m_start.Free();
    m_end.Free();
    m_start16.Free();
    m_end16.Free();
    m_tableSize = 0;
    ReleaseRasterRuns();
    m_built = false;
}

}  // namespace qmtrace
