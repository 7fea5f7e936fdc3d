// Coding a bitmap into a compressed colour raster, saving it and loading it again in every
// storage mode; the saved bytes against the grammar of the saved form; damaged files.
#include <algorithm>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "foundation/ByteOrder.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// Codes generated bitmaps, saves them to bytes, and checks that the bytes load back to the same
// rows or, once damaged, are refused with the expected message. Compress makes a raster, Save and
// Load carry it through a memory stream, and ExpectRowsOf compares decoded rows with the source
// bitmap. The saved bytes are a version byte, a two-byte size, an attribute image of 103 bytes,
// two four-byte lengths A and B, A bytes of codec part ending in the row index, and B bytes of
// rows. Failures leave a message in a shared error record, which has to be taken before the next
// check reads it.
struct Coded {
    // Declared before the raster, so it is destroyed after it: Compress gives the raster a plain
    // pointer to this bitmap as its owner.
    std::unique_ptr<CMemoryStreamBitmap> bitmap;
    std::unique_ptr<CCompressRasterColorIO> raster;
};

Coded Compress(int codec, int width, int height, Pattern pattern) {
    Coded coded{MakePaletteBitmap(width, height, pattern), CreateCompressRasterColorOriginal()};
    coded.raster->SetOwner(coded.bitmap.get());
    // The setting has to be in place before CreateCodecForBitmap, which is where the codec gets
    // chosen.
    coded.raster->codec256Setting = codec;
    EXPECT_TRUE(coded.raster->CreateCodecForBitmap(coded.bitmap.get(), nullptr, nullptr));
    // The second argument is the precision in bits, and 8 keeps samples whole. With -1 for the
    // last four arguments the whole bitmap is coded, which the row comparisons rely on.
    EXPECT_TRUE(coded.raster->CompressRect(8, 8, false, 1, nullptr, -1, -1, -1, -1)) << TakeError();
    return coded;
}

std::vector<BYTE> Save(CCompressRasterColorIO& raster, int writeRows = 1) {
    CMemoryStreamBitmap sink;
    raster.SetOwner(&sink);
    // With 0 here the rows are left out and the length B is written as 0. The attributes have to
    // be written first, because the section follows them in the stream.
    const RASTER_DATA_WRITE_PARA para = {writeRows};
    EXPECT_TRUE(raster.WriteAttributes() && raster.WriteData(&para)) << TakeError();
    return sink.stream;
}

// The loaded raster, or null with the error left in the record.
std::unique_ptr<CCompressRasterColorIO> Load(CMemoryStreamBitmap& source, const std::string& file,
                                             RasterStorageMode mode, bool now,
                                             RASTER_DATA_READ_PARA para = kDefaultDataReadPara) {
    // Owner, file name and storage mode are set before anything is read, since ReadData acts on
    // them. The attributes and then the section are read from the source's current position, so a
    // caller that loads the same source twice has to set its position back to 0.
    auto raster = CreateCompressRasterColorOriginal();
    raster->SetOwner(&source);
    raster->rasterFileName = file;
    raster->SetStorageMode(mode);
    // Overwrites the loadNow of the caller's para, which is a copy here. The other fields, such as
    // rowsPresent and source, pass through as given.
    para.loadNow = now ? 1 : 0;
    if (!raster->ReadAttributes() || !raster->ReadData(&para)) return nullptr;
    return raster;
}

// Every row, read in a shuffled order, equals the bitmap's.
void ExpectRowsOf(CCompressRasterColor& raster, CBitmapS& bitmap, CBitmapS* owner = nullptr) {
    // An ASSERT in this helper leaves only the helper, not the calling test, and then also skips
    // CloseStorageFile at the end.
    ASSERT_TRUE(raster.OpenStorageFile(owner)) << TakeError();
    std::vector<int> order(static_cast<size_t>(bitmap.GetHeight()));
    std::iota(order.begin(), order.end(), 0);
    // The fixed seed repeats the same order on each run. Jumping between rows makes a codec whose
    // rows depend on the row above find its way from an earlier row, instead of profiting from the
    // row decoded just before.
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (const int y : order) {
        const BYTE* row = raster.DecodeRow(y, nullptr, 8, nullptr, -1);
        ASSERT_NE(row, nullptr) << "row " << y << ": " << TakeError();
        // The row belongs to the raster, so its pixels are copied before anything else is called.
        const std::vector<BYTE> got(row, row + bitmap.GetWidth());
        ASSERT_EQ(got, RowBytes(bitmap, y, bitmap.GetWidth())) << "row " << y;
    }
    raster.CloseStorageFile();
}

