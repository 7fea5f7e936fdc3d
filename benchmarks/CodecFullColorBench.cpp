// The full-colour codecs on a photograph-like 24-bit image of 3 megapixels: smooth shading,
// textured objects with hard edges and sensor noise, coded through a compressed colour raster,
// beside libpng at its defaults on the same pixels.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/colorraster/CodecFactory.h"
#include "BasicBitmap/colorraster/ColorRasterIO.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

// Times the full-colour codecs and libpng on one painted 24-bit picture, and the codecs again on a
// 32 x 32 piece of it where set-up outweighs pixel work. Photograph and SmallImage paint on first
// use and keep their bitmaps for all later runs. A codec run selects a type on a new raster,
// creates the codec for the bitmap and compresses; decoding also needs the raster's storage opened
// before rows are read and closed afterwards. Failures clear the recorded error and mark the run
// as skipped.
constexpr int kWidth = 2048;
constexpr int kHeight = 1536;

void PaintPhotograph(CBitmapS* image) {
    image->Create(kWidth, kHeight, 1, 24, 200, 200, true, false, false);
    std::mt19937 random(1);
    // The standard leaves the algorithm of normal_distribution to the library, so the exact
    // pixels, and with them the coded sizes, can differ between standard libraries.
    std::normal_distribution<double> noise(0.0, 1.6);
    struct Disc {
        double x, y, r;
        double colour[3];
        double texture;
    };
    constexpr int kDiscs = 40;
    std::vector<Disc> discs;
    discs.reserve(kDiscs);
    for (int i = 0; i < kDiscs; ++i) {
        // The elements of a braced list are evaluated from left to right, so the random draws
        // reach the fields in a fixed order. Parenthesised constructor arguments would not promise
        // that.
        discs.push_back({static_cast<double>(random() % kWidth),
                         static_cast<double>(random() % kHeight),
                         30.0 + random() % 220,
                         {30.0 + random() % 200, 30.0 + random() % 200, 30.0 + random() % 200},
                         static_cast<double>(random() % 12)});
    }
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = image->GetRowAddress(y);
        for (int x = 0; x < kWidth; ++x) {
            double value[3];
            for (int c = 0; c < 3; ++c) {
                // The background stays within 120 - 95 = 25 and 120 + 95 = 215, and the phase
                // shift by c keeps the three channels from being copies of each other.
                value[c] = 120 + 70 * std::sin(x / 260.0 + c) * std::cos(y / 190.0 - c) +
                           25 * std::sin((x + 2 * y) / 90.0 + c * 0.7);
            }
            for (const Disc& disc : discs) {
                const double dx = x - disc.x, dy = y - disc.y;
                if (dx * dx + dy * dy > disc.r * disc.r) continue;
                // Brightness falls from the full colour at the centre to 0.6 of it at the rim, so
                // a channel of 200 ends at 120 there. The value replaces what was below, which
                // gives the hard edge and lets later discs cover earlier ones.
                const double shade = 1.0 - 0.4 * std::sqrt(dx * dx + dy * dy) / disc.r;
                const double grain = disc.texture * std::sin(x * 0.9 + std::cos(y * 0.7));
                for (int c = 0; c < 3; ++c) value[c] = disc.colour[c] * shade + grain;
            }
            for (int c = 0; c < 3; ++c) {
                const double v = std::round(value[c] + noise(random));
                // The clamp has to come before the cast, since converting a double outside the
                // range of BYTE is undefined and the noise has no upper limit.
                row[3 * x + c] = static_cast<BYTE>(std::clamp(v, 0.0, 255.0));
            }
        }
    }
}

CBitmapS& Photograph() {
    static CBitmapS image;
    // Initialising a local static runs the painting just once, on the first call. It must stay
    // below image, which has to be constructed before it is painted.
    static const bool painted = (PaintPhotograph(&image), true);
    (void)painted;
    return image;
}

std::unique_ptr<CCompressRasterColorIO> CompressPhotograph(int type) {
    auto raster = CreateCompressRasterColorOriginal();
    raster->fullColorSetting = type;
    // The type is set before the codec is created, and compression is tried only if that
    // succeeded. On failure the raster is dropped and the recorded error is left for the caller to
    // clear.
    if (!raster->CreateCodecForBitmap(&Photograph(), nullptr, nullptr) ||
        !raster->CompressRect(8, 8, false, 1, nullptr, -1, -1, -1, -1)) {
        return nullptr;
    }
    return raster;
}

void SetPixelCounters(benchmark::State& state, int64_t codedBytes) {
    const double pixels = double{kWidth} * kHeight;
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
    state.counters["coded_bytes"] = static_cast<double>(codedBytes);
    // Uncoded pixels take 24 bits, so 3145728 coded bytes for the 3145728 pixels give 8 bits per
    // pixel, a third of the original.
    state.counters["bits_per_pixel"] = 8.0 * codedBytes / pixels;
}

void BM_FullColorEncode(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    // Paints the picture outside the timing; CompressPhotograph would otherwise do it inside the
    // first pass.
    Photograph();
    int64_t coded = 0;
    for (auto _ : state) {
        const auto raster = CompressPhotograph(type);
        if (!raster) {
            ResetError();
            state.SkipWithError("compression failed");
            break;
        }
        coded = static_cast<int64_t>(raster->GetTotalCodedSize());
    }
    SetPixelCounters(state, coded);
}

// Decodes rows 0 .. height - 1 as 24-bit pixels; false, with the benchmark stopped, when a row
// cannot be had.
bool DecodeRows(CCompressRasterColorIO& raster, int height, benchmark::State& state) {
    for (int y = 0; y < height; ++y) {
        const BYTE* row = raster.DecodeRow(y, nullptr, 24, nullptr, -1);
        if (!row) {
            ResetError();
            state.SkipWithError("decoding failed");
            return false;
        }
        benchmark::DoNotOptimize(row);
    }
    return true;
}

