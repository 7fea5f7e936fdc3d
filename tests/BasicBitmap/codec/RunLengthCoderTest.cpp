/*
 * Checks the byte formats of seven-bit integers, code length tables and run-length coded arrays.
 * TableCoder stands in for a file: writes append to its stream and reads advance readAt, so one
 * object can write and then read back. FrameAndRead puts a whole frame together in the order
 * ReadRunLengthArray expects it. Hand-made byte vectors pin the formats, round trips cover larger
 * inputs, and cut or damaged streams must fail with an error text.
 */
#include <random>

#include <gtest/gtest.h>

#include "BasicBitmap/codec/CodecTestSupport.h"
#include "BasicBitmap/codec/RunLengthCoder.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// A code of n symbols with a byte stream in memory.
class TableCoder : public CHuffmanCodeBase {
public:
    explicit TableCoder(int symbols) : m_symbols(symbols) {}
    int GetSymbolCount() const override { return m_symbols; }
    bool WriteBytes(const void* data, uint32_t count) override {
        const auto* bytes = static_cast<const BYTE*>(data);
        stream.insert(stream.end(), bytes, bytes + count);
        return true;
    }
    bool ReadBytes(void* data, uint32_t count) override {
        // Comparing with the bytes left avoids an overflowing sum; it relies on readAt never
        // passing the end of the stream. A short read copies nothing and leaves readAt in place.
        if (count > stream.size() - readAt) return ReportError(kTextDataShort);
        std::memcpy(data, stream.data() + readAt, count);
        readAt += count;
        return true;
    }

    // Public so that tests can plant damaged bytes and check that a reader consumed exactly what
    // was written.
    std::vector<BYTE> stream;
    size_t readAt = 0;

private:
    int m_symbols;
};

std::vector<BYTE> LengthsOf(const CHuffmanCodeBase& coder, int n) {
    return {coder.GetCodeLengths(), coder.GetCodeLengths() + n};
}

TEST(UInt7Test, SevenBitsAByteTheLastMarked) {
    // The low seven bits come first and 0x80 marks the last byte: 300 = 2 × 128 + 44 gives 0x2C,
    // then 0x02 | 0x80 = 0x82. UINT32_MAX fills four bytes with 28 bits and leaves four bits for
    // the fifth, 0x8F.
    const std::vector<std::pair<uint32_t, std::vector<BYTE>>> cases = {
        {0, {0x80}},
        {127, {0xFF}},
        {128, {0x00, 0x81}},
        {300, {0x2C, 0x82}},
        {16383, {0x7F, 0xFF}},
        {16384, {0x00, 0x00, 0x81}},
        {UINT32_MAX, {0x7F, 0x7F, 0x7F, 0x7F, 0x8F}},
    };
    for (const auto& [value, bytes] : cases) {
        TableCoder coder(2);
        ASSERT_TRUE(WriteUInt7(coder, value));
        EXPECT_EQ(coder.stream, bytes);
        // Starts at a value other than 0, so the case 0 shows that the reader really stores its
        // result.
        uint32_t read = 1;
        ASSERT_TRUE(ReadUInt7(coder, &read));
        EXPECT_EQ(read, value);
    }
    TableCoder wide(2);
    // The fifth byte starts at bit 28, so its 0x10 would be bit 32, beyond the range of the
    // result.
    wide.stream = {0x7F, 0x7F, 0x7F, 0x7F, 0x10, 0x81};
    uint32_t value = 0;
    EXPECT_FALSE(ReadUInt7(wide, &value));
    EXPECT_EQ(TakeError(), kTextBadFormat);
    TableCoder cut(2);
    // Without the mark the reader asks for another byte, and the stream has none.
    cut.stream = {0x01};
    EXPECT_FALSE(ReadUInt7(cut, &value));
    EXPECT_EQ(TakeError(), kTextDataShort);
}

// The high half of 0x20 is the field width, two bits being enough for length 3; 0x04 is the count.
// The lengths 1, 2, 3, 3 pack from the top as 01 10 11 11 = 0x6F.
TEST(CodeLengthTableTest, PlainFormHandVector) {
    TableCoder coder(4);
    const BYTE lengths[] = {1, 2, 3, 3};
    ASSERT_TRUE(coder.SetCodeLengths(4, lengths));
    for (int mode : {1, 0}) {
        // Writes append, so without this the second mode would be compared with both tables in a
        // row.
        coder.stream.clear();
        ASSERT_TRUE(coder.WriteCodeLengthTable(mode));
        EXPECT_EQ(coder.stream, (std::vector<BYTE>{0x20, 0x04, 0x6F}));
    }
    TableCoder reader(4);
    reader.stream = coder.stream;
    ASSERT_TRUE(reader.ReadCodeLengthTable(4));
    EXPECT_EQ(LengthsOf(reader, 4), (std::vector<BYTE>{1, 2, 3, 3}));
}

