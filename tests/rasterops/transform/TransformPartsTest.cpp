// The parts of the colour transform on their own: the affine map, the tone tables, the mono row
// converter and the small containers.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ArrayEx.h"
#include "rasterops/transform/AffineMap.h"
#include "rasterops/transform/BackgroundColorPara.h"
#include "rasterops/transform/RasterTransformOp.h"
#include "rasterops/transform/RowConverters.h"
#include "rasterops/transform/ToneTables.h"
#include "rasterops/transform/TransformContainers.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// The linear part is a pure rotation (0.8² + 0.6² = 1, determinant 1), so neither direction
// magnifies rounding errors and the round trip can be held to 1e-9.
TEST(AffineMap, InverseUndoesForward) {
    CAffineMap map;
    ASSERT_TRUE(map.Set(0.8, -0.6, 12.5, 0.6, 0.8, -3.25));
    for (auto [x, y] : {std::pair{0.0, 0.0}, {17.0, -4.5}, {-300.25, 41.0}}) {
        double fx = 0, fy = 0, bx = 0, by = 0;
        ASSERT_TRUE(map.ForwardMap(&fx, &fy, x, y));
        ASSERT_TRUE(map.InverseMap(&bx, &by, fx, fy));
        EXPECT_NEAR(bx, x, 1e-9);
        EXPECT_NEAR(by, y, 1e-9);
    }
}

// The two determinants bracket the limit: 1e-11 * 1e-10 = 1e-21 must be refused, 1e-10 * 1e-9 =
// 1e-19 must still pass. A changed limit has to stay between them.
TEST(AffineMap, NearlySingularMatrixIsRefused) {
    CAffineMap map;
    EXPECT_FALSE(map.Set(1e-11, 0, 0, 0, 1e-10, 0));
    EXPECT_EQ(TakeError(), "頂点の指定が、正しくありません。");
    EXPECT_TRUE(map.Set(1e-10, 0, 0, 0, 1e-9, 0));
}

// A mid-tone of 0.5 gives a straight line, so black to white maps each index to itself and swapped
// colours give 255 - i. Equal end colours flatten the curve whatever the mid-tone; their three
// different channel values would also expose tables filled in the wrong order.
TEST(ToneTables, SpreadTheCurveBetweenTheColours) {
    BYTE r[256], g[256], b[256];
    ASSERT_TRUE(BuildToneTables(256, r, g, b, 0x000000, 0xFFFFFF, 0.5));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(r[i], i);
        ASSERT_EQ(g[i], i);
        ASSERT_EQ(b[i], i);
    }
    ASSERT_TRUE(BuildToneTables(256, r, g, b, 0xFFFFFF, 0x000000, 0.5));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(r[i], 255 - i);
    const COLORREF same = MakeColor(10, 200, 77);
    ASSERT_TRUE(BuildToneTables(256, r, g, b, same, same, 0.3));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(r[i], 10);
        ASSERT_EQ(g[i], 200);
        ASSERT_EQ(b[i], 77);
    }
    // A dark mid-tone lifts the middle of the curve.
    ASSERT_TRUE(BuildToneTables(256, r, g, b, 0x000000, 0xFFFFFF, 0.25));
    EXPECT_GT(r[128], 128);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[255], 255);
}

TEST(MonoRowConverter, DiffusesGreyIntoAboutHalfBlack) {
    CMonoRowConverter converter;
    constexpr int width = 64;
    ASSERT_TRUE(converter.Setup(width));
    // Setup leaves an identity tone table, so the grey levels below reach the diffusion unchanged.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(converter.m_pToneTable[i], i);
    int black = 0;
    for (int row = 0; row < 16; ++row) {
        for (int x = 0; x < width; ++x) black += converter.ConvertPixel(x, 128);
        converter.NextRow();
    }
    // Of 16 * 64 = 1024 pixels, 512 should be black, give or take 64. Diffusion settles the
    // average, not the single pixels, hence the tolerance.
    EXPECT_NEAR(black, 16 * width / 2.0, 16 * width / 16.0);
    // A fresh converter, so that no error left over from the grey rows can tip a pure black pixel
    // to white.
    CMonoRowConverter extremes;
    ASSERT_TRUE(extremes.Setup(width));
    for (int row = 0; row < 4; ++row) {
        for (int x = 0; x < width; ++x) {
            ASSERT_TRUE(extremes.ConvertPixel(x, 0));
        }
        extremes.NextRow();
    }
    CMonoRowConverter white;
    ASSERT_TRUE(white.Setup(width));
    for (int x = 0; x < width; ++x) ASSERT_FALSE(white.ConvertPixel(x, 255));
}

TEST(RowErrorDiffuser, NextRowOfAConverterNeverSetUpDoesNothing) {
    CPaletteRowDiffuser diffuser;
    EXPECT_TRUE(diffuser.NextRow());
}

// The count lives in the test and is held by reference, so it can still be read once the object is
// gone.
struct Counted : CObject {
    explicit Counted(int& deletions) : m_deletions(deletions) {}
    ~Counted() override { ++m_deletions; }
    int& m_deletions;
};

TEST(ObjectHolder, DeletesWhatThePointerHoldsOnce) {
    int deletions = 0;
    {
        Counted* object = nullptr;
        // The holder takes the address of the variable, which is null here, so there is nothing to
        // delete at the end of the scope.
        CObjectHolder<Counted> holder(&object);
    }
    EXPECT_EQ(deletions, 0);
    Counted* object = new Counted(deletions);
    {
        CObjectHolder<Counted> holder(&object);
        // Release deletes the object and clears the variable; the holder's destructor then runs as
        // well, and the count must stay at 1.
        holder.Release();
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(deletions, 1);
    // A holder that leaves the variable set deletes on release and not again when destroyed.
    Counted* kept = new Counted(deletions);
    {
        CObjectHolder<Counted> holder(&kept, true, false);
        // After this call kept still holds the address of the deleted object, so it must not be
        // dereferenced.
        holder.Release();
        EXPECT_EQ(deletions, 2);
    }
    EXPECT_EQ(deletions, 2);
    BYTE* buffer = static_cast<BYTE*>(::operator new(16));
    FreeBufferPointer(&buffer);
    EXPECT_EQ(buffer, nullptr);
    // The first call set the pointer to null, so this one checks that a null buffer is accepted.
    FreeBufferPointer(&buffer);
}

TEST(TransformContainers, SpanArrayOfSizeZeroFreesItsStorage) {
    CArrayEx<TRANSFORM_SPAN_RECORD> spans;
    ASSERT_TRUE(spans.SetSize(100, 50));
    // The last of the 100 new elements must read as zero without having been written.
    EXPECT_EQ(spans[99].x1, 0);
    ASSERT_TRUE(spans.SetSize(0));
    EXPECT_EQ(spans.GetCapacity(), 0);
}

TEST(BackgroundColorPara, DefaultsToTheNearWhiteKeyBox) {
    RASTER_BACKGROUND_COLOR_PARA para;
    // This call resets bInUse to 0, so a caller has to switch the record on afterwards.
    InitBackgroundColorPara(&para);
    EXPECT_EQ(para.bInUse, 0u);
    EXPECT_EQ(para.byRedMax, 255);
    EXPECT_EQ(para.byBlueMin, 230);
    EXPECT_EQ(para.crOpaque, 0xFFFFFFu);
    EXPECT_EQ(para.crTransparent, 0u);
    EXPECT_EQ(para.pRowMask, nullptr);
}

}  // namespace
}  // namespace qmtrace
