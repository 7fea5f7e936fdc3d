// The fine span kernels against a slow per-pixel model of the bilinear sampling, for every
// kernel, combining mode and inversion, over top-down, bottom-up and row-table bitmaps, and
// against values worked out by hand at the edges of the source and in the transparent modes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/color/Palette.h"
#include "foundation/ErrorRecord.h"
#include "rasterops/transform/AffineMap.h"
#include "rasterops/transform/BackgroundColorPara.h"
#include "rasterops/transform/RasterTransformOp.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"

namespace qmtrace {
namespace {

using Kernel = bool (CRasterTransformOp::*)(TRANSFORM_SPAN_RESULT*, double, double, double, double,
                                            int, int, int, int);

// ---- Images kept as plain pixels ------------------------------------------------------------

using Pixel = std::array<BYTE, 4>;  // blue, green, red, fourth; an 8-bit pixel uses [0]

enum class Storage { TopDown, BottomUp, RowTable };

struct Image {
    int width = 0;
    int height = 0;
    int bits = 24;
    std::vector<Pixel> pixels;

    Pixel& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Pixel& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Image RandomImage(int width, int height, int bits, std::mt19937& random) {
    // Few levels, so that the key box catches some pixels and ties at .5 occur.
    static constexpr BYTE kLevels[] = {0, 1, 10, 11, 100, 200, 229, 230, 240, 255};
    Image image{width, height, bits, std::vector<Pixel>(static_cast<size_t>(width) * height)};
    std::uniform_int_distribution<int> level(0, 9);
    std::uniform_int_distribution<int> index(0, 255);
    for (Pixel& p : image.pixels) {
        if (bits == 8) {
            p = {static_cast<BYTE>(index(random)), 0, 0, 0};
        } else {
            for (BYTE& channel : p) channel = kLevels[level(random)];
        }
    }
    return image;
}

int BytesPerPixel(int bits) {
    return bits / 8;
}

// The image as a CBitmapS whose rows lie as `storage` says. The rows are written at their
// memory places directly, so that the kernels' row addressing is checked, not assumed.
std::unique_ptr<CBitmapS> MakeBitmap(const Image& image, Storage storage) {
    auto bitmap = std::make_unique<CBitmapS>();
    bool created = false;
    if (storage == Storage::RowTable) {
        const FailingAllocation failure(0);  // the pixel block: the rows come one by one
        created =
            bitmap->Create(image.width, image.height, 1, image.bits, 400, 400, true, false, true);
    } else {
        created =
            bitmap->Create(image.width, image.height, 1, image.bits, 400, 400, true, false, false);
    }
    EXPECT_TRUE(created);
    EXPECT_FALSE(IsErrorPending());
    if (storage == Storage::RowTable) {
        EXPECT_NE(bitmap->GetRowTable(), nullptr);
    }
    if (storage == Storage::BottomUp) bitmap->SetBottomUp(true);
    const int bytes = BytesPerPixel(image.bits);
    for (int y = 0; y < image.height; ++y) {
        BYTE* row = nullptr;
        switch (storage) {
            case Storage::TopDown:
                row = bitmap->GetPixels() + static_cast<ptrdiff_t>(y) * bitmap->GetRowBytes();
                break;
            case Storage::BottomUp:
                row = bitmap->GetPixels() +
                      static_cast<ptrdiff_t>(image.height - 1 - y) * bitmap->GetRowBytes();
                break;
            case Storage::RowTable: row = bitmap->GetRowTable()[y]; break;
        }
        for (int x = 0; x < image.width; ++x) {
            std::copy_n(image.At(x, y).begin(), bytes, row + x * bytes);
        }
    }
    return bitmap;
}

Image ReadBitmap(CBitmapS& bitmap) {
    Image image{bitmap.GetWidth(), bitmap.GetHeight(), bitmap.GetBitsPerPixel(), {}};
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    const int bytes = BytesPerPixel(image.bits);
    for (int y = 0; y < image.height; ++y) {
        const BYTE* row = bitmap.GetRowAddress(y);
        for (int x = 0; x < image.width; ++x) {
            Pixel p{};
            std::copy_n(row + x * bytes, bytes, p.begin());
            image.At(x, y) = p;
        }
    }
    return image;
}

// ---- What each kernel is ----------------------------------------------------------------------

enum class Shape { Checked, Inside, Level, Keyed, Masked };
enum class Fourth { None, Zero, Value };

struct KernelCase {
    const char* name;
    Kernel kernel;
    int srcBits;
    int dstBits;
    Shape shape;
    bool valueFirst;    // blends A·(1 − fx)·(1 − fy) + ..., not the weights first
    bool extendsEdge;   // honours m_bExtendEdge
    Fourth fourth;      // what the fourth destination byte receives
    bool alwaysCopies;  // a plain-copy loop: no inversion, no combining
    bool setsWritten;   // sets nWritten of the span result
};

using Op = CRasterTransformOp;
constexpr Fourth kNo = Fourth::None;
constexpr Fourth kZero = Fourth::Zero;
constexpr Fourth kValue = Fourth::Value;

const KernelCase kKernels[] = {
    {"FineSpan24To24", &Op::FineSpan24To24, 24, 24, Shape::Checked, true, true, kNo, false, true},
    {"FineSpan32To24", &Op::FineSpan32To24, 32, 24, Shape::Checked, true, true, kNo, false, true},
    {"FineSpan8To24", &Op::FineSpan8To24, 8, 24, Shape::Checked, true, false, kNo, false, false},
    {"FineSpan32To32", &Op::FineSpan32To32, 32, 32, Shape::Checked, false, false, kZero, false,
     false},
    {"FineSpan24To32", &Op::FineSpan24To32, 24, 32, Shape::Checked, false, false, kZero, false,
     false},
    {"FineSpan32To32FourthByte", &Op::FineSpan32To32FourthByte, 32, 32, Shape::Checked, false,
     false, kValue, false, false},
    {"FineSpanCopy32To32", &Op::FineSpanCopy32To32, 32, 32, Shape::Checked, false, false, kZero,
     true, false},
    {"FineSpanCopy24To32", &Op::FineSpanCopy24To32, 24, 32, Shape::Checked, false, false, kZero,
     true, false},
    {"FineSpanCopy32To32FourthByte", &Op::FineSpanCopy32To32FourthByte, 32, 32, Shape::Checked,
     false, false, kValue, true, false},
    {"FineSpanInside24To24", &Op::FineSpanInside24To24, 24, 24, Shape::Inside, false, false, kNo,
     false, false},
    {"FineSpanInside32To24", &Op::FineSpanInside32To24, 32, 24, Shape::Inside, false, false, kNo,
     false, false},
    {"FineSpanInside24To32", &Op::FineSpanInside24To32, 24, 32, Shape::Inside, false, false, kZero,
     false, false},
    {"FineSpanInside32To32", &Op::FineSpanInside32To32, 32, 32, Shape::Inside, false, false, kZero,
     false, false},
    {"FineSpanInside32To32FourthByte", &Op::FineSpanInside32To32FourthByte, 32, 32, Shape::Inside,
     false, false, kValue, false, false},
    {"FineSpanInsideCopy24To32", &Op::FineSpanInsideCopy24To32, 24, 32, Shape::Inside, false, false,
     kZero, true, false},
    {"FineSpanInsideCopy32To32", &Op::FineSpanInsideCopy32To32, 32, 32, Shape::Inside, false, false,
     kZero, true, false},
    {"FineSpanInsideCopy32To32FourthByte", &Op::FineSpanInsideCopy32To32FourthByte, 32, 32,
     Shape::Inside, false, false, kValue, true, false},
    {"FineSpanLevel24To24", &Op::FineSpanLevel24To24, 24, 24, Shape::Level, false, false, kNo,
     false, false},
    {"FineSpanLevel8To24", &Op::FineSpanLevel8To24, 8, 24, Shape::Level, false, false, kNo, false,
     false},
    {"FineSpanLevel32To24", &Op::FineSpanLevel32To24, 32, 24, Shape::Level, false, false, kNo,
     false, false},
    {"FineSpanLevel24To32", &Op::FineSpanLevel24To32, 24, 32, Shape::Level, false, false, kZero,
     false, false},
    {"FineSpanLevel8To32", &Op::FineSpanLevel8To32, 8, 32, Shape::Level, false, false, kZero, false,
     false},
    {"FineSpanLevel32To32", &Op::FineSpanLevel32To32, 32, 32, Shape::Level, false, false, kZero,
     false, false},
    {"FineSpanLevelKeyed24To24", &Op::FineSpanLevelKeyed24To24, 24, 24, Shape::Keyed, false, false,
     kNo, true, false},
    {"FineSpanLevelKeyed8To24", &Op::FineSpanLevelKeyed8To24, 8, 24, Shape::Keyed, false, false,
     kNo, true, false},
    {"FineSpanLevelKeyed32To24", &Op::FineSpanLevelKeyed32To24, 32, 24, Shape::Keyed, false, false,
     kNo, true, false},
    {"FineSpanLevelMasked24To24", &Op::FineSpanLevelMasked24To24, 24, 24, Shape::Masked, false,
     false, kNo, true, false},
    {"FineSpanLevelMasked8To24", &Op::FineSpanLevelMasked8To24, 8, 24, Shape::Masked, false, false,
     kNo, true, false},
    {"FineSpanLevelMasked32To24", &Op::FineSpanLevelMasked32To24, 32, 24, Shape::Masked, false,
     false, kNo, true, false},
};

void PrintTo(const KernelCase& k, std::ostream* out) {
    *out << k.name;
}

enum class Rop { Copy, And, Or, Xor };

struct Mode {
    Rop rop = Rop::Copy;
    bool invert = false;
    bool extendEdge = false;
};

// ---- The model: one destination pixel after the other, straight from the rules ----------------

struct Color {
    int blue;
    int green;
    int red;
    int fourth;
};

struct Scene {
    Image source;
    std::vector<CColorEntry> palette;  // of an 8-bit source; may hold fewer than 256 entries
    COLORREF background = 0x123456;
    RASTER_BACKGROUND_COLOR_PARA para{};
    RASTER_BACKGROUND_ROW_MASK mask{};
    std::vector<RASTER_BACKGROUND_COLUMN_RANGE> ranges;
    int rowOffset = 0;
};

int MaxX(const Scene& s) {
    return s.source.width - 1;
}
int MaxY(const Scene& s) {
    return s.source.height - 1;
}

bool Inside(const Scene& s, int64_t c, int64_t r) {
    return c >= 0 && c <= MaxX(s) && r >= 0 && r <= MaxY(s);
}

Color ColorAt(const Scene& s, int64_t c, int64_t r) {
    const Pixel& p = s.source.At(static_cast<int>(c), static_cast<int>(r));
    if (s.source.bits == 8) {
        if (p[0] >= s.palette.size()) return {0, 0, 0, 0};
        const CColorEntry& e = s.palette[p[0]];
        return {e.blue, e.green, e.red, 0};
    }
    return {p[0], p[1], p[2], s.source.bits == 32 ? p[3] : 0};
}

double Fraction(double f) {
    return std::clamp(f, 0.0, 1.0);
}

int Channel(const Color& c, int k) {
    return k == 0 ? c.blue : k == 1 ? c.green : k == 2 ? c.red : c.fourth;
}

Color FromChannels(const int (&v)[4]) {
    return {v[0], v[1], v[2], v[3]};
}

Color Bilinear(const Color (&n)[4], double fx, double fy, bool valueFirst) {
    int v[4];
    for (int k = 0; k < 4; ++k) {
        double sum;
        if (valueFirst) {
            sum = Channel(n[0], k) * (1 - fx) * (1 - fy) + Channel(n[1], k) * fx * (1 - fy) +
                  Channel(n[2], k) * (1 - fx) * fy + Channel(n[3], k) * fx * fy;
        } else {
            const double w00 = (1 - fx) * (1 - fy);
            const double w10 = fx * (1 - fy);
            const double w01 = (1 - fx) * fy;
            const double w11 = fx * fy;
            sum = w00 * Channel(n[0], k) + w10 * Channel(n[1], k) + w01 * Channel(n[2], k) +
                  w11 * Channel(n[3], k);
        }
        v[k] = static_cast<int>(std::trunc(sum + 0.5)) % 256;
    }
    return FromChannels(v);
}

Color BackgroundColor(const Scene& s) {
    return {static_cast<int>((s.background >> 16) & 0xFF),
            static_cast<int>((s.background >> 8) & 0xFF), static_cast<int>(s.background & 0xFF), 0};
}

// Bounds tested at every position: a blend of four inside neighbours, else the first inside one
// whole, else (where the kernel may) the same after moving one-pixel overhangs onto the edge,
// else the background.
Color SampleChecked(const KernelCase& k, const Scene& s, const Mode& mode, double u, double v) {
    const int64_t c = static_cast<int64_t>(std::trunc(u));
    const int64_t r = static_cast<int64_t>(std::trunc(v));
    int64_t cols[4] = {c, c + 1, c, c + 1};
    int64_t rows[4] = {r, r, r + 1, r + 1};
    if (Inside(s, c, r) && Inside(s, c + 1, r + 1)) {
        const Color n[4] = {ColorAt(s, c, r), ColorAt(s, c + 1, r), ColorAt(s, c, r + 1),
                            ColorAt(s, c + 1, r + 1)};
        return Bilinear(n, Fraction(u - c), Fraction(v - r), k.valueFirst);
    }
    for (int i = 0; i < 4; ++i) {
        if (Inside(s, cols[i], rows[i])) return ColorAt(s, cols[i], rows[i]);
    }
    if (k.extendsEdge && mode.extendEdge) {
        for (int i = 0; i < 4; ++i) {
            if (cols[i] == -1) cols[i] = 0;
            if (cols[i] == MaxX(s) + 1) cols[i] = MaxX(s);
            if (rows[i] == -1) rows[i] = 0;
            if (rows[i] == MaxY(s) + 1) rows[i] = MaxY(s);
        }
        for (int i = 0; i < 4; ++i) {
            if (Inside(s, cols[i], rows[i])) return ColorAt(s, cols[i], rows[i]);
        }
    }
    return BackgroundColor(s);
}

struct Cell4 {
    int64_t cols[4];
    int64_t rows[4];
    double fx;
    double fy;
};

// Inside the source the right and lower neighbours are limited to the last column and row.
Cell4 InsideCell(const Scene& s, double u, double v) {
    const int64_t c = static_cast<int64_t>(std::trunc(u));
    const int64_t r = static_cast<int64_t>(std::trunc(v));
    const int64_t c1 = std::min<int64_t>(c + 1, MaxX(s));
    const int64_t r1 = std::min<int64_t>(r + 1, MaxY(s));
    return {{c, c1, c, c1}, {r, r, r1, r1}, Fraction(u - c), Fraction(v - r)};
}

Color SampleInside(const Scene& s, double u, double v) {
    const Cell4 cell = InsideCell(s, u, v);
    Color n[4];
    for (int i = 0; i < 4; ++i) n[i] = ColorAt(s, cell.cols[i], cell.rows[i]);
    return Bilinear(n, cell.fx, cell.fy, false);
}

bool IsTransparent(const KernelCase& k, const Scene& s, int64_t c, int64_t r) {
    if (k.shape == Shape::Keyed) {
        const Color p = ColorAt(s, c, r);
        const RASTER_BACKGROUND_COLOR_PARA& b = s.para;
        return b.byRedMin <= p.red && p.red <= b.byRedMax && b.byGreenMin <= p.green &&
               p.green <= b.byGreenMax && b.byBlueMin <= p.blue && p.blue <= b.byBlueMax;
    }
    const int64_t index = r - s.rowOffset;
    if (index < 0 || index >= s.mask.nRowCount) return true;
    const RASTER_BACKGROUND_COLUMN_RANGE range = s.ranges[static_cast<size_t>(index)];
    return !(range.nFirst >= 0 && range.nFirst <= c && c <= range.nLast);
}

Color ColorOfWord(COLORREF word) {
    return {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF),
            static_cast<int>(word & 0xFF), 0};
}

// Nothing when the destination pixel is to stay as it is.
std::optional<Color> SampleTransparent(const KernelCase& k, const Scene& s, double u, double v) {
    const Cell4 cell = InsideCell(s, u, v);
    const double w[4] = {(1 - cell.fx) * (1 - cell.fy), cell.fx * (1 - cell.fy),
                         (1 - cell.fx) * cell.fy, cell.fx * cell.fy};
    bool anyTransparent = false;
    double weight = 0.0;
    double sums[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 4; ++i) {
        if (IsTransparent(k, s, cell.cols[i], cell.rows[i])) {
            anyTransparent = true;
            continue;
        }
        const Color p = ColorAt(s, cell.cols[i], cell.rows[i]);
        weight += w[i];
        for (int ch = 0; ch < 3; ++ch) sums[ch] += w[i] * Channel(p, ch);
    }
    const bool replace = s.para.bReplace != 0;
    if (!anyTransparent) {
        return replace ? ColorOfWord(s.para.crOpaque) : SampleInside(s, u, v);
    }
    if (weight >= 0.0001) {
        if (replace) return ColorOfWord(s.para.crOpaque);
        int c[4] = {0, 0, 0, 0};
        for (int ch = 0; ch < 3; ++ch)
            c[ch] = static_cast<int>(std::floor((1 / weight) * sums[ch] + 0.5));
        return FromChannels(c);
    }
    if (replace) return ColorOfWord(s.para.crTransparent);
    return std::nullopt;
}

BYTE Combined(Rop rop, BYTE d, BYTE v) {
    switch (rop) {
        case Rop::Copy: return v;
        case Rop::And: return d & v;
        case Rop::Or: return d | v;
        case Rop::Xor: return d ^ v;
    }
    return v;
}

void WriteModel(const KernelCase& k, const Mode& mode, Pixel& d, const Color& value) {
    const Rop rop = k.alwaysCopies ? Rop::Copy : mode.rop;
    const bool invert = !k.alwaysCopies && mode.invert;
    for (int ch = 0; ch < 3; ++ch) {
        BYTE v = static_cast<BYTE>(Channel(value, ch));
        if (invert) v = static_cast<BYTE>(255 - v);
        d[ch] = Combined(rop, d[ch], v);
    }
    if (k.fourth == Fourth::Zero) d[3] = 0;
    if (k.fourth == Fourth::Value) d[3] = static_cast<BYTE>(value.fourth);
}

struct Span {
    double sx1;
    double sy1;
    double sx2;
    double sy2;
    int x1;
    int y;
    int x2;
};

void ModelSpan(const KernelCase& k, const Scene& s, const Mode& mode, const Span& span,
               Image& destination) {
    if (span.x1 > span.x2) return;
    const int n = span.x2 - span.x1;
    const double du = n > 1 ? (span.sx2 - span.sx1) / n : span.sx2 - span.sx1;
    const double dv = n > 1 ? (span.sy2 - span.sy1) / n : span.sy2 - span.sy1;
    const bool level =
        k.shape == Shape::Level || k.shape == Shape::Keyed || k.shape == Shape::Masked;
    double u = span.sx1;
    double v = span.sy1;
    for (int x = span.x1; x <= span.x2; ++x) {
        std::optional<Color> value;
        switch (k.shape) {
            case Shape::Checked: value = SampleChecked(k, s, mode, u, v); break;
            case Shape::Inside:
            case Shape::Level: value = SampleInside(s, u, v); break;
            case Shape::Keyed:
            case Shape::Masked: value = SampleTransparent(k, s, u, v); break;
        }
        if (value) WriteModel(k, mode, destination.At(x, span.y), *value);
        u += du;
        if (!level) v += dv;
    }
}

// ---- Running a kernel -------------------------------------------------------------------------

class FineSpanHarness {
public:
    FineSpanHarness(const Scene& scene, const Image& destination, Storage storage, const Mode& mode)
        : m_source(MakeBitmap(scene.source, storage)),
          m_destination(MakeBitmap(destination, storage)),
          m_scene(scene) {
        if (scene.source.bits == 8) {
            m_palette.Build(static_cast<int>(m_scene.palette.size()), m_scene.palette.data());
            m_op.m_pSrcPalette = &m_palette;
        }
        m_op.m_pSrcBitmap = m_source.get();
        m_op.m_pDstBitmap = m_destination.get();
        m_op.m_nSrcMaxX = MaxX(scene);
        m_op.m_nSrcMaxY = MaxY(scene);
        m_op.m_dInnerMaxX = m_op.m_nSrcMaxX - m_op.m_dEpsilon;
        m_op.m_dInnerMaxY = m_op.m_nSrcMaxY - m_op.m_dEpsilon;
        m_op.m_dOuterMaxX = m_op.m_nSrcMaxX + m_op.m_dEpsilon;
        m_op.m_dOuterMaxY = m_op.m_nSrcMaxY + m_op.m_dEpsilon;
        m_op.m_nSrcBits = scene.source.bits;
        m_op.m_nDstBits = destination.bits;
        m_op.m_bInvert = mode.invert;
        m_op.m_bRopCopy = mode.rop == Rop::Copy;
        m_op.m_bRopAnd = mode.rop == Rop::And;
        m_op.m_bRopOr = mode.rop == Rop::Or;
        m_op.m_bRopXor = mode.rop == Rop::Xor;
        m_op.m_bExtendEdge = mode.extendEdge;
        m_op.m_crSrcBackground = scene.background;
        m_op.m_nSrcRowOffset = scene.rowOffset;
        m_para = scene.para;
        m_mask = scene.mask;
        m_mask.pRanges = m_scene.ranges.data();
        m_para.pRowMask = &m_mask;
        m_op.m_pBackground = &m_para;
        m_op.PrepareColorWords();
    }