TEST(CodeLengthTableTest, RunLengthFormRoundTripsLargeAlphabets) {
    // Many equal lengths with few changes: the run-length form is the shorter one.
    const int n = 3000;
    std::vector<BYTE> lengths(n, 0);
    for (int s = 0; s < 2048; ++s) lengths[s] = 11;
    for (int s = 2048; s < 2052; ++s) lengths[s] = 2;  // 2048 × 2^-11 + 4 × 2^-2 = 2: too many
    lengths[2048] = 0;
    lengths[2049] = 0;
    lengths[2050] = 0;
    lengths[2051] = 0;
    // After this loop and the next, symbols 0 to 1023 have length 10 and all others 0: two long
    // runs and a code that is exactly full.
    for (int s = 0; s < 1024; ++s) lengths[s] = 10;  // 1024 × 2^-10 = 1
    for (int s = 1024; s < 2048; ++s) lengths[s] = 0;
    lengths[2500] = 0;
    TableCoder coder(n);
    ASSERT_TRUE(coder.SetCodeLengths(n, lengths.data())) << TakeError();
    ASSERT_TRUE(coder.WriteCodeLengthTable(0));
    // A high half of 15 marks the run-length form, where the plain form has its field width.
    EXPECT_EQ(coder.stream[0] >> 4, 15);
    // In plain form 3000 four-bit fields would take 1500 bytes.
    EXPECT_LT(coder.stream.size(), 40u);

    TableCoder reader(n);
    reader.stream = coder.stream;
    ASSERT_TRUE(reader.ReadCodeLengthTable(n)) << TakeError();
    EXPECT_EQ(LengthsOf(reader, n), lengths);
    EXPECT_EQ(reader.readAt, reader.stream.size());

    // Beyond 2047 lengths the count takes a header byte of its own.
    TableCoder plain(n);
    // 3000 × 2^-12 is about 0.73, so a code that leaves room is accepted too. Length 12 needs
    // four-bit fields, and mode 1 keeps the plain form even for one long run.
    std::vector<BYTE> spread(n, 12);
    ASSERT_TRUE(plain.SetCodeLengths(n, spread.data()));
    ASSERT_TRUE(plain.WriteCodeLengthTable(1));
    EXPECT_EQ(plain.stream[0], 4 << 4 | 8);
    EXPECT_EQ(plain.stream[1] | plain.stream[2] << 8, n);
}

// When all lengths are 0 the field width is 0 too, so the table ends after its count. A lone
// symbol of length 1 gets the code bit 1, stored in the top bit of the byte.
TEST(CodeLengthTableTest, EmptyAndLoneCodesAreValid) {
    TableCoder empty(5);
    const BYTE none[5] = {};
    ASSERT_TRUE(empty.SetCodeLengths(5, none));
    ASSERT_TRUE(empty.WriteCodeLengthTable(0));
    EXPECT_EQ(empty.stream, (std::vector<BYTE>{0x00, 0x05}));
    TableCoder reader(5);
    reader.stream = empty.stream;
    ASSERT_TRUE(reader.ReadCodeLengthTable(5));
    EXPECT_EQ(LengthsOf(reader, 5), std::vector<BYTE>(5, 0));

    TableCoder lone(5);
    const BYTE one[5] = {0, 0, 1, 0, 0};
    ASSERT_TRUE(lone.SetCodeLengths(5, one));
    EXPECT_EQ(lone.GetCodeRecords()[2].bits[0], 0x80);
}

