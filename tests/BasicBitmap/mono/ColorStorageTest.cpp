// Colour rasters whose bitmap keeps compressed rasters: their saved form, edits through the open
// bitmap, copies that take the coded rows over, and moving the rasters into file storage.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/io/WorkFile.h"
#include "support/Errors.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

constexpr UINT kSteepB = 0x1000000;  // codec 310

// Starts from the defaults and overrides three fields. The kept bits are a parameter because the
// tests compare decoded values at 6 bits and at 8, and a BYTE field holds them.
RASTER_BITMAP_CREATE_PARA Compressed(int keptBits) {
    RASTER_BITMAP_CREATE_PARA para;
    GetDefaultCreatePara(&para);
    para.original.fullColorMask = kSteepB;
    para.original.keptBits = static_cast<BYTE>(keptBits);
    para.buildExtended = 0;
    return para;
}

// The decoded rows of the raster's bitmap, as its codec keeps them.
std::vector<std::vector<BYTE>> CodedRows(CCompressRasterMono& raster) {
    CBitmapS* bitmap = raster.GetBitmap();
    // The rows are read between this lock and the unlock after the loop. The checks are EXPECT
    // rather than ASSERT because a function that returns a value cannot use gtest's fatal
    // assertions.
    EXPECT_TRUE(bitmap->LockRaster()) << TakeError();
    std::vector<std::vector<BYTE>> rows;
    // A 24-bit bitmap gives a step of 3 bytes and a 32-bit one a step of 4. Three bytes are copied
    // per pixel either way, so a fourth byte never enters a comparison.
    const int stride = bitmap->GetBitsPerPixel() / 8;  // rows decode at the bitmap's depth
    for (int y = 0; y < bitmap->GetHeight(); ++y) {
        const BYTE* row = bitmap->GetRowAddress(y);
        EXPECT_NE(row, nullptr) << TakeError();
        // Leaving the loop early gives fewer rows than the height, which FirstDifference then
        // reports as a difference in row counts.
        if (!row) break;
        std::vector<BYTE> pixels;
        for (int x = 0; x < bitmap->GetWidth(); ++x) {
            pixels.insert(pixels.end(), row + stride * x, row + stride * x + 3);
        }
        rows.push_back(pixels);
    }
    bitmap->UnlockRaster();
    return rows;
}

// The first row and byte where two sets of rows differ, or "" when they agree.
std::string FirstDifference(const std::vector<std::vector<BYTE>>& a,
                            const std::vector<std::vector<BYTE>>& b) {
    // Counts are compared first, and lengths before bytes, so the indexing of b below stays within
    // its rows.
    if (a.size() != b.size())
        return "row counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t y = 0; y < a.size(); ++y) {
        if (a[y].size() != b[y].size()) return "row " + std::to_string(y) + " lengths";
        for (size_t i = 0; i < a[y].size(); ++i) {
            if (a[y][i] != b[y][i]) {
                return "row " + std::to_string(y) + " byte " + std::to_string(i) + ": " +
                       std::to_string(a[y][i]) + " and " + std::to_string(b[y][i]);
            }
        }
    }
    return "";
}

// A compressed 24-bit raster with coloured spans on a white background. It is large enough that
// the size rules of a load leave its codec as it is.
constexpr int kWidth = 160;
constexpr int kHeight = 90;

// A fatal assertion in here ends this helper and not the calling test. On return, row 2 has a span
// over pixels 3 to 15, row 6 is coloured over its full width, and the other rows are still
// background.
void MakeColorRaster(CCompressRasterMono& raster, int keptBits) {
    const RASTER_BITMAP_CREATE_PARA para = Compressed(keptBits);
    ASSERT_TRUE(raster.CreateColor(kWidth, kHeight, 24, &para, 0, nullptr, true)) << TakeError();
    ASSERT_TRUE(raster.GetBitmap()->IsCompressed());
    // The low 24 bits hold blue, green and red from the top down, so 0x204080 is blue 0x20, green
    // 0x40 and red 0x80. With bit 31 set the value exceeds an int's positive range, hence the
    // cast.
    ASSERT_TRUE(raster.WriteRowSpan(2, 3, 15, static_cast<int>(0x80000000u | 0x204080u)))
        << TakeError();
    ASSERT_TRUE(raster.WriteRowSpan(6, 0, kWidth - 1, static_cast<int>(0x80000000u | 0x7F10C3u)))
        << TakeError();
    ASSERT_TRUE(raster.GetBitmap()->IsCompressed());
}

