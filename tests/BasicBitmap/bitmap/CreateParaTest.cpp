/*
 * Checks the records that steer how a bitmap is compressed, from the codec block to the creation
 * record, along with the defaults for converting, loading and saving. A codec block can name its
 * codecs by mask, or carry an automatic level that ApplyAutoLevels turns into masks and levels
 * according to the image size. Applying a block or a creation record to a bitmap writes its
 * storage settings, and the tests read those back. The last test covers gradation tables that were
 * never allocated.
 */
#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/bitmap/GradationTables.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

RASTER_CODEC_PARA ManualBlock(UINT fullMask, UINT paletteMask, BYTE depth) {
    RASTER_CODEC_PARA block;
    // Kind 0 has level 0, so the masks and the depth set below are used as they stand and no
    // automatic level replaces them.
    GetDefaultCodecPara(&block, 0);
    block.fullColorMask = fullMask;
    block.paletteMask = paletteMask;
    block.uncompressedDepth = depth;
    return block;
}

TEST(CodecBlocks, HaveTheirDefaultsAndSavedForm) {
    RASTER_CODEC_PARA original;
    GetDefaultCodecPara(&original, 0);
    RASTER_CODEC_PARA extended;
    GetDefaultCodecPara(&extended, 1);
    BYTE saved[RASTER_CODEC_PARA::kSavedSize];
    WriteCodecPara(extended, saved);
    const BYTE expected[RASTER_CODEC_PARA::kSavedSize] = {
        129, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,  0, 8, 6, 7, 0, 200, 0, 16, 0, 0xE8, 3,
        0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 4, 0, 0, 0, 0, 0,   0, 0,  0, 0};
    EXPECT_EQ(std::vector<BYTE>(saved, saved + 43), std::vector<BYTE>(expected, expected + 43));
    const RASTER_CODEC_PARA back = ReadCodecPara(saved);
    BYTE again[RASTER_CODEC_PARA::kSavedSize];
    // Record and copy are compared in their saved form, so a field lost while reading or writing
    // shows up as a changed byte.
    WriteCodecPara(back, again);
    EXPECT_EQ(std::vector<BYTE>(again, again + 43), std::vector<BYTE>(saved, saved + 43));
    EXPECT_EQ(original.level, 0);
    EXPECT_EQ(original.cubeLevel, 8);
    EXPECT_EQ(original.reductionFactor, 1);
}

TEST(OriginalCodecBlocks, DecideCompressionAndCodecs) {
    struct Case {
        UINT fullMask, paletteMask;
        BYTE depth;
        bool compress;
        int fullCodec, paletteCodec, candidates;
        UINT flags;
    };
    // With no mask nothing is compressed and the depth alone sets the flags; either mask on its
    // own turns compression on. The candidate count follows the full-colour bits: 0x30000 has two.
    // 0x80000000 stands for a set and is replaced by 0x4830000, which has four.
    const Case cases[] = {
        {0, 0, 24, false, 201, 102, 0, 16},
        {0, 0, 12, false, 201, 102, 0, 2},
        {0x30000, 0, 24, true, 202, 102, 2, 0x30000},
        {0x80000000, 0, 24, true, 312, 102, 4, 0x4830000},
        {0, 0x400, 24, true, 201, 103, 0, 0},
        {0x200000, 0x700, 24, true, 301, 103, 1, 0x200000},
    };
    for (const Case& c : cases) {
        CBitmapS bitmap;
        UINT flags = 0;
        ASSERT_TRUE(
            bitmap.ApplyOriginalCodecPara(&flags, ManualBlock(c.fullMask, c.paletteMask, c.depth)));
        const CBitmapStorageSettings& settings = bitmap.GetStorageSettings();
        EXPECT_EQ(settings.compress, c.compress) << c.fullMask;
        EXPECT_EQ(settings.originalFullColorCodec, c.fullCodec) << c.fullMask;
        EXPECT_EQ(settings.originalPaletteCodec, c.paletteCodec) << c.fullMask;
        EXPECT_EQ(settings.fullColorCandidates, c.candidates) << c.fullMask;
        EXPECT_EQ(flags, c.flags) << c.fullMask;
        EXPECT_EQ(settings.codecChoiceFlags, c.flags);
    }
    CBitmapS bitmap;
    UINT flags = 0;
    // With neither a mask nor a depth there is no way to store full colour, so the block is
    // refused.
    EXPECT_FALSE(bitmap.ApplyOriginalCodecPara(&flags, ManualBlock(0, 0, 0)));
    EXPECT_EQ(TakeError(), "対応していないフルカラー・ビット・カウントです。");
}

