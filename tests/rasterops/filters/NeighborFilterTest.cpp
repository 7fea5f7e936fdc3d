/*
 * Checks neighbour-table filters for one-bit images against slow per-pixel references. Random
 * tables drive the raw kernel ApplyNeighborLutToRow, which sees one flat range of bytes, and also
 * a filter object that is bound to a bitmap with a clip and then run. A bitmap has to be attached
 * before a pass can run, and a pass reports through a flag whether it changed anything. Further
 * tests pin down when repeated passes stop, what the dot removal table holds and how a failed
 * allocation surfaces.
 */
#include <array>
#include <random>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "rasterops/filters/FilterModel.h"
#include "rasterops/filters/Morphology.h"
#include "rasterops/filters/NeighborFilter.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"

namespace qmtrace {
namespace {

using Table = std::array<BYTE, kNeighborTableSize>;

// Tells which half of a table is fixed. ClearStaysClear can only remove ink and SetStaysSet can
// only add it, so blank words in the first case and solid words in the second come out as they
// went in. General forces nothing.
enum class TableKind { ClearStaysClear, SetStaysSet, General };

Table RandomTable(TableKind kind, unsigned seed) {
    std::mt19937 random(seed);
    Table table;
    for (int index = 0; index < kNeighborTableSize; ++index) {
        const bool centre = (index >> kBitCentre) & 1;
        // The draw comes before the kind is looked at, so tables of different kinds made from one
        // seed agree in the entries that no rule forces.
        BYTE value = static_cast<BYTE>(random() % 2);
        if (kind == TableKind::ClearStaysClear && !centre) value = 0;
        if (kind == TableKind::SetStaysSet && centre) value = 1;
        table[index] = value;
    }
    return table;
}

// Packs the nine pixels into a table index. Each field must be 0 or 1, because a larger value
// would spill into a neighbouring bit.
int IndexOf(const NeighborPixels& p) {
    return p.nw << kBitNW | p.n << kBitN | p.ne << kBitNE | p.w << kBitW | p.centre << kBitCentre |
           p.e << kBitE | p.sw << kBitSW | p.s << kBitS | p.se << kBitSE;
}

// A one-pass filter whose decisions come from a table.
class TableFilter : public CNeighborLutFilter {
public:
    explicit TableFilter(const Table& table) : CNeighborLutFilter(1, 1), m_table(table) {}
    BYTE DecidePass0(const NeighborPixels& pixels) override { return m_table[IndexOf(pixels)]; }

private:
    Table m_table;
};

// The kernel over a whole buffer: every byte is a neighbour of the bytes before and after it,
// across row ends, and the guard reads as clear.
std::vector<BYTE> ApplyToBufferNaively(GuardedPlane& plane, const Table& table) {
    // The width counts the spare bits at the end of a row too, so that bit - width is the pixel
    // straight above. With 11 bytes a row it is 88, and bit 88, the first of row 1, has bit 87 as
    // its left neighbour.
    const int width = plane.RowBytes() * 8;
    const ptrdiff_t pixels = plane.Size() * 8;
    const auto at = [&](ptrdiff_t bit) {
        if (bit < 0 || bit >= pixels) return 0;
        // The highest bit of a byte is its leftmost pixel: bit 10 lies in byte 1 and is shifted
        // down by 5.
        return (plane.Data()[bit >> 3] >> (7 - (bit & 7))) & 1;
    };
    std::vector<BYTE> result(plane.Size(), 0);
    for (ptrdiff_t bit = 0; bit < pixels; ++bit) {
        int index = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            // The samples are shifted in from top left to bottom right, so the first ends in bit
            // 8, the centre in bit 4 and the last in bit 0. The kBit constants must follow the
            // same order for kernel and reference to agree.
            for (int dx = -1; dx <= 1; ++dx) index = index << 1 | at(bit + dy * width + dx);
        }
        if (table[index]) result[bit >> 3] |= 0x80 >> (bit & 7);
    }
    return result;
}

struct KernelCase {
    TableKind kind;
    int width;
    int height;
    double ink;
};

class KernelTest : public testing::TestWithParam<KernelCase> {};

TEST_P(KernelTest, MatchesPerPixelLookupOverWholeBuffers) {
    const KernelCase& c = GetParam();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const Table table = RandomTable(c.kind, seed);
        Picture picture = Picture::Random(c.width, c.height, c.ink, seed);
        picture.FillRect(2, 1, c.width - 3, c.height / 2);  // solid words for the skips
        // One byte more than the pixels need: a width of 75 takes 10 bytes and gets 11. The spare
        // byte is part of the range and is compared as well.
        GuardedPlane plane(picture, (c.width + 7) / 8 + 1);
        const std::vector<BYTE> expected = ApplyToBufferNaively(plane, table);
        // The filler makes a byte that the kernel leaves unwritten show up as a difference from
        // the expected result.
        std::vector<BYTE> out(plane.Size(), 0xA5);
        bool unchanged = false;
        ApplyNeighborLutToRow(&unchanged, out.data(), plane.Data(), plane.RowBytes(), plane.Size(),
                              table.data());
        ASSERT_EQ(out, expected) << "seed " << seed;
        // The flag is checked in both directions: it must be true when output and input are equal
        // and false when a single byte differs.
        EXPECT_EQ(unchanged, std::equal(out.begin(), out.end(), plane.Data()));
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, KernelTest,
                         testing::Values(KernelCase{TableKind::ClearStaysClear, 75, 21, 0.2},
                                         KernelCase{TableKind::SetStaysSet, 61, 17, 0.7},
                                         KernelCase{TableKind::General, 90, 13, 0.4},
                                         KernelCase{TableKind::ClearStaysClear, 200, 9, 0.02},
                                         // Ranges shorter than the skipped words.
                                         KernelCase{TableKind::SetStaysSet, 5, 1, 0.8},
                                         KernelCase{TableKind::ClearStaysClear, 9, 2, 0.5},
                                         KernelCase{TableKind::General, 30, 3, 0.5}));

// A plain TEST, so it runs once and takes no parameter. The identity table returns the centre bit,
// which makes the output a copy of the input.
TEST(KernelTest, AnIdentityTableChangesNoByteAndAnEmptyRangeWritesNothing) {
    Table identity;
    for (int index = 0; index < kNeighborTableSize; ++index) {
        identity[index] = (index >> kBitCentre) & 1;
    }
    Picture picture = Picture::Random(64, 8, 0.5, 3);
    // Rows 2 and 3 become solid over their full 8 bytes, so the copy covers solid stretches as
    // well as mixed ones.
    picture.FillRect(0, 2, 63, 3);
    GuardedPlane plane(picture, 8);
    std::vector<BYTE> out(plane.Size(), 0x5A);
    bool unchanged = false;
    ApplyNeighborLutToRow(&unchanged, out.data(), plane.Data(), 8, plane.Size(), identity.data());
    EXPECT_TRUE(unchanged);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), plane.Data()));

    std::vector<BYTE> untouched(4, 0x5A);
    // The flag is set back to false so that a true afterwards must come from the call, even though
    // the range has no bytes.
    unchanged = false;
    ApplyNeighborLutToRow(&unchanged, untouched.data(), plane.Data(), 8, 0, identity.data());
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(untouched, std::vector<BYTE>(4, 0x5A));
}