struct Case {
    int codec;
    int width;
    Pattern pattern;
};

class SavedFormTest : public ::testing::TestWithParam<Case> {};

TEST_P(SavedFormTest, LoadsInEveryStorageModeAsCoded) {
    const Case c = GetParam();
    Coded coded = Compress(c.codec, c.width, 23, c.pattern);
    ExpectRowsOf(*coded.raster, *coded.bitmap);
    const std::vector<BYTE> saved = Save(*coded.raster);
    const TempFolder folder;
    const std::string file = folder.File("raster.zrk");
    WriteFileBytes(file, saved);

    // Memory is paired only with loading at once; the two file modes are also tried with the data
    // left for later. The same bytes are both in the source stream and in the file, so either can
    // serve the rows.
    const std::pair<RasterStorageMode, bool> modes[] = {{RasterStorageMode::Memory, true},
                                                        {RasterStorageMode::File, true},
                                                        {RasterStorageMode::FileKept, true},
                                                        {RasterStorageMode::File, false},
                                                        {RasterStorageMode::FileKept, false}};
    for (const auto& [mode, now] : modes) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " now " << now);
        CMemoryStreamBitmap source;
        source.stream = saved;
        const auto loaded = Load(source, file, mode, now);
        ASSERT_NE(loaded, nullptr) << TakeError();
        // Holds for deferred loads too: ReadData has to step over a section it leaves for later,
        // so that whatever follows in the stream is read from the right place.
        EXPECT_EQ(source.position, static_cast<int64_t>(saved.size()));  // 8 + A + B ends it
        EXPECT_EQ(loaded->HasDeferredData(), !now);
        ExpectRowsOf(*loaded, *coded.bitmap, &source);
        ExpectRowsOf(*loaded, *coded.bitmap, &source);  // a kept row is served again
        // Saving a loaded raster gives the same bytes again. ExpectRowsOf has closed the storage
        // file by now, so in File mode the save itself has to reach the rows that are still there.
        EXPECT_EQ(Save(*loaded), saved);
    }
}

// Width 1 is the smallest row for each codec. In the Runs pattern row y changes its value every y
// + 1 pixels, so with 23 rows the runs are 1 pixel long in row 0 and 23 pixels in row 22, apart
// from runs cut at the row's ends.
INSTANTIATE_TEST_SUITE_P(
    Codecs, SavedFormTest,
    ::testing::Values(Case{101, 1, Pattern::Noise}, Case{101, 37, Pattern::Runs},
                      Case{102, 1, Pattern::Flat}, Case{102, 41, Pattern::Noise},
                      Case{102, 300, Pattern::Runs}, Case{103, 1, Pattern::Flat},
                      Case{103, 29, Pattern::Stripes}, Case{103, 300, Pattern::Runs}));

// The row index as the grammar has it, from the row sizes: version 2, a code word, the entry
// width, the smallest size, then the entries most significant bit first.
std::vector<BYTE> ExpectedRowIndex(const std::vector<uint32_t>& sizes) {
    // The sizes must not be empty, since the smallest and the largest are dereferenced. Sizes 10,
    // 13 and 11 give base 10 and spread 3, hence 2 bits an entry; the entries 0, 3 and 1 are the
    // bits 00 11 01, padded to the byte 0x34.
    const uint32_t base = *std::min_element(sizes.begin(), sizes.end());
    const uint32_t spread = *std::max_element(sizes.begin(), sizes.end()) - base;
    int bits = 0;
    while ((spread >> bits) != 0) ++bits;
    // The fixed head is 10 bytes: the version at 0, the code word at 1 to 4, the entry width at 5
    // and the base at 6 to 9, lowest byte first. When all sizes are equal the width is 0 and no
    // entry bytes follow. The damage tests below count on these offsets.
    std::vector<BYTE> index = {2, 0, 0, 0, 0, static_cast<BYTE>(bits)};
    for (int i = 0; i < 4; ++i) index.push_back(static_cast<BYTE>(base >> (8 * i)));
    std::vector<bool> stream;
    for (const uint32_t size : sizes) {
        for (int b = bits - 1; b >= 0; --b) stream.push_back(((size - base) >> b) & 1);
    }
    for (size_t i = 0; i < stream.size(); i += 8) {
        BYTE byte = 0;
        for (size_t j = 0; j < 8; ++j) {
            // Positions past the last entry shift in 0 bits, so a partly filled last byte keeps
            // its entries at the high end.
            byte = static_cast<BYTE>(byte << 1 | (i + j < stream.size() && stream[i + j]));
        }
        index.push_back(byte);
    }
    return index;
}

