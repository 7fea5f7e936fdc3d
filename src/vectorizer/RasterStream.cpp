#include "vectorizer/RasterStream.h"

#include <algorithm>
#include <cstring>

#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"

namespace qmtrace {
namespace {

constexpr int64_t kStreamBufferBytes = 500000;

struct RasterStream {
    int64_t remaining = 0;  // bytes of the stream not yet in the buffer
    int64_t filled = 0;     // bytes in the buffer
    int64_t used = 0;       // of them taken
};
RasterStream g_RasterStream;

// Takes `bytes` bytes of the stream, refilling the buffer as often as it runs dry.
bool Take(BYTE* out, int64_t bytes) {
    RasterStream& s = g_RasterStream;
    BYTE* buffer = g_ResultBuffers.rasterStream;
    while (bytes > 0) {
        if (s.used == s.filled) {
            const int64_t next = std::min(kStreamBufferBytes, s.remaining);
            if (next <= 0 || !buffer) return false;
            if (ReadWorkBytes(buffer, 1, static_cast<size_t>(next), g_fpWork1) !=
                static_cast<size_t>(next)) {
                return false;
            }
            s.remaining -= next;
            s.filled = next;
            s.used = 0;
        }
        const int64_t part = std::min(bytes, s.filled - s.used);
        std::memcpy(out, buffer + s.used, static_cast<size_t>(part));
        s.used += part;
        out += part;
        bytes -= part;
    }
    return true;
}

bool TakeInt(int32_t& value) {
    BYTE bytes[4];
    if (!Take(bytes, 4)) return false;
    value = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                 uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
    return true;
}

bool Fail() {
    g_nVectError = kVectFileRead;
    return false;
}

}  // namespace

void RewindRasterStream() {
    RasterStream& s = g_RasterStream;
    s = {};
    FILE* file = g_fpWork1;
    if (!file || std::fseek(file, 0, SEEK_END) != 0) return;
    const int64_t end = GetWorkFilePosition(file);
    const int64_t start = g_WorkFilePositions.rasterStreamStart;
    if (end < start || !SeekWorkFile(file, start)) return;
    s.remaining = end - start;
}

bool ReadRasterRecord(int& count, int& orientation) {
    count = 0;
    BYTE byte = 0;
    if (!Take(&byte, 1)) return Fail();
    orientation = byte;
    int32_t* xs = g_ResultBuffers.rasterX;
    int32_t* ys = g_ResultBuffers.rasterY;
    if (!xs || !ys) return Fail();
    for (;;) {
        int32_t x = 0, y = 0;
        if (!TakeInt(x) || !TakeInt(y)) return Fail();
        if (x == -1) return true;
        // A record never holds more points than one chain; a longer one is no record of ours.
        if (count >= g_nArgChainPoints) return Fail();
        xs[count] = x;
        ys[count] = y;
        ++count;
    }
}

}  // namespace qmtrace