// The corners are inclusive: a width of 37 is covered in full by x1 = 0 and x2 = 36.
struct ClipCase {
    int width, height, x1, y1, x2, y2;
};

class ClippedPassTest : public testing::TestWithParam<ClipCase> {};

TEST_P(ClippedPassTest, MatchesPerPixelLookupInsideTheClipAndKeepsTheRest) {
    const ClipCase& c = GetParam();
    for (TableKind kind :
         {TableKind::ClearStaysClear, TableKind::SetStaysSet, TableKind::General}) {
        const Table table = RandomTable(kind, 7);
        const Picture picture = Picture::Random(c.width, c.height, 0.45, 11);
        PackedPicture packed = picture.Pack(1);
        TableFilter filter(table);
        BITMAP bitmap = packed.Bitmap();
        ASSERT_TRUE(filter.AttachBitmap(bitmap, c.x1, c.y1, c.x2, c.y2));
        // Starts as true, so a pass that changes pixels has to clear it.
        bool unchanged = true;
        ASSERT_TRUE(filter.RunPass(&unchanged, nullptr));
        const Picture expected = ApplyTableNaively(picture, table.data(), c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Picture::FromPacked(packed), expected);
        EXPECT_EQ(unchanged, expected == picture);
    }
}

// The third clip runs from x 9 to 13, all within byte 1, so its left and right edges fall in the
// same byte. The last is a single row that starts inside byte 0 and ends on the first pixel of
// byte 8.
INSTANTIATE_TEST_SUITE_P(Clips, ClippedPassTest,
                         testing::Values(ClipCase{37, 11, 0, 0, 36, 10},  // the whole image
                                         ClipCase{53, 14, 5, 2, 44, 12},
                                         ClipCase{40, 9, 9, 3, 13, 6},  // inside one byte
                                         ClipCase{70, 12, 3, 1, 64, 1}));

