// The colour transform of a 24-bit image through a slight rotation, nearest and fine, on one
// thread, rendered in place as the hosts do.
#include <cmath>

#include <benchmark/benchmark.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "rasterops/transform/RasterTransformOp.h"

namespace qmtrace {
namespace {

constexpr int kSide = 2048;
constexpr int kDestinationSide = 2200;

bool MakeImage(CCompressRasterMono& raster, int side) {
    if (!raster.CreateColor(side, side, 24, nullptr, 0, nullptr, true)) return false;
    for (int y = 0; y < side; ++y) {
        BYTE* row = raster.GetBitmap()->GetRowAddress(y);
        // Unequal neighbouring bytes, shifted by 7 from row to row: byte 10 of row 1 is 310 + 7 +
        // 0 = 317, stored as 61.
        for (int i = 0; i < 3 * side; ++i) row[i] = static_cast<BYTE>(i * 31 + y * 7 + i / 977);
    }
    return true;
}

void RotateColorImage(benchmark::State& state) {
    CCompressRasterMono source(nullptr);
    CCompressRasterMono destination(nullptr);
    if (!MakeImage(source, kSide) || !MakeImage(destination, kDestinationSide)) {
        state.SkipWithError("no image");
        return;
    }
    // Taken as a map from source to destination, the coefficients below put corner (0, 2047) near
    // (6.9, 2056.6) and (2047, 2047) near (2053.2, 2110.1), within the 2200-pixel side.
    const double t = 1.5 * 3.141592653589793 / 180.0;
    const POINT outline[] = {
        {0, 0}, {kSide - 1, 0}, {kSide - 1, kSide - 1}, {0, kSide - 1}, {0, 0}};
    const uint32_t options = kXformInPlaceIfPossible | (state.range(0) ? kXformFine : 0u);
    for (auto _ : state) {
        if (!destination.AffineTransformColor(&source, 5, outline, options, std::cos(t),
                                              -std::sin(t), 60.5, std::sin(t), std::cos(t), 10.25,
                                              0, 0, nullptr)) {
            state.SkipWithError("transform failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(RotateColorImage)->Arg(0)->Arg(1)->ArgName("fine")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qmtrace
