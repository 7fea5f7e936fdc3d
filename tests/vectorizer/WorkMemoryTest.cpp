/*
 * Checks the work buffers and the progress reports against process-wide settings: allocation
 * hooks, the retain flag and the callbacks. The memory tests dirty blocks, release or reuse them,
 * and then look at their contents, at the hook counters and at the heap mark. The progress tests
 * send reports to a recorder and let a countdown ask for cancellation. Counters and recorded
 * reports are static and outlast a test, so they are cleared before they are used.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorTestSupport.h"
#include "vectorizer/WorkMemory.h"

namespace qmtrace {
namespace {

class WorkMemoryTest : public VectorizerOptionsTest {
protected:
    // Static, because the hooks are installed as plain functions and have no fixture object to
    // count in.
    static inline int s_allocations = 0;
    static inline int s_releases = 0;

    static void* CountingMalloc(size_t bytes) {
        ++s_allocations;
        return std::malloc(bytes);
    }
    // Hands out memory that is anything but clear, as a host's pool may.
    static void* DirtyMalloc(size_t bytes) {
        ++s_allocations;
        void* block = std::malloc(bytes);
        if (block) std::memset(block, 0xC3, bytes);
        return block;
    }
    static void CountingFree(void* block) {
        ++s_releases;
        std::free(block);
    }
};

TEST_F(WorkMemoryTest, HooksServeEveryBlockAndTheMarkCountsBytes) {
    Vectparaset_malloc_func(CountingMalloc);
    Vectparaset_free_func(CountingFree);
    s_allocations = s_releases = 0;
    const int64_t before = GetHeapMark();
    auto* block = static_cast<BYTE*>(AllocWorkBuffer(100, 3));
    ASSERT_NE(block, nullptr);
    // 100 items of 3 bytes. The mark is compared with its earlier value, since other blocks may be
    // alive already.
    EXPECT_EQ(GetHeapMark() - before, 300);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(block[i], 0);
    FreeWorkBuffer(block);
    // FreeWorkBuffer also sets the caller's pointer to null, so it cannot be used again by
    // mistake.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(GetHeapMark(), before);
    EXPECT_EQ(s_allocations, 1);
    EXPECT_EQ(s_releases, 1);
}

// Memory that has been used before must come back zero-filled, from the host's hook as from the
// heap, and a plane as much as a small buffer.
TEST_F(WorkMemoryTest, BuffersComeZeroFilledWhereverTheyComeFrom) {
    struct Case {
        bool hooks;
        int64_t bytes;
        BufferUse use;
    };
    const Case cases[] = {{false, 3000, BufferUse::Part},
                          {false, 5 << 20, BufferUse::Whole},
                          {true, 3000, BufferUse::Part},
                          {true, 5 << 20, BufferUse::Whole}};
    for (const Case& c : cases) {
        // Each case starts from the initial options, so hooks are in place only where the case
        // installs them.
        ResetVectorizerOptions();
        if (c.hooks) {
            Vectparaset_malloc_func(DirtyMalloc);
            Vectparaset_free_func(CountingFree);
        }
        s_allocations = 0;
        // The first round leaves its block full of 0xA5 before freeing it. If the second round
        // gets the same memory back, leftovers show up as non-zero bytes.
        for (int round = 0; round < 2; ++round) {
            auto* block = static_cast<BYTE*>(AllocWorkBuffer(1, c.bytes, c.use));
            ASSERT_NE(block, nullptr);
            for (int64_t i = 0; i < c.bytes; i += 97) ASSERT_EQ(block[i], 0) << i;
            // Steps of 97 do not land on the last byte of either size, so it is checked
            // separately.
            ASSERT_EQ(block[c.bytes - 1], 0);
            std::memset(block, 0xA5, static_cast<size_t>(c.bytes));
            FreeWorkBuffer(block);
        }
        EXPECT_EQ(s_allocations, c.hooks ? 2 : 0) << c.bytes;
    }
}

TEST_F(WorkMemoryTest, SizesThatCannotBeHeldGiveNull) {
    EXPECT_EQ(AllocWorkBuffer(-1, 4), nullptr);
    // The product exceeds the 64-bit range and has to be refused, not wrapped round to a small
    // size.
    EXPECT_EQ(AllocWorkBuffer(INT64_MAX / 2, 4), nullptr);
    // This product fits in 64 bits, but no heap can supply that much.
    EXPECT_EQ(AllocWorkBuffer(1, INT64_MAX), nullptr);
}

TEST_F(WorkMemoryTest, ClearStopsAtTheFirstZeroBlock) {
    // Four whole blocks of 512 bytes and a tail of 100.
    std::vector<BYTE> buffer(512 * 4 + 100, 0xFF);
    // A single zero byte must not make block 1 count as clear.
    buffer[512 + 7] = 0;
    for (int i = 512 * 2; i < 512 * 3; ++i) buffer[i] = 0;  // block 2 is already clear
    ClearNonZeroBlocks(buffer.data(), static_cast<int64_t>(buffer.size()));
    for (int i = 0; i < 512 * 3; ++i) ASSERT_EQ(buffer[i], 0) << i;
    // Blocks 0 and 1 were cleared and block 2 ended the scan, so block 3 and the tail keep their
    // 0xFF.
    EXPECT_EQ(buffer[512 * 3], 0xFF);
    EXPECT_EQ(buffer.back(), 0xFF);

    // Without a zero block the scan reaches the end and must clear the partial tail as well.
    std::vector<BYTE> full(512 * 2 + 100, 0xFF);
    ClearNonZeroBlocks(full.data(), static_cast<int64_t>(full.size()));
    EXPECT_EQ(full, std::vector<BYTE>(full.size(), 0));
}

TEST_F(WorkMemoryTest, ScatteredBuffersAreClearedWhole) {
    std::vector<BYTE> bits(512 * 4, 0);
    // Three zero blocks come first, so a clear that stops at the first of them would leave this
    // bit set.
    bits[512 * 3 + 1] = 0x80;  // beyond a zero block
    ClearRetainedBuffer(bits.data(), static_cast<int64_t>(bits.size()), RetainedUse::Scattered);
    EXPECT_EQ(bits, std::vector<BYTE>(bits.size(), 0));
}

TEST_F(WorkMemoryTest, RetainedBuffersAreClearedAndReused) {
    g_bRetainMemory = true;
    int32_t* buffer = nullptr;
    // A null pointer means that nothing is kept yet, so this call allocates.
    ASSERT_TRUE(RetainOrAllocate(buffer, 4000));
    int32_t* const first = buffer;
    buffer[3] = 7;
    ASSERT_TRUE(RetainOrAllocate(buffer, 4000));
    EXPECT_EQ(buffer, first);
    // The same block comes back, but the 7 written by the earlier use is gone.
    EXPECT_EQ(buffer[3], 0);
    ReleaseUnlessRetained(buffer);
    EXPECT_EQ(buffer, first);
    g_bRetainMemory = false;
    ReleaseUnlessRetained(buffer);
    EXPECT_EQ(buffer, nullptr);
}

// A kept buffer that a run does not reuse, because it no longer retains or needs more room, is
// given back rather than lost.
TEST_F(WorkMemoryTest, BuffersNotReusedAreReleased) {
    const int64_t before = GetHeapMark();
    g_bRetainMemory = true;
    int32_t* buffer = nullptr;
    ASSERT_TRUE(RetainOrAllocate(buffer, 4000));
    ASSERT_TRUE(RetainOrAllocate(buffer, 8000));  // larger than the kept block
    // 8000 rather than 12000: the block of 4000 was released when the larger one replaced it.
    EXPECT_EQ(GetHeapMark() - before, 8000);
    // 8000 bytes hold 2000 values of 4 bytes, so 1999 is the last index.
    buffer[1999] = 5;  // the whole new size is there
    g_bRetainMemory = false;
    // The kept block would be large enough, but with retaining switched off it is exchanged for
    // one of exactly 4000 bytes.
    ASSERT_TRUE(RetainOrAllocate(buffer, 4000));
    EXPECT_EQ(GetHeapMark() - before, 4000);
    FreeWorkBuffer(buffer);
    EXPECT_EQ(GetHeapMark(), before);
}

class StepProgressTest : public VectorizerOptionsTest {
protected:
    struct Report {
        int phase, step, percent;
        bool operator==(const Report&) const = default;
    };
    static inline std::vector<Report> s_reports;
    static inline int s_cancelAfter = -1;

    static int Record(int phase, int step, int percent) {
        s_reports.push_back({phase, step, percent});
        return 0;
    }
    // Counts the queries down and answers true on the one that finds 0. From 2 the answers are
    // false, false, true; from -1 the count only moves away from 0, so nothing is cancelled.
    static int Cancel() { return s_cancelAfter-- == 0; }

    void SetUp() override {
        s_reports.clear();
        s_cancelAfter = -1;
        InstallCallbacks(Record, Cancel);
    }
    void TearDown() override {
        InstallDefaultCallbacks();
        g_bDetailedProgress = true;
    }
};

TEST_F(StepProgressTest, DetailedReportsEachPercentOnce) {
    g_bDetailedProgress = true;
    StepProgress progress(ReportPassProgress, 4);
    // Three items share each percent, and the last item, 299 of 300, is still at 99. The closing
    // 100 therefore comes from Done.
    for (int item = 0; item < 300; ++item) ASSERT_TRUE(progress.Item(item, 300));
    progress.Done();
    ASSERT_EQ(s_reports.size(), 101u);
    for (int percent = 0; percent <= 100; ++percent)
        EXPECT_EQ(s_reports[percent], (Report{2, 4, percent}));
}

TEST_F(StepProgressTest, BriefReportsOnlyTheStart) {
    g_bDetailedProgress = false;
    StepProgress progress(ReportFrontProgress, 9);
    for (int item = 0; item < 10; ++item) ASSERT_TRUE(progress.Item(item, 10));
    progress.Done();
    // In brief mode the percentage is -1, and neither the later items nor Done add a report.
    EXPECT_EQ(s_reports, (std::vector<Report>{{0, 9, -1}}));
}

TEST_F(StepProgressTest, CancelStopsAtTheAskedItem) {
    s_cancelAfter = 2;
    StepProgress progress(ReportThinningProgress, 1);
    EXPECT_TRUE(progress.Item(0, 10));
    EXPECT_TRUE(progress.Item(1, 10));
    EXPECT_FALSE(progress.Item(2, 10));
    // The cancelled item is not reported: the last entry is item 1 of 10, at 10 percent.
    EXPECT_EQ(s_reports.back(), (Report{1, 1, 10}));
}

}  // namespace
}  // namespace qmtrace
