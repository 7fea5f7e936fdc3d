/*
 * Exercises the automatic codecs A, B and C end to end: pictures are compressed, saved to a byte
 * stream, loaded into a second codec and decoded. Codec C adds the pair remap, so its tests
 * compare the lists and inverse tables of encoder and loader and check that decoding undoes the
 * remap. Other tests walk the saved blocks byte by byte, where each offset depends on the fields
 * before it. The rest feed damaged or shortened blocks and failing allocations, and expect a
 * refusal or failure to leave a recorded error.
 */
#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/FullColor2DTestSupport.h"
#include "BasicBitmap/codec/FullColorCodecC.h"
#include "BasicBitmap/codec/RunLengthCoder.h"
#include "support/FailingAllocation.h"

namespace qmtrace {
namespace {

TEST(AutoCodecCRoundTripTest, OptionsPicturesAndWidths) {
    for (const int options : {0, 3, 12, 16}) {
        // The pair remap leaves pixels 0 and 1 alone, so widths 1 and 2 give it nothing to change
        // and width 3 leaves it a single pixel per row.
        for (const int width : {1, 2, 3, 150}) {
            for (const PictureKind kind :
                 {PictureKind::Flat, PictureKind::Ramp, PictureKind::Noise, PictureKind::Photo}) {
                for (const int mask : {7, 0}) {
                    SCOPED_TRACE(testing::Message()
                                 << "options " << options << ", width " << width << ", kind "
                                 << static_cast<int>(kind) << ", mask " << mask);
                    const Image image = ColourPicture(kind, width, 6, 3, width + options);
                    const auto block = CheckRoundTrip<CCodecFullColorAutoC>(
                        image, 24, [&](CCodecFullColorAutoC& codec) {
                            // The parameters are set through this callback because CheckRoundTrip
                            // owns the codec and the test cannot reach it beforehand.
                            codec.SetCodecParam4(options);
                            codec.SetCodecParam2(mask);
                        });
                    // Stops the test before the header bytes are indexed, since a shorter block
                    // would be read past its end.
                    ASSERT_GE(block.size(), 3u);
                    EXPECT_EQ(block[0], 1);
                    EXPECT_EQ(block[1], 31) << "contexts";
                    EXPECT_EQ(block[2], 31) << "transpositions";
                }
            }
        }
    }
}

// Compresses a photo-like picture with codec C and returns the codec.
struct CompressedC {
    explicit CompressedC(const Image& image) : coder(24) {
        // Rows hold three bytes per pixel, so the width follows from the first row; the image must
        // have at least one.
        const int width = static_cast<int>(image[0].size() / 3);
        EXPECT_TRUE(Compress(coder.codec, image, width)) << TakeError();
        // Save comes after Compress because the lists it writes are derived from the picture's own
        // statistics.
        EXPECT_TRUE(coder.codec.Save()) << TakeError();
    }
    TestCodec<CCodecFullColorAutoC> coder;
};

TEST(AutoCodecCTest, LoadedListsRebuildTheEncoderTables) {
    const Image image = ColourPicture(PictureKind::Photo, 120, 20, 3, 9);
    CompressedC compressed(image);
    StreamCodec<CCodecFullColorAutoC>& encoder = compressed.coder.codec;
    TestCodec<CCodecFullColorAutoC> loaded(24);
    // The loader receives nothing but the saved bytes, so whatever matches below must have come
    // through the stream.
    loaded.codec.stream = encoder.stream;
    ASSERT_TRUE(loaded.codec.Load()) << TakeError();
    for (int c = 0; c < 3; ++c) {
        const CPairRemapList* saved = encoder.GetPairList(c);
        const CPairRemapList* read = loaded.codec.GetPairList(c);
        ASSERT_TRUE(saved && read);
        EXPECT_EQ(0, std::memcmp(saved->GetContexts(), read->GetContexts(), 31));
        // Each of the 31 contexts has its own 31 transpositions, which makes 961 bytes per
        // channel.
        EXPECT_EQ(0, std::memcmp(saved->GetTranspositions(), read->GetTranspositions(), 31 * 31));
        EXPECT_EQ(0, std::memcmp(encoder.GetInversePairTable(c),
                                 loaded.codec.GetInversePairTable(c), kPairTableSize));
    }
    // The remap the loaded tables undo is the one the encoder applied.
    std::vector<BYTE> forward[3];
    const BYTE* tables[3];
    for (int c = 0; c < 3; ++c) {
        forward[c].resize(kPairTableSize);
        RebuildPairTable(*loaded.codec.GetPairList(c), forward[c].data());
        tables[c] = forward[c].data();
    }
    RESIDUAL_ROW_INFO info;
    info.width = 120;
    info.row = image[5].data();
    info.previousRow = image[4].data();
    // The residuals needed here are the plain ones, before any remap, so that the test can apply
    // the rebuilt tables itself.
    ASSERT_TRUE(encoder.PrepareResidualRow(info)) << "without remap tables after coding";
    // Copied out of the codec's row, four bytes per pixel, because the remap below writes in
    // place.
    std::vector<BYTE> cells(info.residuals, info.residuals + 4 * 120);
    const std::vector<BYTE> plain = cells;
    RemapPairResiduals(cells.data(), 120, tables);
    std::vector<BYTE> row(3 * 120);
    for (int x = 0; x < 120; ++x) std::memcpy(&row[3 * x], &cells[4 * x], 3);
    // The row now holds remapped residuals packed to three bytes; the call must turn them back in
    // place into the plain ones kept above.
    ASSERT_TRUE(loaded.codec.OnRowDecoded(24, nullptr, row.data(), nullptr, 120, 3));
    for (int x = 0; x < 120; ++x) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(row[3 * x + k], plain[4 * x + k]) << x;
    }
}

// A codec that codes a second image starts afresh: its rows decode to the second image.
template <class Codec>
void CheckSecondImage() {
    // The two pictures differ in kind and seed, so statistics left over from the first would not
    // suit the second.
    const Image first = ColourPicture(PictureKind::Noise, 40, 6, 3, 1);
    const Image second = ColourPicture(PictureKind::Photo, 40, 6, 3, 2);
    TestCodec<Codec> coder(24);
    ASSERT_TRUE(Compress(coder.codec, first, 40)) << TakeError();
    // Reopening the storage between the two images is the step that makes the codec start over.
    ASSERT_TRUE(coder.codec.OnStorageOpen());
    ASSERT_TRUE(Compress(coder.codec, second, 40)) << TakeError();
    for (int y = 0; y < 6; ++y) {
        // The same codec serves as encoder and decoder here, without saving or loading in between.
        const auto row = DecodeOneRow(coder.codec, coder.codec, second, y, 40, 24);
        ASSERT_EQ(row, second[y]) << "row " << y << " " << TakeError();
    }
}

TEST(AutoCodecCTest, ASecondImageIsCodedAfresh) {
    CheckSecondImage<CCodecFullColorAutoA>();
    CheckSecondImage<CCodecFullColorAutoB>();
    CheckSecondImage<CCodecFullColorAutoC>();
}

TEST(AutoCodecCTest, CodecBPassesRowsThroughUnchanged) {
    CCodecFullColorAutoB b;
    // Three pixels of four bytes each, matching the 32 bits, width 3 and step 4 passed below.
    std::vector<BYTE> row = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<BYTE> before = row;
    ASSERT_TRUE(b.OnRowDecoded(32, nullptr, row.data(), nullptr, 3, 4));
    EXPECT_EQ(row, before);
}

TEST(AutoCodecCTest, DamageEndsInPixelsOrARecordedError) {
    for (const int options : {0, 12}) CheckDamageIsContained<CCodecFullColorAutoC>(options);
}

TEST(AutoCodecCTest, DamagedListsAreRefused) {
    const Image image = ColourPicture(PictureKind::Photo, 80, 8, 3, 4);
    CompressedC compressed(image);
    const std::vector<BYTE> block = compressed.coder.codec.stream;
    // The value set follows version, counts and the three context lists.
    const size_t valueSet = 3 + 3 * 31;
    {
        TestCodec<CCodecFullColorAutoC> loaded(24);
        loaded.codec.stream = block;
        // The set takes 32 bytes, one bit for each of the 256 values. Clearing it leaves no value
        // that a rank could select, while the ranks themselves stay intact.
        std::memset(&loaded.codec.stream[valueSet], 0, 32);
        EXPECT_FALSE(loaded.codec.Load());
        EXPECT_EQ(TakeError(), kTextBadFormat) << "ranks beyond an empty value set";
    }
    // The cuts run 0, 1, 2, 3, 5, 7, 10, 14, 19 and so on: close together in the header and
    // sparser later. The full length is excluded, so every prefix tried is incomplete.
    for (size_t size = 0; size < block.size(); size += 1 + size / 3) {
        TestCodec<CCodecFullColorAutoC> loaded(24);
        loaded.codec.stream.assign(block.begin(), block.begin() + size);
        EXPECT_FALSE(loaded.codec.Load());
        // Taking the error also clears the way for the next prefix, so each one has to record its
        // own.
        EXPECT_FALSE(TakeError().empty());
    }
}

uint32_t LittleEndian(const std::vector<BYTE>& block, size_t at, int bytes) {
    uint32_t value = 0;
    // The lowest byte comes first: 0x57 0x01 gives 87 + 256 = 343. Up to four bytes fit the
    // result, and the caller must make sure that they lie inside the block.
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(block[at + i]) << (8 * i);
    return value;
}

// The automatic codec's form inside a B block from `at` on: its version, the 2-D block's version,
// the mode word and the level.
void ExpectAutomaticForm(const std::vector<BYTE>& block, size_t at,
                         const CCodecFullColorAuto& codec) {
    ASSERT_GT(block.size(), at + 4);
    EXPECT_EQ(block[at], 1);
    EXPECT_EQ(block[at + 1], 1);
    const uint32_t word = LittleEndian(block, at + 2, 2);
    // The 16-bit word holds the mode in bits 0 to 11, the sample bits less one in bits 12 to 14
    // and the vertical flag in bit 15.
    EXPECT_EQ(static_cast<int>(word & 0xFFF), codec.GetCodecMode());
    EXPECT_EQ(word >> 12 & 7, 7u) << "8 sample bits";
    // No mask is needed, since LittleEndian read two bytes and nothing lies above bit 15.
    EXPECT_EQ(static_cast<int>(word >> 15), codec.GetVerticalFlag());
    EXPECT_EQ(block[at + 4], codec.GetLevel());
}

// B's block: version, token threshold (16 bits), literal threshold, option word (32 bits), then
// the automatic codec's form. Unknown option bits are kept.
TEST(AutoCodecSavedFormTest, BlockOfBReadFieldByField) {
    const Image image = ColourPicture(PictureKind::Photo, 90, 12, 3, 6);
    TestCodec<CCodecFullColorAutoB> coder(24);
    coder.codec.SetCodecParam4(28);
    ASSERT_TRUE(Compress(coder.codec, image, 90) && coder.codec.Save()) << TakeError();
    const std::vector<BYTE>& block = coder.codec.stream;
    ASSERT_GT(block.size(), 8u);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(LittleEndian(block, 1, 2), 343u);
    EXPECT_EQ(block[3], 6);
    EXPECT_EQ(LittleEndian(block, 4, 4), 28u);
    // B's own fields take 1 + 2 + 1 + 4 = 8 bytes, so the automatic form starts at offset 8.
    ExpectAutomaticForm(block, 8, coder.codec);

    TestCodec<CCodecFullColorAutoB> loaded(24);
    loaded.codec.stream = block;
    ASSERT_TRUE(loaded.codec.Load()) << TakeError();
    EXPECT_EQ(loaded.codec.GetCodecParam4(), 28);
    EXPECT_EQ(loaded.codec.GetTokenThreshold(), 343);
    EXPECT_EQ(loaded.codec.GetLiteralThreshold(), 6);
}

// C's block: version, N, M, the three context lists, the value set of the transposition values
// less their position, their ranks run-length coded, then B's block.
TEST(AutoCodecSavedFormTest, BlockOfCReadFieldByField) {
    const Image image = ColourPicture(PictureKind::Photo, 120, 20, 3, 9);
    CompressedC compressed(image);
    const StreamCodec<CCodecFullColorAutoC>& codec = compressed.coder.codec;
    const std::vector<BYTE>& block = codec.stream;
    constexpr int kContexts = 31;
    constexpr int kPositions = 31;
    // Covers the header, the context lists and the value set, 3 + 93 + 32 = 128 bytes, which are
    // indexed directly below.
    ASSERT_GT(block.size(), size_t{3 + 3 * kContexts + 32});
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], kContexts);
    EXPECT_EQ(block[2], kPositions);
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < kContexts; ++k) {
            EXPECT_EQ(block[3 + c * kContexts + k], codec.GetPairList(c)->GetContexts()[k]);
        }
    }

    const size_t valueSetAt = 3 + 3 * kContexts;
    std::array<BYTE, 32> expectedSet{};
    for (int c = 0; c < 3; ++c) {
        const BYTE* list = codec.GetPairList(c)->GetTranspositions();
        for (int e = 0; e < kContexts * kPositions; ++e) {
            // Subtracting the position turns an entry that exchanges nothing into 0, so lists with
            // few moves need few distinct values. At e = 33 the position is 2, and an entry of 5
            // is stored as 3. Adding 256 keeps the remainder from going negative.
            const int stored = (list[e] - e % kPositions + 256) % 256;
            // The highest bit of a byte stands for its lowest value: 3 sets 0x10 in byte 0, and 10
            // sets 0x20 in byte 1.
            expectedSet[stored / 8] |= static_cast<BYTE>(1 << (7 - stored % 8));
        }
    }
    EXPECT_EQ(0, std::memcmp(&block[valueSetAt], expectedSet.data(), 32));
    std::vector<int> listed;
    for (int v = 0; v < 256; ++v) {
        // Values are gathered in ascending order, so the index in this list is the rank. With 0, 1
        // and 5 in the set, rank 2 means 5.
        if (block[valueSetAt + v / 8] >> (7 - v % 8) & 1) listed.push_back(v);
    }

    StreamCodec<CCodecFullColorAutoC> reader;
    reader.stream = block;
    reader.readAt = valueSetAt + 32;
    // One rank for each transposition of the three channels, 3 * 961 = 2883 in all, in the order
    // channel, context, position.
    std::vector<BYTE> ranks(3 * kContexts * kPositions);
    ASSERT_TRUE(ReadRunLengthArray(static_cast<int>(ranks.size()), ranks.data(), &reader))
        << TakeError();
    for (int c = 0; c < 3; ++c) {
        const BYTE* list = codec.GetPairList(c)->GetTranspositions();
        for (int e = 0; e < kContexts * kPositions; ++e) {
            const BYTE rank = ranks[static_cast<size_t>(c * kContexts * kPositions + e)];
            // Has to hold before the next line uses the rank as an index.
            ASSERT_LT(rank, listed.size());
            // Adding the position back reverses the subtraction: at position 2 a stored 3 becomes
            // 5 again.
            EXPECT_EQ((listed[rank] + e % kPositions) % 256, list[e]) << c << " " << e;
        }
    }

    // The run-length data varies in size, so the start of B's block is known only from where the
    // reader stopped.
    const size_t b = reader.readAt;
    ASSERT_GT(block.size(), b + 8);
    EXPECT_EQ(block[b], 1);
    EXPECT_EQ(LittleEndian(block, b + 1, 2), 343u);
    EXPECT_EQ(block[b + 3], 6);
    // CompressedC sets no options itself, in contrast to the B test with its 28.
    EXPECT_EQ(LittleEndian(block, b + 4, 4), 12u);
    ExpectAutomaticForm(block, b + 8, codec);
}