    CRasterTransformOp& Operation() { return m_op; }

    bool Run(Kernel kernel, const Span& s, TRANSFORM_SPAN_RESULT* result = nullptr) {
        TRANSFORM_SPAN_RESULT local{};
        return (m_op.*kernel)(result ? result : &local, s.sx1, s.sy1, s.sx2, s.sy2, s.x1, s.y, s.x2,
                              s.y);
    }

    Image Destination() { return ReadBitmap(*m_destination); }

private:
    std::unique_ptr<CBitmapS> m_source;
    std::unique_ptr<CBitmapS> m_destination;
    Scene m_scene;
    CPaletteS m_palette;
    RASTER_BACKGROUND_COLOR_PARA m_para{};
    RASTER_BACKGROUND_ROW_MASK m_mask{};
    CRasterTransformOp m_op;
};

// ---- Scenes and spans -------------------------------------------------------------------------

Scene RandomScene(int width, int height, int bits, std::mt19937& random) {
    Scene s;
    s.source = RandomImage(width, height, bits, random);
    if (bits == 8) {
        // Fewer entries than indices: an index beyond them reads black.
        std::uniform_int_distribution<int> level(0, 255);
        s.palette.resize(200);
        for (CColorEntry& e : s.palette) {
            e = {static_cast<BYTE>(level(random)), static_cast<BYTE>(level(random)),
                 static_cast<BYTE>(level(random)), 0};
        }
        for (int i = 0; i < 20; ++i) s.palette[static_cast<size_t>(i)] = {240, 235, 250, 0};
    }
    InitBackgroundColorPara(&s.para);
    s.para.bInUse = 1;
    s.rowOffset = -2;  // the source copy starts at raster row 2
    std::uniform_int_distribution<int> column(-1, width);
    for (int r = 0; r < height + 1; ++r) {  // the last source row lies beyond the table
        int first = column(random);
        int last = column(random);
        if (first > last) std::swap(first, last);
        s.ranges.push_back({first, last});
    }
    s.mask.nRowCount = static_cast<int32_t>(s.ranges.size()) - 2;
    return s;
}

// A position along one axis of a source whose last pixel is `maximum`: anywhere around the
// source for the bounds-tested kernels, inside the renderer's margin for the others.
double RandomPosition(Shape shape, int maximum, std::mt19937& random) {
    constexpr double kMargin = 1e-5;
    if (shape != Shape::Checked) {
        // A source one pixel wide or high comes clamped to either side of 0.
        if (maximum == 0)
            return std::uniform_int_distribution<int>(0, 1)(random) ? kMargin : -kMargin;
        return std::uniform_real_distribution<double>(kMargin, maximum - kMargin)(random);
    }
    std::uniform_real_distribution<double> around(-3.0, maximum + 3.0);
    const double position = around(random);
    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0: return std::round(position * 2) / 2;  // pixel centres and halfway points
        default: return position;
    }
}

Span RandomSpan(Shape shape, const Scene& s, int destinationWidth, int destinationHeight,
                std::mt19937& random) {
    std::uniform_int_distribution<int> column(0, destinationWidth - 1);
    Span span{};
    span.x1 = column(random);
    span.x2 = column(random);
    if (span.x1 > span.x2) std::swap(span.x1, span.x2);
    span.y = std::uniform_int_distribution<int>(0, destinationHeight - 1)(random);
    span.sx1 = RandomPosition(shape, MaxX(s), random);
    span.sx2 = RandomPosition(shape, MaxX(s), random);
    span.sy1 = RandomPosition(shape, MaxY(s), random);
    span.sy2 = shape == Shape::Inside || shape == Shape::Checked
                   ? RandomPosition(shape, MaxY(s), random)
                   : span.sy1 + 3e-6;  // level: within the tolerance, and never read
    return span;
}

std::string Describe(const KernelCase& k, const Mode& mode, Storage storage, const Scene& s,
                     const Span& span) {
    return std::string(k.name) + " rop " + std::to_string(static_cast<int>(mode.rop)) +
           (mode.invert ? " inverted" : "") + (mode.extendEdge ? " extended" : "") + " storage " +
           std::to_string(static_cast<int>(storage)) + " source " + std::to_string(s.source.width) +
           "x" + std::to_string(s.source.height) + " span (" + std::to_string(span.sx1) + ", " +
           std::to_string(span.sy1) + ") .. (" + std::to_string(span.sx2) + ", " +
           std::to_string(span.sy2) + ") x " + std::to_string(span.x1) + ".." +
           std::to_string(span.x2) + " y " + std::to_string(span.y);
}

bool SameImage(const Image& a, const Image& b, int bits, std::string* where) {
    const int bytes = BytesPerPixel(bits);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!std::equal(a.At(x, y).begin(), a.At(x, y).begin() + bytes, b.At(x, y).begin())) {
                *where = "pixel " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                         std::to_string(a.At(x, y)[0]) + " " + std::to_string(a.At(x, y)[1]) + " " +
                         std::to_string(a.At(x, y)[2]) + " " + std::to_string(a.At(x, y)[3]) +
                         " expected " + std::to_string(b.At(x, y)[0]) + " " +
                         std::to_string(b.At(x, y)[1]) + " " + std::to_string(b.At(x, y)[2]) + " " +
                         std::to_string(b.At(x, y)[3]);
                return false;
            }
        }
    }
    return true;
}

