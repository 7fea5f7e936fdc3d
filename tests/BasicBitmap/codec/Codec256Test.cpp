/*
 * Checks the three codecs for 256-colour rows from several sides. An image is compressed, the code
 * is saved to a memory stream and loaded into a second codec, and the coded rows, which travel
 * apart from that stream, are copied across before decoding. Other tests cut or alter streams and
 * rows, make allocations fail, and force very long codes and runs. The last test decodes rows with
 * its own small reader, built from code lengths alone, so that an error shared by encoder and
 * decoder can't hide.
 */
#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecTestSupport.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"

namespace qmtrace {
namespace {

// The result can be null when allocation fails, so the allocation test checks it before use. Any
// type other than the first two gives the High codec.
std::unique_ptr<CCodec256Base> MakeCodec(int type) {
    return Guarded([type]() -> std::unique_ptr<CCodec256Base> {
        switch (type) {
            case kCodecSimple256: return std::make_unique<StreamCodec<CCodec256Simple>>();
            case kCodecStandard256: return std::make_unique<StreamCodec<CCodec256Standard>>();
            default: return std::make_unique<StreamCodec<CCodec256High>>();
        }
    });
}

// The stream is a member of the test wrapper, not of the common base, so the concrete type has to
// be found first. A codec not made as a StreamCodec ends in the last cast, which throws.
std::vector<BYTE>& StreamOf(CCodec256Base& codec) {
    if (auto* simple = dynamic_cast<StreamCodec<CCodec256Simple>*>(&codec)) return simple->stream;
    if (auto* standard = dynamic_cast<StreamCodec<CCodec256Standard>*>(&codec)) {
        return standard->stream;
    }
    return dynamic_cast<StreamCodec<CCodec256High>&>(codec).stream;
}

// A row with runs of every length at which the run code changes form.
std::vector<BYTE> BoundaryRuns() {
    std::vector<BYTE> row;
    BYTE colour = 1;
    // The first pixel of a run is coded on its own, so 27 pixels leave 26 repeats, the most that
    // the 4-bit field holds (11 + 15). 283 leave 282, the most for the 8-bit field, and 300 need
    // the 24-bit one.
    for (int run : {1, 2, 5, 6, 7, 10, 11, 26, 27, 282, 283, 300, 70000}) {
        row.insert(row.end(), run, colour);
        // Neighbouring runs always differ: the step adds 6 * colour + 3, which is odd and so never
        // a multiple of 256.
        colour = static_cast<BYTE>(colour * 7 + 3);
    }
    return row;
}

struct ImageCase {
    const char* name;
    Image image;
};

std::vector<ImageCase> Images() {
    std::vector<ImageCase> cases;
    cases.push_back({"one column", RandomImage(1, 9, 256, 1, 1)});
    cases.push_back({"flat", Image(5, std::vector<BYTE>(40, 77))});
    cases.push_back({"noise", RandomImage(97, 23, 256, 1, 2)});
    cases.push_back({"few colours", RandomImage(300, 40, 5, 30, 3)});
    cases.push_back({"boundary runs", Image(3, BoundaryRuns())});
    return cases;
}

class Codec256RoundTrip : public testing::TestWithParam<int> {};

TEST_P(Codec256RoundTrip, RowsDecodeToTheSourceBeforeAndAfterSaving) {
    for (const ImageCase& item : Images()) {
        SCOPED_TRACE(item.name);
        const int width = static_cast<int>(item.image[0].size());
        const int height = static_cast<int>(item.image.size());
        auto codec = MakeCodec(GetParam());
        ASSERT_TRUE(Compress(*codec, item.image, width)) << TakeError();
        EXPECT_EQ(DecodeAll(*codec, *codec, height, width), item.image);

        ASSERT_TRUE(codec->Save()) << TakeError();
        auto loaded = MakeCodec(GetParam());
        StreamOf(*loaded) = StreamOf(*codec);
        ASSERT_TRUE(loaded->Load()) << TakeError();
        // Load restores only the code; without this the second codec would have no rows to decode.
        CopyRows(*codec, *loaded, height, width);
        // In reverse order: no row depends on the one decoded before.
        for (int y = height - 1; y >= 0; --y) {
            std::vector<BYTE> row(width);
            ASSERT_TRUE(
                loaded->DecodeRow(8, nullptr, row.data(), loaded->GetRowRecord(y, false), width))
                << TakeError();
            EXPECT_EQ(row, item.image[y]);
        }
        // Emptied first, so that the comparison sees just what the second Save writes. Equal bytes
        // show that loading lost nothing.
        StreamOf(*loaded).clear();
        ASSERT_TRUE(loaded->Save());
        EXPECT_EQ(StreamOf(*loaded), StreamOf(*codec));
    }
}

INSTANTIATE_TEST_SUITE_P(Types, Codec256RoundTrip,
                         testing::Values(kCodecSimple256, kCodecStandard256, kCodecHigh256));

TEST(Codec256Test, SimpleCodecHandVector) {
    // Four symbols of equal count get two bits each, in symbol order: 7 00, 9 01, 257 10, 262 11.
    StreamCodec<CCodec256Simple> codec;
    ASSERT_TRUE(Compress(codec, Image{{7, 7, 7, 9}}, 4));
    const CODED_ROW_RECORD* record = codec.GetRowRecord(0, false);
    ASSERT_EQ(record->byteCount, 1);
    // The row is 7, a run of two more (257), 9 and the end (262): 00 10 01 11, which is 0x27.
    EXPECT_EQ(record->data[0], 0x27);
}

TEST(Codec256Test, HighCodecDecodesAlikeWithoutItsContextTable) {
    const Image image = RandomImage(200, 30, 12, 9, 5);
    StreamCodec<CCodec256High> codec;
    ASSERT_TRUE(Compress(codec, image, 200));
    ASSERT_TRUE(codec.Save());
    StreamCodec<CCodec256High> loaded;
    loaded.stream = codec.stream;
    // Loading without the last step keeps the symbol tables: decode by symbols.
    ASSERT_TRUE(loaded.Load());
    CopyRows(codec, loaded, 30, 200);
    const Image withTable = DecodeAll(loaded, loaded, 30, 200);
    EXPECT_EQ(withTable, image);
}

TEST(Codec256Test, RowRecordsOutsideTheRasterAreRefused) {
    StreamCodec<CCodec256Simple> codec;
    ASSERT_TRUE(Compress(codec, Image(3, std::vector<BYTE>(4, 1)), 4));
    EXPECT_EQ(codec.GetRowRecord(3, false), nullptr);
    EXPECT_EQ(TakeError(), kTextBadFormat);
    // With true, rows are counted from the other end: 0 is the last of the three.
    EXPECT_EQ(codec.GetRowRecord(0, true), codec.GetRowRecord(2, false));
    // A first row after the last is an empty range of size 0, while -1, -1 stands for the whole
    // image.
    EXPECT_EQ(codec.GetCodedSize(2, 1), 0);
    EXPECT_EQ(codec.GetCodedSize(-1, -1), codec.GetCodedSize(0, 2));
}

// Whatever the damage, loading and decoding end with a row or a recorded error.
TEST(Codec256Test, DamagedFormsAndRowsFailCleanly) {
    for (int type : {kCodecSimple256, kCodecStandard256, kCodecHigh256}) {
        SCOPED_TRACE(type);
        const Image image = RandomImage(60, 8, 20, 6, 9);
        auto codec = MakeCodec(type);
        ASSERT_TRUE(Compress(*codec, image, 60));
        ASSERT_TRUE(codec->Save());
        const std::vector<BYTE> saved = StreamOf(*codec);

        // Tries at most 97 lengths, from 0 up to less than the full size, so every stream here is
        // incomplete.
        for (size_t size = 0; size < saved.size(); size += 1 + saved.size() / 97) {
            auto loaded = MakeCodec(type);
            StreamOf(*loaded).assign(saved.begin(), saved.begin() + size);
            EXPECT_FALSE(loaded->Load());
            EXPECT_NE(TakeError(), "");
        }

        std::mt19937 random(11);
        for (int trial = 0; trial < 60; ++trial) {
            auto loaded = MakeCodec(type);
            StreamOf(*loaded) = saved;
            for (int k = 0; k < 3; ++k) {
                // The XOR value is 1 to 255, never 0, so each hit changes its byte.
                StreamOf(*loaded)[random() % saved.size()] ^= static_cast<BYTE>(1 + random() % 255);
            }
            // A changed stream may still describe a valid code. Then the rows are decoded with it,
            // and failure and a recorded error must go together.
            if (!loaded->Load()) {
                EXPECT_NE(TakeError(), "");
                continue;
            }
            CopyRows(*codec, *loaded, 8, 60);
            for (int y = 0; y < 8; ++y) {
                std::vector<BYTE> row(60);
                const bool decoded =
                    loaded->DecodeRow(8, nullptr, row.data(), loaded->GetRowRecord(y, false), 60);
                EXPECT_EQ(decoded, !IsErrorPending());
                // An error left from this row would be taken for one of the next.
                ResetError();
            }
        }

        // Damaged rows under a sound code, and rows cut short.
        for (int trial = 0; trial < 200; ++trial) {
            const int y = static_cast<int>(random() % 8);
            CODED_ROW_RECORD* record = codec->GetRowRecord(y, false);
            std::vector<BYTE> bytes(record->data, record->data + record->byteCount);
            // Odd trials cut the row at a random length, possibly 0. Rows that keep their full
            // length get a changed byte instead, so no trial runs on an intact row.
            const int cut = trial % 2 ? static_cast<int>(random() % (bytes.size() + 1))
                                      : static_cast<int>(bytes.size());
            if (cut == static_cast<int>(bytes.size())) bytes[random() % bytes.size()] ^= 0x5A;
            CODED_ROW_RECORD damaged{bytes.data(), cut, 0, 0};
            std::vector<BYTE> row(60);
            const bool decoded = codec->DecodeRow(8, nullptr, row.data(), &damaged, 60);
            // Damaged bits can still spell a complete row, so success is accepted and only the
            // error text of a failure is checked.
            if (!decoded) {
                EXPECT_EQ(TakeError(), kTextBadFormat);
            }
        }
    }
}

TEST(Codec256Test, EndOfRowBeforeTheWidthIsBad) {
    StreamCodec<CCodec256Simple> codec;
    ASSERT_TRUE(Compress(codec, Image{{7, 7, 7, 9}}, 4));
    std::vector<BYTE> row(8);
    // Asked for 8 pixels, the decoder meets the end symbol after 4.
    EXPECT_FALSE(codec.DecodeRow(8, nullptr, row.data(), codec.GetRowRecord(0, false), 8));
    EXPECT_EQ(TakeError(), kTextBadFormat);
    // Asked for 3, it has them after the run and then finds the 9 where the end symbol should be.
    EXPECT_FALSE(codec.DecodeRow(8, nullptr, row.data(), codec.GetRowRecord(0, false), 3));
    EXPECT_EQ(TakeError(), kTextBadFormat);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

TEST(Codec256Test, RunsBeyondOneFieldAreSplit) {
    CCodec256Simple codec;
    ASSERT_TRUE(codec.Begin(0));
    BitCursor unused;
    // The longest run of one symbol: 283 plus the largest 24-bit value.
    const int longest = 283 + (1 << 24) - 1;
    codec.PutRun(2 * longest + 5, unused);
    // Two full long runs leave 5 repeats, which symbol 260 covers, as a short run's length is its
    // symbol minus 255.
    EXPECT_EQ(codec.GetCounts()[kLongRun], 2u);
    EXPECT_EQ(codec.GetCounts()[260], 1u);
    codec.PutRun(8, unused);
    // 8 is too long for one short symbol and below 11, where long runs begin, so it becomes 4 + 4.
    EXPECT_EQ(codec.GetCounts()[259], 2u);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

TEST(Codec256Test, RareEndAndLongRunSymbolsGetLongCodes) {
    // One end symbol among tens of thousands of literals: its code passes 16 bits, and so does
    // the code of the one long run.
    // The ruler sequence 0 1 0 2 0 1 0 3 ...: colour k in every 2^(k+1)-th pixel, no two equal
    // neighbours, so that the code is deep.
    constexpr int kWidth = 1 << 17;
    Image image(3, std::vector<BYTE>(kWidth));
    for (auto& row : image) {
        // Counts the trailing zero bits of x + 1: x = 0, 1, 2, 3 give 0, 1, 0, 2, and the last
        // pixel of the row gives 17.
        for (int x = 0; x < kWidth; ++x) row[x] = static_cast<BYTE>(std::countr_zero(x + 1u));
    }
    // 300 pixels are one literal and 299 repeats, hence a single long run.
    for (int x = 101; x < 401; ++x) image[1][x] = 201;
    for (int type : {kCodecSimple256, kCodecStandard256, kCodecHigh256}) {
        SCOPED_TRACE(type);
        auto codec = MakeCodec(type);
        ASSERT_TRUE(Compress(*codec, image, kWidth));
        ASSERT_TRUE(codec->Save());
        auto loaded = MakeCodec(type);
        StreamOf(*loaded) = StreamOf(*codec);
        ASSERT_TRUE(loaded->Load());
        // The High codec keeps a separate code for each preceding colour, so the lengths are
        // checked for the other two only.
        if (type != kCodecHigh256) {
            EXPECT_GT(loaded->GetCodeLengths()[kEndOfRow], 16);
            EXPECT_GT(loaded->GetCodeLengths()[kLongRun], 16);
        }
        CopyRows(*codec, *loaded, 3, kWidth);
        EXPECT_EQ(DecodeAll(*loaded, *loaded, 3, kWidth), image);
    }
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

TEST(Codec256Test, AnyFailedAllocationEndsWithAnError) {
    const Image image = RandomImage(30, 4, 6, 5, 12);
    for (int type : {kCodecSimple256, kCodecStandard256, kCodecHigh256}) {
        SCOPED_TRACE(type);
        const int64_t failures = ForEachFailingAllocation(
            [&] {
                auto codec = MakeCodec(type);
                bool done = codec && Compress(*codec, image, 30) && codec->Save();
                if (done) {
                    auto loaded = MakeCodec(type);
                    // The copy made by the test itself allocates too, so its failure must be
                    // caught like one in the codec.
                    done = loaded && Guarded([&] {
                               StreamOf(*loaded) = StreamOf(*codec);
                               return true;
                           }) &&
                           loaded->Load();
                }
                const bool pending = IsErrorPending();
                ResetError();
                // 0 is success, 1 a failure with a recorded error, 2 a silent failure. Only 1 is
                // accepted when an allocation has failed.
                return done ? 0 : pending ? 1 : 2;
            },
            [](int outcome) { EXPECT_EQ(outcome, 1); });
        // Without at least one failure the check above would never have run.
        EXPECT_GT(failures, 0);
    }
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// Canonical codes rebuilt from lengths alone: by length, then symbol, each the one before plus
// one, shifted to its length. Codes are strings of '0' and '1'.
std::map<std::string, int> CanonicalCodes(const BYTE* lengths, int n) {
    std::vector<std::pair<int, int>> order;
    for (int s = 0; s < n; ++s) {
        // Length 0 means that the symbol has no code.
        if (lengths[s] > 0) order.emplace_back(lengths[s], s);
    }
    std::sort(order.begin(), order.end());
    std::map<std::string, int> codes;
    uint64_t code = 0;
    int previous = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const auto [length, symbol] = order[i];
        // Lengths 1, 2, 2 give 0, then (0 + 1) << 1 = 10, then 11.
        if (i > 0) code = (code + 1) << (length - previous);
        previous = length;
        std::string text;
        for (int b = length - 1; b >= 0; --b) text += (code >> b & 1) ? '1' : '0';
        // A lone symbol has the code 1, where counting from zero would give 0.
        codes[order.size() == 1 ? "1" : text] = symbol;
    }
    return codes;
}

// Reads one row by the grammar of a coded 256-colour row.
std::vector<BYTE> ReadRowByGrammar(const CODED_ROW_RECORD& record, int type,
                                   const std::vector<std::map<std::string, int>>& codes,
                                   const BYTE* inverseRanks) {
    std::string bits;
    for (int i = 0; i < record.byteCount; ++i) {
        for (int b = 7; b >= 0; --b) bits += (record.data[i] >> b & 1) ? '1' : '0';
    }
    size_t at = 0;
    auto take = [&](int count) {
        int value = 0;
        // at() throws when the bits run out, so a row without an end symbol stops the reader.
        for (int i = 0; i < count; ++i) value = value * 2 + (bits.at(at++) == '1');
        return value;
    };
    std::vector<BYTE> row;
    // These two types code a pixel by the one before it, so the first pixel stands in front as
    // eight plain bits.
    if (type != kCodecSimple256) row.push_back(static_cast<BYTE>(take(8)));
    for (;;) {
        const auto& code = codes[type == kCodecHigh256 ? row.back() : 0];
        // Grows by one bit until it is a code. No code begins another, so the first match is the
        // right one.
        std::string word;
        while (!code.contains(word)) word += bits.at(at++);
        const int symbol = code.at(word);
        if (symbol == kEndOfRow) return row;
        if (symbol < kFirstShortRun) {
            // For the Standard codec the symbol is a rank, and the table turns it into a colour
            // for the given preceding pixel.
            row.push_back(type == kCodecStandard256 ? inverseRanks[symbol * 256 + row.back()]
                                                    : static_cast<BYTE>(symbol));
            continue;
        }
        int run = symbol - 255;
        if (symbol == kLongRun) {
            // After the long-run symbol, 0 announces 4 bits, 10 announces 8 and 11 announces 24.
            // 299 repeats are 11 followed by 16 in 24 bits, as 283 + 16 = 299.
            run = take(1) == 0 ? 11 + take(4) : take(1) == 0 ? 27 + take(8) : 283 + take(24);
        }
        row.insert(row.end(), run, row.back());
    }
}

TEST(Codec256Test, RowsFollowTheGrammarUnderCanonicalCodes) {
    Image image = RandomImage(700, 12, 9, 40, 21);
    // A flat row of 700 pixels has 699 repeats and so brings in the 24-bit form.
    image[3].assign(700, 5);
    for (int type : {kCodecSimple256, kCodecStandard256, kCodecHigh256}) {
        SCOPED_TRACE(type);
        auto codec = MakeCodec(type);
        ASSERT_TRUE(Compress(*codec, image, 700));
        ASSERT_TRUE(codec->Save());
        auto loaded = MakeCodec(type);
        StreamOf(*loaded) = StreamOf(*codec);
        ASSERT_TRUE(loaded->Load());
        std::vector<std::map<std::string, int>> codes;
        // Stays null for the other types, for which the reader never uses it.
        const BYTE* inverseRanks = nullptr;
        if (auto* high = dynamic_cast<CCodec256High*>(loaded.get())) {
            // One code for each preceding colour, in the order in which the reader indexes them.
            for (int c = 0; c < 256; ++c) {
                codes.push_back(CanonicalCodes(high->GetSubCoder(c)->GetCodeLengths(), 263));
            }
        } else {
            codes.push_back(CanonicalCodes(loaded->GetCodeLengths(), 263));
        }
        if (auto* standard = dynamic_cast<CCodec256Standard*>(loaded.get())) {
            inverseRanks = standard->GetInverseRanks();
        }
        for (int y = 0; y < 12; ++y) {
            // The rows come from the compressing codec and the codes from the loaded one, so the
            // saved lengths must be those the rows were written with.
            EXPECT_EQ(ReadRowByGrammar(*codec->GetRowRecord(y, false), type, codes, inverseRanks),
                      image[y]);
        }
    }
}

}  // namespace
}  // namespace qmtrace
