// The compressed colour raster as an object: its queries, its factory, its creators, its byte
// stream, and the bitmap members that serve its rows.
#include <gtest/gtest.h>

#include "BasicBitmap/colorraster/CodecFactory.h"
#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

TEST(ColorRaster, CreatorsGiveTheTwoRolesOfABitmap) {
    const auto original = CreateCompressRasterColorOriginal();
    EXPECT_EQ(original->rasterKind, RasterKind::Original);
    EXPECT_EQ(original->reductionX, 1);
    EXPECT_EQ(original->reductionY, -1);
    const auto extended = CreateCompressRasterColorExtended();
    EXPECT_EQ(extended->rasterKind, RasterKind::Extended);
    EXPECT_EQ(extended->reductionX, 4);
    EXPECT_EQ(extended->reductionY, -1);
    // Of the values checked here, the role changes only the raster kind and the horizontal
    // reduction: both kinds start in memory, with no codec, no coded bytes and a restart every
    // 1000 rows.
    for (const auto* raster : {original.get(), extended.get()}) {
        EXPECT_FALSE(raster->HasCodec());
        EXPECT_FALSE(raster->IsFileBacked());
        EXPECT_EQ(raster->GetTotalCodedSize(), 0u);
        EXPECT_EQ(raster->restartInterval, 1000u);
        EXPECT_EQ(raster->settings.cubeLevel, 8);  // the original raster's defaults
    }
}

TEST(ColorRaster, QueriesOfTheInformationReport) {
    EXPECT_STREQ(GetCompressionLevelName(0x181), "自動（高速表示）");
    EXPECT_STREQ(GetCompressionLevelName(0), "詳細設定");
    EXPECT_STREQ(GetCompressionLevelName(134), "自動（最高圧縮）");
    // 135 has no name and gives an empty string, not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(GetCompressionLevelName(135), "");
    auto raster = CreateCompressRasterColorOriginal();
    // The report codes are 0, 1 and 4, so they cannot be had by counting the modes. Both file
    // modes count as file-backed.
    const std::pair<RasterStorageMode, int> kinds[] = {{RasterStorageMode::Memory, 0},
                                                       {RasterStorageMode::File, 1},
                                                       {RasterStorageMode::FileKept, 4}};
    for (const auto& [mode, code] : kinds) {
        raster->SetStorageMode(mode);
        EXPECT_EQ(raster->GetStorageKindCode(), code);
        EXPECT_EQ(raster->IsFileBacked(), mode != RasterStorageMode::Memory);
    }
    const std::tuple<RasterColorType, int, const char*> types[] = {
        {RasterColorType::Colors256, 103, "256色"},
        {RasterColorType::FullColor, 104, "ﾌﾙｶﾗｰ"},
        {RasterColorType::None, 100, ""}};
    // The last entry covers a raster without a colour type: it still answers, with 100 and an
    // empty name.
    for (const auto& [type, code, name] : types) {
        raster->colorType = type;
        EXPECT_EQ(raster->GetRasterTypeCode(), code);
        EXPECT_STREQ(raster->GetColorTypeName(), name);
    }
}

TEST(ColorRaster, RestartRowsHaveNoRowAbove) {
    auto raster = CreateCompressRasterColorOriginal();
    // Only the address is compared, so one byte is enough for a row.
    const BYTE above[1] = {0};
    // With an interval of 1000, rows 1000 and 2000 are multiples of it and start afresh, so they
    // get null; row 999 still gets the row above.
    EXPECT_EQ(raster->GetPreviousRowFor(above, 1000), nullptr);
    EXPECT_EQ(raster->GetPreviousRowFor(above, 2000), nullptr);
    EXPECT_EQ(raster->GetPreviousRowFor(above, 999), above);
    // An interval of 0 means no restarts, and it has to be caught before a remainder is taken,
    // since dividing by zero is undefined.
    raster->restartInterval = 0;
    EXPECT_EQ(raster->GetPreviousRowFor(above, 1000), above);
    raster->restartInterval = 0xFFFFFFFF;  // none, as a codec block's -1 says
    EXPECT_EQ(raster->GetPreviousRowFor(above, 1000), above);
}

TEST(CodecFactory, RefusesCodesAndFormatsItDoesNotKnow) {
    auto raster = CreateCompressRasterColorOriginal();
    EXPECT_FALSE(raster->CreateCodec(999));
    EXPECT_EQ(TakeError(), kTextUndefinedFormat);
    EXPECT_FALSE(raster->HasCodec());

    CMemoryStreamBitmap full;
    ASSERT_TRUE(full.Create(4, 2, 1, 24, 200, 200, true, false, false));
    raster->fullColorSetting = 102;  // a palette codec for a full-colour image
    EXPECT_FALSE(raster->CreateCodecForBitmap(&full, nullptr, nullptr));
    EXPECT_EQ(TakeError(), kTextUndefinedFormat);

    CMemoryStreamBitmap palette;
    ASSERT_TRUE(palette.Create(4, 2, 1, 8, 200, 200, true, true, false));
    raster->codec256Setting = 201;
    EXPECT_FALSE(raster->CreateCodecForBitmap(&palette, nullptr, nullptr));
    EXPECT_EQ(TakeError(), kTextUndefinedFormat);

    // The raster still carries both refused settings from above, yet the text is now the one for
    // the bitmap format: 1 and 4 bits are turned away for the depth itself.
    for (const int bits : {1, 4}) {
        CMemoryStreamBitmap other;
        ASSERT_TRUE(other.Create(4, 2, 1, bits, 200, 200, true, true, false));
        EXPECT_FALSE(raster->CreateCodecForBitmap(&other, nullptr, nullptr));
        EXPECT_EQ(TakeError(), kTextBitmapFormatNotSupported);
    }
}