TEST(CompressedColorRaster, EditsKeepTheRasterCompressedAndOpeningWithoutEditsChangesNothing) {
    CCompressRasterMono raster;
    MakeColorRaster(raster, 6);
    const auto rows = CodedRows(raster);
    // Blue 0x20 kept at 6 bits is 0x08, red 0x80 is 0x20.
    EXPECT_EQ(rows[2][3 * 3 + 0], 0x08);
    EXPECT_EQ(rows[2][3 * 3 + 2], 0x20);
    // Row 0 has no span, so it shows the background: 255 shifted down to 6 bits is 63.
    EXPECT_EQ(rows[0][0], 63);  // white
    // Several rounds are compared with the rows taken before the first one, so a small loss per
    // commit would add up and show.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(raster.Open(0, -1, -1)) << TakeError();
        ASSERT_TRUE(raster.Close(true, false)) << TakeError();
        ASSERT_TRUE(raster.GetBitmap()->IsCompressed());
        EXPECT_EQ(raster.GetBitmap()->GetEffectiveBits(), 6);
        ASSERT_EQ(FirstDifference(CodedRows(raster), rows), "") << "after commit " << i;
    }
}

TEST(CompressedColorRaster, SavesAndLoadsItsRasterFile) {
    TempFolder folder;
    const std::string path = folder.File("colour.raster");
    CCompressRasterMono raster;
    MakeColorRaster(raster, 8);
    const auto rows = CodedRows(raster);
    const RASTER_SAVE_PARA onlyOriginal = {1, 0, nullptr};
    ASSERT_TRUE(raster.SaveFile(path.c_str(), &onlyOriginal)) << TakeError();
    const std::vector<BYTE> saved = ReadFileBytes(path);
    // Fatal, because the next lines index into the saved bytes.
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(saved[0], 2);  // the colour form
    EXPECT_EQ(saved[2], 2);  // holding the compressed rasters

    CCompressRasterMono loaded;
    RASTER_BITMAP_CREATE_PARA para = Compressed(8);
    ASSERT_TRUE(loaded.LoadFile(path.c_str(), &para)) << TakeError();
    ASSERT_TRUE(loaded.HasBitmap());
    EXPECT_TRUE(loaded.GetBitmap()->IsCompressed());
    EXPECT_EQ(loaded.GetWidth(), kWidth);
    // At 8 kept bits the loaded rows must equal those decoded before the save, byte for byte.
    EXPECT_EQ(FirstDifference(CodedRows(loaded), rows), "");
}

TEST(CompressedColorRaster, CopiesTakeTheCodedRowsOver) {
    CCompressRasterMono source;
    MakeColorRaster(source, 6);
    const auto rows = CodedRows(source);
    // The coded size is compared as well as the decoded pixels, so the copy must hold as many
    // coded bytes as its source and not just look the same.
    const uint64_t coded = source.GetBitmap()->GetOriginalRaster()->GetTotalCodedSize();

    CCompressRasterMono copy;
    ASSERT_TRUE(copy.CopyRaster(&source, true)) << TakeError();
    ASSERT_TRUE(copy.HasBitmap());
    ASSERT_TRUE(copy.GetBitmap()->IsCompressed());
    EXPECT_EQ(copy.GetBitmap()->GetOriginalRaster()->GetTotalCodedSize(), coded);
    EXPECT_FALSE(copy.GetBitmap()->GetOriginalRaster()->IsFileBacked());
    EXPECT_EQ(FirstDifference(CodedRows(copy), rows), "");

    CCompressRasterMono content;
    // This target is created without a create record, so the compression checked after the copy
    // has to come from the source.
    ASSERT_TRUE(content.CreateColor(kWidth, kHeight, 24, nullptr, 0, nullptr, true));
    ASSERT_TRUE(content.CopyColorContent(&source)) << TakeError();
    EXPECT_TRUE(content.GetBitmap()->IsCompressed());
    EXPECT_EQ(FirstDifference(CodedRows(content), rows), "");
}