// Compresses, saves, loads and decodes two rows; 0 when all went well, 1 when it failed with an
// error recorded, 2 when it failed without one.
template <class Codec>
int CompressLoadDecode(const CBitmapS& source, const Image& image, std::vector<BYTE>& out) {
    const int width = static_cast<int>(image[0].size() / 3);
    auto codec = Guarded([] { return std::make_unique<StreamCodec<Codec>>(); });
    bool done = codec != nullptr;
    if (done) {
        codec->SetSourceImage(&source);
        done = Compress(*codec, image, width) && codec->Save();
    }
    auto loaded = done ? Guarded([] { return std::make_unique<StreamCodec<Codec>>(); }) : nullptr;
    // Copying the stream allocates memory too, so it runs under Guarded like the constructions.
    // The short circuit keeps a null codec from being used.
    done = done && loaded && Guarded([&] {
               loaded->stream = codec->stream;
               return true;
           }) &&
           loaded->Load();
    for (int y = 0; done && y < 2; ++y) {
        // Row 0 has no row above it and passes null; row 1 is given the source row 0 as its
        // predecessor.
        done = loaded->DecodeRow(24, y ? image[0].data() : nullptr, out.data(),
                                 codec->GetRowRecord(y, false), width);
    }
    // The flag is read before the reset, which keeps an error of this run from being counted in
    // the next.
    const bool pending = IsErrorPending();
    ResetError();
    return done ? 0 : pending ? 1 : 2;
}

