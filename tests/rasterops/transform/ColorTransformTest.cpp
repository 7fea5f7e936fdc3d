// The colour transform engine against a per-pixel model: each destination pixel well inside the
// mapped region takes the nearest source pixel of its inverse-mapped centre, converted and
// combined by the pair's rules; pixels well outside never change.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/color/GrayLevels.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/task/MultiTask.h"
#include "rasterops/regionscan/CoordinateMap.h"
#include "rasterops/transform/AffineMap.h"
#include "rasterops/transform/RasterTransformOp.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"
#include "support/RasterPictures.h"

namespace qmtrace {
namespace {

// Eight colours and their complements, far apart, so that the nearest entry of any of them or
// of a complement is exact whatever the lookup grid keeps.
const std::vector<COLORREF> kColors = {
    MakeColor(0, 0, 0),       MakeColor(255, 255, 255), MakeColor(255, 0, 0),
    MakeColor(0, 255, 255),   MakeColor(0, 255, 0),     MakeColor(255, 0, 255),
    MakeColor(0, 0, 255),     MakeColor(255, 255, 0),   MakeColor(128, 64, 32),
    MakeColor(127, 191, 223), MakeColor(32, 160, 96),   MakeColor(223, 95, 159),
    MakeColor(200, 40, 120),  MakeColor(55, 215, 135),  MakeColor(90, 30, 250),
    MakeColor(165, 225, 5)};

// A full table: an 8-bit bitmap is copied back into a raster with 256 entries. The padding
// repeats black, which comes first, so nearest entries stay among the colours above.
std::vector<COLORREF> FullPalette() {
    // The 16 colours keep their indices 0 to 15 in the enlarged table, so an index made by
    // SampleAt means the same colour in both lists.
    std::vector<COLORREF> palette = kColors;
    palette.resize(256, MakeColor(0, 0, 0));
    return palette;
}
// Must stay below kColors: objects at namespace scope in one source file are initialised in the
// order of their definitions, and FullPalette copies kColors.
const std::vector<COLORREF> kPalette = FullPalette();

// Gives the same value for the same arguments each time, so a test can compute what a pixel held
// without storing the image. Different salts give unrelated images, which lets a pixel that was
// not written stand out from one that was. The arithmetic is unsigned and wraps without harm.
uint32_t Hash(int x, int y, int salt) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// What a test image holds at (x, y): an index into the palette, or a colour with a fourth byte.
struct Sample {
    // Holds the value when the image has 8 bits; `color` and `fourth` are then 0. With 24 or 32
    // bits it is the other way round and the index is 0.
    int index;
    COLORREF color;
    BYTE fourth;
};

constexpr int kPaletteSalt = 10;

Sample SampleAt(int x, int y, int salt, int bits) {
    const uint32_t h = Hash(x, y, salt);
    // Indices stay among the first 16 entries; the black padding of the palette is not used by
    // these images.
    if (bits == 8) return {static_cast<int>(h % kColors.size()), 0, 0};
    // Salts from kPaletteSalt on give palette colours, whose nearest entries are exact.
    if (salt >= kPaletteSalt) return {0, kColors[h % kColors.size()], static_cast<BYTE>(h >> 24)};
    // The low 24 bits make an arbitrary colour and the top byte the fourth byte, which matters for
    // 32-bit images alone.
    return {0, h & 0xFFFFFF, static_cast<BYTE>(h >> 24)};
}

void MakeColorRaster(CCompressRasterMono& raster, int width, int height, int bits, int salt) {
    // A fatal assertion in a helper returns from the helper and not from the test that called it;
    // the failure is recorded all the same. Just the 8-bit raster gets a palette.
    ASSERT_TRUE(raster.CreateColor(width, height, bits, nullptr,
                                   bits == 8 ? static_cast<int>(kPalette.size()) : 0,
                                   bits == 8 ? kPalette.data() : nullptr, true));
    CBitmapS* bitmap = raster.GetBitmap();
    for (int y = 0; y < height; ++y) {
        BYTE* row = bitmap->GetRowAddress(y);
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < width; ++x) {
            const Sample s = SampleAt(x, y, salt, bits);
            if (bits == 8) {
                row[x] = static_cast<BYTE>(s.index);
                continue;
            }
            // Pixels take 3 or 4 bytes, blue first. ReadPixel undoes this same order, so the two
            // have to change together.
            BYTE* p = row + x * (bits / 8);
            p[0] = BlueOf(s.color);
            p[1] = GreenOf(s.color);
            p[2] = RedOf(s.color);
            if (bits == 32) p[3] = s.fourth;
        }
    }
}

void MakeMonoRaster(CCompressRasterMono& raster, int width, int height, int salt) {
    Picture picture(width, height);
    // The bit comes straight from the hash and not from SampleAt, so a monochrome image has to be
    // read back when the model needs its pixels.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.Set(x, y, Hash(x, y, salt) & 1);
    FillRaster(raster, picture);
}

// A destination pixel as a colour word plus fourth byte, an index, or a bit.
struct Pixel {
    // Holds a colour for 24 and 32 bits, the index for 8 and 0 or 1 for monochrome, so one
    // comparison serves every depth.
    COLORREF color = 0;
    BYTE fourth = 0;
    bool operator==(const Pixel&) const = default;
};

Pixel ReadPixel(CCompressRasterMono& raster, const Picture* mono, int x, int y) {
    // For a monochrome raster the caller passes a Picture read beforehand, and the raster itself
    // is not touched. The picture is a snapshot: it has to be read anew after a transform.
    if (mono) return {static_cast<COLORREF>(mono->At(x, y)), 0};
    CBitmapS* bitmap = raster.GetBitmap();
    const BYTE* row = bitmap->GetRowAddress(y);
    const int bits = bitmap->GetBitsPerPixel();
    if (bits == 8) return {row[x], 0};
    const BYTE* p = row + x * (bits / 8);
    // A 24-bit pixel has no fourth byte and reports 0, the same value that the model gives for it.
    return {MakeColor(p[2], p[1], p[0]), bits == 32 ? p[3] : BYTE{0}};
}

struct Colors {
    // The colours the model assumes for a raster that was given no others: a set bit is black, a
    // clear one white. White is also what the tests expect where a figure was moved away.
    COLORREF foreground = 0x000000;
    COLORREF background = 0xFFFFFF;
};

int NearestIndex(COLORREF c) {
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < kColors.size(); ++i) {
        const int64_t dr = RedOf(c) - RedOf(kColors[i]);
        const int64_t dg = GreenOf(c) - GreenOf(kColors[i]);
        const int64_t db = BlueOf(c) - BlueOf(kColors[i]);
        const int64_t d = dr * dr + dg * dg + db * db;
        // The strict comparison lets the first of equal entries win. The search covers the 16
        // colours alone, which is enough since the palette's padding repeats entry 0.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

enum class Op { Copy, And, Or, Xor };

COLORREF Combine(Op op, COLORREF d, COLORREF v) {
    switch (op) {
        case Op::Copy: return v;
        case Op::And: return d & v;
        case Op::Or: return d | v;
        case Op::Xor: return d ^ v;
    }
    return v;
}

uint32_t OptionsOf(Op op, bool invert) {
    // Op::Copy sets no flag; copying is what the transform does when no combining flag is given.
    uint32_t options = invert ? uint32_t{kXformInvert} : 0u;
    if (op == Op::And) options |= kXformRopAnd;
    if (op == Op::Or) options |= kXformRopOr;
    if (op == Op::Xor) options |= kXformRopXor;
    return options;
}

// The model of one pixel: source sample (its colour, index or bit), destination before.
Pixel Expected(int sourceBits, int destinationBits, Op op, bool invert, const Sample& s, bool bit,
               Pixel before, bool copyIndices) {
    const Colors colors;
    COLORREF v = 0;
    if (sourceBits == 1) {
        v = bit ? colors.foreground : colors.background;
    } else if (sourceBits == 8) {
        v = kPalette[s.index];
    } else {
        v = s.color;
    }
    // Copied indices bypass the colours altogether, so neither inverting nor combining applies.
    // This test has to come before both.
    if (destinationBits == 8 && sourceBits == 8 && copyIndices) {
        return {static_cast<COLORREF>(s.index), 0};
    }
    // Inverting acts on the source colour before it is combined: with Xor, a destination of 0 and
    // a source of 0x0000FF give 0xFFFF00.
    if (invert) v ^= 0xFFFFFF;
    // A monochrome destination ignores `op` and what was there before. A grey of 127 becomes ink,
    // 128 stays white.
    if (destinationBits == 1) {
        return {RgbToGray(RedOf(v), GreenOf(v), BlueOf(v)) < 128 ? 1u : 0u, 0};
    }
    if (destinationBits == 8) {
        // Combining works on colours and not on indices: the old index is looked up, combined with
        // the source colour, and the nearest entry of the result is taken.
        return {static_cast<COLORREF>(NearestIndex(Combine(op, kPalette[before.color], v))), 0};
    }
    const COLORREF color = Combine(op, before.color, v) & 0xFFFFFF;
    // The fourth byte is carried over from a 32-bit source to a 32-bit destination as it is,
    // without combining or inverting. From a 24-bit source it becomes 0.
    const BYTE fourth = destinationBits == 32 && sourceBits == 32 ? s.fourth : 0;
    return {color, fourth};
}

// The destination is larger than the mapped source, so there are pixels that must not change: at
// the scale of 1.137 used below, the 37 columns span about 42 of the 64.
constexpr int kSourceWidth = 37;
constexpr int kSourceHeight = 23;
constexpr int kDestinationWidth = 64;
constexpr int kDestinationHeight = 56;

// A slight rotation with a scale and an offset that keep pixel centres away from ties.
struct Matrix {
    // Maps a source point (x, y) to (a * x + b * y + c, d * x + e * y + f) in the destination. The
    // tests pass the six numbers on in this order.
    double a, b, c, d, e, f;
};

// The point (cx, cy) is where the source origin lands, not the centre of the turn: (0, 0) maps to
// (cx, cy) for any angle and scale.
Matrix Rotation(double degrees, double scale, double cx, double cy) {
    const double t = degrees * 3.141592653589793 / 180.0;
    return {scale * std::cos(t), -scale * std::sin(t), cx,
            scale * std::sin(t), scale * std::cos(t),  cy};
}

struct PairCase {
    int sourceBits;
    int destinationBits;
};

// Names the case in the trace of a failure, for example "24->8 op 0 inverted", as many cases share
// the same assertions.
std::string Describe(const PairCase& c, Op op, bool invert) {
    return std::to_string(c.sourceBits) + "->" + std::to_string(c.destinationBits) + " op " +
           std::to_string(static_cast<int>(op)) + (invert ? " inverted" : "");
}

void MakeRaster(CCompressRasterMono& raster, int width, int height, int bits, int salt) {
    if (bits == 1) {
        MakeMonoRaster(raster, width, height, salt);
    } else {
        MakeColorRaster(raster, width, height, bits, salt);
    }
}

// Runs one transform of the whole source and checks it against the model.
void CheckAgainstModel(const PairCase& c, Op op, bool invert, const Matrix& m,
                       uint32_t extraOptions = 0) {
    // The trace is attached to each failure in this scope, including those raised in the helpers
    // it calls.
    SCOPED_TRACE(Describe(c, op, invert));
    CCompressRasterMono source(nullptr);
    CCompressRasterMono destination(nullptr);
    // An 8-bit destination stores the nearest entry. With a source made of palette colours that
    // entry is exact, even after inverting, because each colour's complement is in the table as
    // well.
    const int sourceSalt = c.destinationBits == 8 ? kPaletteSalt : 1;
    MakeRaster(source, kSourceWidth, kSourceHeight, c.sourceBits, sourceSalt);
    // Another salt than the source has, so that a pixel left unwritten is unlikely to look like a
    // copied one.
    MakeRaster(destination, kDestinationWidth, kDestinationHeight, c.destinationBits, 2);
    Picture sourceBits(1, 1);
    Picture before(1, 1);
    // SampleAt does not describe monochrome images, so the bits the model needs are taken from the
    // raster itself.
    if (c.sourceBits == 1) sourceBits = ReadRaster(source);
    std::vector<Pixel> old;
    const Picture* monoBefore = nullptr;
    if (c.destinationBits == 1) {
        before = ReadRaster(destination);
        monoBefore = &before;
    }
    // Stored row by row, so the pixel at (x, y) is entry y * kDestinationWidth + x, which is how
    // the loop below looks it up.
    for (int y = 0; y < kDestinationHeight; ++y)
        for (int x = 0; x < kDestinationWidth; ++x)
            old.push_back(ReadPixel(destination, monoBefore, x, y));

    const POINT outline[] = {{0, 0},
                             {kSourceWidth - 1, 0},
                             {kSourceWidth - 1, kSourceHeight - 1},
                             {0, kSourceHeight - 1},
                             {0, 0}};
    // A copy of a 32-bit destination holds 24 bits; callers render into such images in place.
    if (c.destinationBits == 32) extraOptions |= kXformInPlaceIfPossible;
    // The outline is given in source pixels with the last column and row included, and its fifth
    // point repeats the first to close the figure.
    ASSERT_TRUE(destination.AffineTransformColor(&source, 5, outline,
                                                 OptionsOf(op, invert) | extraOptions, m.a, m.b,
                                                 m.c, m.d, m.e, m.f, 0, 0, nullptr))
        << TakeError();

    Picture after(1, 1);
    const Picture* monoAfter = nullptr;
    if (c.destinationBits == 1) {
        after = ReadRaster(destination);
        monoAfter = &after;
    }
    CAffineMap map;
    ASSERT_TRUE(map.Set(m.a, m.b, m.c, m.d, m.e, m.f));
    int checked = 0;
    for (int y = 0; y < kDestinationHeight; ++y) {
        for (int x = 0; x < kDestinationWidth; ++x) {
            double sx = 0, sy = 0;
            // The model goes backwards, from the destination pixel to the source position that
            // lands on it, so each destination pixel gets exactly one answer.
            map.InverseMap(&sx, &sy, x, y);
            const Pixel was = old[y * kDestinationWidth + x];
            const Pixel now = ReadPixel(destination, monoAfter, x, y);
            // Pixels near the outline belong to neither group and are not checked, as whether a
            // span includes them depends on rounding. For the columns, 1 to 35 count as inside,
            // and positions below -1.5 or above 37.5 as outside.
            const bool wellInside =
                sx >= 1 && sx <= kSourceWidth - 2 && sy >= 1 && sy <= kSourceHeight - 2;
            const bool farOutside =
                sx < -1.5 || sy < -1.5 || sx > kSourceWidth + 0.5 || sy > kSourceHeight + 0.5;
            if (farOutside) {
                ASSERT_EQ(now, was) << "outside at " << x << "," << y;
            } else if (wellInside) {
                // Rounds to the nearest sample: a position of 4.4 reads column 4, and 4.6 reads
                // column 5.
                const int column = static_cast<int>(std::floor(sx + 0.5));
                const int row = static_cast<int>(std::floor(sy + 0.5));
                const Sample s = SampleAt(column, row, sourceSalt, c.sourceBits);
                const Pixel want = Expected(c.sourceBits, c.destinationBits, op, invert, s,
                                            c.sourceBits == 1 && sourceBits.At(column, row), was,
                                            (extraOptions & kXformCopyIndices) != 0);
                ASSERT_EQ(now.color, want.color) << "at " << x << "," << y;
                ASSERT_EQ(now.fourth, want.fourth) << "at " << x << "," << y;
                ++checked;
            }
        }
    }
    // Keeps the test from passing on an empty overlap. An unscaled source has 35 * 21 = 735 inner
    // pixels, so a sound case stays well above this bound.
    EXPECT_GT(checked, 300);
}

// Its coefficients are not whole numbers, so this map does not take the integer copies that
// IntegerMapsMatchTheModel is for.
const Matrix kSlightRotation = Rotation(7.3, 1.137, 9.31, 6.77);

TEST(ColorTransform, EveryPairAndOperationMatchesTheModel) {
    const PairCase colourPairs[] = {{24, 24}, {8, 24}, {24, 32}, {32, 24}, {32, 32}, {1, 24}};
    for (const PairCase& c : colourPairs) {
        for (Op op : {Op::Copy, Op::And, Op::Or, Op::Xor}) {
            // Six pairs, four operations and two states of inverting make 48 transforms, each on
            // fresh rasters.
            for (bool invert : {false, true}) CheckAgainstModel(c, op, invert, kSlightRotation);
        }
    }
}

TEST(ColorTransform, PaletteAndMonochromeDestinationsMatchTheModel) {
    // Combining into a palette gives colours between its entries; only copies are exact there.
    for (const PairCase& c : {PairCase{24, 8}, PairCase{8, 8}, PairCase{1, 8}}) {
        for (bool invert : {false, true}) CheckAgainstModel(c, Op::Copy, invert, kSlightRotation);
    }
    // With copied indices the operation and the inverting must have no effect. Both are asked for
    // here to show that the index still arrives unchanged.
    CheckAgainstModel({8, 8}, Op::Xor, true, kSlightRotation, kXformCopyIndices);
    for (const PairCase& c : {PairCase{24, 1}, PairCase{8, 1}}) {
        for (bool invert : {false, true}) CheckAgainstModel(c, Op::Copy, invert, kSlightRotation);
    }
}

TEST(ColorTransform, IntegerMapsMatchTheModel) {
    // Translations, mirrors and quarter turns take the integer row and column copies.
    const Matrix maps[] = {{1, 0, 5, 0, 1, 3}, {-1, 0, 50, 0, 1, 2}, {0, -1, 30, 1, 0, 4},
                           {0, 1, 2, 1, 0, 1}, {1, 0, 4, 0, -1, 30}, {0, 1, 3, -1, 0, 44}};
    // The third map, for example, sends (x, y) to (30 - y, x + 4): the 23 source rows become
    // columns 8 to 30 and the 37 columns become rows 4 to 40, all within the destination.
    for (const Matrix& m : maps) {
        for (const PairCase& c : {PairCase{24, 24}, PairCase{8, 24}, PairCase{1, 24},
                                  PairCase{24, 1}, PairCase{8, 1}, PairCase{24, 8}}) {
            CheckAgainstModel(c, Op::Copy, false, m);
        }
        // Most pairs run as plain copies above. These two calls add inverting with Xor and the
        // copying of indices to the same integer maps.
        CheckAgainstModel({24, 24}, Op::Xor, true, m);
        CheckAgainstModel({8, 8}, Op::Copy, false, m, kXformCopyIndices);
    }
}

TEST(ColorTransform, FourQuarterTurnsRestoreTheImage) {
    constexpr int n = 29;
    for (int bits : {24, 8}) {
        CCompressRasterMono original(nullptr);
        MakeColorRaster(original, n, n, bits, 5);
        CCompressRasterMono a(nullptr);
        CCompressRasterMono b(nullptr);
        MakeColorRaster(a, n, n, bits, 5);
        // The second raster starts with other contents, so a pixel missed by a turn would carry a
        // foreign value into the result.
        MakeColorRaster(b, n, n, bits, 6);
        const POINT outline[] = {{0, 0}, {n - 1, 0}, {n - 1, n - 1}, {0, n - 1}, {0, 0}};
        CCompressRasterMono* from = &a;
        CCompressRasterMono* to = &b;
        for (int turn = 0; turn < 4; ++turn) {
            // The map sends (x, y) to (28 - y, x), which turns the 29 by 29 square onto itself
            // with no pixel lost. Copying indices keeps 8-bit pixels exact, without a search for
            // the nearest colour at each turn.
            ASSERT_TRUE(to->AffineTransformColor(from, 5, outline, kXformCopyIndices, 0, -1, n - 1,
                                                 1, 0, 0, 0, 0, nullptr))
                << TakeError();
            std::swap(from, to);
        }
        // The last turn wrote into `a`, and the swap after it made `from` point there, so `from`
        // is the image turned four times.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                ASSERT_EQ(ReadPixel(*from, nullptr, x, y), ReadPixel(original, nullptr, x, y))
                    << bits << " bits at " << x << "," << y;
    }
}

TEST(ColorTransform, BottomUpSourceTurnsLikeItsTopDownCopy) {
    constexpr int n = 21;
    CCompressRasterMono topDown(nullptr);
    CCompressRasterMono bottomUp(nullptr);
    MakeColorRaster(topDown, n, n, 24, 7);
    ASSERT_TRUE(bottomUp.CreateColor(n, n, 24, nullptr, 0, nullptr, true));
    // Set before the rows are filled, so that they are written through the same row order in which
    // the transform later finds them.
    bottomUp.GetBitmap()->SetBottomUp(true);
    for (int y = 0; y < n; ++y) {
        // Copies the 63 bytes of the pixels and leaves out any padding at the end of the row.
        std::memcpy(bottomUp.GetBitmap()->GetRowAddress(y), topDown.GetBitmap()->GetRowAddress(y),
                    3 * n);
    }
    const POINT outline[] = {{0, 0}, {n - 1, 0}, {n - 1, n - 1}, {0, n - 1}, {0, 0}};
    for (const Matrix& m : {Matrix{0, -1, n - 1, 1, 0, 0}, Matrix{0, 1, 0, -1, 0, n - 1},
                            Matrix{0.98, -0.2, 3.3, 0.2, 0.98, 1.7}}) {
        CCompressRasterMono first(nullptr);
        CCompressRasterMono second(nullptr);
        // Both destinations begin with the same pixels, so the comparison holds for the part
        // outside the mapped region as well.
        MakeColorRaster(first, n + 6, n + 6, 24, 8);
        MakeColorRaster(second, n + 6, n + 6, 24, 8);
        ASSERT_TRUE(first.AffineTransformColor(&topDown, 5, outline, 0, m.a, m.b, m.c, m.d, m.e,
                                               m.f, 0, 0, nullptr));
        ASSERT_TRUE(second.AffineTransformColor(&bottomUp, 5, outline, 0, m.a, m.b, m.c, m.d, m.e,
                                                m.f, 0, 0, nullptr));
        for (int y = 0; y < n + 6; ++y)
            for (int x = 0; x < n + 6; ++x)
                ASSERT_EQ(ReadPixel(first, nullptr, x, y), ReadPixel(second, nullptr, x, y));
    }
}

TEST(ColorTransform, IdentityCopiesTheSourceExactly) {
    CCompressRasterMono source(nullptr);
    CCompressRasterMono destination(nullptr);
    MakeColorRaster(source, kSourceWidth, kSourceHeight, 24, 3);
    MakeColorRaster(destination, kSourceWidth, kSourceHeight, 24, 4);
    const POINT outline[] = {{0, 0},
                             {kSourceWidth - 1, 0},
                             {kSourceWidth - 1, kSourceHeight - 1},
                             {0, kSourceHeight - 1},
                             {0, 0}};
    ASSERT_TRUE(
        destination.AffineTransformColor(&source, 5, outline, 0, 1, 0, 0, 0, 1, 0, 0, 0, nullptr));
    // Compares the 111 bytes of pixels in each row; bytes that pad the row are not part of the
    // promise.
    for (int y = 0; y < kSourceHeight; ++y)
        ASSERT_EQ(std::memcmp(destination.GetBitmap()->GetRowAddress(y),
                              source.GetBitmap()->GetRowAddress(y), 3 * kSourceWidth),
                  0);
}

TEST(ColorTransform, TasksGiveTheSinglePassImage) {
    const auto render = [](int tasks, uint32_t options) {
        // The task count is global and applies to whatever runs next, so it goes back to 1 right
        // after the transform and before the checks.
        g_TaskCount = tasks;
        CCompressRasterMono source(nullptr);
        CCompressRasterMono destination(nullptr);
        MakeColorRaster(source, kSourceWidth, kSourceHeight, 24, 1);
        MakeColorRaster(destination, kDestinationWidth, kDestinationHeight, 24, 2);
        const POINT outline[] = {{0, 0},
                                 {kSourceWidth - 1, 0},
                                 {kSourceWidth - 1, kSourceHeight - 1},
                                 {0, kSourceHeight - 1},
                                 {0, 0}};
        const Matrix& m = kSlightRotation;
        // The lambda returns a value, and the ASSERT macros can be used in void functions only,
        // hence EXPECT.
        EXPECT_TRUE(destination.AffineTransformColor(&source, 5, outline, options, m.a, m.b, m.c,
                                                     m.d, m.e, m.f, 0, 0, nullptr));
        g_TaskCount = 1;
        // When recording is asked for, there has to be an entry for each of the 56 destination
        // rows, whether or not the image reaches them.
        if (options & kXformRecordLinePositions) {
            EXPECT_EQ(destination.GetLinePositionCount(0), kDestinationHeight);
        }
        std::vector<Pixel> pixels;
        for (int y = 0; y < kDestinationHeight; ++y)
            for (int x = 0; x < kDestinationWidth; ++x)
                pixels.push_back(ReadPixel(destination, nullptr, x, y));
        return pixels;
    };
    // Line positions are kept while the spans are recorded, not by the tasks.
    for (uint32_t options : {0u, uint32_t{kXformFine}, uint32_t{kXformRecordLinePositions}}) {
        // The single-task image is the reference. It is computed anew for each option, since fine
        // rendering gives other pixels than nearest sampling.
        const std::vector<Pixel> single = render(1, options);
        EXPECT_EQ(render(4, options), single);
        EXPECT_EQ(render(10, options), single);
        EXPECT_EQ(render(19, options), single);
    }
}

TEST(ColorTransform, TasksWithFewerSpansThanTasks) {
    // Four tasks share three rows here, so at least one has nothing to do, and the image must
    // still come out complete.
    g_TaskCount = 4;
    CCompressRasterMono source(nullptr);
    CCompressRasterMono destination(nullptr);
    MakeColorRaster(source, 8, 8, 24, 1);
    MakeColorRaster(destination, 20, 20, 24, 2);
    // Three rows of one span each.
    const POINT outline[] = {{0, 0}, {7, 0}, {7, 2}, {0, 2}, {0, 0}};
    EXPECT_TRUE(
        destination.AffineTransformColor(&source, 5, outline, 0, 1, 0, 3, 0, 1, 4, 0, 0, nullptr))
        << TakeError();
    g_TaskCount = 1;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(ReadPixel(destination, nullptr, x + 3, y + 4).color,
                      SampleAt(x, y, 1, 24).color);
}

TEST(ColorTransform, FigureMoveLeavesTheBackgroundBehind) {
    CCompressRasterMono raster(nullptr);
    MakeColorRaster(raster, 30, 20, 24, 9);
    std::vector<Pixel> before;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) before.push_back(ReadPixel(raster, nullptr, x, y));
    const POINT outline[] = {{2, 2}, {9, 2}, {9, 7}, {2, 7}, {2, 2}};
    // Without a source the raster transforms itself. The figure covers columns 2 to 9 and rows 2
    // to 7; moved by (15, 10), it lands on columns 17 to 24 and rows 12 to 17, clear of its old
    // place.
    ASSERT_TRUE(raster.AffineTransformColor(nullptr, 5, outline, kXformMoveFigure, 1, 0, 15, 0, 1,
                                            10, 0, 0, nullptr))
        << TakeError();
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            const Pixel now = ReadPixel(raster, nullptr, x, y);
            if (x >= 17 && x <= 24 && y >= 12 && y <= 17) {
                // Undoes the move: the pixel now at (17, 12) has to be the one that was at (2, 2).
                EXPECT_EQ(now, before[(y - 10) * 30 + x - 15]) << x << "," << y;
            } else if (x >= 2 && x <= 9 && y >= 2 && y <= 7) {
                // The place the figure left is painted white, and nothing else in the raster
                // changes.
                EXPECT_EQ(now.color, 0xFFFFFFu) << x << "," << y;
            } else {
                EXPECT_EQ(now, before[y * 30 + x]) << x << "," << y;
            }
        }
    }
}

