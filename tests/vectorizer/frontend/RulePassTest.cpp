/*
 * Checks the rule tables, the diagram built from a table, single rule passes and alternating
 * passes. A table maps the nine pixels around a position to a new pixel; the diagram has to give
 * the same answers for 64 neighbourhoods per word. Single passes are compared with a per-pixel
 * model, and the alternating passes then with single ones, so the later tests rest on the earlier.
 * Random input comes from fixed seeds, which makes a failure repeatable.
 */
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/Picture.h"
#include "vectorizer/frontend/RuleDiagram.h"
#include "vectorizer/frontend/RulePass.h"

namespace qmtrace {
namespace {

// The pass as the rule states it, one pixel at a time over the plane's pixel stream; `changed`,
// when given, tells whether an evaluated pixel came out otherwise than it went in.
std::vector<BYTE> ApplyRuleNaively(const std::vector<BYTE>& source, std::vector<BYTE> destination,
                                   int bytesPerRow, int rows, const RuleTable& table,
                                   bool* changed = nullptr) {
    const int64_t size = int64_t{bytesPerRow} * rows;
    const int64_t width = int64_t{bytesPerRow} * 8;
    // Pixels before or after the plane read as white. Inside it the neighbours follow the bit
    // stream, so the right neighbour of a row's last pixel is the first pixel of the next row.
    auto pixel = [&](int64_t p) {
        if (p < 0 || p >= size * 8) return 0;
        return source[p / 8] >> (7 - p % 8) & 1;
    };
    // Two byte ranges matter: cleared bytes are overwritten, and those that are evaluated as well
    // get the table's answer. Bytes outside the cleared range keep what the destination held,
    // which is why it comes in as a copy and is handed back.
    const RuleScanRange range = GetRuleScanRange(bytesPerRow, rows);
    if (changed) *changed = false;
    for (int64_t p = 0; p < size * 8; ++p) {
        const int64_t byte = p / 8;
        const bool evaluated = byte >= range.evaluatedBegin && byte < range.evaluatedEnd;
        const bool cleared = byte >= range.clearedBegin && byte < range.clearedEnd;
        if (!cleared) continue;
        int out = 0;
        // A white pixel stays white without a look at the table, even where the table has a 1 for
        // a white centre.
        if (evaluated && pixel(p)) {
            // The index reads the neighbourhood row by row from the upper left, highest bit first,
            // with the centre at 16. A black pixel whose one black neighbour is to its right gives
            // 16 + 8 = 24.
            const int index = pixel(p - width - 1) << 8 | pixel(p - width) << 7 |
                              pixel(p - width + 1) << 6 | pixel(p - 1) << 5 | 1 << 4 |
                              pixel(p + 1) << 3 | pixel(p + width - 1) << 2 |
                              pixel(p + width) << 1 | pixel(p + width + 1);
            // Just the lowest bit counts; random tables also hold 2 and 3, which stand for white
            // and black here.
            out = table[index] & 1;
        }
        // Ink that vanishes in a byte that is cleared but not evaluated does not count as a
        // change.
        if (changed && evaluated && out != pixel(p)) *changed = true;
        BYTE& target = destination[byte];
        // Replaces one bit and leaves the other seven: for p % 8 = 2 the mask is 0x20 and the new
        // pixel is shifted left by 5.
        target = static_cast<BYTE>((target & ~(0x80 >> p % 8)) | out << (7 - p % 8));
    }
    return destination;
}

std::vector<BYTE> RandomBytes(size_t count, double inkShare, unsigned seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution ink(inkShare);
    std::vector<BYTE> bytes(count);
    for (BYTE& byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) byte = static_cast<BYTE>(byte << 1 | ink(random));
    }
    return bytes;
}

using Builder = void (*)(RuleTable&);

// The builder gets a table without initial values, so it has to write all 512 entries, those of
// white centres included.
RuleTable Built(Builder builder) {
    RuleTable table;
    builder(table);
    return table;
}

// There are 256 neighbourhoods with a black centre. Erosion keeps the one that is black all round,
// hence 255; in the last count, 8 * 7 / 2 = 28 is the number of ways to pick two of eight
// neighbours.
TEST(RuleTablesTest, DeleteTheDocumentedNumberOfNeighbourhoods) {
    EXPECT_EQ(CountDeletions(Built(BuildThinningTable1)), 44);
    EXPECT_EQ(CountDeletions(Built(BuildThinningTable2)), 44);
    EXPECT_EQ(CountDeletions(Built(BuildDiagonalContactTable)), 117);
    EXPECT_EQ(CountDeletions(Built(BuildProtrusionTable)), 25);
    EXPECT_EQ(CountDeletions(Built(BuildErosionTable)), 255);
    EXPECT_EQ(CountDeletions(Built(BuildFeaturePointTable)), 1 + 8 * 7 / 2);
}

TEST(RuleTablesTest, WhiteCentresStayWhite) {
    for (Builder builder :
         {BuildThinningTable1, BuildThinningTable2, BuildErosionTable, BuildLabellingTable,
          BuildFeaturePointTable, BuildProtrusionTable, BuildDiagonalContactTable}) {
        const RuleTable table = Built(builder);
        for (int index = 0; index < 512; ++index) {
            if (!(index & Neighbour::Centre)) {
                EXPECT_EQ(table[index], 0) << index;
            }
        }
    }
}

// Any table at all, white centres included: the diagram must not lean on the tables' shapes.
RuleTable RandomTable(unsigned seed) {
    std::mt19937 random(seed);
    RuleTable table;
    // Entries run from 0 to 3, so that code which takes the whole entry for the pixel, not its
    // lowest bit, fails.
    for (BYTE& entry : table) entry = static_cast<BYTE>(random() & 3);
    return table;
}

TEST(RuleDiagramTest, GivesTheTableEntryOfEveryBlackCentreNeighbourhood) {
    // The index bits of each word, in the diagram's order.
    constexpr int kBits[CRuleDiagram::kWords] = {
        Neighbour::UpperLeft, Neighbour::Up,        Neighbour::UpperRight, Neighbour::Left,
        Neighbour::Right,     Neighbour::LowerLeft, Neighbour::Down,       Neighbour::LowerRight};
    std::vector<RuleTable> tables = {RandomTable(1), RandomTable(2), RuleTable{}};
    // Turns the third table into a constant 1, where no neighbour makes a difference.
    tables.back().fill(1);
    for (Builder builder :
         {BuildThinningTable1, BuildThinningTable2, BuildErosionTable, BuildLabellingTable,
          BuildFeaturePointTable, BuildProtrusionTable, BuildDiagonalContactTable}) {
        tables.push_back(Built(builder));
    }
    for (int lowest = 0; lowest <= 8; ++lowest) {
        tables.emplace_back();
        BuildNeighbourBandTable(tables.back(), lowest);
    }
    for (const RuleTable& table : tables) {
        const CRuleDiagram diagram(table);
        // Bit b of word k stands for the neighbourhood 64 x k + b; the batch repeats them.
        CRuleDiagram::Batch words[CRuleDiagram::kWords] = {};
        for (int k = 0; k < CRuleDiagram::kBatch; ++k) {
            for (int bit = 0; bit < 64; ++bit) {
                // Bit w of this number says whether the neighbour of word w is black.
                // Neighbourhood 5 has bits 0 and 2, so bit 5 is set in the words for the upper
                // left and the upper right neighbour.
                const int neighbourhood = (64 * k + bit) % 256;
                for (int word = 0; word < CRuleDiagram::kWords; ++word) {
                    if (neighbourhood >> word & 1) words[word][k] |= uint64_t{1} << bit;
                }
            }
        }
        CRuleDiagram::Batch result;
        diagram.Evaluate(words, result);
        for (int k = 0; k < CRuleDiagram::kBatch; ++k) {
            for (int bit = 0; bit < 64; ++bit) {
                // Rebuilds the table index for the same neighbourhood through kBits, since the
                // diagram's word order differs from the order of the index bits.
                int index = Neighbour::Centre;
                for (int word = 0; word < CRuleDiagram::kWords; ++word) {
                    if ((64 * k + bit) % 256 >> word & 1) index |= kBits[word];
                }
                EXPECT_EQ(result[k] >> bit & 1, table[index] & 1u) << index;
            }
        }
    }
}

// Keeps a black pixel when the neighbours of `bits` are all black, or when they are not.
RuleTable AllBlackTable(int bits, bool negated) {
    RuleTable table{};
    // Setting the centre bit again after each increment skips the white centres: 31 is followed by
    // 32 | 16 = 48. Their entries stay 0 from the initialisation.
    for (int index = Neighbour::Centre; index < 512; index = (index + 1) | Neighbour::Centre) {
        // The != acts as an exclusive or that flips the answer when negated. With bits = 0 the
        // condition holds for every index, so the table is constant.
        table[index] = ((index & bits) == bits) != negated ? 1 : 0;
    }
    return table;
}

TEST(RuleDiagramTest, KnowsATableThatIsAConjunctionOfNeighbours) {
    constexpr int kAll = 0x1FF & ~Neighbour::Centre;
    RuleTable band;
    BuildNeighbourBandTable(band, 0);
    const std::optional<CRuleDiagram::Conjunction> erosion =
        CRuleDiagram(Built(BuildErosionTable)).AsConjunction();
    // Has to be an ASSERT, as the next lines read through the optional.
    ASSERT_TRUE(erosion);
    EXPECT_EQ(erosion->words, (1 << CRuleDiagram::kWords) - 1);
    EXPECT_FALSE(erosion->negated);
    // The band from 0 has to come out as the opposite of erosion: the same eight neighbours, but
    // negated, so a black pixel goes only when they are all black.
    const std::optional<CRuleDiagram::Conjunction> outline = CRuleDiagram(band).AsConjunction();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->words, (1 << CRuleDiagram::kWords) - 1);
    EXPECT_TRUE(outline->negated);
    const std::optional<CRuleDiagram::Conjunction> some =
        CRuleDiagram(AllBlackTable(Neighbour::Up | Neighbour::LowerLeft, true)).AsConjunction();
    ASSERT_TRUE(some);
    // The mask is made of the diagram's word positions, not of the Neighbour bits that went into
    // the table.
    EXPECT_EQ(some->words, 1 << CRuleDiagram::Up | 1 << CRuleDiagram::LowerLeft);
    EXPECT_TRUE(some->negated);
    // A conjunction of no neighbours is always true, so this table keeps each black pixel; the
    // negated one below deletes them all.
    EXPECT_EQ(CRuleDiagram(AllBlackTable(0, false)).AsConjunction()->words, 0);
    EXPECT_TRUE(CRuleDiagram(AllBlackTable(0, true)).AsConjunction()->negated);
    EXPECT_TRUE(CRuleDiagram(AllBlackTable(kAll, false)).AsConjunction());
    // Refills the same table with another band, which together with the two others must not pass
    // for a conjunction.
    BuildNeighbourBandTable(band, 2);
    for (const RuleTable& table : {Built(BuildThinningTable1), Built(BuildLabellingTable), band}) {
        EXPECT_FALSE(CRuleDiagram(table).AsConjunction());
    }
}