class FineSpanModelTest : public testing::TestWithParam<KernelCase> {};

// Sources of several sizes, one pixel wide or high among them, in every storage, mode and
// inversion; every span against the model, the whole destination compared each time.
TEST_P(FineSpanModelTest, MatchesThePerPixelModel) {
    const KernelCase& k = GetParam();
    std::mt19937 random(12345);
    constexpr int kDestinationWidth = 23;
    constexpr int kDestinationHeight = 3;
    const std::pair<int, int> sizes[] = {{9, 7}, {2, 2}, {1, 1}, {1, 6}, {5, 1}};
    const bool transparent = k.shape == Shape::Keyed || k.shape == Shape::Masked;
    for (const auto& [width, height] : sizes) {
        for (Storage storage : {Storage::TopDown, Storage::BottomUp, Storage::RowTable}) {
            for (Rop rop : {Rop::Copy, Rop::And, Rop::Or, Rop::Xor}) {
                for (int flags = 0; flags < 4; ++flags) {
                    const Mode mode{rop, (flags & 1) != 0, (flags & 2) != 0};
                    // The transparent kernels are reached with plain copies only.
                    if (transparent && (rop != Rop::Copy || mode.invert)) continue;
                    Scene scene = RandomScene(width, height, k.srcBits, random);
                    scene.para.bReplace = (flags & 2) != 0;
                    Image destination =
                        RandomImage(kDestinationWidth, kDestinationHeight, k.dstBits, random);
                    FineSpanHarness harness(scene, destination, storage, mode);
                    for (int i = 0; i < 12; ++i) {
                        const Span span = RandomSpan(k.shape, scene, kDestinationWidth,
                                                     kDestinationHeight, random);
                        TRANSFORM_SPAN_RESULT result{};
                        ASSERT_TRUE(harness.Run(k.kernel, span, &result))
                            << Describe(k, mode, storage, scene, span);
                        EXPECT_EQ(result.nWritten, k.setsWritten ? 1u : 0u);
                        ModelSpan(k, scene, mode, span, destination);
                        std::string where;
                        ASSERT_TRUE(
                            SameImage(harness.Destination(), destination, k.dstBits, &where))
                            << Describe(k, mode, storage, scene, span) << ": " << where;
                    }
                    ASSERT_FALSE(IsErrorPending());
                }
            }
        }
    }
}