// A raster that is its own source is read whole before it is written, even when rendering in
// place is asked for.
TEST(ColorTransform, AMirrorOfARasterOntoItselfReadsTheUnchangedPixels) {
    constexpr int kWidth = 16, kHeight = 4;
    CCompressRasterMono raster(nullptr);
    MakeColorRaster(raster, kWidth, kHeight, 24, 9);
    std::vector<Pixel> before;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) before.push_back(ReadPixel(raster, nullptr, x, y));
    const POINT outline[] = {
        {0, 0}, {kWidth - 1, 0}, {kWidth - 1, kHeight - 1}, {0, kHeight - 1}, {0, 0}};
    // The map sends column x to 15 - x. A copy made within the row from left to right would
    // overwrite column 0 with pixel 15 and later read that value back for column 15, so half of
    // the row would be lost.
    ASSERT_TRUE(raster.AffineTransformColor(nullptr, 5, outline, kXformInPlace, -1, 0, kWidth - 1,
                                            0, 1, 0, 0, 0, nullptr))
        << TakeError();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(ReadPixel(raster, nullptr, x, y), before[y * kWidth + kWidth - 1 - x])
                << x << "," << y;
}

TEST(ColorTransform, MovingOutOfASeparateSourceErasesItThoughTheDestinationIsKept) {
    // With kXformNoCopyBack the destination must stay as it was, but the source is erased in both
    // runs: erasing does not depend on the result being written.
    for (uint32_t keep : {0u, uint32_t{kXformNoCopyBack}}) {
        CCompressRasterMono source(nullptr);
        CCompressRasterMono destination(nullptr);
        MakeColorRaster(source, 20, 16, 24, 1);
        MakeColorRaster(destination, 20, 16, 24, 2);
        const POINT outline[] = {{2, 3}, {8, 3}, {8, 9}, {2, 9}, {2, 3}};
        ASSERT_TRUE(destination.AffineTransformColor(&source, 5, outline, kXformMoveFigure | keep,
                                                     1, 0, 9, 0, 1, 4, 0, 0, nullptr))
            << TakeError();
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 20; ++x) {
                const bool erased = x >= 2 && x <= 8 && y >= 3 && y <= 9;
                EXPECT_EQ(ReadPixel(source, nullptr, x, y).color,
                          erased ? 0xFFFFFFu : SampleAt(x, y, 1, 24).color);
                // The figure of columns 2 to 8 and rows 3 to 9 moves by (9, 4) to columns 11 to 17
                // and rows 7 to 13, provided that it is written at all.
                const bool drawn = !keep && x >= 11 && x <= 17 && y >= 7 && y <= 13;
                EXPECT_EQ(
                    ReadPixel(destination, nullptr, x, y).color,
                    drawn ? SampleAt(x - 9, y - 4, 1, 24).color : SampleAt(x, y, 2, 24).color);
            }
        }
    }
}

