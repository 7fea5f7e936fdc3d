/*
 * Saves and loads rasters through their own virtual stream functions instead of a file, backed
 * here by a byte vector. One group of tests checks where a form starts and ends in the stream and
 * makes each stream operation fail in turn. Another writes false sizes into a saved form and
 * checks that loading refuses them without large reads or allocations. The count of stream calls
 * ties these together: it picks the operation that fails and shows how far a load got.
 */
#include <cstring>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ErrorRecord.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"
#include "support/RasterPictures.h"

namespace qmtrace {
namespace {

// A raster whose saved form goes to a byte buffer of its own, as a host's container would hold
// it; the stream operation with the number `failAt` fails.
class CBufferedRaster : public CCompressRasterMono {
public:
    bool Write(const void* data, UINT size) override {
        if (Fails()) return ReportError("write failed");
        const auto* bytes = static_cast<const BYTE*>(data);
        // The buffer grows only when the block runs past its end, so bytes already there before
        // the position are kept.
        if (buffer.size() < position + size) buffer.resize(position + size);
        std::memcpy(buffer.data() + position, bytes, size);
        position += size;
        return true;
    }
    bool Read(void* data, UINT size) override {
        // Fails() comes first so that a read past the end is counted too. A block must be present
        // in full; otherwise nothing is copied and the position stays.
        if (Fails() || position + size > buffer.size()) return ReportError("read failed");
        std::memcpy(data, buffer.data() + position, size);
        position += size;
        return true;
    }
    bool Seek(UINT to) override {
        // The target is not compared with the buffer size, so a seek past the end succeeds and the
        // next read reports the failure.
        if (Fails()) return ReportError("seek failed");
        position = to;
        return true;
    }
    bool GetPosition(UINT* at) override {
        if (Fails()) return ReportError("position failed");
        *at = static_cast<UINT>(position);
        return true;
    }