// A span that runs backwards writes nothing.
TEST_P(FineSpanModelTest, WritesNothingForAnEmptySpan) {
    const KernelCase& k = GetParam();
    std::mt19937 random(7);
    const Scene scene = RandomScene(4, 4, k.srcBits, random);
    const Image destination = RandomImage(6, 1, k.dstBits, random);
    FineSpanHarness harness(scene, destination, Storage::TopDown, Mode{});
    EXPECT_TRUE(harness.Run(k.kernel, Span{1.5, 1.5, 2.5, 1.5, 4, 0, 3}));
    std::string where;
    EXPECT_TRUE(SameImage(harness.Destination(), destination, k.dstBits, &where)) << where;
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, FineSpanModelTest, testing::ValuesIn(kKernels),
                         [](const testing::TestParamInfo<KernelCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Values worked out by hand ---------------------------------------------------------------

Image Uniform(int width, int height, int bits, Pixel value) {
    return {width, height, bits, std::vector<Pixel>(static_cast<size_t>(width) * height, value)};
}

Scene SceneOf(Image source) {
    Scene s;
    s.source = std::move(source);
    InitBackgroundColorPara(&s.para);
    s.para.bInUse = 1;
    return s;
}

// One destination pixel rendered from source position (u, v).
Pixel RenderOne(Kernel kernel, const Scene& scene, int dstBits, const Mode& mode, double u,
                double v, Pixel old = {7, 7, 7, 7}) {
    FineSpanHarness harness(scene, Uniform(1, 1, dstBits, old), Storage::TopDown, mode);
    EXPECT_TRUE(harness.Run(kernel, Span{u, v, u, v, 0, 0, 0}));
    Pixel p = harness.Destination().At(0, 0);
    if (dstBits == 24) p[3] = 0;
    return p;
}

TEST(FineSpanBlend, WeighsTheFourNeighbours) {
    // At (10.25, 20.75) the weights are 0.1875, 0.0625, 0.5625 and 0.1875.
    Image source = Uniform(12, 22, 24, {0, 0, 0, 0});
    source.At(10, 20) = {0, 0, 0, 0};
    source.At(11, 20) = {100, 100, 100, 100};
    source.At(10, 21) = {200, 200, 200, 200};
    source.At(11, 21) = {40, 40, 40, 40};
    const Scene scene = SceneOf(source);
    Image source32 = source;
    source32.bits = 32;
    const Scene scene32 = SceneOf(source32);
    const Mode inverted{Rop::Copy, true, false};
    for (Kernel kernel :
         {&Op::FineSpanInside24To24, &Op::FineSpanLevel24To24, &Op::FineSpan24To24}) {
        EXPECT_EQ(RenderOne(kernel, scene, 24, Mode{}, 10.25, 20.75), (Pixel{126, 126, 126, 0}));
        EXPECT_EQ(RenderOne(kernel, scene, 24, inverted, 10.25, 20.75), (Pixel{129, 129, 129, 0}));
    }
    EXPECT_EQ(RenderOne(&Op::FineSpanInside24To32, scene, 32, Mode{}, 10.25, 20.75),
              (Pixel{126, 126, 126, 0}));
    // The fourth byte is blended too, and neither inverted nor combined.
    EXPECT_EQ(RenderOne(&Op::FineSpanInside32To32FourthByte, scene32, 32, inverted, 10.25, 20.75),
              (Pixel{129, 129, 129, 126}));
    EXPECT_EQ(RenderOne(&Op::FineSpanInside32To32FourthByte, scene32, 32,
                        Mode{Rop::Xor, false, false}, 10.25, 20.75, {255, 0, 126, 9}),
              (Pixel{255 ^ 126, 126, 0, 126}));
    EXPECT_EQ(RenderOne(&Op::FineSpan32To32FourthByte, scene32, 32, inverted, 10.25, 20.75),
              (Pixel{129, 129, 129, 126}));
    // A pixel centre copies the pixel.
    EXPECT_EQ(RenderOne(&Op::FineSpanInside32To24, scene32, 24, Mode{}, 11.0, 20.0),
              (Pixel{100, 100, 100, 0}));
}

TEST(FineSpanBlend, RoundsHalvesUpAndInterpolatesPaletteColours) {
    Image source = Uniform(4, 3, 24, {10, 10, 10, 0});
    source.At(2, 1) = source.At(2, 2) = {11, 11, 11, 0};
    EXPECT_EQ(RenderOne(&Op::FineSpan24To32, SceneOf(source), 32, Mode{}, 1.5, 1.0),
              (Pixel{11, 11, 11, 0}));
    // Indices 3 and 4 are black and white: the colours are blended, not the indices.
    Scene palette = SceneOf(Uniform(4, 2, 8, {3, 0, 0, 0}));
    palette.source.At(2, 0) = palette.source.At(2, 1) = {4, 0, 0, 0};
    palette.palette.assign(8, CColorEntry{50, 60, 70, 0});
    palette.palette[3] = {0, 0, 0, 0};
    palette.palette[4] = {255, 255, 255, 0};
    for (Kernel kernel : {&Op::FineSpanLevel8To24, &Op::FineSpanLevel8To32, &Op::FineSpan8To24}) {
        const int bits = kernel == &Op::FineSpanLevel8To32 ? 32 : 24;
        EXPECT_EQ(RenderOne(kernel, palette, bits, Mode{}, 1.5, 0.0), (Pixel{128, 128, 128, 0}));
    }
}

// The kernels into 24 bits that test the bounds multiply each value by its two factors, the
// others form the weights first; at (0.3, 0.25) over these four values the two orders round
// apart (97.0 against 96.99999999999999).
TEST(FineSpanBlend, EachFamilyKeepsItsOrderOfProducts) {
    Image source = Uniform(2, 2, 24, {});
    source.At(0, 0) = {109, 109, 109, 0};
    source.At(1, 0) = {74, 74, 74, 0};
    source.At(0, 1) = {80, 80, 80, 0};
    source.At(1, 1) = {115, 115, 115, 0};
    const Scene scene = SceneOf(source);
    EXPECT_EQ(RenderOne(&Op::FineSpan24To24, scene, 24, Mode{}, 0.3, 0.25)[0], 97);
    EXPECT_EQ(RenderOne(&Op::FineSpan24To32, scene, 32, Mode{}, 0.3, 0.25)[0], 96);
    EXPECT_EQ(RenderOne(&Op::FineSpanInside24To24, scene, 24, Mode{}, 0.3, 0.25)[0], 96);
}

// Positions around a 24-bit source of 3 x 3 whose pixel (c, r) has value 10·c + r + 1, and what
// each kernel family makes of them.
TEST(FineSpanEdges, TakeOneNeighbourOrTheBackground) {
    Image source = Uniform(3, 3, 24, {});
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const BYTE v = static_cast<BYTE>(10 * c + r + 1);
            source.At(c, r) = {v, v, v, 200};
        }
    }
    Scene scene = SceneOf(source);
    scene.background = 0x00332211;  // blue 0x33, green 0x22, red 0x11
    Image source32 = source;
    source32.bits = 32;
    const Scene scene32 = [&] {
        Scene s = SceneOf(source32);
        s.background = scene.background;
        return s;
    }();
    const Pixel background = {0x33, 0x22, 0x11, 0};
    const auto gray = [](int v) { return Pixel{BYTE(v), BYTE(v), BYTE(v), 0}; };
    const Mode extend{Rop::Copy, false, true};
    struct Case {
        double u;
        double v;
        Pixel plain;     // FineSpan32To32 and FineSpan24To24 without the edge extension
        Pixel extended;  // FineSpan24To24 with it
    };
    const Case cases[] = {
        {-0.4, 1.5, gray(3), gray(3)},    // column 0, rows 1 and 2 blended: 2.5 rounds up
        {-1.5, 1.0, gray(2), gray(2)},    // column 0 of row 1, whole
        {2.0, 1.5, gray(22), gray(22)},   // the last column, whole: no blend between the rows
        {1.0, -1.5, gray(11), gray(11)},  // row 0 is the lower neighbour
        {-2.0, 1.0, background, gray(2)}, {-3.5, 1.0, background, background},
        {1.0, 3.5, background, gray(13)},  // a row below the last: the last row when extended
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v));
        EXPECT_EQ(RenderOne(&Op::FineSpan24To24, scene, 24, Mode{}, c.u, c.v), c.plain);
        EXPECT_EQ(RenderOne(&Op::FineSpan32To32, scene32, 32, Mode{}, c.u, c.v), c.plain);
        EXPECT_EQ(RenderOne(&Op::FineSpan24To24, scene, 24, extend, c.u, c.v), c.extended);
        EXPECT_EQ(RenderOne(&Op::FineSpan32To24, scene32, 24, extend, c.u, c.v), c.extended);
        // The kernels into 32 bits never extend the edge.
        EXPECT_EQ(RenderOne(&Op::FineSpan32To32, scene32, 32, extend, c.u, c.v), c.plain);
    }
    // The background has fourth byte 0, and XOR leaves the fourth byte 0 too.
    EXPECT_EQ(RenderOne(&Op::FineSpan32To32FourthByte, scene32, 32, Mode{}, -3.0, 1.0), background);
    EXPECT_EQ(RenderOne(&Op::FineSpan32To32, scene32, 32, Mode{Rop::Xor, false, false}, 1.0, 1.0,
                        {1, 2, 3, 4}),
              (Pixel{1 ^ 12, 2 ^ 12, 3 ^ 12, 0}));
    // Edge pixels taken whole keep their fourth byte in the fourth-byte kernel.
    EXPECT_EQ(RenderOne(&Op::FineSpan32To32FourthByte, scene32, 32, Mode{}, 2.0, 0.0),
              (Pixel{21, 21, 21, 200}));
}