TEST(ColorTransform, ClearPaintsTheDestinationOutsideTheRegion) {
    CCompressRasterMono source(nullptr);
    CCompressRasterMono destination(nullptr);
    MakeColorRaster(source, 10, 10, 24, 1);
    MakeColorRaster(destination, 30, 30, 24, 2);
    const POINT outline[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}};
    ASSERT_TRUE(destination.AffineTransformColor(&source, 5, outline, kXformClearDestination, 1, 0,
                                                 5, 0, 1, 5, 0, 0, nullptr));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // The ten by ten source moves by 5 each way. All the other pixels, whatever they held
            // before, have to be white.
            const bool mapped = x >= 5 && x <= 14 && y >= 5 && y <= 14;
            EXPECT_EQ(ReadPixel(destination, nullptr, x, y).color,
                      mapped ? SampleAt(x - 5, y - 5, 1, 24).color : 0xFFFFFFu);
        }
    }
}

TEST(ColorTransform, EdgeSamplesTakeTheBackgroundOrTheExtendedEdge) {
    // A region wider than the source: destination columns whose centres map to -0.9 take
    // column 0, those at -1.6 the background, or column 0 when edges are extended.
    for (bool extend : {false, true}) {
        CCompressRasterMono source(nullptr);
        CCompressRasterMono destination(nullptr);
        MakeColorRaster(source, 6, 6, 24, 1);
        MakeColorRaster(destination, 20, 20, 24, 2);
        const POINT outline[] = {{-3, 0}, {8, 0}, {8, 5}, {-3, 5}, {-3, 0}};
        const double shift = 5.6;  // destination x = source x + 5.6
        // The outline reaches from column -3 to 8 although the source has columns 0 to 5, so the
        // spans ask for samples that do not exist on both sides.
        ASSERT_TRUE(destination.AffineTransformColor(&source, 5, outline,
                                                     extend ? uint32_t{kXformExtendEdge} : 0u, 1, 0,
                                                     shift, 0, 1, 0, 0, 0, nullptr))
            << TakeError();
        // Destination 4 maps to -1.6, 5 to -0.6 (column 0), 11 to 5.4 (column 5).
        EXPECT_EQ(ReadPixel(destination, nullptr, 4, 2).color,
                  extend ? SampleAt(0, 2, 1, 24).color : 0xFFFFFFu);
        EXPECT_EQ(ReadPixel(destination, nullptr, 5, 2).color, SampleAt(0, 2, 1, 24).color);
        EXPECT_EQ(ReadPixel(destination, nullptr, 11, 2).color, SampleAt(5, 2, 1, 24).color);
        // Destination 3 maps to -2.6 and gets the background in both runs, so extending the edge
        // helps at -1.6 but no longer at -2.6.
        EXPECT_EQ(ReadPixel(destination, nullptr, 3, 2).color, 0xFFFFFFu);
    }
}