TEST(SavedForm, TheBytesFollowTheGrammar) {
    Coded coded = Compress(102, 40, 9, Pattern::Noise);
    const std::vector<BYTE> saved = Save(*coded.raster);
    // Stops the test before the fixed offsets below would read past the end of a file that is too
    // short.
    ASSERT_GE(saved.size(), 3u + 103 + 8);
    EXPECT_EQ(saved[0], 1);
    EXPECT_EQ(LoadLittleEndian<uint16_t>(&saved[1]), 103);
    const BYTE* image = &saved[3];
    EXPECT_EQ(LoadLittleEndian<int32_t>(image + 0), 40);
    EXPECT_EQ(LoadLittleEndian<int32_t>(image + 4), 9);
    EXPECT_EQ(LoadLittleEndian<uint16_t>(image + 18), 102);
    EXPECT_EQ(image[20], 2);
    EXPECT_EQ(LoadLittleEndian<uint16_t>(image + 46), 1);

    std::vector<uint32_t> sizes;
    // The expected sizes come from the raster's own row records, so the index and both totals are
    // checked against the rows as they were coded, whatever sizes the codec produced.
    for (int y = 0; y < 9; ++y) sizes.push_back(coded.raster->GetRowRecord(y, true)->byteCount);
    const uint32_t total = std::accumulate(sizes.begin(), sizes.end(), 0u);
    EXPECT_EQ(LoadLittleEndian<uint32_t>(image + 56), total);

    const BYTE* section = image + 103;
    const uint32_t a = LoadLittleEndian<uint32_t>(section);
    const uint32_t b = LoadLittleEndian<uint32_t>(section + 4);
    EXPECT_EQ(b, total);
    // The lengths have to account for the file to the byte. This must also hold before the
    // pointers below, which are built from A, can be followed.
    ASSERT_EQ(saved.size(), 3u + 103 + 8 + a + b);
    EXPECT_EQ(section[8], 1);  // the codec part, then the codec's own version
    EXPECT_EQ(section[9], 1);
    const std::vector<BYTE> index = ExpectedRowIndex(sizes);
    // The row index is the end of the codec part, so it is compared from the back; the length of
    // the codec's own data before it need not be known.
    const std::vector<BYTE> tail(section + 8 + a - index.size(), section + 8 + a);
    EXPECT_EQ(tail, index);
    // The rows follow in order.
    const CODED_ROW_RECORD* first = coded.raster->GetRowRecord(0, true);
    EXPECT_TRUE(std::equal(first->data, first->data + first->byteCount, section + 8 + a));
}