TEST(FineSpanEdges, AnEightBitSourceIsNeverExtended) {
    Scene scene = SceneOf(Uniform(3, 3, 8, {1, 0, 0, 0}));
    scene.palette.assign(2, CColorEntry{9, 8, 7, 0});
    scene.background = 0x00010203;
    const Mode extend{Rop::Copy, false, true};
    EXPECT_EQ(RenderOne(&Op::FineSpan8To24, scene, 24, extend, 1.0, 3.5), (Pixel{1, 2, 3, 0}));
    EXPECT_EQ(RenderOne(&Op::FineSpan8To24, scene, 24, extend, 1.0, 2.5), (Pixel{7, 8, 9, 0}));
}

TEST(FineSpanCombine, AndWinsOverOrAndXor) {
    const Scene scene = SceneOf(Uniform(3, 3, 24, {0x0F, 0xF0, 0x3C, 0}));
    FineSpanHarness harness(scene, Uniform(1, 1, 24, {0xFF, 0x0F, 0x00, 0}), Storage::TopDown,
                            Mode{});
    CRasterTransformOp& op = harness.Operation();
    op.m_bRopCopy = false;
    op.m_bRopAnd = op.m_bRopOr = op.m_bRopXor = true;
    for (Kernel kernel :
         {&Op::FineSpan24To24, &Op::FineSpanInside24To24, &Op::FineSpanLevel24To24}) {
        ASSERT_TRUE(harness.Run(kernel, Span{1.0, 1.0, 1.0, 1.0, 0, 0, 0}));
    }
    EXPECT_EQ(harness.Destination().At(0, 0), (Pixel{0x0F, 0x00, 0x00, 0}));
}