TEST(ColorTransform, FailuresLeaveTheirMessages) {
    CCompressRasterMono source(nullptr);
    CCompressRasterMono destination(nullptr);
    MakeColorRaster(source, 10, 10, 24, 1);
    MakeColorRaster(destination, 10, 10, 8, 2);
    const POINT outline[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}};
    // The matrix is singular: 1 * 4 - 2 * 2 = 0, so the figure collapses onto a line and the map
    // has no inverse.
    EXPECT_FALSE(
        destination.AffineTransformColor(&source, 5, outline, 0, 1, 2, 0, 2, 4, 0, 0, 0, nullptr));
    EXPECT_EQ(TakeError(), "頂点の指定が、正しくありません。");
    // A scale of 1e9 takes column 9 to 9e9, beyond the range of a 32-bit coordinate.
    EXPECT_FALSE(destination.AffineTransformColor(&source, 5, outline, 0, 1e9, 0, 0, 0, 1, 0, 0, 0,
                                                  nullptr));
    EXPECT_EQ(TakeError(), "座標値の計算が、できません。");
    // The integer copies come first; a slanted span reaches the fine kernels.
    EXPECT_FALSE(destination.AffineTransformColor(&source, 5, outline, kXformFine, 0.9, -0.1, 1,
                                                  0.1, 0.9, 0, 0, 0, nullptr));
    EXPECT_EQ(TakeError(),
              "出力先のラスターが、256色の場合には、ファインモードでの転送は、できません。");
    // Moving erases the figure in the source, and here the outline is said to be in destination
    // coordinates; the two cannot be combined.
    EXPECT_FALSE(source.AffineTransformColor(nullptr, 5, outline,
                                             kXformMoveFigure | kXformDestinationPoints, 1, 0, 0, 0,
                                             1, 0, 0, 0, nullptr));
    EXPECT_EQ(TakeError(),
              "図形の移動では、変換される領域に、デスティネーション側のイメージを指定することには、"
              "対応していません。");
    // Outlines that map onto one row fail the closed-figure check.
    const POINT flat[] = {{0, 0}, {9, 0}, {9, 1}, {0, 1}, {0, 0}};
    // The scale of 0.01 squeezes source rows 0 and 1 onto destination row 0. Just the presence of
    // a message is checked, not its wording.
    EXPECT_FALSE(
        destination.AffineTransformColor(&source, 5, flat, 0, 1, 0, 0, 0, 0.01, 0, 0, 0, nullptr));
    EXPECT_FALSE(TakeError().empty());
}