struct PlaneCase {
    int bytesPerRow;
    int rows;
    double inkShare;
};

class RulePassTest : public testing::TestWithParam<PlaneCase> {};

TEST_P(RulePassTest, MatchesPerPixelLookup) {
    const PlaneCase plane = GetParam();
    RuleTable band, outline;
    BuildNeighbourBandTable(band, 2);
    BuildNeighbourBandTable(outline, 0);
    RuleTable isolatedKept = Built(BuildThinningTable1);
    // This entry is for a black pixel without black neighbours; setting it to 1 keeps such pixels.
    isolatedKept[Neighbour::Centre] = 1;
    unsigned seed = 1;
    // A random table has the largest diagram, which changes where words go all at once.
    for (const RuleTable& table :
         {Built(BuildThinningTable1), Built(BuildThinningTable2), Built(BuildErosionTable), band,
          outline, AllBlackTable(Neighbour::UpperRight | Neighbour::Left | Neighbour::Down, false),
          Built(BuildFeaturePointTable), Built(BuildDiagonalContactTable), isolatedKept,
          RandomTable(plane.bytesPerRow)}) {
        const size_t size = static_cast<size_t>(plane.bytesPerRow) * plane.rows;
        const std::vector<BYTE> source = RandomBytes(size, plane.inkShare, seed++);
        // The destination starts as noise, and both versions start from the same noise. Bytes the
        // pass must leave alone are thus checked as well as those it writes.
        const std::vector<BYTE> before = RandomBytes(size, 0.5, seed++);
        std::vector<BYTE> fast = before;
        const bool changed =
            ApplyRule(source.data(), fast.data(), plane.bytesPerRow, plane.rows, table);
        bool naiveChanged = false;
        EXPECT_EQ(fast, ApplyRuleNaively(source, before, plane.bytesPerRow, plane.rows, table,
                                         &naiveChanged));
        EXPECT_EQ(changed, naiveChanged);
    }
}