TEST(AutomaticLevels, FollowTheLevelAndTheImageSize) {
    RASTER_CODEC_PARA block;
    GetDefaultCodecPara(&block, 0);
    block.level = 131;
    ASSERT_TRUE(ApplyAutoLevels(&block, true, 25'000));
    EXPECT_EQ(block.fullColorMask, 0x40000u);
    EXPECT_EQ(block.familyMask, 15);
    EXPECT_EQ(block.cubeLevel, 3);
    // Once a codec is chosen, the depth for uncompressed storage is cleared.
    EXPECT_EQ(block.uncompressedDepth, 0);

    GetDefaultCodecPara(&block, 0);
    block.level = 129;
    ASSERT_TRUE(ApplyAutoLevels(&block, true, 5'000'000));
    EXPECT_EQ(block.cubeLevel, 6);
    EXPECT_EQ(block.options, 3);
    EXPECT_EQ(block.paletteMask, 0x200u);

    // The size is weighed per square of the reduction: 4 x 4 makes 48 MB count as 3 MB.
    GetDefaultCodecPara(&block, 1);
    block.level = 134;
    ASSERT_TRUE(ApplyAutoLevels(&block, false, 48'000'000));
    EXPECT_EQ(block.fullColorMask, 0x80000u);
    EXPECT_EQ(block.cubeLevel, 8);
    EXPECT_EQ(block.options, 3);

    GetDefaultCodecPara(&block, 0);
    block.level = 133;
    // The flag protects only the cube level: the 11 set here survives, while the options are still
    // chosen from level and size.
    block.flags[2] = RASTER_CODEC_PARA::kKeepLevelFlag;
    block.cubeLevel = 11;
    ASSERT_TRUE(ApplyAutoLevels(&block, true, 100'000'000));
    EXPECT_EQ(block.cubeLevel, 11);
    EXPECT_EQ(block.options, 12);

    block.level = 135;
    EXPECT_FALSE(ApplyAutoLevels(&block, true, -1));
    EXPECT_EQ(TakeError(), "定義されていない自動モードです。");
}

TEST(CreationRecords, ApplyToABitmapAndComeBack) {
    RASTER_BITMAP_CREATE_PARA para;
    GetDefaultCreatePara(&para);
    EXPECT_EQ(para.firstRow, -1);
    EXPECT_EQ(para.lastRow, -1);
    EXPECT_EQ(para.loadRowData, 1);
    EXPECT_EQ(para.color, 0xFFFFFFu);
    EXPECT_EQ(para.subBlock.word0, 256);
    // A null record counts as a request for no compression; a single full-colour bit is enough to
    // change the answer.
    EXPECT_TRUE(IsUncompressedCreatePara(nullptr));
    para.original.fullColorMask = 0x10000;
    EXPECT_FALSE(IsUncompressedCreatePara(&para));

    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(100, 100, 1, 24, 400, 400, true, false, false));
    para.buildExtended = 0;
    para.buildWhileReading = 1;
    UINT flags = 0;
    // The size handed over matches the bitmap: 100 x 100 pixels at 3 bytes are 30,000 bytes.
    ASSERT_TRUE(bitmap.SetCreatePara(&flags, &para, 30'000));
    EXPECT_FALSE(bitmap.GetStorageSettings().buildExtended);
    EXPECT_TRUE(bitmap.GetStorageSettings().buildWhileReading);
    EXPECT_EQ(bitmap.GetStorageSettings().reductionFactor, 4);
    RASTER_BITMAP_CREATE_PARA back;
    ASSERT_TRUE(bitmap.GetCreatePara(&back, true));
    EXPECT_EQ(back.original.uncompressedDepth, 24);
    EXPECT_EQ(back.buildExtended, 0);
    EXPECT_EQ(back.buildWhileReading, 1);
}

// The extended block follows the size of the bitmap at its own depth: a 4-bit 800 x 800 image
// weighs 20,000 bytes at the reduction 4 and takes the small-image codec; as 8 bits it would not.
TEST(CreationRecords, WeighTheExtendedBlockAtTheBitmapsOwnDepth) {
    struct Case {
        int bits;
        int extendedCodec;
    };
    // At 8 bits the same image has 640,000 bytes, which the reduction of 4 in both directions
    // brings to 40,000, and that is enough to move from codec 203 to 204.
    for (const Case c : {Case{4, 203}, Case{8, 204}}) {
        CBitmapS bitmap;
        ASSERT_TRUE(bitmap.Create(800, 800, 1, c.bits, 400, 400, false, false, false));
        UINT flags = 0;
        // A null record stands for the defaults, and with -1 as the size the bitmap has to work
        // out the size itself.
        ASSERT_TRUE(bitmap.SetCreatePara(&flags, nullptr, -1)) << TakeError();
        EXPECT_EQ(bitmap.GetStorageSettings().extendedFullColorCodec, c.extendedCodec) << c.bits;
    }
}

TEST(ConvertRecords, HoldTheDisplayDefaults) {
    const RASTER_CONVERT_PARA& para = GetDefaultConvertPara();
    EXPECT_EQ(para.word0, 2);
    EXPECT_EQ(para.reductionAsDisplayThreshold, 1);
    EXPECT_EQ(para.displayThresholdRatio, 1.0);
    EXPECT_EQ(para.inputChannelBits, -1);
    EXPECT_EQ(para.word24, 128);
    EXPECT_EQ(para.background.byte0High, 255);
    EXPECT_EQ(para.background.byte0Low, 230);
    RASTER_LOAD_PARA load;
    GetDefaultLoadPara(&load);
    EXPECT_EQ(load.extended.loadRows, 1);
    EXPECT_EQ(load.original.words[2], 1);
    RASTER_SAVE_PARA save;
    GetDefaultSaveParaForRaster(&save, nullptr);
    EXPECT_EQ(save.saveOriginal, 1);
    EXPECT_EQ(save.saveExtended, 0);
}

TEST(GradationTables, AreNeverFilled) {
    BYTE* table = nullptr;
    // Nothing has been allocated, so the request has to fail with a message and the final check
    // has to find nothing left to free.
    EXPECT_FALSE(GetGradationTable(&table, 0, -1));
    EXPECT_EQ(TakeError(), "ビットマップ処理用のバッファのメモリの確保が、まだされていません");
    EXPECT_TRUE(CheckGradationTablesFreed());
}

}  // namespace
}  // namespace qmtrace