TEST(ColorTransform, UnsupportedPairsAreRefused) {
    CCompressRasterMono mono(nullptr);
    MakeMonoRaster(mono, 10, 10, 1);
    CCompressRasterMono wide(nullptr);
    MakeColorRaster(wide, 10, 10, 32, 2);
    CCompressRasterMono indexed(nullptr);
    MakeColorRaster(indexed, 10, 10, 8, 3);
    const POINT outline[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}};
    // The in-place flag is set as in the other tests with 32-bit destinations, so the refusal is
    // due to the pair of depths, 1 to 32 bits.
    EXPECT_FALSE(wide.AffineTransformColor(&mono, 5, outline, kXformInPlaceIfPossible, 1, 0, 0, 0,
                                           1, 0, 0, 0, nullptr));
    EXPECT_EQ(TakeError(), "対応していないカラータイプ間のコピーです。");
    EXPECT_FALSE(
        indexed.AffineTransformColor(&wide, 5, outline, 0, 1, 0, 0, 0, 1, 0, 0, 0, nullptr));
    EXPECT_EQ(TakeError(), "対応していないカラータイプ間のコピーです。");
}

TEST(ColorTransform, MonochromeTransformSendsColourRastersToTheEngine) {
    // A colour source into a monochrome raster is binarised, not read as row codes.
    CCompressRasterMono source(nullptr);
    MakeColorRaster(source, 16, 12, 24, 1);
    CCompressRasterMono mono(nullptr);
    // The raster starts blank, so ink found later has come from the transform.
    FillRaster(mono, Picture(20, 20));
    const POINT outline[] = {{0, 0}, {15, 0}, {15, 11}, {0, 11}, {0, 0}};
    ASSERT_TRUE(mono.AffineTransform(&source, 5, outline, 0, 1, 0, 2, 0, 1, 3, 0, 0, nullptr))
        << TakeError();
    const Picture result = ReadRaster(mono);
    int ink = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            const COLORREF c = SampleAt(x, y, 1, 24).color;
            // The source moves by (2, 3). Ink stands where the grey of the colour is below 128,
            // the same rule as in Expected.
            ASSERT_EQ(result.At(x + 2, y + 3), RgbToGray(RedOf(c), GreenOf(c), BlueOf(c)) < 128);
        }
    }
    ink = result.CountInk();
    // An image that turned out all white would make the comparison above say little, so some ink
    // is required.
    EXPECT_GT(ink, 0);
    // Colour to colour through the rectangle entry equals the engine's own call.
    CCompressRasterMono first(nullptr);
    CCompressRasterMono second(nullptr);
    MakeColorRaster(first, 20, 20, 24, 2);
    MakeColorRaster(second, 20, 20, 24, 2);
    // The rectangle's corners replace the outline, and the remaining arguments match the call
    // below: a mirror that sends x to 17 - x, together with a move down by one row.
    ASSERT_TRUE(first.AffineTransformRectColor(&source, 0, 0, 15, 11, 0, -1, 0, 17, 0, 1, 1, 0, 0,
                                               0, nullptr));
    ASSERT_TRUE(
        second.AffineTransformColor(&source, 5, outline, 0, -1, 0, 17, 0, 1, 1, 0, 0, nullptr));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(ReadPixel(first, nullptr, x, y), ReadPixel(second, nullptr, x, y));
    // Agreement alone would also hold if neither call drew anything. The source corner (0, 0) has
    // to appear at (17 - 0, 0 + 1).
    EXPECT_EQ(ReadPixel(first, nullptr, 17, 1).color, SampleAt(0, 0, 1, 24).color);
}

