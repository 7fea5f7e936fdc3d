// Loading a bitmap's saved file: the plain form and the container of compressed rasters, coded by
// any of the palette and full-colour codecs. The file is the fuzzer's bytes as they are, or a
// bitmap made and saved with the chosen codecs, with hostile sizes and counts written over its
// fields and some bytes changed. What loads must give every row; what does not must fail with a
// message, without asking for memory that its bytes do not justify.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "FuzzCraft.h"
#include "FuzzFile.h"
#include "FuzzInput.h"
#include "foundation/ErrorRecord.h"

using qmtrace::CMemoryStreamBitmap;
using qmtrace::fuzz::CFuzzInput;
using qmtrace::fuzz::CraftFields;
using qmtrace::fuzz::FieldAt;
using qmtrace::fuzz::PutField;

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

constexpr size_t kTypeBytes = 2;
constexpr size_t kAttributeBlockBytes = 1 + 2 + 103;

// The sizes and counts of a plain image's header.
std::vector<FieldAt> PlainFields() {
    constexpr size_t body = kTypeBytes;
    return {{body + 4, 4},  {body + 8, 4},  {body + 12, 4},
            {body + 16, 2}, {body + 18, 2}, {body + 32, 4}};
}

// The sizes, depths and counts of each raster's attribute image, its section's two sizes and the
// fields of its row index, which ends the section's codec part.
std::vector<FieldAt> ContainerFields(const std::vector<BYTE>& bytes, int rasters) {
    std::vector<FieldAt> fields;
    const size_t kinds = kTypeBytes + 2;
    for (int i = 0; i < rasters; ++i) {
        const size_t image = kinds + rasters + i * kAttributeBlockBytes + 3;
        for (const FieldAt field : {FieldAt{0, 4},
                                    {4, 4},
                                    {16, 2},
                                    {21, 4},
                                    {25, 4},
                                    {29, 2},
                                    {35, 4},
                                    {48, 2},
                                    {50, 2}}) {
            fields.push_back({image + field.offset, field.width});
        }
    }
    size_t section = kinds + rasters + rasters * kAttributeBlockBytes;
    for (int i = 0; i < rasters && section + 8 <= bytes.size(); ++i) {
        const auto sizeAt = [&](size_t at) {
            return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                   uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24;
        };
        const uint64_t codecAndIndex = sizeAt(section);
        const uint64_t rows = sizeAt(section + 4);
        fields.push_back({section, 4});
        fields.push_back({section + 4, 4});
        // The row index is the last {2, 0, 0, 0, 0} of the part: its version and code word.
        const uint64_t end = std::min<uint64_t>(section + 8 + codecAndIndex, bytes.size());
        for (uint64_t at = end >= 10 ? end - 10 : 0; at > section + 8; --at) {
            if (bytes[at] == 2 && !bytes[at + 1] && !bytes[at + 2] && !bytes[at + 3] &&
                !bytes[at + 4]) {
                fields.push_back({at + 5, 1});
                fields.push_back({at + 6, 4});
                break;
            }
        }
        section += 8 + codecAndIndex + rows;
    }
    return fields;
}

// The codec types by their colour type, as a file may name them.
constexpr uint16_t kCodecTypes[] = {101, 102, 103, 201, 202, 203, 204,
                                    205, 301, 302, 303, 310, 311, 312};

// Huge, tiny and wrapping sizes and counts written over the saved form's fields, now and then
// with another codec type, so that every codec meets attributes it was not coded with.
void CraftSizes(CFuzzInput& in, std::vector<BYTE>& bytes) {
    if (bytes.size() < kTypeBytes + 2) return;
    const int type = bytes[0] | bytes[1] << 8;
    const int rasters = bytes[2] | bytes[3] << 8;
    if (type == 1) {
        CraftFields(in, bytes, PlainFields(), 3);
    } else if (type == 2 && rasters >= 1 && rasters <= 2) {
        CraftFields(in, bytes, ContainerFields(bytes, rasters), 4);
        if (in.Bool()) {
            const size_t image = kTypeBytes + 2 + rasters + 3;
            const uint16_t codec =
                kCodecTypes[in.Int(0, static_cast<int>(std::size(kCodecTypes)) - 1)];
            PutField(bytes, image + 18, 2, codec);
            PutField(bytes, image + 20, 1, codec < 200 ? 2 : 3);
        }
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
    if (in.Int(0, 2) == 0) CraftSizes(in, bytes);
    const int changes = in.Int(0, 12);
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        bytes[in.Int(0, static_cast<int>(bytes.size()) - 1)] = static_cast<BYTE>(in.Int(0, 255));
    }
    if (in.Int(0, 7) == 0) bytes.resize(in.Int(0, static_cast<int>(bytes.size())));
    return bytes;
}

