// Same-size copies between 8, 24 and 32 bits per pixel.
#include <vector>

#include <benchmark/benchmark.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/convert/PixelConvert.h"

namespace qmtrace {
namespace {

constexpr int kSide = 2048;

struct Image {
    std::vector<BYTE> pixels;
    BITMAP record{};
    CImageReference reference;

    explicit Image(int bits) : pixels(static_cast<size_t>(kSide) * kSide * bits / 8) {
        // i * 31 alone would repeat every 256 bytes; i / 977 shifts the pattern by one every 977
        // bytes.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<BYTE>(i * 31 + i / 977);
        record.bmWidth = kSide;
        record.bmHeight = kSide;
        // No padding: at 24 bits a row is 2048 * 24 / 8 = 6144 bytes, already a multiple of 4.
        record.bmWidthBytes = kSide * bits / 8;
        record.bmPlanes = 1;
        record.bmBitsPixel = static_cast<WORD>(bits);
        // The record points into this object's own pixels, so a copy of an Image would still refer
        // to the original's buffer.
        record.bmBits = pixels.data();
        reference.SetBitmapRecord(&record, 0, 0, kSide - 1, kSide - 1, false);
    }
};

void SameSizeCopy(benchmark::State& state) {
    Image src(static_cast<int>(state.range(0)));
    Image dst(static_cast<int>(state.range(1)));
    RASTER_CONVERT_PARA para;
    InitRasterConvertPara(&para);
    // Set after the initialiser, which could otherwise overwrite it.
    para.mode = 0;
    for (auto _ : state) {
        CPixelConvert convert;
        if (!convert.CopyRect(dst.reference, 0, 0, kSide - 1, kSide - 1, src.reference, 0, 0,
                              kSide - 1, kSide - 1, &para, false)) {
            state.SkipWithError("copy failed");
            break;
        }
        benchmark::DoNotOptimize(dst.pixels.data());
    }
    // Items are pixels, 4,194,304 per copy, so the rates of different depths can be compared.
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(SameSizeCopy)
    ->Args({8, 24})
    ->Args({8, 32})
    ->Args({24, 24})
    ->Args({24, 32})
    ->Args({32, 24})
    ->Args({32, 32})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qmtrace