TEST(ColorTransform, ToneTablesTurnColoursIntoTheirGreyBetweenTheRasterColours) {
    CCompressRasterMono source(nullptr);
    CCompressRasterMono destination(nullptr);
    MakeColorRaster(source, 12, 9, 24, 1);
    MakeColorRaster(destination, 12, 9, 24, 2);
    const POINT outline[] = {{0, 0}, {11, 0}, {11, 8}, {0, 8}, {0, 0}};
    // No colours were set on the rasters, so the tones run from black to white and each pixel
    // should come out as its own grey in all three channels.
    ASSERT_TRUE(destination.AffineTransformColor(&source, 5, outline, kXformToneTable, 1, 0, 0, 0,
                                                 1, 0, 0, 0, nullptr));
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            const COLORREF c = SampleAt(x, y, 1, 24).color;
            const BYTE g = RgbToGray(RedOf(c), GreenOf(c), BlueOf(c));
            ASSERT_EQ(ReadPixel(destination, nullptr, x, y).color, MakeColor(g, g, g));
        }
    }
}

// A uniform mid grey reduced to black and white comes out about half black, by error diffusion
// into a palette and by binarising into a monochrome raster.
TEST(ColorTransform, DiffusionAndBinarisingSpreadMidGrey) {
    constexpr int side = 40;
    CCompressRasterMono source(nullptr);
    ASSERT_TRUE(source.CreateColor(side, side, 24, nullptr, 0, nullptr, true));
    // All three channels have the same value, so the bytes of a row can be set at once; this is
    // done per row because rows need not follow each other in memory.
    for (int y = 0; y < side; ++y) std::memset(source.GetBitmap()->GetRowAddress(y), 128, 3 * side);
    const POINT outline[] = {{0, 0}, {side - 1, 0}, {side - 1, side - 1}, {0, side - 1}, {0, 0}};

    // Entry 0 is black and the other 255 are white, so the diffusion has just two colours to
    // choose from and any index other than 0 means white.
    std::vector<COLORREF> blackWhite(256, MakeColor(255, 255, 255));
    blackWhite[0] = MakeColor(0, 0, 0);
    CCompressRasterMono indexed(nullptr);
    ASSERT_TRUE(indexed.CreateColor(side, side, 8, nullptr, 256, blackWhite.data(), true));
    ASSERT_TRUE(indexed.AffineTransformColor(&source, 5, outline, kXformDiffuseError, 1, 0, 0, 0, 1,
                                             0, 0, 0, nullptr))
        << TakeError();
    int black = 0;
    // For an 8-bit raster `color` holds the index, so comparing with 0 counts the pixels that use
    // the black entry.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) black += ReadPixel(indexed, nullptr, x, y).color == 0;
    // About 800 of the 1600 pixels should be black, give or take 160. The exact pattern is left
    // open.
    EXPECT_NEAR(black, side * side / 2.0, side * side / 10.0);

    CCompressRasterMono mono(nullptr);
    FillRaster(mono, Picture(side, side));
    ASSERT_TRUE(mono.AffineTransformColor(&source, 5, outline, kXformMonoThreshold, 1, 0, 0, 0, 1,
                                          0, 0, 0, nullptr))
        << TakeError();
    EXPECT_NEAR(ReadRaster(mono).CountInk(), side * side / 2.0, side * side / 10.0);
    // Without binarising, 128 is not below the threshold: all white.
    CCompressRasterMono plain(nullptr);
    FillRaster(plain, Picture(side, side));
    ASSERT_TRUE(
        plain.AffineTransformColor(&source, 5, outline, 0, 1, 0, 0, 0, 1, 0, 0, 0, nullptr));
    EXPECT_EQ(ReadRaster(plain).CountInk(), 0);
}

