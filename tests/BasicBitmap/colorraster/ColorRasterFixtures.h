// What the tests of the compressed colour rasters share: a bitmap whose stream is a byte vector,
// test images, and a row-dependent codec that counts its work.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/RasterCodec.h"
#include "BasicBitmap/colorraster/ColorRasterIO.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

// A bitmap whose byte stream is memory: what it writes can be read back, cut or damaged.
class CMemoryStreamBitmap : public CBitmapS {
public:
    bool Write(const void* data, int64_t count) override {
        if (count <= 0) return true;
        const auto* bytes = static_cast<const BYTE*>(data);
        if (position + count > static_cast<int64_t>(stream.size())) {
            try {
                stream.resize(position + count);
            } catch (const std::bad_alloc&) {
                return ReportError(kTextOutOfMemory);
            }
        }
        std::memcpy(stream.data() + position, bytes, static_cast<size_t>(count));
        position += count;
        return true;
    }
    int64_t Read(void* data, int64_t count) override {
        if (count <= 0) return 0;
        const int64_t available =
            std::max<int64_t>(0, static_cast<int64_t>(stream.size()) - position);
        const int64_t taken = std::min(count, available);
        if (taken > 0) std::memcpy(data, stream.data() + position, static_cast<size_t>(taken));
        position += taken;
        return taken;
    }
    bool Seek(int64_t to) override {
        position = to;
        return true;
    }
    bool GetPosition(int64_t* at) override {
        *at = position;
        return true;
    }

    std::vector<BYTE> stream;
    int64_t position = 0;
};

enum class Pattern { Flat, Noise, Runs, Stripes };

// An 8-bit palette bitmap of the pattern, with a palette of 256 grey entries.
inline std::unique_ptr<CMemoryStreamBitmap> MakePaletteBitmap(int width, int height,
                                                              Pattern pattern, uint32_t seed = 1) {
    auto bitmap = std::make_unique<CMemoryStreamBitmap>();
    bitmap->Create(width, height, 1, 8, 200, 200, true, true, false);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        BYTE* row = bitmap->GetRowAddress(y);
        for (int x = 0; x < width; ++x) {
            switch (pattern) {
                case Pattern::Flat: row[x] = 7; break;
                case Pattern::Noise: row[x] = static_cast<BYTE>(random()); break;
                // Runs of every length up past the long-run field boundaries.
                case Pattern::Runs:
                    row[x] = static_cast<BYTE>((x + y) / (1 + (y % 300)) % 5);
                    break;
                case Pattern::Stripes: row[x] = static_cast<BYTE>((x / 3 + y / 2) % 17); break;
            }
        }
    }
    return bitmap;
}

// A 24- or 32-bit bitmap: smooth areas with steep edges, and noise in one corner.
inline std::unique_ptr<CMemoryStreamBitmap> MakeFullColorBitmap(int width, int height, int bits,
                                                                uint32_t seed = 1) {
    auto bitmap = std::make_unique<CMemoryStreamBitmap>();
    bitmap->Create(width, height, 1, bits, 200, 200, true, false, false);
    std::mt19937 random(seed);
    const int pixelBytes = bits / 8;
    for (int y = 0; y < height; ++y) {
        BYTE* row = bitmap->GetRowAddress(y);
        for (int x = 0; x < width; ++x) {
            BYTE* pixel = row + x * pixelBytes;
            const bool noisy = x < width / 4 && y < height / 4;
            for (int c = 0; c < pixelBytes; ++c) {
                pixel[c] = noisy ? static_cast<BYTE>(random())
                                 : static_cast<BYTE>(((x / 5) * 40 + (y / 3) * 17 + c * 90) & 0xF0);
            }
        }
    }
    return bitmap;
}

inline std::vector<BYTE> RowBytes(CBitmapS& bitmap, int y, int count) {
    const BYTE* row = bitmap.GetRowAddress(y);
    return {row, row + count};
}

// A row-dependent codec whose rows are numbers: a restart row is the byte count of its record,
// any other row the row above plus one. So a row decodes to its own number only when every row
// from the restart row on was decoded in order. It counts its decodes and can fail one row.
class CCountingCodec : public CRasterCodec {
public:
    int GetSymbolCount() const override { return 1; }
    bool IsRowDependent() const override { return true; }
    bool EncodeRow(int, int, const BYTE*, const BYTE*, int) override { return true; }
    bool DecodeRow(int, const BYTE* previousRow, BYTE* out, CODED_ROW_RECORD* record,
                   int width) override {
        ++decodes;
        if (record == failingRecord) return false;
        uint32_t value = 0;
        if (previousRow) {
            std::memcpy(&value, previousRow, 4);
            ++value;
        } else {
            value = static_cast<uint32_t>(record->byteCount);
        }
        for (int x = 0; x + 4 <= width; x += 4) std::memcpy(out + x, &value, 4);
        return true;
    }
    bool PrepareDecode() override { return true; }

    int decodes = 0;
    const CODED_ROW_RECORD* failingRecord = nullptr;
};

}  // namespace qmtrace