TEST(ClippedPassTest, AnEmptyRowRangeChangesNothingAndCountsAsUnchanged) {
    CErodeFilter filter;
    PackedPicture packed = Picture(16, 4).FillRect(0, 0, 15, 3).Pack();
    const std::vector<BYTE> before = packed.bits;
    BITMAP bitmap = packed.Bitmap();
    // The last row, 2, lies before the first, 3. Attaching still succeeds, and the solid picture
    // would lose its border if the erosion treated any rows as part of the clip.
    ASSERT_TRUE(filter.AttachBitmap(bitmap, 0, 3, 15, 2));
    bool unchanged = false;
    ASSERT_TRUE(filter.RunPass(&unchanged, nullptr));
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(packed.bits, before);
}

TEST(ClippedPassTest, InkOutsideTheClipReadsAsBackground) {
    // With all its neighbours set the corner pixel of the clip would survive an erosion.
    PackedPicture packed = Picture(24, 10).FillRect(0, 0, 23, 9).Pack();
    CErodeFilter filter;
    BITMAP bitmap = packed.Bitmap();
    ASSERT_TRUE(filter.AttachBitmap(bitmap, 4, 3, 20, 8));
    // The limit of 1 gives a single erosion. A second one would also take pixel (5, 4), whose
    // neighbour (4, 3) is gone by then.
    ASSERT_TRUE(filter.Run(0, 1, false));
    const Picture result = Picture::FromPacked(packed);
    // Pixel (4, 3) touches column 3 and row 2, which are outside the clip and count as clear. The
    // neighbours of (5, 4) span 4 to 6 and 3 to 5, all inside.
    EXPECT_FALSE(result.At(4, 3));
    EXPECT_TRUE(result.At(5, 4));
    EXPECT_TRUE(result.At(3, 3));  // outside the clip
}