TEST(SavedForm, RowsCanComeFromAnotherRaster) {
    Coded coded = Compress(101, 17, 6, Pattern::Stripes);
    const std::vector<BYTE> withoutRows = Save(*coded.raster, 0);
    EXPECT_EQ(LoadLittleEndian<uint32_t>(&withoutRows[3 + 103 + 4]), 0u);  // B

    CMemoryStreamBitmap source;
    source.stream = withoutRows;
    // Three fields work together: the file is said to hold no rows, the rows are to be taken from
    // another raster, and source names that raster. It has the same size and codec, so its rows
    // fit the index that was saved.
    RASTER_DATA_READ_PARA para = kDefaultDataReadPara;
    para.rowsPresent = 0;
    para.takeRowsFromSource = 1;
    para.source = coded.raster.get();
    const auto loaded = Load(source, "", RasterStorageMode::Memory, true, para);
    ASSERT_NE(loaded, nullptr) << TakeError();
    ExpectRowsOf(*loaded, *coded.bitmap);

    // The load above moved the position to the end. Asking for rows from a raster without naming
    // one is then refused as bad format.
    source.position = 0;
    para.source = nullptr;
    EXPECT_EQ(Load(source, "", RasterStorageMode::Memory, true, para), nullptr);
    EXPECT_EQ(TakeError(), kTextBadFormat);

    // Without rows, a file that claims them is short: it must not load foreign bytes as rows.
    source.position = 0;
    EXPECT_EQ(Load(source, "", RasterStorageMode::Memory, true), nullptr);
    EXPECT_EQ(TakeError(), kTextShortData);
}

TEST(SavedForm, TheRasterKeepsItsPaletteAndHandsItToTheBitmap) {
    Coded coded = Compress(102, 8, 4, Pattern::Noise);
    const uint32_t colors[3] = {0x00102030, 0x00405060, 0x00708090};
    // Set before saving, so that the palette travels in the saved bytes.
    ASSERT_TRUE(coded.raster->SetPalette(3, colors));
    const std::vector<BYTE> saved = Save(*coded.raster);
    const TempFolder folder;
    WriteFileBytes(folder.File("p.zrk"), saved);
    CMemoryStreamBitmap owner;
    owner.stream = saved;
    const auto loaded = Load(owner, folder.File("p.zrk"), RasterStorageMode::File, false);
    ASSERT_NE(loaded, nullptr) << TakeError();
    // The load was deferred, so this call brings in what the section holds, and it hands the
    // palette on to the bitmap passed to it.
    ASSERT_TRUE(loaded->LoadDeferredData(&owner)) << TakeError();
    ASSERT_EQ(loaded->GetPaletteCount(), 3);
    EXPECT_EQ(loaded->GetPaletteEntries()[1], 0x00405060u);
    ASSERT_EQ(owner.GetPaletteCount(), 3);
    // The raster keeps a colour as one number and the bitmap as separate bytes, lowest first:
    // 0x00405060 becomes 0x60, 0x50, 0x40, 0.
    EXPECT_EQ(owner.GetPaletteColors()[1], (CColorEntry{0x60, 0x50, 0x40, 0}));
}

// A field of the attribute image changed by hand.
std::vector<BYTE> WithField(std::vector<BYTE> saved, int offset,
                            std::initializer_list<BYTE> value) {
    // Offsets count from the start of the attribute image, 3 bytes into the file, so -3 reaches
    // the version byte and -2 the size word. The bytes are replaced and the file never grows, so
    // the value has to fit inside it. The vector is a copy, and the caller's bytes stay whole.
    std::copy(value.begin(), value.end(), saved.begin() + 3 + offset);
    return saved;
}

TEST(SavedForm, DamagedAttributesAreRefused) {
    Coded coded = Compress(101, 9, 5, Pattern::Noise);
    const std::vector<BYTE> saved = Save(*coded.raster);
    // Each entry pairs one damaged file with the message it must give. The bytes 0xE7, 0x03 are
    // codec 999, set together with a full-colour type so that the unknown codec is what gets
    // reported. A size word of 102 is one byte less than the image needs.
    const std::pair<std::vector<BYTE>, const char*> damaged[] = {
        {WithField(saved, 20, {3}), kTextBadFormat},  // a full-colour type for 101
        {WithField(saved, 0, {0xFF, 0xFF, 0xFF, 0xFF}), kTextBadFormat},  // width -1
        {WithField(saved, 4, {0xFE, 0xFF, 0xFF, 0xFF}), kTextBadFormat},  // height -2
        {WithField(saved, 48, {0, 0}), kTextBadFormat},                   // reduction x 0
        {WithField(saved, 50, {0, 0}), kTextBadFormat},                   // reduction y 0
        {WithField(WithField(saved, 20, {3}), 18, {0xE7, 0x03}), kTextUndefinedFormat},
        {WithField(saved, -3, {2}), kTextVersionNotSupported},
        {WithField(saved, -2, {102, 0}), kTextAttributesTooSmall},
    };
    for (const auto& [bytes, message] : damaged) {
        CMemoryStreamBitmap source;
        source.stream = bytes;
        EXPECT_EQ(Load(source, "", RasterStorageMode::Memory, true), nullptr);
        EXPECT_EQ(TakeError(), message);
    }
}