TEST(CompressedColorRaster, MovesItsRastersIntoFileStorage) {
    // Declared before the rasters, so it is destroyed after them and the folder outlives their
    // work files.
    const TempWorkFolder folder;
    CCompressRasterMono source;
    MakeColorRaster(source, 8);
    const auto rows = CodedRows(source);

    CCompressRasterMono moved;
    const RASTER_STORAGE_CHANGE_PARA toFile = {1, 1, 3};
    ASSERT_TRUE(moved.ChangeColorStorage(&source, &toFile)) << TakeError();
    const CCompressRasterColor* original = moved.GetBitmap()->GetOriginalRaster();
    ASSERT_NE(original, nullptr);
    EXPECT_TRUE(original->IsFileBacked());
    ASSERT_NE(moved.GetWorkFile(), nullptr);
    // The rasters must lie in the work file of the raster that received them, not in one belonging
    // to the source.
    EXPECT_EQ(original->rasterFileName, moved.GetWorkFile()->GetFileName());
    EXPECT_EQ(FirstDifference(CodedRows(moved), rows), "");

    // A copy made with a record that asks for file storage ends there too.
    RASTER_BITMAP_CREATE_PARA para = Compressed(8);
    para.originalStorage.kind = RasterStorageKind::File;
    CCompressRasterMono stored;
    ASSERT_TRUE(stored.CopyColorBitmap(source.GetBitmap(), &para)) << TakeError();
    ASSERT_TRUE(stored.GetBitmap()->IsCompressed());
    EXPECT_TRUE(stored.GetBitmap()->GetOriginalRaster()->IsFileBacked());
    EXPECT_EQ(FirstDifference(CodedRows(stored), rows), "");

    // A colour raster made without a create record has no compressed rasters to move, so the
    // change is refused with an error.
    CCompressRasterMono plain;
    ASSERT_TRUE(plain.CreateColor(4, 4, 24, nullptr, 0, nullptr, true));
    CCompressRasterMono nothing;
    EXPECT_FALSE(nothing.ChangeColorStorage(&plain, nullptr));
    EXPECT_EQ(TakeError(), "ラスターが、存在しません。");
}

// An adopted bitmap hands over its pixels, palette and rasters; nothing stays with the giver.
TEST(CompressedColorRaster, AnAdoptedBitmapBringsItsPixelsPaletteAndRasters) {
    for (const bool compressed : {false, true}) {
        auto bitmap = std::make_unique<CBitmapS>();
        ASSERT_TRUE(bitmap->Create(kWidth, kHeight, 1, 8, 200, 200, true, true, false));
        // The pixels are palette indexes from 0 to 6 in a diagonal pattern; index 3, given its own
        // colour below, is among them.
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) bitmap->GetRowAddress(y)[x] = BYTE((x + y) % 7);
        }
        bitmap->SetPaletteEntry(3, 10, 20, 30);
        if (compressed) {
            RASTER_BITMAP_CREATE_PARA para = Compressed(8);
            para.original.paletteMask = 0x200;
            UINT flags = 0;
            // The create record has to be in place before the build, which takes its settings from
            // it.
            ASSERT_TRUE(bitmap->SetCreatePara(&flags, &para, -1)) << TakeError();
            ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
            ASSERT_TRUE(bitmap->IsCompressed());
        }
        CCompressRasterMono raster;
        // Ownership passes to the raster here, so the checks below reach the bitmap through
        // GetBitmap() and no longer through the local pointer.
        ASSERT_TRUE(raster.AdoptBitmap(std::move(bitmap))) << TakeError();
        CBitmapS* member = raster.GetBitmap();
        EXPECT_EQ(member->IsCompressed(), compressed);
        EXPECT_EQ(member->GetPaletteColors()[3].green, 20);
        EXPECT_EQ(member->GetRowAddress(5)[9], BYTE(14 % 7));
        if (compressed) {
            // For the compressed case the same pixel is read by a second route, and both must give
            // the index written above.
            EXPECT_EQ(member->GetRow(5)[9], BYTE(14 % 7)) << TakeError();
            const RASTER_SAVE_PARA onlyOriginal = {1, 0, nullptr};
            TempFolder folder;
            // Saving the original raster from its new owner shows that the coded rows came along
            // with the pixels.
            EXPECT_TRUE(raster.SaveFile(folder.File("adopted").c_str(), &onlyOriginal))
                << TakeError();
        }
    }
}

}  // namespace
}  // namespace qmtrace