TEST(CodeLengthTableTest, DamagedTablesAreRefused) {
    // The second table promises 5 lengths to a coder of 4 symbols. The third holds three lengths
    // of 1, and 3 × 1/2 exceeds 1.
    const std::vector<std::pair<const char*, std::vector<BYTE>>> cases = {
        {"nine-bit field", {0x90, 0x02, 0xFF, 0xFF, 0xFF}},
        {"more lengths than symbols", {0x10, 0x05, 0xFF}},
        {"too many short codes", {0x10, 0x03, 0xE0}},
        {"nested run-length table", {0xF0, 0x04, 0x03, 0xF0, 0x0C}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TableCoder coder(4);
        coder.stream = bytes;
        EXPECT_FALSE(coder.ReadCodeLengthTable(4));
        EXPECT_EQ(TakeError(), kTextBadFormat);
    }
    TableCoder cut(4);
    // Four two-bit fields are announced, but the byte that holds them is absent.
    cut.stream = {0x20, 0x04};
    EXPECT_FALSE(cut.ReadCodeLengthTable(4));
    EXPECT_EQ(TakeError(), kTextDataShort);
}

// Frames an array as the codec blocks do and reads it back.
std::vector<BYTE> FrameAndRead(const std::vector<BYTE>& array, TableCoder& stream) {
    CRunLengthCoderIO coder(&stream);
    EXPECT_TRUE(coder.EncodeArray(static_cast<int>(array.size()), array.data()));
    // The largest value goes first because the number of symbols in the code depends on it. It
    // fits a byte, as the array holds bytes.
    const BYTE maxValue = static_cast<BYTE>(coder.GetMaxValue());
    stream.WriteBytes(&maxValue, 1);
    EXPECT_TRUE(coder.WriteCodeLengthTable(1));
    WriteUInt7(stream, static_cast<uint32_t>(coder.GetCodedByteCount()));
    stream.WriteBytes(coder.GetCodedBytes(), static_cast<uint32_t>(coder.GetCodedByteCount()));
    std::vector<BYTE> out(array.size(), 0xAA);
    // An empty result marks failure; it can't pass for a good one, since no array framed here is
    // empty.
    if (!ReadRunLengthArray(static_cast<int>(array.size()), out.data(), &stream)) out.clear();
    return out;
}

TEST(RunLengthCoderTest, ArraysRoundTripThroughTheFrame) {
    std::mt19937 random(5);
    std::vector<std::vector<BYTE>> arrays = {
        {5, 5, 5, 5, 5, 5},        {10, 11, 9, 200},         {42},
        std::vector<BYTE>(301, 7), std::vector<BYTE>(45, 0), std::vector<BYTE>(599, 3),
    };
    std::vector<BYTE> mixed;
    for (int i = 0; i < 2000; ++i) {
        const BYTE value = static_cast<BYTE>(random() % 20);
        // Runs of 1 to 50 equal bytes, each followed by a byte 1 or 2 higher, mix run symbols with
        // difference symbols.
        mixed.insert(mixed.end(), 1 + random() % 50, value);
        mixed.push_back(static_cast<BYTE>(value + 1 + random() % 2));
    }
    arrays.push_back(mixed);
    for (const auto& array : arrays) {
        TableCoder stream(2);
        EXPECT_EQ(FrameAndRead(array, stream), array);
        EXPECT_EQ(stream.readAt, stream.stream.size());
    }
}

TEST(RunLengthCoderTest, RunsAndDifferencesTakeTheirSymbols) {
    // No stream is needed, as EncodeArray keeps the coded bytes and lengths in the coder.
    CRunLengthCoderIO coder(nullptr);
    const std::vector<BYTE> runs(6, 5);
    ASSERT_TRUE(coder.EncodeArray(6, runs.data()));
    // Literal 5 and one run of 5: the symbol of long runs with the bits 0 001.
    EXPECT_EQ(coder.GetSymbolCount(), 5 + 9);
    const BYTE* lengths = coder.GetCodeLengths();
    EXPECT_EQ(lengths[5], 1);
    EXPECT_EQ(lengths[5 + 4], 1);
    ASSERT_EQ(coder.GetCodedByteCount(), 1);
    // Bit 0 is the literal, bit 1 the run symbol, then come its bits 0 001 and two zero bits of
    // padding.
    EXPECT_EQ(coder.GetCodedBytes()[0], 0b01000100);

    CRunLengthCoderIO differences(nullptr);
    const std::vector<BYTE> steps = {10, 11, 9, 200};
    ASSERT_TRUE(differences.EncodeArray(4, steps.data()));
    const BYTE* used = differences.GetCodeLengths();
    const int m = 200;
    for (int s = 0; s < differences.GetSymbolCount(); ++s) {
        // 10 and 200 are literals. The steps +1 to 11 and -2 to 9 take the two symbols above m, so
        // literals 11 and 9 stay unused.
        const bool expected = s == 10 || s == 200 || s == m + 5 || s == m + 8;
        EXPECT_EQ(used[s] > 0, expected) << s;
    }
}

TEST(RunLengthCoderTest, DamagedFramesAreRefused) {
    TableCoder stream(2);
    const std::vector<BYTE> array = {1, 2, 3, 3, 3, 3, 3, 9, 9};
    ASSERT_EQ(FrameAndRead(array, stream), array);
    const std::vector<BYTE> saved = stream.stream;
    // Each proper prefix of the frame, the empty one included, must be refused; only the presence
    // of an error text is checked.
    for (size_t size = 0; size < saved.size(); ++size) {
        TableCoder cut(2);
        cut.stream.assign(saved.begin(), saved.begin() + size);
        std::vector<BYTE> out(array.size());
        EXPECT_FALSE(ReadRunLengthArray(static_cast<int>(array.size()), out.data(), &cut));
        EXPECT_NE(TakeError(), "");
    }
    // The same code asked for fewer bytes: the last run passes the end.
    TableCoder shorter(2);
    shorter.stream = saved;
    std::vector<BYTE> out(array.size());
    EXPECT_FALSE(ReadRunLengthArray(4, out.data(), &shorter));
    EXPECT_EQ(TakeError(), kTextBadFormat);
}

}  // namespace
}  // namespace qmtrace