// ---- Transparent backgrounds ------------------------------------------------------------------

TEST(FineSpanTransparent, KeyColourBoxIsInclusive) {
    // Column 0 in the default key box, column 1 just outside it.
    Image source = Uniform(2, 2, 24, {235, 250, 240, 0});
    source.At(1, 0) = source.At(1, 1) = {255, 255, 229, 0};
    const Scene scene = SceneOf(source);
    const Pixel old = {1, 2, 3, 0};
    EXPECT_EQ(RenderOne(&Op::FineSpanLevelKeyed24To24, scene, 24, Mode{}, 0.0, 0.0, old), old);
    EXPECT_EQ(RenderOne(&Op::FineSpanLevelKeyed24To24, scene, 24, Mode{}, 1.0, 0.0, old),
              (Pixel{255, 255, 229, 0}));
}

TEST(FineSpanTransparent, RenormalisesTheOpaqueNeighbours) {
    // (0, 0) is transparent, (1, 0) opaque at 200; the lower row carries no weight at fy = 0.
    Image source = Uniform(2, 2, 24, {0, 0, 0, 0});
    source.At(0, 0) = {250, 250, 250, 0};
    source.At(1, 0) = {200, 200, 200, 0};
    Scene scene = SceneOf(source);
    const Pixel old = {1, 2, 3, 0};
    EXPECT_EQ(RenderOne(&Op::FineSpanLevelKeyed24To24, scene, 24, Mode{}, 0.25, 0.0, old),
              (Pixel{200, 200, 200, 0}));
    // At (0, 0) the transparent pixel has all the weight: the destination shows through, and
    // so it does while the opaque ones carry less than 0.0001 of it.
    EXPECT_EQ(RenderOne(&Op::FineSpanLevelKeyed24To24, scene, 24, Mode{}, 0.0, 0.0, old), old);
    EXPECT_EQ(RenderOne(&Op::FineSpanLevelKeyed24To24, scene, 24, Mode{}, 0.00009, 0.0, old), old);
    EXPECT_EQ(RenderOne(&Op::FineSpanLevelKeyed24To24, scene, 24, Mode{}, 0.00011, 0.0, old),
              (Pixel{200, 200, 200, 0}));
    // The replace mode paints opaque white and transparent black by default.
    scene.para.bReplace = 1;
    EXPECT_EQ(RenderOne(&Op::FineSpanLevelKeyed24To24, scene, 24, Mode{}, 0.25, 0.0, old),
              (Pixel{255, 255, 255, 0}));
    EXPECT_EQ(RenderOne(&Op::FineSpanLevelKeyed24To24, scene, 24, Mode{}, 0.0, 0.0, old),
              (Pixel{0, 0, 0, 0}));
}