TEST(CycleTest, StopsWhenAPassChangesNothingOrFailsAtTheLimitWhenAsked) {
    const Picture block = Picture(20, 20).FillRect(4, 4, 14, 14);  // gone after 6 erosions
    struct Case {
        int limit;
        bool stopWhenUnchanged;
        bool succeeds;
    };
    // The block is 11 pixels across and shrinks by 2 with each erosion: 9, 7, 5, 3, 1, 0. A limit
    // of 3 stops at 5 pixels, still changing. A limit of 6 fails as well, because the sixth pass
    // makes the last change and no pass is left to find nothing to do.
    for (const Case c : {Case{10, true, true}, Case{3, true, false}, Case{10, false, true},
                         Case{6, false, false}}) {
        PackedPicture packed = block.Pack();
        CErodeFilter filter;
        BITMAP bitmap = packed.Bitmap();
        ASSERT_TRUE(filter.AttachBitmap(bitmap, 0, 0, 19, 19));
        EXPECT_EQ(
            filter.Run(CNeighborLutFilter::kCycleUntilConverged, c.limit, c.stopWhenUnchanged),
            c.succeeds)
            << c.limit;
        EXPECT_EQ(TakeError(), c.succeeds ? "" : "ラスターイメージが収束していません。");
        // Without the convergence check the same runs all succeed.
        packed = block.Pack();
        // The record is taken again because packed now holds a new buffer, and the old record
        // would still point to the previous one.
        bitmap = packed.Bitmap();
        ASSERT_TRUE(filter.AttachBitmap(bitmap, 0, 0, 19, 19));
        EXPECT_TRUE(filter.Run(CNeighborLutFilter::kCycle, c.limit, c.stopWhenUnchanged));
        EXPECT_TRUE(filter.Run(CNeighborLutFilter::kCycle, 0, true));
    }
}

TEST(ClippedPassTest, AProgramBitmapIsBoundLikeItsRecord) {
    const Picture picture = Picture::Random(30, 12, 0.4, 4);
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(30, 12, 1, 1, 400, 400, true, false, true));
    // Bits are only set here, not cleared, so the pixels must start out clear after Create.
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 30; ++x) {
            if (picture.At(x, y))
                bitmap.GetPixels()[y * bitmap.GetRowBytes() + x / 8] |= 0x80 >> (x % 8);
        }
    }
    CDotRemoveFilter filter;
    ASSERT_TRUE(filter.AttachRaster(bitmap, 0, 0, 29, 11));
    ASSERT_TRUE(filter.RemoveDots());
    PackedPicture packed = picture.Pack();
    CDotRemoveFilter reference;
    BITMAP record = packed.Bitmap();
    ASSERT_TRUE(reference.AttachBitmap(record, 0, 0, 29, 11));
    ASSERT_TRUE(reference.RemoveDots());
    // Both sides are turned into pictures first, so the two buffers may differ in row length.
    EXPECT_EQ(Picture::FromBits(bitmap.GetPixels(), 30, 12, bitmap.GetRowBytes()),
              Picture::FromPacked(packed));
}

// The tables can be built and read with no bitmap attached. A lone pixel maps to 0, one with three
// neighbours stays, and a clear centre stays clear even with four set neighbours. The filter has
// one pass, so asking for a second table gives null.
TEST(TableTest, TablesAreBuiltWithoutAnImageInTheIndexOrderOfTheKernel) {
    CDotRemoveFilter filter;
    ASSERT_TRUE(filter.BuildTables());
    const BYTE* table = filter.GetTable(0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[1 << kBitCentre], 0);  // alone
    EXPECT_EQ(table[1 << kBitCentre | 1 << kBitN | 1 << kBitSE | 1 << kBitW], 1);
    EXPECT_EQ(table[1 << kBitN | 1 << kBitSE | 1 << kBitW | 1 << kBitNW], 0);
    EXPECT_EQ(filter.GetTable(1), nullptr);
}

TEST(TableTest, AFailedAllocationFailsTheAttachmentWithTheMemoryMessage) {
    PackedPicture packed = Picture(16, 4).Pack();
    BITMAP bitmap = packed.Bitmap();
    const int64_t failures = ForEachFailingAllocation(
        [&] {
            // The filter is made inside the action so that each run starts without tables or
            // buffers from the run before.
            CErodeFilter filter;
            return filter.AttachBitmap(bitmap, 0, 0, 15, 3);
        },
        [](bool attached) {
            EXPECT_FALSE(attached);
            EXPECT_NE(TakeError(), "");
        });
    EXPECT_GE(failures, 3);
}

}  // namespace
}  // namespace qmtrace