void BM_FullColorDecode(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const auto raster = CompressPhotograph(type);
    // The storage is opened once for the whole run, so the loop times row decoding alone. A null
    // raster is caught first and never dereferenced.
    if (!raster || !raster->OpenStorageFile(nullptr)) {
        ResetError();
        state.SkipWithError("compression failed");
        return;
    }
    for (auto _ : state) {
        if (!DecodeRows(*raster, kHeight, state)) break;
    }
    // Reached after a failed row too, because DecodeRows reports failure by its result and the
    // loop only breaks.
    raster->CloseStorageFile();
    SetPixelCounters(state, static_cast<int64_t>(raster->GetTotalCodedSize()));
}

constexpr int kSmallSize = 32;

// A 32 x 32 part of the photograph.
CBitmapS& SmallImage() {
    static CBitmapS small;
    static const bool painted = [] {
        small.Create(kSmallSize, kSmallSize, 1, 24, 200, 200, true, false, false);
        for (int y = 0; y < kSmallSize; ++y) {
            // Takes rows 700 to 731 and the first 32 columns, 96 bytes from each row.
            std::copy_n(Photograph().GetRowAddress(y + 700), 3 * kSmallSize,
                        small.GetRowAddress(y));
        }
        return true;
    }();
    (void)painted;
    return small;
}

// Coding the small image: here the building of the code and decode tables is what costs.
void BM_FullColorSmallImage(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    // Fetched before the loop because the first call paints the full photograph as well as cutting
    // the piece from it.
    CBitmapS& small = SmallImage();
    for (auto _ : state) {
        auto raster = CreateCompressRasterColorOriginal();
        raster->fullColorSetting = type;
        if (!raster->CreateCodecForBitmap(&small, nullptr, nullptr) ||
            !raster->CompressRect(8, 8, false, 1, nullptr, -1, -1, -1, -1)) {
            ResetError();
            state.SkipWithError("compression failed");
            break;
        }
        benchmark::DoNotOptimize(raster->GetTotalCodedSize());
    }
}

// Opening the coded small image, decoding its rows and closing it, as a viewer of a small image
// does: the tables built on opening are what costs.
void BM_FullColorSmallImageDecode(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    auto raster = CreateCompressRasterColorOriginal();
    raster->fullColorSetting = type;
    if (!raster->CreateCodecForBitmap(&SmallImage(), nullptr, nullptr) ||
        !raster->CompressRect(8, 8, false, 1, nullptr, -1, -1, -1, -1)) {
        ResetError();
        state.SkipWithError("compression failed");
        return;
    }
    for (auto _ : state) {
        if (!raster->OpenStorageFile(nullptr)) {
            ResetError();
            state.SkipWithError("opening failed");
            break;
        }
        // The result is kept so that the storage is closed before a failure ends the loop;
        // breaking here would leave it open.
        const bool decoded = DecodeRows(*raster, kSmallSize, state);
        raster->CloseStorageFile();
        if (!decoded) break;
    }
}

// Every full-colour type the factory makes.
void FullColorTypes(benchmark::internal::Benchmark* benchmark) {
    // The types come from the factory's own table, so an entry added there is measured without a
    // change here. The code arrives in the benchmarks as state.range(0).
    for (const RasterCodecEntry& entry : FullColorCodecs()) benchmark->Arg(entry.typeCode);
}

BENCHMARK(BM_FullColorEncode)->Apply(FullColorTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullColorDecode)->Apply(FullColorTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullColorSmallImage)->Apply(FullColorTypes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullColorSmallImageDecode)->Apply(FullColorTypes)->Unit(benchmark::kMicrosecond);

png_image PngImage() {
    png_image image{};
    // libpng's simplified interface checks the version and needs the remaining fields zero, which
    // the braces above provide.
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    return image;
}

std::vector<BYTE> PhotographPixels() {
    std::vector<BYTE> pixels;
    for (int y = 0; y < kHeight; ++y) {
        const BYTE* row = Photograph().GetRowAddress(y);
        // Copies 6144 bytes of pixels per row and no padding, since WritePng passes a row stride
        // of 0, which libpng takes as tightly packed rows.
        pixels.insert(pixels.end(), row, row + 3 * kWidth);
    }
    return pixels;
}

// One coding of the pixels into a buffer of the largest size a PNG of them can take.
std::vector<BYTE> WritePng(const std::vector<BYTE>& pixels) {
    png_image image = PngImage();
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<BYTE> out(size);
    // size goes in as the capacity and comes back as the length written, to which the buffer is
    // then cut. A failure gives an empty vector.
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
        size = 0;
    }
    out.resize(size);
    return out;
}

void BM_LibpngEncode(benchmark::State& state) {
    const std::vector<BYTE> pixels = PhotographPixels();
    std::vector<BYTE> png;
    for (auto _ : state) png = WritePng(pixels);
    SetPixelCounters(state, static_cast<int64_t>(png.size()));
}
BENCHMARK(BM_LibpngEncode)->Unit(benchmark::kMillisecond);

void BM_LibpngDecode(benchmark::State& state) {
    const std::vector<BYTE> png = WritePng(PhotographPixels());
    std::vector<BYTE> out(size_t{3} * kWidth * kHeight);
    for (auto _ : state) {
        // Reading uses up the png_image, as png_image_finish_read releases its state, so each pass
        // starts with a new one.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, png.data(), png.size());
        // Must follow the begin call, which fills in the format found in the file; setting it
        // afterwards asks for three bytes per pixel, the size that out was given.
        image.format = PNG_FORMAT_RGB;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixelCounters(state, static_cast<int64_t>(png.size()));
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qmtrace
