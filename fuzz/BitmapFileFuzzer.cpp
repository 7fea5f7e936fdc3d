// Loading a bitmap's saved file: the plain form and the container of compressed rasters, coded by
// any of the palette and full-colour codecs. The file is the fuzzer's bytes as they are, or a
// bitmap made and saved with the chosen codecs and then changed in some bytes. What loads must
// give every row; what does not must fail with a message.
#include <cstdint>
#include <vector>

#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "FuzzInput.h"
#include "foundation/ErrorRecord.h"

using qmtrace::CMemoryStreamBitmap;
using qmtrace::fuzz::CFuzzInput;

namespace {

std::unique_ptr<CMemoryStreamBitmap> MakeBitmap(CFuzzInput& in) {
    const int width = in.Int(1, 80), height = in.Int(1, 60);
    const uint32_t seed = static_cast<uint32_t>(in.Int(0, 1000));
    switch (in.Int(0, 2)) {
        case 0: {
            const auto pattern = static_cast<qmtrace::Pattern>(in.Int(0, 3));
            return qmtrace::MakePaletteBitmap(width, height, pattern, seed);
        }
        case 1: return qmtrace::MakeFullColorBitmap(width, height, 24, seed);
        default: return qmtrace::MakeFullColorBitmap(width, height, 32, seed);
    }
}

// Compresses with the chosen codecs (or keeps the pixels) and saves.
std::vector<BYTE> SavedFile(CFuzzInput& in) {
    std::unique_ptr<CMemoryStreamBitmap> bitmap = MakeBitmap(in);
    if (in.Int(0, 3) != 0) {
        qmtrace::RASTER_BITMAP_CREATE_PARA para;
        qmtrace::GetDefaultCreatePara(&para);
        para.original.fullColorMask = qmtrace::kFullColorMaskFirstBit
                                      << in.Int(0, qmtrace::kFullColorCodecBits - 1);
        if (in.Bool()) {
            para.original.fullColorMask |= qmtrace::kFullColorMaskFirstBit
                                           << in.Int(0, qmtrace::kFullColorCodecBits - 1);
        }
        para.original.paletteMask = qmtrace::kPaletteMaskFirstBit << in.Int(0, 2);
        para.original.keptBits = static_cast<BYTE>(in.Int(1, 8));
        // Detailed settings, or one of the preset levels.
        constexpr BYTE kLevels[] = {0, 129, 130, 131, 132, 133, 134};
        para.original.level = kLevels[in.Int(0, 6)];
        para.original.cubeLevel = static_cast<BYTE>(in.Int(0, 15));
        para.original.sepYInterval = in.Bool() ? -1 : in.Int(1, 20);
        para.buildExtended = in.Int(0, 1);
        UINT flags = 0;
        if (!bitmap->SetCreatePara(&flags, &para, -1) || !bitmap->BuildCompressedRasters())
            return {};
    }
    bitmap->stream.clear();
    bitmap->position = 0;
    if (!bitmap->Save(nullptr)) return {};
    std::vector<BYTE> bytes = bitmap->stream;
    const int changes = in.Int(0, 12);
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        bytes[in.Int(0, static_cast<int>(bytes.size()) - 1)] = static_cast<BYTE>(in.Int(0, 255));
    }
    if (in.Int(0, 7) == 0) bytes.resize(in.Int(0, static_cast<int>(bytes.size())));
    return bytes;
}

void ReadEveryRow(CMemoryStreamBitmap& bitmap, int bits) {
    if (!bitmap.LockRaster()) return;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        int outBits = 0;
        if (!bitmap.GetRowAs(y, bits, &outBits)) break;
    }
    bitmap.UnlockRaster();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const int wantedBits = in.Bool() ? 24 : 32;
    std::vector<BYTE> file;
    if (in.Int(0, 3) == 0) {
        const auto raw = in.Rest();
        file.assign(raw.begin(), raw.end());
    } else {
        file = SavedFile(in);
    }
    qmtrace::ResetError();
    CMemoryStreamBitmap loaded;
    loaded.stream = file;
    loaded.GetStorageSettings().buildExtended = false;
    if (loaded.LoadSaved() && loaded.GetWidth() <= 1 << 16 && loaded.GetHeight() <= 1 << 16) {
        ReadEveryRow(loaded, wantedBits);
    }
    qmtrace::ResetError();
    return 0;
}