TEST(CodecFactory, EveryCodecIsBoundToItsRaster) {
    // The names are compared byte for byte, so the half-width katakana and the mixture of wide and
    // ASCII brackets are part of the expected result.
    const std::pair<int, const char*> codecs[] = {{101, "256色 圧縮（ｼﾝﾌﾟﾙ）"},
                                                  {102, "256色 圧縮（標準）"},
                                                  {103, "256色 圧縮（高圧縮）"},
                                                  {301, "ﾌﾙｶﾗｰ 急峻Ａ(ｼﾝﾌﾟﾙ)圧縮"},
                                                  {312, "ﾌﾙｶﾗｰ 急峻Ｂ(高圧縮)"}};
    for (const auto& [type, name] : codecs) {
        // A new raster for each type keeps one codec from standing in for the next, and the owner
        // check shows that the codec points back at this very raster.
        auto raster = CreateCompressRasterColorOriginal();
        ASSERT_TRUE(raster->CreateCodec(type));
        EXPECT_EQ(raster->GetCodecType(), type);
        EXPECT_STREQ(raster->GetCodecName(), name);
        EXPECT_EQ(raster->GetCodec()->GetOwner(), raster.get());
    }
}

TEST(ColorRasterStream, AWriteSinkGrowsByWholeSteps) {
    CGrowingByteBlock sink;
    // A null pointer is accepted when the length is 0, and no room is taken for it.
    EXPECT_TRUE(sink.Append(nullptr, 0));
    EXPECT_EQ(sink.bytes.GetCount(), 0);
    const std::vector<BYTE> bytes(100'001, 5);
    ASSERT_TRUE(sink.Append(bytes.data(), 100'000));
    EXPECT_EQ(sink.bytes.GetCount(), 100'000);
    // The count of bytes is the room taken, writePosition the part in use. 100,000 bytes fit
    // exactly; one more lengthens the block to 150,000 while writePosition is 100,001, so the
    // length of the data must come from writePosition.
    ASSERT_TRUE(sink.Append(bytes.data(), 1));
    EXPECT_EQ(sink.bytes.GetCount(), 150'000);
    EXPECT_EQ(sink.writePosition, 100'001);
}

TEST(ColorRasterStream, TheAttributeBlockLandsInTheOwnersStream) {
    const auto bitmap = MakePaletteBitmap(5, 3, Pattern::Noise);
    // Eleven bytes already in the stream show that the block is written at the owner's position
    // and not at the start.
    bitmap->stream.assign(11, 0);
    bitmap->position = 11;
    auto raster = CreateCompressRasterColorOriginal();
    raster->SetOwner(bitmap.get());
    raster->width = 5;
    raster->height = 0;
    raster->codecType = 102;
    raster->colorType = RasterColorType::Colors256;
    raster->statusFlags = 0x12345678;
    ASSERT_TRUE(raster->WriteAttributes());
    // The block is three leading bytes and 103 more; the second and third hold 103, low byte
    // first, which equals the count of the bytes after them.
    ASSERT_EQ(bitmap->stream.size(), 11u + 3 + 103);
    EXPECT_EQ(bitmap->stream[11], 1);
    EXPECT_EQ(bitmap->stream[12], 103);
    EXPECT_EQ(bitmap->stream[13], 0);

    // The read begins at the owner's position too, so that goes back to the start of the block.
    bitmap->position = 11;
    // The reader starts as an extended raster with a reduction of 4, so finding Original and 1
    // afterwards proves that the values came from the stream and not from the creator.
    auto copy = CreateCompressRasterColorExtended();
    copy->SetOwner(bitmap.get());
    ASSERT_TRUE(copy->ReadAttributes());
    EXPECT_EQ(copy->statusFlags, 0x12345678u);
    EXPECT_EQ(copy->rasterKind, RasterKind::Original);
    EXPECT_EQ(copy->reductionX, 1);
    EXPECT_EQ(copy->width, 5);
}

TEST(BitmapRasters, ABitmapWithoutRastersServesNoRows) {
    CMemoryStreamBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(4, 2, 1, 8, 200, 200, true, true, false));
    // Without a raster the row is null, which callers must test for, while depth, width and
    // reduction still answer as for the plain bitmap: 8, 4 and 1.
    EXPECT_EQ(bitmap.GetRow(0), nullptr);
    EXPECT_EQ(bitmap.GetEffectiveBits(), 8);
    EXPECT_EQ(bitmap.GetRasterWidth(), 4);
    EXPECT_EQ(bitmap.GetReductionX(), 1);
    // Locking succeeds with nothing to lock, so lock and unlock can be paired without asking
    // first.
    EXPECT_TRUE(bitmap.LockRaster());
    bitmap.UnlockRaster();
    // Asking for a raster that is not there returns None and leaves an error text.
    EXPECT_EQ(bitmap.SelectRaster(RasterSelector::Extended), RasterSelector::None);
    EXPECT_FALSE(TakeError().empty());
}

}  // namespace
}  // namespace qmtrace