// What the rows of an accepted image may cost: the bytes of one decoded row, the pixels of an
// image read whole, and the pixels decoded to reach the last row of any other.
constexpr int64_t kDecodedRowBytes = int64_t{1} << 26;
constexpr int64_t kWholeImagePixels = int64_t{1} << 24;
constexpr int64_t kLastRowPixels = int64_t{1} << 27;

// The rows decoded to reach the last one: those from the last restart row on when each row is
// coded against the one above.
int64_t RowsToReachTheLast(const CMemoryStreamBitmap& bitmap) {
    const qmtrace::CCompressRasterColor* raster = bitmap.GetActiveRaster();
    const int64_t height = bitmap.GetHeight();
    if (!raster || !raster->IsRowDependent()) return 1;
    const int64_t interval = static_cast<int32_t>(raster->restartInterval);
    return interval > 0 ? std::min(interval, height) : height;
}

// Every row of a small image; of a wide or tall one the first and the last, as long as a row
// and the way to the last row stay within their bounds, so that wide rows are decoded too.
void ReadRows(CMemoryStreamBitmap& bitmap, int bits) {
    const int64_t width = bitmap.GetWidth();
    const int height = bitmap.GetHeight();
    if (width < 1 || height < 1 || width * 4 > kDecodedRowBytes) return;
    if (!bitmap.LockRaster()) return;
    const auto read = [&](int y) {
        int outBits = 0;
        return bitmap.GetRowAs(y, bits, &outBits) != nullptr;
    };
    if (width * height <= kWholeImagePixels) {
        for (int y = 0; y < height; ++y) {
            if (!read(y)) break;
        }
    } else if (read(0) && width * RowsToReachTheLast(bitmap) <= kLastRowPixels) {
        read(height - 1);
    }
    bitmap.UnlockRaster();
}

// The rasters are located in the file and read from it on first use: their codec and row index
// then, and their rows one by one or once.
void KeepRastersInFile(CFuzzInput& in, CMemoryStreamBitmap& loaded, const std::vector<BYTE>& file) {
    // A file the rasters can stay in, as a host keeps its raster file.
    static const qmtrace::fuzz::CFuzzFile kept("/tmp/qmtrace-fuzz-zrk-XXXXXX");
    if (FILE* out = std::fopen(kept.path.c_str(), "wb")) {
        if (!file.empty()) std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
    qmtrace::RASTER_BITMAP_CREATE_PARA para;
    qmtrace::GetDefaultCreatePara(&para);
    para.buildExtended = 0;
    for (qmtrace::RASTER_STORAGE_PARA* storage : {&para.originalStorage, &para.extendedStorage}) {
        storage->kind = in.Bool() ? qmtrace::RasterStorageKind::File
                                  : qmtrace::RasterStorageKind::MemoryAndFile;
        storage->fileName = kept.path.c_str();
        storage->loadOption = in.Int(0, 1);
    }
    UINT flags = 0;
    loaded.SetCreatePara(&flags, &para, -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const int wantedBits = in.Bool() ? 24 : 32;
    const bool inFile = in.Int(0, 2) == 0;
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
    if (inFile) KeepRastersInFile(in, loaded, file);
    qmtrace::ResetError();
    loaded.GetStorageSettings().buildExtended = false;
    if (!loaded.LoadSaved()) {
        // A file that does not load says why.
        if (!qmtrace::IsErrorPending()) __builtin_trap();
    } else {
        ReadRows(loaded, wantedBits);
    }
    qmtrace::ResetError();
    return 0;
}