    std::vector<BYTE> buffer;
    size_t position = 0;
    int failAt = -1;
    int calls = 0;

private:
    // One counter runs over all four operations, starting at 0, and the failing call is counted as
    // well. The default of -1 matches no call.
    bool Fails() { return calls++ == failAt; }
};

TEST(RasterStream, AFormInTheRastersOwnStreamReadsBackAtItsPlace) {
    const Picture picture = Picture::Random(45, 11, 0.4, 9);
    CBufferedRaster raster;
    FillRaster(raster, picture);
    raster.buffer.assign(7, 0xEE);  // what the container holds before the form
    raster.position = 7;
    // The form starts at byte 7, so a load that took its positions from the start of the stream
    // would be seven bytes off.
    ASSERT_TRUE(raster.Save(StreamMode::Virtual, nullptr, true));
    const size_t end = raster.buffer.size();

    CBufferedRaster loaded;
    loaded.buffer = raster.buffer;
    loaded.position = 7;
    ASSERT_TRUE(loaded.Load(StreamMode::Virtual, nullptr, -1, -1, false, true, nullptr));
    EXPECT_EQ(loaded.position, end) << "the stream stands just past the form";
    EXPECT_EQ(ReadBack(loaded), picture);

    CBufferedRaster band;
    band.buffer = raster.buffer;
    band.position = 7;
    // Only rows 3 to 5 are wanted, but the position must still end up behind all 11 rows, so that
    // whatever follows the form can be read next.
    ASSERT_TRUE(band.Load(StreamMode::Virtual, nullptr, 3, 5, true, true, nullptr));
    EXPECT_EQ(band.position, end) << "also after a band";
}

TEST(RasterStream, EveryFailingStreamOperationFailsCleanly) {
    const Picture picture = Picture::Random(45, 11, 0.4, 10);
    CBufferedRaster source;
    FillRaster(source, picture);
    ASSERT_TRUE(source.Save(StreamMode::Virtual, nullptr, true));
    const int saveCalls = source.calls;
    // The undisturbed save above gave the number of operations. With failAt going from 0 to one
    // less than that, each of them fails once.
    for (int failAt = 0; failAt < saveCalls; ++failAt) {
        CBufferedRaster raster;
        FillRaster(raster, picture);
        raster.failAt = failAt;
        EXPECT_FALSE(raster.Save(StreamMode::Virtual, nullptr, true)) << failAt;
        EXPECT_FALSE(TakeError().empty());
        EXPECT_EQ(ReadBack(raster), picture);
    }
    CBufferedRaster probe;
    probe.buffer = source.buffer;
    // Counts the operations of a full load in the same way, for the loop below.
    ASSERT_TRUE(probe.Load(StreamMode::Virtual, nullptr, -1, -1, false, true, nullptr));
    for (int failAt = 0; failAt < probe.calls; ++failAt) {
        CBufferedRaster loaded;
        loaded.buffer = source.buffer;
        loaded.failAt = failAt;
        EXPECT_FALSE(loaded.Load(StreamMode::Virtual, nullptr, -1, -1, false, true, nullptr));
        EXPECT_FALSE(TakeError().empty());
        EXPECT_FALSE(loaded.HasContent());
    }
}

// 2^30 rows need a table beyond what 32-bit stream positions reach: refused before it is read.
TEST(RasterStream, AHeightTheStreamCannotHoldIsRefusedBeforeItIsRead) {
    CBufferedRaster source;
    FillRaster(source, Picture::Random(16, 2, 0.5, 11));
    ASSERT_TRUE(source.Save(StreamMode::Virtual, nullptr, true));
    CBufferedRaster loaded;
    loaded.buffer = source.buffer;
    const BYTE height[4] = {0x00, 0x00, 0x00, 0x40};  // 2^30 rows
    // The height stands at byte 18 of the form, lowest byte first, so 0x40 in the last byte means
    // 0x40000000 = 1,073,741,824 rows.
    std::memcpy(loaded.buffer.data() + 18, height, sizeof height);
    const int calls = loaded.calls;
    EXPECT_FALSE(loaded.Load(StreamMode::Virtual, nullptr, -1, -1, false, true, nullptr));
    EXPECT_THAT(TakeError(), testing::HasSubstr("から、データを読めません"));
    EXPECT_EQ(loaded.calls - calls, 3) << "the position, the version and the header";
    EXPECT_FALSE(loaded.HasContent());
}

// A form whose rows claim 4 GB in a stream of a few bytes: nothing is sized for them.
TEST(RasterStream, RowDataTheStreamDoesNotHoldIsRefusedBeforeItIsAllocated) {
    CBufferedRaster source;
    FillRaster(source, Picture::Random(16, 2, 0.5, 12));
    ASSERT_TRUE(source.Save(StreamMode::Virtual, nullptr, true));
    CBufferedRaster loaded;
    loaded.buffer = source.buffer;
    const BYTE size[4] = {0x00, 0x00, 0x00, 0xF0};
    std::memcpy(loaded.buffer.data() + 22, size, sizeof size);              // the data size
    // The row table starts at byte 26 with 5 bytes per row, so the closing entry of two rows
    // begins at 36 and its size at 37. Both places get 0xF0000000 = 4,026,531,840, so that they
    // agree and only the missing data can cause the refusal.
    std::memcpy(loaded.buffer.data() + 26 + 5 * 2 + 1, size, sizeof size);  // the closing entry
    for (const bool oneBuffer : {true, false}) {
        // The failed load of the first pass has moved the position, so each pass goes back to the
        // start of the form.
        loaded.position = 0;
        const LargestAllocation largest;
        EXPECT_FALSE(loaded.Load(StreamMode::Virtual, nullptr, -1, -1, oneBuffer, true, nullptr));
        EXPECT_LT(largest.Bytes(), 1 << 20);
        EXPECT_EQ(TakeError(), "read failed");
        EXPECT_FALSE(loaded.HasContent());
    }
}

TEST(RasterStream, WithoutAStreamTheSlotsSayTheyAreMissing) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(8, 2));
    // The base class has no stream of its own. Save is stopped by the missing Write and Load by
    // the missing GetPosition, and the message names the function that has to be supplied.
    EXPECT_FALSE(raster.Save(StreamMode::Virtual, nullptr, true));
    EXPECT_EQ(TakeError(), "仮想関数 Write() がインプリメントされていません。");
    CCompressRasterMono empty;
    EXPECT_FALSE(empty.Load(StreamMode::Virtual, nullptr, -1, -1, false, true, nullptr));
    EXPECT_EQ(TakeError(), "仮想関数 GetPosition() がインプリメントされていません。");
}

}  // namespace
}  // namespace qmtrace
