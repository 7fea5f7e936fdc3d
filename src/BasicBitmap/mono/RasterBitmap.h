// The colour bitmap attached to a compressed raster. It belongs to the raster, and its byte
// stream is the raster's own saved-form stream, so that a colour raster's saved form holds the
// bitmap's.
#pragma once

#include <memory>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"

namespace qmtrace {

class CRasterBitmapS : public CBitmapS {
public:
    bool Write(const void* data, int64_t count) override;
    int64_t Read(void* data, int64_t count) override;
    bool Seek(int64_t position) override;
    bool GetPosition(int64_t* position) override;

    CCompressRasterMono* GetOwner() const { return m_owner; }
    void SetOwner(CCompressRasterMono* owner) { m_owner = owner; }
    // Set by the colour save and load for the length of one of them.
    void SetStream(StreamMode mode, CFileS* target) {
        m_streamMode = mode;
        m_streamTarget = target;
    }

private:
    CCompressRasterMono* m_owner = nullptr;
    StreamMode m_streamMode = StreamMode::Virtual;
    CFileS* m_streamTarget = nullptr;
};

std::unique_ptr<CRasterBitmapS> NewRasterBitmap();

}  // namespace qmtrace
