// Driving a codec without a compressed raster: a byte stream in memory, and the compression and
// decoding loops that the raster runs.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/RasterCodec.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

using Image = std::vector<std::vector<BYTE>>;

// A codec whose byte stream is a vector.
template <class Codec>
class StreamCodec : public Codec {
public:
    bool WriteBytes(const void* data, uint32_t count) override {
        const auto* bytes = static_cast<const BYTE*>(data);
        return Guarded([&] {
            stream.insert(stream.end(), bytes, bytes + count);
            return true;
        });
    }
    bool ReadBytes(void* data, uint32_t count) override {
        if (count > stream.size() - readAt) return ReportError(kTextDataShort);
        std::memcpy(data, stream.data() + readAt, count);
        readAt += count;
        return true;
    }
    bool GetStreamPosition(uint32_t* position) override {
        *position = static_cast<uint32_t>(readAt);
        return true;
    }

    std::vector<BYTE> stream;
    size_t readAt = 0;
};

// Counts, codes and keeps each row's code in its record, as the compressed raster does.
inline bool Compress(CRasterCodec& codec, const Image& image, int width) {
    const int height = static_cast<int>(image.size());
    if (!codec.AllocRowRecords(0, height - 1, 0, width - 1)) return false;
    for (int pass = 0; pass < codec.GetPassCount(); ++pass) {
        if (!codec.Begin(pass) || !codec.BeginPass()) return false;
        for (int y = 0; y < height; ++y) {
            if (!codec.ResetBits()) return false;
            const BYTE* previous = y > 0 ? image[y - 1].data() : nullptr;
            if (!codec.EncodeRow(y, height - 1, previous, image[y].data(), width)) return false;
            BYTE* data = codec.FinishToBuffer();
            if (IsErrorPending()) return false;
            if (data) {
                const CODED_ROW_RECORD record{data, codec.GetBytesWritten(), 0,
                                              kRowOwnedByTable | kRowLoaded};
                if (!codec.SetRowRecord(&record, y)) return false;
            }
        }
        if (!codec.EndPass() || !codec.BuildCodes()) return false;
    }
    return codec.BuildDecodeTables() && codec.PrepareDecode();
}

// The rows of `source`'s records decoded by `codec`; an empty row where decoding failed.
inline Image DecodeAll(CRasterCodec& codec, CRasterCodec& source, int height, int width,
                       int bitsPerPixel = 8, int bytesPerPixel = 1) {
    Image rows;
    for (int y = 0; y < height; ++y) {
        std::vector<BYTE> row(static_cast<size_t>(width) * bytesPerPixel, 0);
        if (!codec.DecodeRow(bitsPerPixel, nullptr, row.data(), source.GetRowRecord(y, false),
                             width)) {
            row.clear();
        }
        rows.push_back(row);
    }
    return rows;
}

// Copies the row records of a compressed codec into a loaded one, each row in its own buffer
// of exactly its coded size, so that a decoder reading past it is caught.
inline void CopyRows(CRasterCodec& from, CRasterCodec& to, int height, int width) {
    to.AllocRowRecords(0, height - 1, 0, width - 1);
    for (int y = 0; y < height; ++y) {
        const CODED_ROW_RECORD* record = from.GetRowRecord(y, false);
        auto* data = static_cast<BYTE*>(std::malloc(std::max(record->byteCount, 1)));
        std::memcpy(data, record->data, record->byteCount);
        const CODED_ROW_RECORD copy{data, record->byteCount, 0, kRowOwnedByTable | kRowLoaded};
        to.SetRowRecord(&copy, y);
    }
}

inline Image RandomImage(int width, int height, int colours, int runLength, unsigned seed) {
    std::mt19937 random(seed);
    Image image(height, std::vector<BYTE>(width));
    for (auto& row : image) {
        for (int x = 0; x < width;) {
            const BYTE colour = static_cast<BYTE>(random() % colours);
            const int run = 1 + static_cast<int>(random() % runLength);
            for (int i = 0; i < run && x < width; ++i) row[x++] = colour;
        }
    }
    return image;
}

}  // namespace qmtrace