// Small and one-pixel sources under many maps, nearest and fine: every span end near a border
// is exercised, and each run succeeds or fails with the fine mode's refusal or a collapsed outline.
TEST(ColorTransform, BorderSweepOverSmallSources) {
    // A source one pixel wide or high has no inner pixels, so each sample taken from it lies at a
    // border.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {3, 7}};
    const PairCase pairs[] = {{24, 24}, {8, 24}, {32, 24}, {24, 32}, {32, 32}, {8, 8}, {24, 1}};
    int runs = 0;
    for (auto [width, height] : sizes) {
        for (const PairCase& c : pairs) {
            for (int k = 0; k < 12; ++k) {
                for (bool fine : {false, true}) {
                    CCompressRasterMono source(nullptr);
                    CCompressRasterMono destination(nullptr);
                    MakeRaster(source, width, height, c.sourceBits, 3);
                    MakeRaster(destination, 17, 15, c.destinationBits, 4);
                    // Over the twelve steps the angle goes from 0 to 348.7 degrees and the scale
                    // from 0.4 to 5.35. At the small end a source may shrink to nothing, which the
                    // test accepts when the message says so.
                    const Matrix m =
                        Rotation(k * 31.7, 0.4 + 0.45 * k, 3.3 + 0.37 * k, 2.1 + 0.29 * k);
                    // The outline lies one pixel outside the source on each side, so spans begin
                    // and end on positions that have no sample.
                    const POINT outline[] = {
                        {-1, -1}, {width, -1}, {width, height}, {-1, height}, {-1, -1}};
                    uint32_t options = fine ? uint32_t{kXformFine} : 0u;
                    if (c.destinationBits == 32) options |= kXformInPlaceIfPossible;
                    // Steps 0, 3, 6 and 9 extend the edge, and steps 1, 5 and 9 invert and combine
                    // with Xor, so step 9 does both.
                    if (k % 3 == 0) options |= kXformExtendEdge;
                    if (k % 4 == 1) options |= kXformRopXor | kXformInvert;
                    const bool done = destination.AffineTransformColor(
                        &source, 5, outline, options, m.a, m.b, m.c, m.d, m.e, m.f, 0, 0, nullptr);
                    const std::string message = TakeError();
                    const bool refused =
                        message.find("ファインモード") != std::string::npos ||
                        message == "指定された閉図形に、面積（領域）がありません。";
                    // The pixels are not compared here. The sweep asks that a run either succeeds
                    // or fails with one of the two expected messages.
                    EXPECT_TRUE(done || refused)
                        << message << " " << width << "x" << height << " " << k;
                    ++runs;
                }
            }
        }
    }
    // 5 sizes, 7 pairs, 12 maps and 2 modes make 840 runs; fewer would mean that a loop was left
    // early.
    EXPECT_EQ(runs, 5 * 7 * 12 * 2);
}

