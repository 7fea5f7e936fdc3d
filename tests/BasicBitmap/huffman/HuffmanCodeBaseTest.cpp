/*
 * Builds Huffman codes from symbol counts, checks them against independent calculations, and reads
 * coded bytes back by several decoders; the allocator and bit buffers behind the coder have tests
 * of their own. BuildFromCounts runs the counting pass and creates the code records, which the
 * helpers and the naive decoder then read. Encode starts the second pass on the same coder, so the
 * codes must exist by then. Decode tables are built from finished codes, and the long-code tables
 * come after the ordinary ones.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <queue>

#include "BasicBitmap/huffman/ElementSort.h"
#include "BasicBitmap/huffman/HuffmanCodeBase.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

class Coder : public CHuffmanCodeBase {
public:
    explicit Coder(int symbols) : m_symbols(symbols) {}
    int GetSymbolCount() const override { return m_symbols; }

private:
    int m_symbols;
};

// Counts the given symbol counts and builds the code.
void BuildFromCounts(Coder& coder, const std::vector<uint64_t>& counts) {
    // A fatal gtest check returns only from the function it stands in, so after a failure here the
    // calling test still goes on.
    ASSERT_TRUE(coder.Begin(0));
    // The counts are filled in after Begin(0) and before BuildCodes; the vector must not be longer
    // than the coder's alphabet.
    for (size_t s = 0; s < counts.size(); ++s) coder.GetCounts()[s] = counts[s];
    ASSERT_TRUE(coder.BuildCodes());
}

std::vector<int> Lengths(const Coder& coder) {
    std::vector<int> lengths;
    for (int s = 0; s < coder.GetSymbolCount(); ++s)
        lengths.push_back(coder.GetCodeRecords()[s].length);
    return lengths;
}

std::string CodeText(const Coder& coder, int symbol) {
    const CodeRecord& code = coder.GetCodeRecords()[symbol];
    std::string text;
    // Code bits are stored from the top of each byte down: bit 9 is in byte 1, shifted right by 6.
    for (int i = 0; i < code.length; ++i) text += (code.bits[i / 8] >> (7 - i % 8) & 1) ? '1' : '0';
    return text;
}

struct Keyed {
    int key;
    char name;
};

TEST(ElementSortTest, KeepsTheTieOrderThatTheFilesDependOn) {
    auto sorted = [](std::vector<Keyed> items) {
        // The sort needs a scratch span as long as the items.
        std::vector<Keyed> scratch(items.size());
        ElementSort(std::span(items), std::span(scratch),
                    [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        std::string names;
        for (const Keyed& item : items) names += item.name;
        return names;
    };
    EXPECT_EQ(sorted({{5, 'a'}, {5, 'b'}, {5, 'c'}, {5, 'd'}, {5, 'e'}}), "abcde");
    // At six equal items the second half comes out ahead of the first, whereas five stay in order.
    // A stable sort would give abcdef and with it different codes for equal counts.
    EXPECT_EQ(sorted({{5, 'a'}, {5, 'b'}, {5, 'c'}, {5, 'd'}, {5, 'e'}, {5, 'f'}}), "defabc");
    EXPECT_EQ(sorted({{3, 'a'}, {1, 'b'}, {2, 'c'}, {9, 'd'}, {0, 'e'}, {7, 'f'}, {4, 'g'}}),
              "ebcagfd");
}

TEST(HuffmanCodeBaseTest, EqualCountsFollowTheTieRule) {
    Coder coder(4);
    // The merged pair 1 + 1 ties with both counts of 2. Joining the two original 2s next gives
    // four 2-bit codes, while joining the pair with one of them would give lengths 1, 2, 3 and 3
    // at the same cost of 12, so only the tie rule decides.
    BuildFromCounts(coder, {2, 1, 1, 2});
    EXPECT_EQ(Lengths(coder), (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(CodeText(coder, 0) + CodeText(coder, 1) + CodeText(coder, 2) + CodeText(coder, 3),
              "00011011");
}

TEST(HuffmanCodeBaseTest, SmallAlphabetsAndDegenerateCounts) {
    Coder none(5);
    BuildFromCounts(none, {0, 0, 0, 0, 0});
    EXPECT_EQ(Lengths(none), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(none.GetLongestCodeLength(), 0);
    EXPECT_EQ(none.GetLastCodedSymbol(), 0);

    Coder lone(5);
    // A lone symbol still needs one bit in the stream, and that bit is 1, not 0.
    BuildFromCounts(lone, {0, 0, 7, 0, 0});
    EXPECT_EQ(Lengths(lone), (std::vector<int>{0, 0, 1, 0, 0}));
    EXPECT_EQ(lone.GetCodeRecords()[2].bits[0], 0x80);

    Coder pair(6);
    BuildFromCounts(pair, {0, 5, 0, 0, 5, 0});
    EXPECT_EQ(CodeText(pair, 1), "0");
    EXPECT_EQ(CodeText(pair, 4), "1");
}

// An independent Huffman build: the sum of count × length is what every optimal code reaches.
uint64_t OptimalCost(const std::vector<uint64_t>& counts) {
    // std::greater turns the queue into a min-heap, so top() is the smallest weight.
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> queue;
    for (uint64_t count : counts) {
        if (count > 0) queue.push(count);
    }
    // The merge loop would charge nothing for a single symbol, but its code is one bit long, so
    // the cost is its count.
    if (queue.size() == 1) return queue.top();
    uint64_t cost = 0;
    while (queue.size() > 1) {
        const uint64_t a = queue.top();
        queue.pop();
        const uint64_t b = queue.top();
        queue.pop();
        // Each merge puts one more bit on every symbol below it, so the sums add up to count times
        // length. For 4, 1, 1 the merges cost 2 + 6 = 8, the same as 4×1 + 1×2 + 1×2.
        cost += a + b;
        queue.push(a + b);
    }
    return cost;
}

TEST(HuffmanCodeBaseTest, CodesAreOptimalAndComplete) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 2 + static_cast<int>(random() % 300);
        std::vector<uint64_t> counts(n);
        // About a quarter of the counts are zero on purpose, and in trial 0 the modulus is 1, so
        // every count starts at zero.
        for (auto& count : counts) count = random() % 4 == 0 ? 0 : random() % (1 + trial * 50);
        // The two increments leave at least one symbol to code; when both hit the same index in
        // trial 0, exactly one is coded.
        counts[random() % n] += 1;
        counts[random() % n] += 1;
        Coder coder(n);
        BuildFromCounts(coder, counts);
        uint64_t cost = 0;
        double kraft = 0;
        int coded = 0;
        for (int s = 0; s < n; ++s) {
            const int length = coder.GetCodeRecords()[s].length;
            EXPECT_EQ(length == 0, counts[s] == 0);
            cost += counts[s] * length;
            if (length > 0) {
                kraft += std::ldexp(1.0, -length);
                ++coded;
            }
        }
        EXPECT_EQ(cost, OptimalCost(counts));
        // A complete code has a Kraft sum of 1. A lone 1-bit code reaches only 0.5 and is left
        // out.
        if (coded >= 2) {
            EXPECT_DOUBLE_EQ(kraft, 1.0);
        }
    }
}

TEST(HuffmanCodeBaseTest, FastTableFillsTheRangeOfACode) {
    Coder coder(3);
    BuildFromCounts(coder, {4, 1, 1});
    ASSERT_EQ(CodeText(coder, 1), "10");
    ASSERT_TRUE(coder.BuildDecodeTables());
    // The table is indexed by the next 16 bits, so code 10 owns 0x8000 to 0xBFFF. An entry holds
    // the symbol in the low bits and the length from bit 11 up.
    EXPECT_EQ(coder.GetFastTable16()[0x8000], 1 | 2 << 11);
    EXPECT_EQ(coder.GetFastTable16()[0xBFFF], 1 | 2 << 11);
    EXPECT_EQ(coder.GetFastTable16()[0x7FFF], 0 | 1 << 11);
}

std::vector<uint64_t> FibonacciCounts(int n) {
    std::vector<uint64_t> counts(n);
    uint64_t a = 1, b = 1;
    for (int s = 0; s < n; ++s) {
        counts[s] = a;
        // At n = 90 the sums reach about 7.5e18 and still fit 64 bits; a few more symbols would
        // overflow them.
        const uint64_t next = a + b;
        a = b;
        b = next;
    }
    return counts;
}

// Codes `symbols` and returns the bytes.
std::vector<BYTE> Encode(Coder& coder, const std::vector<int>& symbols) {
    coder.Begin(1);
    // PutSymbol gets only a raw cursor, so the room must be there beforehand: 16 bytes a symbol
    // hold codes of up to 128 bits.
    std::vector<BYTE> bytes(symbols.size() * 16 + 16, 0);
    BitCursor out{bytes.data(), 0, 7};
    for (int symbol : symbols) coder.PutSymbol(symbol, out);
    // Bit position 7 means that the current byte is still untouched, so it counts only when the
    // cursor has left that position.
    bytes.resize(out.byteIndex + (out.bitPosition != 7 ? 1 : 0));
    return bytes;
}

// Reads codes bit by bit against the code records.
std::vector<int> NaiveDecode(const Coder& coder, const std::vector<BYTE>& bytes, size_t count) {
    std::vector<int> symbols;
    size_t bit = 0;
    while (symbols.size() < count) {
        bool found = false;
        for (int s = 0; s < coder.GetSymbolCount() && !found; ++s) {
            const CodeRecord& code = coder.GetCodeRecords()[s];
            // A zero-length code would match without moving forward, and a code running past the
            // last byte would read outside the vector.
            if (code.length == 0 || bit + code.length > bytes.size() * 8) continue;
            bool same = true;
            for (int i = 0; i < code.length && same; ++i) {
                const size_t at = bit + i;
                same = ((bytes[at / 8] >> (7 - at % 8)) & 1) ==
                       ((code.bits[i / 8] >> (7 - i % 8)) & 1);
            }
            if (same) {
                symbols.push_back(s);
                bit += code.length;
                found = true;
            }
        }
        // Stopping here returns too few symbols, which the caller's comparison catches, instead of
        // looping for ever.
        if (!found) break;
    }
    return symbols;
}

TEST(HuffmanCodeBaseTest, LongCodesDecodeAsTheNaiveDecoderReadsThem) {
    // Fibonacci counts give codes of up to n − 1 bits: past 16, 32 and the prefix plus 64.
    const int n = 90;
    Coder coder(n);
    BuildFromCounts(coder, FibonacciCounts(n));
    ASSERT_GT(coder.GetLongestCodeLength(), 80);
    std::vector<int> symbols;
    std::mt19937 random(3);
    for (int i = 0; i < 400; ++i) symbols.push_back(static_cast<int>(random() % n));
    const std::vector<BYTE> bytes = Encode(coder, symbols);
    // Proves the encoded bytes first, so that a later mismatch points at the decoder under test.
    ASSERT_EQ(NaiveDecode(coder, bytes, symbols.size()), symbols);

    ASSERT_TRUE(coder.BuildDecodeTables());
    CBitReader slow(bytes.data(), bytes.size());
    // DecodeSymbolSlow takes no reader and works on the one bound here, which must outlive the
    // calls.
    coder.BindDecodeSource(&slow);
    std::vector<int> bySearch;
    for (size_t i = 0; i < symbols.size(); ++i) bySearch.push_back(coder.DecodeSymbolSlow(false));
    EXPECT_EQ(bySearch, symbols);

    // The long-code tables answer whatever the fast table does not, also once the code
    // records are gone.
    ASSERT_TRUE(coder.BuildMultiLevelTables(15, 16, 20, 8, 10, 0, nullptr));
    std::vector<int> lengths = Lengths(coder);
    // A second coder with equal counts has the same codes, and its fast table stays usable after
    // the tables of the first are freed.
    Coder reference(n);
    BuildFromCounts(reference, FibonacciCounts(n));
    ASSERT_TRUE(reference.BuildDecodeTables());
    coder.FreeDecodeTables();
    CBitReader reader(bytes.data(), bytes.size());
    std::vector<int> byTables;
    for (size_t i = 0; i < symbols.size(); ++i) {
        int symbol = 0;
        int length = 0;
        // Peek does not consume bits, so a short code is skipped by its length. Codes of 16 bits
        // or more go to the escaped decoder, which advances the reader itself.
        if (reference.LookUpFast(reader.Peek(16), &symbol, &length) && length < 16) {
            reader.Skip(length);
            byTables.push_back(symbol);
        } else {
            byTables.push_back(static_cast<int>(coder.DecodeEscapedSymbol(reader)));
        }
    }
    EXPECT_EQ(byTables, symbols);
    EXPECT_FALSE(reader.IsOverrun());

    CBitReader zeros(bytes.data(), 0);
    EXPECT_EQ(coder.DecodeLongSymbol(zeros), CHuffmanCodeBase::kNoLongCode);
}

TEST(HuffmanCodeBaseTest, FinishFillsTheTailForTableDecoders) {
    class Filled : public Coder {
    public:
        Filled() : Coder(4) {}
        // With this answer the unused bits of the last byte are set to ones: 01 becomes 01111111,
        // or 0x7F.
        bool IsUnfilled() const override { return false; }
    } coder;
    BuildFromCounts(coder, {1, 1, 1, 1});
    ASSERT_TRUE(coder.Begin(1));
    CBitOutputBuffer& buffer = *coder.GetBitBuffer();
    ASSERT_TRUE(buffer.Reserve(16));
    BitCursor out{buffer.bytes.GetData(), 0, 7};
    coder.PutSymbol(1, out);  // 01
    // PutSymbol moved only the local cursor, so its position goes back into the buffer before
    // finishing.
    buffer.byteCount = out.byteIndex;
    buffer.bitPosition = out.bitPosition;
    BYTE* bytes = coder.FinishToBuffer();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 0x7F);
    // The finished block belongs to the caller, who releases it with free.
    std::free(bytes);
}

TEST(CoderMemoryTest, BlockAllocatorCarvesWholeEights) {
    CByteBlockAllocator allocator;
    allocator.SetBlockSize(64);
    ASSERT_TRUE(allocator.Alloc(1));
    EXPECT_EQ(allocator.GetUsedInBlock(), 8);
    ASSERT_TRUE(allocator.Alloc(9));
    EXPECT_EQ(allocator.GetUsedInBlock(), 24);
    // 100 rounds up to 104, which does not fit the 40 bytes left nor a block of 64, so a second
    // block of exactly 104 is made.
    ASSERT_TRUE(allocator.Alloc(100));
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_EQ(allocator.GetUsedInBlock(), 104);
    EXPECT_EQ(allocator.GetFreeInBlock(), 0);
    ASSERT_TRUE(allocator.TrimLastBlock());
    EXPECT_TRUE(allocator.Alloc(0));
}

TEST(CoderMemoryTest, ByteStreamBufferPacksMostSignificantFirst) {
    CByteStreamBuffer buffer;
    ASSERT_TRUE(buffer.PutBits(3, 0b101));
    ASSERT_TRUE(buffer.PutBits(4, 0b1111));
    // The bits 101 and 1111 sit at the top of the byte, giving 10111110 with one bit still free.
    EXPECT_EQ(buffer.GetData()[0], 0xBE);
    EXPECT_EQ(buffer.GetData()[1], 0x00);
    EXPECT_EQ(buffer.GetByteIndex(), 0);
    EXPECT_EQ(buffer.GetBitCount(), 1);
    CByteStreamBuffer reader;
    reader.SetReadData(buffer.GetData(), 2);
    EXPECT_EQ(reader.GetBits(3), 0b101);
    EXPECT_EQ(reader.GetBits(4), 0b1111);
}

TEST(BitReaderTest, StopsAtTheEndOfItsBytes) {
    const BYTE bytes[9] = {0xA5, 0x0F, 1, 2, 3, 4, 5, 6, 0xFF};
    // Starting 4 bits in, the reader sees the half bytes 5, 0, F, 0 and so on.
    CBitReader reader(bytes, 9, 4);
    EXPECT_EQ(reader.Peek(8), 0x50u);
    EXPECT_EQ(reader.PeekAhead(8, 4), 0xFu);
    EXPECT_TRUE(reader.Skip(32));
    EXPECT_EQ(reader.Read(32), 0x3040506Fu);
    EXPECT_TRUE(reader.Skip(4));
    EXPECT_EQ(reader.BitsLeft(), 0u);
    // Peeking past the end gives zeros and is no error; only moving past it marks the reader as
    // overrun.
    EXPECT_EQ(reader.Peek(16), 0u);
    EXPECT_FALSE(reader.Skip(1));
    EXPECT_TRUE(reader.IsOverrun());
}

}  // namespace
}  // namespace qmtrace