// Every allocation of a small image's run is made to fail in turn, a stride of them at a time
// for the codecs with many coders.
template <class Codec>
void CheckFailedAllocations(int stride) {
    const Image image = ColourPicture(PictureKind::Photo, 9, 3, 3, 5);
    CBitmapS source;
    ASSERT_TRUE(source.Create(1, 1, 1, 24, 200, 200, true, false, false));
    std::vector<BYTE> out(64);
    // The run must succeed undisturbed first, or the failures below would prove nothing about
    // allocation.
    ASSERT_EQ(CompressLoadDecode<Codec>(source, image, out), 0);
    int64_t failures = 0;
    // The loop has no upper bound: it ends once the chosen number lies beyond the run's last
    // allocation, so that nothing was made to fail.
    for (int64_t number = 0;; number += stride) {
        int outcome = 0;
        bool happened = false;
        {
            // The inner scope ends the forced failure before the checks below, which may allocate
            // memory for their messages.
            const FailingAllocation failure(number);
            outcome = CompressLoadDecode<Codec>(source, image, out);
            happened = failure.Happened();
        }
        if (!happened) break;
        // Both other outcomes are wrong here: 0 would mean that the failure went unnoticed, 2 that
        // it left no error.
        EXPECT_EQ(outcome, 1) << "allocation " << number;
        ++failures;
    }
    // Without this a run in which no allocation was ever hit would pass with nothing tested.
    EXPECT_GT(failures, 0);
}

TEST(AutoCodecAllocationTest, AnyFailedAllocationEndsWithAnError) {
    CheckFailedAllocations<CCodecFullColorAutoA>(1);
    // A stride of 7 tries allocations 0, 7, 14 and so on, trading coverage for time; codec A above
    // is tried at each one.
    CheckFailedAllocations<CCodecFullColorAutoB>(7);
    CheckFailedAllocations<CCodecFullColorAutoC>(11);
}

}  // namespace
}  // namespace qmtrace