TEST(FineSpanTransparent, RowMaskInTheRastersRowNumbers) {
    // The source copy starts at raster row 5; the mask covers raster rows 0..6.
    Scene scene = SceneOf(Uniform(4, 3, 24, {90, 90, 90, 0}));
    scene.rowOffset = -5;
    scene.ranges = {{0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {1, 2}, {-1, -1}};
    scene.mask.nRowCount = static_cast<int32_t>(scene.ranges.size());
    const Pixel old = {1, 2, 3, 0};
    struct Case {
        double u;
        double v;
        Pixel expected;
    };
    const Case cases[] = {
        {0.0, 0.0, old},              // column 0 lies outside (1, 2)
        {1.0, 0.0, {90, 90, 90, 0}},  // inside
        {1.5, 1.0, old},              // the (-1, -1) row has no opaque pixel
        {1.5, 2.0, old},              // raster row 7 lies beyond the table
        {1.5, 0.5, {90, 90, 90, 0}},  // the opaque upper row renormalised
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RenderOne(&Op::FineSpanLevelMasked24To24, scene, 24, Mode{}, c.u, c.v, old),
                  c.expected)
            << c.u << ", " << c.v;
    }
}

// The level kernels into 24 bits hand plain copies to the transparent variants, the mask first.
TEST(FineSpanTransparent, LevelKernelsHandOverPlainCopies) {
    // Column 0 is near white, column 1 mid grey; in 8 bits through palette entries 1 and 2.
    const struct {
        Kernel kernel;
        int bits;
        Pixel white;
        Pixel grey;
    } kernels[] = {
        {&Op::FineSpanLevel24To24, 24, {250, 250, 250, 0}, {100, 100, 100, 0}},
        {&Op::FineSpanLevel32To24, 32, {250, 250, 250, 9}, {100, 100, 100, 9}},
        {&Op::FineSpanLevel8To24, 8, {1, 0, 0, 0}, {2, 0, 0, 0}},
    };
    const Pixel old = {1, 2, 3, 0};
    struct Case {
        bool keyed;
        bool masked;
        bool invert;
        Pixel expected;  // at (0, 0), where the key and the mask both make the pixel transparent
    };
    const Case cases[] = {
        {false, false, false, {250, 250, 250, 0}},
        {true, false, false, old},
        {false, true, false, old},
        {true, true, false, old},
        {true, true, true, {5, 5, 5, 0}},  // not a plain copy: blended and inverted
    };
    for (const auto& k : kernels) {
        Image source = Uniform(2, 2, k.bits, k.white);
        source.At(1, 0) = source.At(1, 1) = k.grey;
        Scene scene = SceneOf(source);
        scene.palette = {{0, 0, 0, 0}, {250, 250, 250, 0}, {100, 100, 100, 0}};
        scene.ranges = {{1, 1}, {1, 1}};
        scene.mask.nRowCount = 2;
        for (const Case& c : cases) {
            FineSpanHarness harness(scene, Uniform(1, 1, 24, old), Storage::TopDown,
                                    Mode{Rop::Copy, c.invert, false});
            harness.Operation().m_bBackgroundA = c.keyed;
            harness.Operation().m_bBackgroundB = c.masked;
            ASSERT_TRUE(harness.Run(k.kernel, Span{0.0, 0.0, 0.0, 0.0, 0, 0, 0}));
            Pixel seen = harness.Destination().At(0, 0);
            seen[3] = 0;
            EXPECT_EQ(seen, c.expected) << k.bits << " " << c.keyed << c.masked << c.invert;
        }
        // Where the two differ, the mask decides: (1, 0) lies in the mask but not in the key box.
        scene.ranges = {{0, 0}, {0, 0}};
        FineSpanHarness both(scene, Uniform(1, 1, 24, old), Storage::TopDown, Mode{});
        both.Operation().m_bBackgroundA = both.Operation().m_bBackgroundB = true;
        ASSERT_TRUE(both.Run(k.kernel, Span{1.0, 0.0, 1.0, 0.0, 0, 0, 0}));
        EXPECT_EQ(both.Destination().At(0, 0), old) << k.bits;
    }
}

// A row that cannot be had ends the span with 0 instead of being read.
TEST(FineSpanRows, AMissingRowEndsTheSpan) {
    CBitmapS empty;
    ASSERT_TRUE(empty.Create(4, 4, 1, 24, 400, 400, false, false, false));
    const Scene scene = SceneOf(Uniform(4, 4, 24, {}));
    for (Kernel kernel : {&Op::FineSpan24To24, &Op::FineSpanCopy24To32, &Op::FineSpanInside24To24,
                          &Op::FineSpanLevel24To32, &Op::FineSpanLevelKeyed24To24}) {
        const int bits =
            kernel == &Op::FineSpanCopy24To32 || kernel == &Op::FineSpanLevel24To32 ? 32 : 24;
        FineSpanHarness harness(scene, Uniform(2, 1, bits, {}), Storage::TopDown, Mode{});
        harness.Operation().m_pSrcBitmap = &empty;
        EXPECT_FALSE(harness.Run(kernel, Span{1.5, 1.5, 2.5, 1.5, 0, 0, 1}));
        EXPECT_FALSE(TakeError().empty());
    }
}

