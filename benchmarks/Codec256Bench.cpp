// The 256-colour codecs on a map-like palette image of 4 megapixels: areas of a few dozen colours,
// roads and contour lines across them and scattered symbols, beside zlib on the same pixels.
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecTestSupport.h"

namespace qmtrace {
namespace {

// Paints one synthetic 8-bit picture and times coding and decoding it through three codec classes
// and through zlib at level 6. MapImage builds the picture once and keeps it; the codec runs take
// it as rows, the zlib runs as the flat copy that Pixels makes. Painting happens before the timed
// loops, and so does the coding that a decoding run needs. SetPixelCounters reports throughput and
// coded size in the same units for codecs and zlib, so the figures compare directly.
constexpr int kWidth = 2048;
constexpr int kHeight = 2048;

const Image& MapImage() {
    static const Image image = [] {
        // The seed is fixed and the C++ standard fixes the mt19937 sequence, so each run codes the
        // same picture and coded sizes can be compared between runs.
        std::mt19937 random(1);
        // Areas: a coarse grid of cells with jittered borders, one of 24 colours each.
        constexpr int kCell = 96;
        // 2048 / 96 is 21, which makes 23 cells each way. The largest index used is (2047 + 8) /
        // 96 = 21, so the jitter cannot reach past the table.
        std::vector<BYTE> cells((kWidth / kCell + 2) * (kHeight / kCell + 2));
        for (auto& cell : cells) cell = static_cast<BYTE>(random() % 24);
        Image out(kHeight, std::vector<BYTE>(kWidth));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int jitterX = static_cast<int>((y * 7 + x / 13) % 9);
                const int jitterY = static_cast<int>((x * 5 + y / 11) % 7);
                const int cx = (x + jitterX) / kCell;
                const int cy = (y + jitterY) / kCell;
                out[y][x] = cells[cy * (kWidth / kCell + 2) + cx];
            }
        }
        // Roads and contour lines.
        for (int line = 0; line < 120; ++line) {
            // Lines take colours 30 to 37 and specks 40 to 55, apart from the 0 to 23 of the
            // areas, so neither can vanish into an area.
            const BYTE colour = static_cast<BYTE>(30 + random() % 8);
            const double slope = (static_cast<int>(random() % 2001) - 1000) / 700.0;
            const int offset = static_cast<int>(random() % kHeight);
            const int thickness = 1 + static_cast<int>(random() % 3);
            for (int x = 0; x < kWidth; ++x) {
                // offset is the row at the middle column. The steepest slope, 1000 / 700, moves
                // the line about 1463 rows by the picture's edge, so the row test below has to
                // drop what falls outside.
                const int y0 = offset + static_cast<int>(slope * (x - kWidth / 2));
                for (int t = 0; t < thickness; ++t) {
                    if (y0 + t >= 0 && y0 + t < kHeight) out[y0 + t][x] = colour;
                }
            }
        }
        // Symbols and labels: small specks of dark colours.
        for (int speck = 0; speck < 60000; ++speck) {
            const int x = static_cast<int>(random() % (kWidth - 4));
            const int y = static_cast<int>(random() % (kHeight - 4));
            const BYTE colour = static_cast<BYTE>(40 + random() % 16);
            // The bound is drawn again at each test, so a run is 1 to 4 pixels long and reaches 4
            // about once in eleven. The margin of 4 columns in x keeps the longest run inside the
            // row.
            for (int i = 0; i < 1 + static_cast<int>(random() % 4); ++i) out[y][x + i] = colour;
        }
        return out;
    }();
    return image;
}

std::vector<BYTE> Pixels() {
    std::vector<BYTE> pixels;
    for (const auto& row : MapImage()) pixels.insert(pixels.end(), row.begin(), row.end());
    return pixels;
}

std::unique_ptr<CCodec256Base> MakeCodec(int type) {
    switch (type) {
        case kCodecSimple256: return std::make_unique<CCodec256Simple>();
        case kCodecStandard256: return std::make_unique<CCodec256Standard>();
        // Every other code ends here, so a further codec type needs a case of its own.
        default: return std::make_unique<CCodec256High>();
    }
}

void SetPixelCounters(benchmark::State& state, int64_t codedBytes) {
    // A pixel is one byte, so pixel and byte counts agree: 1048576 coded bytes out of 4194304 give
    // a ratio_pct of 25.
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight);
    state.counters["coded_bytes"] = static_cast<double>(codedBytes);
    state.counters["ratio_pct"] = 100.0 * codedBytes / (double{kWidth} * kHeight);
}

void BM_Codec256Encode(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    // Without this call the first timed pass would also pay for painting the picture.
    MapImage();
    int64_t coded = 0;
    for (auto _ : state) {
        auto codec = MakeCodec(type);
        if (!Compress(*codec, MapImage(), kWidth)) state.SkipWithError("compression failed");
        coded = codec->GetCodedSize(-1, -1);
    }
    SetPixelCounters(state, coded);
}
BENCHMARK(BM_Codec256Encode)->Arg(101)->Arg(102)->Arg(103)->Unit(benchmark::kMillisecond);

void BM_Codec256Decode(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    auto codec = MakeCodec(type);
    if (!Compress(*codec, MapImage(), kWidth)) state.SkipWithError("compression failed");
    // One buffer takes each row in turn, so the time holds no writes to a full-size output
    // picture.
    std::vector<BYTE> row(kWidth);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            if (!codec->DecodeRow(8, nullptr, row.data(), codec->GetRowRecord(y, false), kWidth)) {
                state.SkipWithError("decoding failed");
                break;
            }
        }
        benchmark::DoNotOptimize(row.data());
    }
    SetPixelCounters(state, codec->GetCodedSize(-1, -1));
}
BENCHMARK(BM_Codec256Decode)->Arg(101)->Arg(102)->Arg(103)->Unit(benchmark::kMillisecond);

void BM_ZlibDeflate6(benchmark::State& state) {
    const std::vector<BYTE> pixels = Pixels();
    std::vector<BYTE> out(compressBound(pixels.size()));
    uLongf size = 0;
    for (auto _ : state) {
        // compress2 reads size as the buffer's capacity and overwrites it with the coded length,
        // so the capacity must be set again before each pass.
        size = out.size();
        compress2(out.data(), &size, pixels.data(), pixels.size(), 6);
    }
    SetPixelCounters(state, static_cast<int64_t>(size));
}
BENCHMARK(BM_ZlibDeflate6)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    const std::vector<BYTE> pixels = Pixels();
    std::vector<BYTE> packed(compressBound(pixels.size()));
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, pixels.data(), pixels.size(), 6);
    std::vector<BYTE> out(pixels.size());
    for (auto _ : state) {
        uLongf size = out.size();
        uncompress(out.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixelCounters(state, static_cast<int64_t>(packedSize));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qmtrace
