// Keeps a raster's paging settings over an operation that rebuilds it. A failure of the
// operation is what the caller sees, whatever the restoring reports.
#pragma once

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

class CStorageSettingsGuard : public CObject {
public:
    explicit CStorageSettingsGuard(CCompressRasterMono& raster)
        : m_raster(raster),
          m_keepInFile(raster.GetLockDataFileRequest()),
          m_storage(raster.GetStorageRecord()) {}
    CStorageSettingsGuard(const CStorageSettingsGuard&) = delete;
    CStorageSettingsGuard& operator=(const CStorageSettingsGuard&) = delete;
    ~CStorageSettingsGuard() override {
        if (IsErrorPending()) {
            const CErrorStateGuard keepFailure;
            Restore();
        } else {
            Restore();
        }
    }

private:
    void Restore() {
        m_done = true;
        m_raster.SetStorageRecord(m_storage);
        m_raster.SetLockDataFile(m_keepInFile);
    }

    CCompressRasterMono& m_raster;
    bool m_keepInFile;
    RasterStorageRecord m_storage;
    bool m_done = false;
};

}  // namespace qmtrace
