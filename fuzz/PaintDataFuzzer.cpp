// Replaying a paint-data file into a host bitmap through the export: the file is the fuzzer's
// bytes as they are, or records built from them in the file's own layout.
#include <cstdio>
#include <string>
#include <vector>

#include <qmtrace/qmtrace.h>

#include "FuzzFile.h"
#include "FuzzInput.h"
#include "rasterops/fill/FloodFillEngine.h"

using qmtrace::fuzz::CFuzzInput;

namespace {

using qmtrace::kPaintBlockMark;
using qmtrace::kPaintEndMark;

// Appends the value low byte first. The cast to unsigned keeps the shifts free of sign: -2 becomes
// FE FF FF FF.
void Put(std::vector<uint8_t>& bytes, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

std::vector<uint8_t> BuildRecords(CFuzzInput& in) {
    std::vector<uint8_t> bytes;
    // Seven draws in eight give 1 here; input that has run out gives -1, since both draws then
    // return their low end.
    Put(bytes, in.Int(0, 7) == 0 ? in.Int(-1, 3) : 1);
    Put(bytes, in.Int(-300, 300));
    Put(bytes, in.Int(-300, 300));
    const int records = in.Int(0, 200);
    for (int i = 0; i < records; ++i) {
        if (in.Int(0, 3) == 0) {
            Put(bytes, kPaintBlockMark);
            Put(bytes, 0);
            // Clearing the low three bits rounds down to a multiple of 8, below zero too: 13 gives
            // 8 and -3 gives -8. With x1 + 7 as its right edge, the block is one byte of pixels
            // wide.
            const int x1 = in.Int(-40, 300) & ~7, y1 = in.Int(-40, 300);
            Put(bytes, in.Int(0, 15) == 0 ? x1 + 3 : x1);
            Put(bytes, y1);
            Put(bytes, x1 + 7);
            // The offset can be negative, so some blocks end above their first row.
            Put(bytes, y1 + in.Int(-2, 40));
        } else {
            Put(bytes, in.Int(-40, 300));
            Put(bytes, in.Int(-40, 300));
        }
    }
    // One file in eight lacks the closing pair, so its records simply stop at the end of the file.
    if (in.Int(0, 7) != 0) {
        Put(bytes, kPaintEndMark);
        Put(bytes, kPaintEndMark);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const qmtrace::fuzz::CFuzzFile file("/tmp/qmtrace-fuzz-paint-XXXXXX");
    CFuzzInput in(data, size);
    const int width = in.Int(1, 256), height = in.Int(1, 256);
    const int rowBytes = (width + 7) / 8 + in.Int(0, 3);
    // The placement is drawn before the payload, because Rest() leaves nothing to read.
    const int x = in.Int(-300, 300), y = in.Int(-300, 300), value = in.Int(0, 1);
    std::vector<uint8_t> bytes;
    if (in.Int(0, 3) == 0) {
        const auto raw = in.Rest();
        bytes.assign(raw.begin(), raw.end());
    } else {
        bytes = BuildRecords(in);
    }
    if (FILE* out = std::fopen(file.path.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    // 0x5A mixes set and clear bits, so painting either value can change pixels.
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * height, 0x5A);
    BITMAP bitmap{};
    bitmap.bmWidth = width;
    bitmap.bmHeight = height;
    bitmap.bmWidthBytes = rowBytes;
    bitmap.bmPlanes = 1;
    bitmap.bmBitsPixel = 1;
    bitmap.bmBits = pixels.data();
    qm_SetPaintDataToBitmap(&bitmap, file.path.c_str(), x, y, value);
    return 0;
}