// Three times 1,459,617,821 wraps in int to the byte count of a real row of 28 million pixels:
// such a width, of the raster or of the image it was made from, is refused with the attributes.
// The widest row of 32-bit pixels that a buffer holds is 536,870,911 pixels.
TEST(SavedForm, WidthsWhoseRowsNoBufferHoldsAreRefused) {
    const auto bitmap = MakeFullColorBitmap(5, 3, 32);
    auto raster = CreateCompressRasterColorOriginal();
    raster->SetOwner(bitmap.get());
    raster->fullColorSetting = 310;
    ASSERT_TRUE(raster->CreateCodecForBitmap(bitmap.get(), nullptr, nullptr)) << TakeError();
    ASSERT_TRUE(raster->CompressRect(8, 8, false, 1, nullptr, -1, -1, -1, -1)) << TakeError();
    const std::vector<BYTE> saved = Save(*raster);
    // The value is turned into bytes and copied in, because the fields need not be aligned: the
    // original width starts at offset 21 of the image.
    const auto field = [](int32_t value) {
        std::array<BYTE, 4> bytes;
        StoreLittleEndian<int32_t>(bytes.data(), value);
        return bytes;
    };
    constexpr int kWidth = 0;
    constexpr int kOriginalWidth = 21;
    // 536,870,911 pixels of 4 bytes are 2,147,483,644 bytes, just within an int; one pixel more
    // makes 2,147,483,648, which no longer fits. Three times 1,459,617,821 is 4,378,853,463, which
    // wraps to 83,886,167 and would look like a plausible row size. Both sides of the limit are
    // tried for both width fields.
    const struct {
        int offset;
        int32_t width;
        bool accepted;
    } cases[] = {
        {kWidth, 1'459'617'821, false},       {kWidth, 536'870'912, false},
        {kWidth, 536'870'911, true},          {kOriginalWidth, 1'459'617'821, false},
        {kOriginalWidth, 536'870'912, false}, {kOriginalWidth, 536'870'911, true},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> bytes = saved;
        const auto value = field(c.width);
        std::copy(value.begin(), value.end(), bytes.begin() + 3 + c.offset);
        CMemoryStreamBitmap source;
        source.stream = bytes;
        auto loaded = CreateCompressRasterColorOriginal();
        loaded->SetOwner(&source);
        // Only the attributes are read, so an accepted width is never set against the section,
        // whose rows were coded for 5 pixels.
        EXPECT_EQ(loaded->ReadAttributes(), c.accepted) << c.offset << " " << c.width;
        EXPECT_EQ(TakeError(), c.accepted ? "" : kTextBadFormat);
    }
}

TEST(SavedForm, ALongerAttributeImageIsReadWhole) {
    Coded coded = Compress(103, 9, 5, Pattern::Runs);
    std::vector<BYTE> saved = Save(*coded.raster);
    // 110 is the size of 103 plus the 7 bytes inserted below; the high byte of the size word is
    // already 0. The section now starts 7 bytes later, and a reader that did not skip by the
    // stored size would take the 0xAB bytes for the lengths A and B.
    saved[1] = 110;
    saved.insert(saved.begin() + 3 + 103, 7, 0xAB);
    CMemoryStreamBitmap source;
    source.stream = saved;
    const auto loaded = Load(source, "", RasterStorageMode::Memory, true);
    ASSERT_NE(loaded, nullptr) << TakeError();
    ExpectRowsOf(*loaded, *coded.bitmap);
}

// Offset of the length A; B is 4 bytes further on and the codec part 8 bytes further on.
constexpr size_t kSectionStart = 3 + 103;

// Where the row index of a saved raster with one section starts: it ends the codec part.
size_t RowIndexAt(CCompressRasterColor& raster, const std::vector<BYTE>& saved) {
    // The raster has to be the one the bytes were saved from, because the length of the index is
    // worked out from its row sizes. With A = 40 and an index of 14 bytes the index starts at 106
    // + 8 + 40 - 14 = 140.
    std::vector<uint32_t> sizes;
    for (int y = 0; y < raster.height; ++y) {
        sizes.push_back(raster.GetRowRecord(y, true)->byteCount);
    }
    const uint32_t a = LoadLittleEndian<uint32_t>(&saved[kSectionStart]);
    return kSectionStart + 8 + a - ExpectedRowIndex(sizes).size();
}

TEST(SavedForm, DamagedRowIndexesAreRefused) {
    Coded coded = Compress(102, 30, 5, Pattern::Noise);
    const std::vector<BYTE> saved = Save(*coded.raster);
    const size_t index = RowIndexAt(*coded.raster, saved);
    // Confirms that the offset really points at the version byte of the index before other bytes
    // are changed relative to it.
    ASSERT_EQ(saved[index], 2);
    // 33 and 32 test the two sides of the widest entry: 33 bits are refused as such, while 32 bits
    // are allowed, but five entries then need 20 bytes that the section does not have. Setting the
    // top byte of the base to 0x80 makes each row at least 2,147,483,648 bytes, so two rows
    // already pass 32 bits.
    const std::pair<std::pair<size_t, BYTE>, const char*> damaged[] = {
        {{index, 1}, kTextBadFormat},            // version 1
        {{index, 3}, kTextVersionNotSupported},  // an unknown version
        {{index + 5, 33}, kTextBadFormat},       // entries of 33 bits
        {{index + 9, 0x80}, kTextBadFormat},     // sizes beyond 32 bits
        {{index + 5, 32}, kTextShortData},       // entries that run past the section
    };
    for (const auto& [change, message] : damaged) {
        std::vector<BYTE> bytes = saved;
        bytes[change.first] = change.second;
        CMemoryStreamBitmap source;
        source.stream = bytes;
        EXPECT_EQ(Load(source, "", RasterStorageMode::Memory, true), nullptr);
        EXPECT_EQ(TakeError(), message) << "byte " << change.first;
    }
}

// A file of a few hundred bytes that declares 100 million rows, with rows of no bytes at all or
// with more row bytes than it holds, is refused before its height sizes anything: loaded at
// once, or located first and read from the raster file later.
TEST(SavedForm, RowCountsTheSectionCannotHoldAreRefusedBeforeAnythingIsSized) {
    Coded coded = Compress(102, 30, 5, Pattern::Noise);
    const std::vector<BYTE> saved = Save(*coded.raster);
    const size_t index = RowIndexAt(*coded.raster, saved);
    const auto crafted = [&](uint32_t base, uint32_t rowBytes) {
        std::vector<BYTE> bytes = WithField(saved, 4, {0x00, 0xE1, 0xF5, 0x05});  // 100,000,000
        // Entries of no bits take no room, so the index stays well formed for any number of rows,
        // and its length alone cannot give the false height away.
        bytes[index + 5] = 0;                                                     // w = 0
        StoreLittleEndian<uint32_t>(&bytes[index + 6], base);
        StoreLittleEndian<uint32_t>(&bytes[kSectionStart + 4], rowBytes);
        return bytes;
    };
    // In the second file 42 times 100,000,000 is 4,200,000,000, still below the 32-bit limit of
    // 4,294,967,295. The sum of the sizes is therefore acceptable as a number, and the file has to
    // be refused because its bytes are missing.
    const std::vector<BYTE> files[] = {
        crafted(0, LoadLittleEndian<uint32_t>(&saved[kSectionStart + 4])),  // rows of no bytes
        crafted(42, UINT32_MAX),  // 4.2 GB of rows in a file of a few hundred bytes
    };
    const TempFolder folder;
    for (const std::vector<BYTE>& file : files) {
        WriteFileBytes(folder.File("crafted.zrk"), file);
        for (const bool now : {true, false}) {
            CMemoryStreamBitmap source;
            source.stream = file;
            // Created after the source has its copy of the file, so that the test's own setup
            // stays out of the measurement.
            const LargestAllocation largest;
            std::unique_ptr<CCompressRasterColorIO> loaded =
                Load(source, folder.File("crafted.zrk"), RasterStorageMode::FileKept, now);
            // A deferred load may succeed because it only notes where the section lies. Opening
            // the storage then reads it and has to fail.
            if (loaded) {
                EXPECT_FALSE(now) << "only a located section loads before it is read";
                EXPECT_FALSE(loaded->OpenStorageFile(nullptr));
            }
            // The bound is 1 MB, while even one byte for each of the declared rows would take 100
            // MB.
            EXPECT_LT(largest.Bytes(), 1 << 20) << "now " << now;
            EXPECT_EQ(TakeError(), kTextShortData) << "now " << now;
        }
    }
}

// A file cut anywhere gives short data, and never a crash.
TEST(SavedForm, EveryTruncationIsShortData) {
    for (const int codec : {101, 102, 103}) {
        Coded coded = Compress(codec, 11, 4, Pattern::Noise);
        const std::vector<BYTE> saved = Save(*coded.raster);
        // The cuts run from an empty file to one that lacks only its last byte, so they fall in
        // the version, the size word, the attributes, the lengths, the codec part and the rows in
        // turn.
        for (size_t cut = 0; cut < saved.size(); ++cut) {
            CMemoryStreamBitmap source;
            source.stream.assign(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(cut));
            EXPECT_EQ(Load(source, "", RasterStorageMode::Memory, true), nullptr);
            EXPECT_EQ(TakeError(), kTextShortData) << "codec " << codec << " cut " << cut;
        }
    }
}

// Damaged bytes give an error or some pixels; a bad row stays bad.
// Loaded at once from memory, or located and read later from the file, row by row.
TEST(SavedForm, MutatedFilesFailCleanly) {
    const TempFolder folder;
    const std::string file = folder.File("m.zrk");
    for (const int codec : {101, 102, 103}) {
        Coded coded = Compress(codec, 13, 6, Pattern::Runs);
        const std::vector<BYTE> saved = Save(*coded.raster);
        // Seeded with the codec number, so a failing trial can be repeated.
        std::mt19937 random(static_cast<uint32_t>(codec));
        for (int trial = 0; trial < 400; ++trial) {
            std::vector<BYTE> bytes = saved;
            for (int k = 0; k < 1 + trial % 3; ++k) {
                // One to three bytes are changed in a trial. The mask is 1 to 255 and never 0, so
                // each step really alters the byte it hits.
                bytes[random() % bytes.size()] ^= static_cast<BYTE>(1 + random() % 255);
            }
            const bool deferred = trial % 2 == 1;
            if (deferred) WriteFileBytes(file, bytes);
            CMemoryStreamBitmap source;
            source.stream = bytes;
            const auto loaded = deferred ? Load(source, file, RasterStorageMode::File, false)
                                         : Load(source, "", RasterStorageMode::Memory, true);
            if (!loaded) {
                // A refused load must say why; a null raster with an empty record fails the test.
                EXPECT_FALSE(TakeError().empty());
                continue;
            }
            if (!loaded->OpenStorageFile(nullptr)) {
                // Empties the record, so that a later check in another trial cannot pass on this
                // message.
                TakeError();
                continue;
            }
            // The loop follows the loaded height, which the damage may have changed, and not the 6
            // rows that were coded.
            for (int y = 0; y < loaded->height; ++y) {
                if (loaded->DecodeRow(y, nullptr, 8, nullptr, -1)) continue;
                EXPECT_FALSE(TakeError().empty());
                // The second attempt has to fail as well, so a row left half decoded by the first
                // is not handed out as good. The message is taken afterwards to keep the next
                // row's check honest.
                EXPECT_EQ(loaded->DecodeRow(y, nullptr, 8, nullptr, -1), nullptr);
                TakeError();
            }
            loaded->CloseStorageFile();
        }
    }
}

TEST(RasterStorage, OpensNestAndNeedAFile) {
    Coded coded = Compress(101, 5, 3, Pattern::Noise);
    const std::vector<BYTE> saved = Save(*coded.raster);
    const TempFolder folder;
    WriteFileBytes(folder.File("r.zrk"), saved);
    CMemoryStreamBitmap source;
    source.stream = saved;
    const auto loaded = Load(source, folder.File("r.zrk"), RasterStorageMode::File, true);
    ASSERT_NE(loaded, nullptr) << TakeError();
    // In File mode the record is known once the raster is loaded, but its bytes stay in the file
    // and can only be fetched while the file is open.
    CODED_ROW_RECORD* record = loaded->GetRowRecord(1, true);
    EXPECT_EQ(loaded->FetchRowData(record), nullptr);
    EXPECT_EQ(TakeError(), kTextRasterFileNotOpen);
    ASSERT_TRUE(loaded->OpenStorageFile(nullptr));
    ASSERT_TRUE(loaded->OpenStorageFile(nullptr));
    // Two opens need two closes: after the first close the count is still 1 and the row can be
    // fetched, and after the second it is 0 and fetching fails again.
    loaded->CloseStorageFile();
    EXPECT_NE(loaded->FetchRowData(record), nullptr);
    loaded->CloseStorageFile();
    EXPECT_EQ(loaded->GetOpenCount(), 0);
    EXPECT_EQ(loaded->FetchRowData(record), nullptr);
    EXPECT_EQ(TakeError(), kTextRasterFileNotOpen);

    loaded->rasterFileName.clear();
    EXPECT_FALSE(loaded->OpenStorageFile(nullptr));
    EXPECT_EQ(TakeError(), kTextNoRasterFileName);
    loaded->rasterFileName = folder.File("missing.zrk");
    EXPECT_FALSE(loaded->OpenStorageFile(nullptr));
    EXPECT_FALSE(TakeError().empty());
    // The two failed opens above did not count, so they need no close.
    EXPECT_EQ(loaded->GetOpenCount(), 0);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// Coding, saving and loading again with each allocation failing in turn: a failure is recorded,
// never a crash or a leak, and a run that succeeds gives the same rows.
TEST(SavedForm, EveryFailedAllocationIsRecorded) {
    // Made outside the run, so that the allocations made to fail are those of coding, saving and
    // loading. Every object inside the run is new each time, and nothing carries over from a
    // failed one.
    const auto bitmap = MakePaletteBitmap(12, 5, Pattern::Runs);
    const auto run = [&] {
        auto raster = CreateCompressRasterColorOriginal();
        if (!raster) return false;
        raster->codec256Setting = 102;
        if (!raster->CreateCodecForBitmap(bitmap.get(), nullptr, nullptr) ||
            !raster->CompressRect(8, 8, false, 1, nullptr, -1, -1, -1, -1)) {
            return false;
        }
        CMemoryStreamBitmap sink;
        raster->SetOwner(&sink);
        if (!raster->WriteAttributes() || !raster->WriteData(&kDefaultDataWritePara)) return false;
        auto loaded = CreateCompressRasterColorOriginal();
        if (!loaded) return false;
        loaded->SetOwner(&sink);
        // The sink is written and then read as the source, so it has to be set back to its start.
        sink.position = 0;
        RASTER_DATA_READ_PARA para = kDefaultDataReadPara;
        // No storage mode or file name is set, so opening the storage has to work here without a
        // file.
        if (!loaded->ReadAttributes() || !loaded->ReadData(&para) ||
            !loaded->OpenStorageFile(nullptr)) {
            return false;
        }
        bool same = true;
        for (int y = 0; y < 5 && same; ++y) {
            const BYTE* row = loaded->DecodeRow(y, nullptr, 8, nullptr, -1);
            // A missing row and a wrong row both end the run as false. A wrong row records no
            // error, so the check for a message below catches it.
            same = row && std::equal(row, row + 12, bitmap->GetRowAddress(y));
        }
        loaded->CloseStorageFile();
        return same;
    };
    const int64_t failures = ForEachFailingAllocation(run, [](bool succeeded) {
        if (!succeeded) {
            EXPECT_FALSE(TakeError().empty());
        }
        // Clears the record after successful runs too, so each run is judged only by its own
        // message.
        ResetError();
    });
    // Guards against a loop that made hardly any allocation fail and so proved nothing. The last
    // run, with no failure forced, has to succeed.
    EXPECT_GT(failures, 10);
    EXPECT_TRUE(run()) << TakeError();
}

}  // namespace
}  // namespace qmtrace
