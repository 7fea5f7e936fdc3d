/*
 * Saves and loads bitmaps through an in-memory stream and checks the saved form byte by byte.
 * PlainFile builds the input by hand, independently of Save, and its header values need not agree
 * with the rows that follow, which is how damaged forms are made. The failing loads must give a
 * particular message, and the order of the loader's checks decides which one. Several tests also
 * bound the largest allocation, so that a few header bytes cannot cause a huge one.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// A bitmap whose stream is a byte vector.
class MemoryStreamBitmap : public CBitmapS {
public:
    bool Write(const void* data, int64_t count) override {
        const BYTE* bytes = static_cast<const BYTE*>(data);
        // Writing cuts off whatever lies after the position and then appends. The min keeps the
        // iterator inside the vector when the position is past the end; the gap is not filled.
        stream.erase(stream.begin() + std::min<int64_t>(position, stream.size()), stream.end());
        stream.insert(stream.end(), bytes, bytes + count);
        position += count;
        return true;
    }
    int64_t Read(void* data, int64_t count) override {
        const int64_t available = static_cast<int64_t>(stream.size()) - position;
        // In strict mode a read that cannot be met in full delivers nothing and leaves the
        // position where it was.
        if (count > available && !partialReads) return 0;
        // Seek accepts any offset, so available can be negative; the inner max keeps the upper
        // bound of the clamp from falling below zero.
        count = std::clamp<int64_t>(count, 0, std::max<int64_t>(available, 0));
        if (count > 0) std::memcpy(data, stream.data() + position, static_cast<size_t>(count));
        position += count;
        return count;
    }
    bool Seek(int64_t to) override {
        position = to;
        return true;
    }
    bool GetPosition(int64_t* out) override {
        *out = position;
        // The offset is stored in either case, but the result is true only once the position is
        // past zero.
        return position > 0;
    }

    std::vector<BYTE> stream;
    int64_t position = 0;
    bool partialReads = false;  // a read at the end delivers what is left, as a file does
};

// Low byte first: 400 (0x0190) becomes 0x90, 0x01. Put32 uses the same order.
void Put16(std::vector<BYTE>& out, int value) {
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void Put32(std::vector<BYTE>& out, int64_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// A type-1 saved form, written by hand.
std::vector<BYTE> PlainFile(int width, int height, int rowBytes, int bits, int paletteCount,
                            int rowsWritten) {
    // The fixed part takes 38 bytes: the type word, four 32-bit values, two 16-bit values and four
    // more 32-bit values. Palette entries of four bytes and then the rows follow, so PlainFile(3,
    // 4, 4, 8, 256, 4) is 38 + 1024 + 16 = 1078 bytes long.
    std::vector<BYTE> out;
    Put16(out, 1);
    Put32(out, 0);
    Put32(out, width);
    Put32(out, height);
    Put32(out, rowBytes);
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, 200);
    Put32(out, 100);
    Put32(out, paletteCount);
    // A count of -1 still goes into the header, but no entry is written for it. Entry 10 holds 30,
    // 31, 32 and a zero, with red first and blue third.
    for (int i = 0; i < paletteCount; ++i) {
        for (int c = 0; c < 3; ++c) out.push_back(static_cast<BYTE>(i * 3 + c));
        out.push_back(0);
    }
    // rowsWritten is separate from height, so a header can promise rows that never come. Byte 1 of
    // row 2 is 2 * 16 + 1 = 33, which lets a test tell where a loaded pixel came from.
    for (int y = 0; y < rowsWritten; ++y) {
        for (int i = 0; i < rowBytes; ++i) out.push_back(static_cast<BYTE>(y * 16 + i));
    }
    return out;
}

TEST(SaveForm, AOnePixelMonochromeImageTakesFortyBytes) {
    MemoryStreamBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(1, 1, 1, 1, 400, 300, true, true, false));
    bitmap.GetPixels()[0] = 0x80;
    ASSERT_TRUE(bitmap.Save(nullptr)) << TakeError();
    std::vector<BYTE> expected;
    Put16(expected, 1);
    // The last value is the saved row length: a single one-bit pixel still takes two bytes. With
    // the 38 bytes of header that makes forty.
    for (int word : {0, 1, 1, 2}) Put32(expected, word);
    Put16(expected, 1);
    Put16(expected, 1);
    for (int word : {0, 400, 300, 0}) Put32(expected, word);
    expected.push_back(0x80);
    expected.push_back(0);
    EXPECT_EQ(bitmap.stream, expected);
}

TEST(SaveForm, AHandWrittenImageLoadsAndSavesByteForByte) {
    MemoryStreamBitmap bitmap;
    bitmap.stream = PlainFile(3, 4, 4, 8, 256, 4);
    ASSERT_TRUE(bitmap.LoadSaved()) << TakeError();
    EXPECT_EQ(bitmap.GetWidth(), 3);
    EXPECT_EQ(bitmap.GetResolutionX(), 200);
    EXPECT_EQ(bitmap.GetResolutionY(), 100);
    EXPECT_EQ(bitmap.GetPaletteColors()[10].red, 30);
    EXPECT_EQ(bitmap.GetPaletteColors()[10].blue, 32);
    EXPECT_EQ(bitmap.GetRowAddress(2)[1], 33);
    bitmap.stream.clear();
    // Loading moved the position to the end of the image, and clearing the vector does not bring
    // it back.
    bitmap.position = 0;
    ASSERT_TRUE(bitmap.Save(nullptr));
    EXPECT_EQ(bitmap.stream, PlainFile(3, 4, 4, 8, 256, 4));
}

TEST(SaveForm, ExtraPaletteEntriesAndRowBytesAreReadAndDropped) {
    MemoryStreamBitmap bitmap;
    // Of the 300 entries 256 are kept, but the other 44 must still be read to reach the rows. Each
    // row has six saved bytes for two pixels.
    bitmap.stream = PlainFile(2, 2, 6, 8, 300, 2);
    Put16(bitmap.stream, 0x5A5A);  // what follows the image stays unread
    ASSERT_TRUE(bitmap.LoadSaved()) << TakeError();
    EXPECT_EQ(bitmap.GetPaletteCount(), 256);
    // The sum is 766, which the cast reduces to 254, just as in PlainFile.
    EXPECT_EQ(bitmap.GetPaletteColors()[255].green, static_cast<BYTE>(255 * 3 + 1));
    // Row 1 starts with 16 only if all six bytes of row 0 were consumed; stepping by the two
    // pixels alone would give 2.
    EXPECT_EQ(bitmap.GetRowAddress(1)[0], 16);
    EXPECT_EQ(bitmap.GetRowAddress(1)[1], 17);
    // Loading stops right before the two bytes added above.
    EXPECT_EQ(bitmap.position, static_cast<int64_t>(bitmap.stream.size()) - 2);
}

TEST(SaveForm, AShortPaletteLeavesTheOtherEntriesBlack) {
    MemoryStreamBitmap bitmap;
    bitmap.stream = PlainFile(2, 1, 2, 8, 2, 1);
    ASSERT_TRUE(bitmap.LoadSaved()) << TakeError();
    EXPECT_EQ(bitmap.GetPaletteColors()[1].red, 3);
    EXPECT_EQ(bitmap.GetPaletteColors()[2].red, 0);
    EXPECT_EQ(bitmap.GetPaletteColors()[255].blue, 0);
}

TEST(SaveForm, DamagedFilesFailWithARecord) {
    struct Case {
        std::vector<BYTE> file;
        const char* message;
    };
    std::vector<BYTE> typeFour;
    Put16(typeFour, 4);
    std::vector<BYTE> notSigned;
    Put16(notSigned, 3);
    for (int i = 0; i < 8; ++i) notSigned.push_back(0x73);
    // The 40000 x 40000 case at 24 bits needs 4.8 GB and has no rows behind it, yet it must report
    // memory and not missing data, so the size limit is tested before the rows are looked for. The
    // 900000000-pixel rows need 2.7 GB each against four saved bytes, and that mismatch must be
    // reported ahead of the size.
    for (const Case& c :
         {Case{typeFour, "対応していないファイルタイプです。"},
          Case{notSigned, "対応していないファイル形式です。"},
          Case{PlainFile(2, 2, 2, 8, -1, 2), "対応していないファイル形式です。"},
          Case{PlainFile(2, 2, 0, 8, 0, 0), "対応していないファイル形式です。"},
          Case{PlainFile(40000, 40000, 120000, 24, 0, 0), "メモリが、足りません。"},
          // Small saved rows for huge ones of pixels.
          Case{PlainFile(900000000, 60000, 4, 24, 0, 0), "対応していないファイル形式です。"},
          Case{PlainFile(2, 2, 2, 0, 0, 0), "対応していないファイル形式です。"},
          Case{PlainFile(2, 2, 2, 7, 0, 0), "対応していないファイル形式です。"}}) {
        MemoryStreamBitmap bitmap;
        bitmap.stream = c.file;
        EXPECT_FALSE(bitmap.LoadSaved());
        EXPECT_EQ(TakeError(), c.message);
    }
}

// Also where the stream hands over what is left of a row: a half-read row is no loaded row.
TEST(SaveForm, EveryTruncationFailsAndLeavesAUsableBitmap) {
    // 38 + 16 + 18 = 72 bytes, cut at lengths 0 to 71 in both read modes. Rows have five pixels in
    // six bytes, so at length 71 all pixels are present and only the surplus last byte is missing;
    // that must fail as well.
    const std::vector<BYTE> whole = PlainFile(5, 3, 6, 8, 4, 3);
    for (const bool partialReads : {false, true}) {
        for (size_t length = 0; length < whole.size(); ++length) {
            MemoryStreamBitmap bitmap;
            bitmap.partialReads = partialReads;
            bitmap.stream.assign(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
            EXPECT_FALSE(bitmap.LoadSaved()) << length;
            EXPECT_EQ(TakeError(), "データが、足りません。") << length;
            // Whatever was created can be read and released.
            for (int y = 0; y < bitmap.GetHeight(); ++y) {
                ASSERT_NE(bitmap.GetRowAddress(y), nullptr);
            }
        }
    }
}

// Forty bytes that declare a 1.6 GB image: nothing is made for rows that are not there.
TEST(SaveForm, RowsTheStreamDoesNotHoldAreRefusedBeforeTheImageIsMade) {
    for (const bool partialReads : {false, true}) {
        MemoryStreamBitmap bitmap;
        bitmap.partialReads = partialReads;
        bitmap.stream = PlainFile(40000, 40000, 40000, 8, 0, 0);
        // Created after the input is built, right before the load it watches. The limit checked
        // below is 1 MiB.
        const LargestAllocation largest;
        EXPECT_FALSE(bitmap.LoadSaved());
        EXPECT_LT(largest.Bytes(), 1 << 20);
        EXPECT_EQ(TakeError(), "データが、足りません。");
    }
}

// A saved row holds at least its pixels: a form of a few bytes whose rows are narrower than the
// width says is refused before anything is made for it, whichever reader takes it.
TEST(SaveForm, SavedRowsNarrowerThanTheirPixelsAreRefused) {
    struct Case {
        int width, height, rowBytes, bits;
    };
    const TempFolder folder;
    // A row needs width * bits / 8 bytes, rounded up: 17 pixels of one bit need 3 and have 2, and
    // 3 pixels of four bits need 2 and have 1. The huge widths would overflow 32-bit arithmetic in
    // places: 536870911 * 32 does, and so does rounding up INT_MAX bits by adding 7.
    for (const Case& c :
         {Case{536870911, 1, 1, 32}, Case{2147483000, 1, 1, 8}, Case{INT_MAX, 7, 1, 1},
          Case{40000, 53000, 1, 8}, Case{9, 2, 2, 8}, Case{3, 2, 1, 4}, Case{17, 1, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.bits);
        // All declared rows are written, so the refusal cannot come from missing data. Even 53000
        // rows of one byte stay far below the 1 MiB limit.
        const std::vector<BYTE> file =
            PlainFile(c.width, c.height, c.rowBytes, c.bits, 0, c.height);
        const LargestAllocation largest;
        MemoryStreamBitmap bitmap;
        bitmap.stream = file;
        EXPECT_FALSE(bitmap.LoadSaved());
        EXPECT_EQ(TakeError(), "対応していないファイル形式です。");

        // The same inside the saved form of a monochrome raster with a colour bitmap.
        std::vector<BYTE> form;
        // The wrapper is a type word of 2 followed by the complete type-1 form, including that
        // form's own type word.
        Put16(form, 2);
        form.insert(form.end(), file.begin(), file.end());
        const std::string path = folder.File("wrapped.raster");
        WriteFileBytes(path, form);
        CCompressRasterMono raster;
        EXPECT_FALSE(raster.LoadFile(path.c_str(), nullptr));
        EXPECT_EQ(TakeError(), "対応していないファイル形式です。");
        EXPECT_LT(largest.Bytes(), 1 << 20);
    }
    // Rows as long as their pixels load.
    MemoryStreamBitmap exact;
    // The counterpart of the last refused case: 17 one-bit pixels in three bytes are just enough.
    exact.stream = PlainFile(17, 1, 3, 1, 0, 1);
    EXPECT_TRUE(exact.LoadSaved()) << TakeError();
}

// The spare rows before and after the pixels count towards the largest image a form may ask for.
TEST(SaveForm, TheSpareRowsCountTowardsTheLargestImage) {
    MemoryStreamBitmap bitmap;
    // The single row takes 536870911 * 4 = 2147483644 bytes, three below INT_MAX, and the saved
    // row length matches it. The width check therefore passes, and counting the pixels alone
    // against that bound would pass too. No rows follow, so the memory message also shows that the
    // size is judged before missing data.
    bitmap.stream = PlainFile(536870911, 1, 2147483644, 32, 0, 0);
    const LargestAllocation largest;
    EXPECT_FALSE(bitmap.LoadSaved());
    EXPECT_EQ(TakeError(), "メモリが、足りません。");
    EXPECT_LT(largest.Bytes(), 1 << 20);
}

}  // namespace
}  // namespace qmtrace