// The planes go from a single byte, through widths that are odd or whole multiples of eight bytes,
// to one that is entirely black.
INSTANTIATE_TEST_SUITE_P(Planes, RulePassTest,
                         testing::Values(PlaneCase{1, 1, 0.5}, PlaneCase{1, 9, 0.5},
                                         PlaneCase{3, 7, 0.3}, PlaneCase{5, 11, 0.9},
                                         PlaneCase{13, 17, 0.5}, PlaneCase{32, 40, 0.97},
                                         PlaneCase{37, 23, 0.05}, PlaneCase{40, 30, 1.0},
                                         PlaneCase{48, 30, 0.998}));

// A table that keeps black pixels but for one neighbourhood in twenty.
RuleTable RarelyDeleting(unsigned seed) {
    std::mt19937 random(seed);
    RuleTable table;
    for (int index = 0; index < 512; ++index) {
        // About 13 of the 256 black-centre entries become 0. White centres are 0 without drawing a
        // random number.
        table[index] = (index & Neighbour::Centre) && random() % 20 != 0 ? 1 : 0;
    }
    return table;
}

TEST(RulePassTest, AlternatingPassesGiveWhatFullPassesGive) {
    // Strokes and blobs, so that the thinning goes on for a while in a few places only.
    Picture strokes = Picture::Random(150, 90, 0.02, 5);
    strokes.FillRect(20, 20, 60, 40).DrawLine(70, 10, 140, 80, 7).DrawCircle(100, 40, 25, 5);
    struct Run {
        Picture picture;
        RuleTable first, second;
    };
    const RuleTable erosion = Built(BuildErosionTable);
    // The two thinning tables in turn, erosions again and again, and on noise two tables that
    // each turn a few neighbourhoods white, whose changes die out at random places.
    const Run runs[] = {{strokes, Built(BuildThinningTable1), Built(BuildThinningTable2)},
                        {strokes, erosion, erosion},
                        {Picture::Random(150, 90, 0.5, 9), RarelyDeleting(1), RarelyDeleting(2)}};
    for (const Run& run : runs) {
        // Rows of whole blocks, 64 and 128 bytes, among them.
        for (const int extraBytes : {0, 3, 45, 109}) {
            // 150 pixels take 19 bytes, so 45 and 109 extra bytes make the rows of 64 and 128.
            PackedPicture image = run.picture.Pack(extraBytes);
            std::vector<BYTE> work(image.bits.size());
            // The reference buffers are copied before the first pass, so both sides start alike.
            std::vector<BYTE> naiveImage = image.bits, naiveWork = work;
            // A new object for each image and row size, kept for the 24 passes: it must not carry
            // over what it learned from other buffers.
            CAlternatingRulePasses passes;
            for (int pass = 0; pass < 24; ++pass) {
                const bool even = pass % 2 == 0;
                const RuleTable& table = even ? run.first : run.second;
                const int bpr = image.bytesPerRow;
                // Even passes go from image to work, odd ones back, so the destination always
                // holds the plane from two passes before, or the initial one.
                const bool changed =
                    even ? passes.Apply(image.bits.data(), work.data(), bpr, 90, table)
                         : passes.Apply(work.data(), image.bits.data(), bpr, 90, table);
                // The reference is a full ApplyRule each time, which MatchesPerPixelLookup
                // compares with the per-pixel model.
                const bool naiveChanged =
                    even ? ApplyRule(naiveImage.data(), naiveWork.data(), bpr, 90, table)
                         : ApplyRule(naiveWork.data(), naiveImage.data(), bpr, 90, table);
                EXPECT_EQ(changed, naiveChanged) << pass;
                // Both buffers are compared after each pass, the source too, because the next pass
                // builds on both. The loop goes on after a pass without change, so settled images
                // are covered as well.
                EXPECT_EQ(image.bits, naiveImage) << pass;
                EXPECT_EQ(work, naiveWork) << pass;
            }
        }
    }
}

TEST(RulePassTest, ReportsChangeOnlyWhenAPixelChanges) {
    Picture solid(64, 32);
    solid.FillRect(10, 8, 40, 20);
    PackedPicture packed = solid.Pack();
    std::vector<BYTE> out(packed.bits.size());
    const RuleTable erosion = Built(BuildErosionTable);
    EXPECT_TRUE(ApplyRule(packed.bits.data(), out.data(), packed.bytesPerRow, 32, erosion));
    Picture expected(64, 32);
    // Erosion takes one pixel off each side: 10 to 40 becomes 11 to 39, and 8 to 20 becomes 9 to
    // 19.
    expected.FillRect(11, 9, 39, 19);
    EXPECT_EQ(Picture::FromBits(out.data(), 64, 32, packed.bytesPerRow), expected);

    const std::vector<BYTE> white(packed.bits.size());
    // The destination still holds the eroded rectangle. It has to be wiped, yet the answer is
    // false, because change is measured from source to result and not against the old destination.
    EXPECT_FALSE(ApplyRule(white.data(), out.data(), packed.bytesPerRow, 32, erosion));
    EXPECT_EQ(out, white);
}

}  // namespace
}  // namespace qmtrace