// Fills a raster without assertions, for runs under a failing allocation.
bool MakeQuietly(CCompressRasterMono& raster, int side, int bits) {
    // Returns false where MakeColorRaster would assert: under a failing allocation this is an
    // expected outcome and must not fail the test.
    if (!raster.CreateColor(side, side, bits, nullptr, bits == 8 ? 256 : 0,
                            bits == 8 ? kPalette.data() : nullptr, true)) {
        return false;
    }
    for (int y = 0; y < side; ++y) {
        BYTE* row = raster.GetBitmap()->GetRowAddress(y);
        // The row address is tested before use, because memory for it may be what could not be
        // had.
        if (!row) return false;
        // Writes plain bytes over the whole row. In an 8-bit image each of them is a valid index,
        // as the palette has all 256 entries.
        for (int i = 0; i < side * bits / 8; ++i) row[i] = static_cast<BYTE>(Hash(i, y, bits));
    }
    return true;
}

TEST(ColorTransform, AFailedAllocationFailsWithItsRecord) {
    // A figure moved out of a separate source into a palette image with error diffusion and
    // tone tables: temporary copies, palettes, converters and the write-back all allocate.
    int failures = 0;
    const auto runs = ForEachFailingAllocation(
        [] {
            CCompressRasterMono source(nullptr);
            CCompressRasterMono destination(nullptr);
            // A failure while the rasters are being set up ends the run early and is judged by the
            // same rule as one in the transform: it has to leave an error pending.
            if (!MakeQuietly(source, 12, 24) || !MakeQuietly(destination, 16, 8))
                return std::pair{false, IsErrorPending()};
            const POINT outline[] = {{1, 1}, {10, 1}, {10, 9}, {1, 9}, {1, 1}};
            // A rotation without scaling, as 0.96 * 0.96 + 0.28 * 0.28 = 1. It is slanted, so the
            // run does not end in the integer copies.
            const bool done = destination.AffineTransformColor(
                &source, 5, outline, kXformMoveFigure | kXformDiffuseError | kXformToneTable, 0.96,
                -0.28, 4.5, 0.28, 0.96, 0.5, 0, 0, nullptr);
            return std::pair{done, IsErrorPending()};
        },
        [&](std::pair<bool, bool> outcome) {
            // A bitmap that cannot have one block takes its rows one by one and goes on; any
            // other failure ends the transform with its message.
            EXPECT_NE(outcome.first, outcome.second);
            failures += !outcome.first;
            // Clears the error so that the next run is judged by its own outcome.
            ResetError();
        });
    EXPECT_GT(failures, 10);
    // At least one run has to succeed, which shows that the call works when memory suffices.
    EXPECT_GT(runs, failures);
}

// A destination whose owner cancels once it has been asked a number of times.
class CCancellingRaster : public CCompressRasterMono {
public:
    explicit CCancellingRaster(int answersBeforeCancel) : m_answers(answersBeforeCancel) {}
    // With 5, the first five questions are answered with no and the sixth and all later ones with
    // yes, since the count goes on falling below zero.
    bool OnProcessCheckCancel() override { return m_answers-- <= 0; }

private:
    int m_answers;
};

TEST(ColorTransform, CancelChangesNothingUnlessRenderingInPlace) {
    // The previous interval is kept and put back at the end of the test, as the setting is shared
    // by all that follows.
    const int interval = SetProgressInterval(0);
    for (bool inPlace : {false, true}) {
        CCompressRasterMono source(nullptr);
        MakeColorRaster(source, kSourceWidth, kSourceHeight, 24, 1);
        // Allowing five answers lets the transform get under way before it is stopped; a refusal
        // at the first question would leave nothing drawn in either mode.
        CCancellingRaster destination(5);
        MakeColorRaster(destination, kDestinationWidth, kDestinationHeight, 24, 2);
        std::vector<Pixel> before;
        for (int y = 0; y < kDestinationHeight; ++y)
            for (int x = 0; x < kDestinationWidth; ++x)
                before.push_back(ReadPixel(destination, nullptr, x, y));
        const POINT outline[] = {{0, 0},
                                 {kSourceWidth - 1, 0},
                                 {kSourceWidth - 1, kSourceHeight - 1},
                                 {0, kSourceHeight - 1},
                                 {0, 0}};
        const Matrix& m = kSlightRotation;
        EXPECT_FALSE(destination.AffineTransformColor(
            &source, 5, outline, inPlace ? uint32_t{kXformInPlaceIfPossible} : 0u, m.a, m.b, m.c,
            m.d, m.e, m.f, 0, 0, nullptr));
        EXPECT_TRUE(IsErrorCancel());
        ResetError();
        int changed = 0;
        for (int y = 0; y < kDestinationHeight; ++y)
            for (int x = 0; x < kDestinationWidth; ++x)
                changed +=
                    !(ReadPixel(destination, nullptr, x, y) == before[y * kDestinationWidth + x]);
        // In place, what was rendered before the cancel stays in the destination. Otherwise the
        // work is done on a copy, which is given up, and the destination keeps every pixel.
        if (inPlace) {
            EXPECT_GT(changed, 0);
        } else {
            EXPECT_EQ(changed, 0);
        }
    }
    SetProgressInterval(interval);
}

// A map whose inverse fails left of a column, as a correction map may.
class CPartialMap : public CAffineMap {
public:
    bool InverseMap(double* outX, double* outY, double x, double y) const override {
        // Reports an error and leaves both outputs unset, so a caller must not use them after a
        // failure.
        if (x < 4) return ReportError("no inverse");
        return CAffineMap::InverseMap(outX, outY, x, y);
    }
};

TEST(ColorTransform, UnmappableEndsAreSkippedWithAWarning) {
    CCompressRasterMono source(nullptr);
    CCompressRasterMono destination(nullptr);
    MakeColorRaster(source, 12, 12, 24, 1);
    MakeColorRaster(destination, 12, 12, 24, 2);
    // Taken before the transform, for column 3 is the last one without an inverse and must keep
    // this colour.
    const COLORREF untouched = ReadPixel(destination, nullptr, 3, 5).color;
    CPartialMap map;
    ASSERT_TRUE(map.Set(1, 0, 0, 0, 1, 0));
    RASTER_TRANSFORM_WARNING warning = {};
    const POINT outline[] = {{0, 0}, {11, 0}, {11, 11}, {0, 11}, {0, 0}};
    // Although the map reports errors for columns 0 to 3, the transform as a whole succeeds, and
    // the loss is told through the warning structure.
    ASSERT_TRUE(
        destination.TransformRasterRegion(&map, &source, 5, outline, 0, 0, "", nullptr, &warning))
        << TakeError();
    EXPECT_EQ(warning.bSet, 1);
    EXPECT_EQ(warning.bUnmappableArea, 1);
    EXPECT_EQ(ReadPixel(destination, nullptr, 3, 5).color, untouched);
    // Column 4 is the first that can be mapped; under this identity map it must hold the source
    // pixel of the same position.
    EXPECT_EQ(ReadPixel(destination, nullptr, 4, 5).color, SampleAt(4, 5, 1, 24).color);
}

}  // namespace
}  // namespace qmtrace