// ---- Through the span renderer -----------------------------------------------------------------

constexpr char kTextFineBits[] = "対応していないファインモードのカラーのビット数です。";

// From 24 into 32 bits a slanted span whose end touches the source's edge has no kernel; the
// same span inside the source, or a level one at the edge, is drawn.
TEST(FineSpanRenderer, ANearSlantedSpanFrom24To32BitsIsRefused) {
    struct Case {
        const char* name;
        double shiftX;  // the source x of destination pixel 0
        double slope;   // source rows per destination pixel
        bool drawn;
    };
    const Case cases[] = {
        {"near, slanted", 0.0, 0.25, false},
        {"inside, slanted", 0.5, 0.25, true},
        {"near, level", 0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scene scene = SceneOf(Uniform(6, 5, 24, {40, 80, 120, 0}));
        FineSpanHarness harness(scene, Uniform(7, 1, 32, {}), Storage::TopDown, Mode{});
        CRasterTransformOp& op = harness.Operation();
        // Destination (x, 0) comes from source (shiftX + x / 2, 1 + slope x).
        CAffineMap map;
        ASSERT_TRUE(map.Set(2, 0, -2 * c.shiftX, -2 * c.slope, 1, 2 * c.slope * c.shiftX - 1));
        op.m_pMap = &map;
        op.m_bFineMode = true;
        TRANSFORM_SPAN_RESULT result{};
        EXPECT_EQ(op.RenderSpanChecked(&result, 0, 0, 6, 0, true), c.drawn);
        EXPECT_EQ(TakeError(), c.drawn ? "" : kTextFineBits);
    }
}

// Small sources of one colour under random rotations and scalings, rendered row by row in fine
// mode: whichever kernel the renderer picks, every pixel is that colour or the background. A
// kernel that read beyond the source (a one-pixel source passes as inside) would show other
// values here, and on the row-table source the address sanitizer would stop it.
TEST(FineSpanRenderer, SourcesOfOneColourStayOneColour) {
    struct Pair {
        int srcBits;
        int dstBits;
        bool fourthByte;
        bool refusesNearSlanted = false;  // no kernel for a slanted span near the source's edge
    };
    const Pair pairs[] = {{24, 24, false},       {32, 24, false}, {8, 24, false},
                          {24, 32, false, true}, {32, 32, false}, {32, 32, true}};
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 5}, {4, 1}, {2, 2}, {6, 5}};
    std::mt19937 random(99);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    std::uniform_real_distribution<double> scale(0.5, 12.0);
    std::uniform_real_distribution<double> shift(-4.0, 4.0);
    constexpr int kWidth = 40;
    constexpr int kHeight = 30;
    for (const Pair& pair : pairs) {
        for (const auto& [width, height] : sizes) {
            Scene scene = SceneOf(Uniform(width, height, pair.srcBits, {40, 80, 120, 160}));
            scene.palette.assign(50, CColorEntry{120, 80, 40, 0});  // index 40
            scene.background = 0x00030201;
            const Pixel color = {40, 80, 120, pair.fourthByte ? BYTE{160} : BYTE{0}};
            const Pixel background = {3, 2, 1, 0};
            for (int trial = 0; trial < 40; ++trial) {
                FineSpanHarness harness(scene, Uniform(kWidth, kHeight, pair.dstBits, {}),
                                        Storage::RowTable, Mode{});
                CRasterTransformOp& op = harness.Operation();
                // Besides any turn, a plain scaling and a quarter turn with whole shifts: their
                // rows map exactly onto a source row or column, as the inside kernels see a
                // source one pixel high or wide.
                const double a = trial % 3 == 0   ? 0.0
                                 : trial % 3 == 1 ? 1.5707963267948966
                                                  : angle(random);
                const double sx = scale(random);
                const double sy = trial % 3 == 0 ? 1.0 : scale(random);
                const double cx = trial % 3 < 2 ? kWidth / 2.0 : kWidth / 2.0 + shift(random);
                const double cy = trial % 3 < 2 ? kHeight / 2.0 : kHeight / 2.0 + shift(random);
                CAffineMap map;
                ASSERT_TRUE(map.Set(sx * std::cos(a), -sy * std::sin(a), cx, sx * std::sin(a),
                                    sy * std::cos(a), cy));
                op.m_pMap = &map;
                op.m_bFineMode = true;
                op.m_bFourthByte = pair.fourthByte;
                bool refused = false;  // pixels of a refused span keep their 0
                for (int y = 0; y < kHeight; ++y) {
                    // As the region scan cuts them: the pixels over the source in one span,
                    // those left and right of it in two more.
                    int first = kWidth;
                    int last = -1;
                    for (int x = 0; x < kWidth; ++x) {
                        double u = 0;
                        double v = 0;
                        map.InverseMap(&u, &v, x, y);
                        if (u > -1e-5 && u < width - 1 + 1e-5 && v > -1e-5 &&
                            v < height - 1 + 1e-5) {
                            first = std::min(first, x);
                            last = std::max(last, x);
                        }
                    }
                    const std::pair<int, int> spans[] = {
                        {0, std::min(first, kWidth) - 1}, {first, last}, {last + 1, kWidth - 1}};
                    for (auto [x1, x2] : spans) {
                        if (last < 0 && x1 != 0) continue;
                        if (last < 0) x2 = kWidth - 1;
                        if (x1 > x2) continue;
                        TRANSFORM_SPAN_RESULT result{};
                        const bool rendered = op.RenderSpanChecked(&result, x1, y, x2, y, true);
                        if (!rendered && pair.refusesNearSlanted) {
                            ASSERT_EQ(TakeError(), kTextFineBits);
                            refused = true;
                            continue;
                        }
                        ASSERT_TRUE(rendered) << pair.srcBits << " to " << pair.dstBits << " "
                                              << width << "x" << height << ": " << TakeError();
                    }
                }
                const Image out = harness.Destination();
                for (const Pixel& p : out.pixels) {
                    Pixel seen = p;
                    if (pair.dstBits == 24) seen[3] = 0;
                    ASSERT_TRUE(seen == color || seen == background || (refused && seen == Pixel{}))
                        << pair.srcBits << " to " << pair.dstBits << " " << width << "x" << height
                        << ": " << int(seen[0]) << " " << int(seen[1]) << " " << int(seen[2]) << " "
                        << int(seen[3]);
                }
            }
        }
    }
}

}  // namespace
}  // namespace qmtrace
