#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFileCodec.h"

namespace qmtrace {
namespace {

class WorkFileCodecTest : public testing::Test {
protected:
    WorkFileCodecTest() : m_file(std::tmpfile()) { g_nVectError = 0; }
    ~WorkFileCodecTest() override {
        std::fclose(m_file);
        g_nVectError = 0;
    }

    std::vector<BYTE> Encode(const std::vector<BYTE>& plane) {
        EXPECT_EQ(EncodeImageToWorkFile(m_file, plane.data(), static_cast<int>(plane.size()), 1),
                  kImageCodecOk);
        return FileBytes();
    }

    std::vector<BYTE> FileBytes() {
        std::fflush(m_file);
        const long size = std::ftell(m_file);
        std::vector<BYTE> bytes(size);
        std::rewind(m_file);
        if (size > 0) {
            EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), m_file), bytes.size());
        }
        return bytes;
    }

    void Replace(const std::vector<BYTE>& bytes) {
        std::fclose(m_file);
        m_file = std::tmpfile();
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), m_file);
        std::rewind(m_file);
    }

    FILE* m_file;
};

// Expected streams, bit by bit: header 0; code (2 bits); numbers in 4-bit groups, low group first,
// bit 8 for "more"; the end is code 1 with 2147483647; the last byte padded with zeros.
TEST_F(WorkFileCodecTest, ImageStreamsMatchHandWrittenBytes) {
    struct Case {
        std::vector<BYTE> plane;
        std::vector<BYTE> stream;
    };
    const Case cases[] = {
        // Code 0 with 10.
        {std::vector<BYTE>(10, 0x00), {0x00, 0x28, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF, 0xF1}},
        // Code 3 with 2 and the two bytes, then code 0 with 3.
        {{0x12, 0x34, 0x00, 0x00, 0x00},
         {0x00, 0xC8, 0x48, 0xD0, 0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x40}},
        // The literal scan stops at n - 2 and takes the rest: code 3 with 3.
        {{0x12, 0x34, 0x00}, {0x00, 0xCC, 0x48, 0xD0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}},
        // A lone literal between zero runs is code 2; then a run of one 0xFF.
        {{0x00, 0x00, 0x5A, 0x00, 0x00, 0xFF},
         {0x00, 0x0A, 0x5A, 0x09, 0x17, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x40}},
    };
    for (const Case& c : cases) {
        Replace({});
        EXPECT_EQ(Encode(c.plane), c.stream);
        std::rewind(m_file);
        std::vector<BYTE> decoded(c.plane.size(), 0xA5);
        EXPECT_EQ(DecodeImageFromWorkFile(m_file, decoded.data(), decoded.size()), kImageCodecOk);
        EXPECT_EQ(decoded, c.plane);
    }
}

TEST_F(WorkFileCodecTest, RandomPlanesRoundTripAndLeaveTheFileAfterTheStream) {
    std::mt19937 random(5);
    for (const int size : {1, 2, 3, 7, 1000, 200000}) {
        std::vector<BYTE> plane(size);
        // Mostly runs, some literals, as rows after the exclusive-or look.
        for (int i = 0; i < size; ++i) {
            const unsigned r = random() % 10;
            plane[i] = r < 5 ? 0x00 : r < 7 ? 0xFF : static_cast<BYTE>(random());
        }
        Replace({});
        ASSERT_EQ(EncodeImageToWorkFile(m_file, plane.data(), size, 1), kImageCodecOk);
        const long streamEnd = std::ftell(m_file);
        std::fputs("after", m_file);
        std::rewind(m_file);
        std::vector<BYTE> decoded(size);
        ASSERT_EQ(DecodeImageFromWorkFile(m_file, decoded.data(), size), kImageCodecOk);
        EXPECT_EQ(decoded, plane);
        EXPECT_EQ(std::ftell(m_file), streamEnd);
    }
}

TEST_F(WorkFileCodecTest, TruncatedOrOverlongStreamsFail) {
    const std::vector<BYTE> stream = Encode(std::vector<BYTE>(10, 0x00));
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        Replace(std::vector<BYTE>(stream.begin(), stream.begin() + cut));
        std::vector<BYTE> plane(10);
        EXPECT_EQ(DecodeImageFromWorkFile(m_file, plane.data(), plane.size()),
                  kImageCodecReadFailed);
    }
    // A run longer than the plane is refused, not written beyond it.
    Replace(stream);
    std::vector<BYTE> small(9, 0x77);
    EXPECT_EQ(DecodeImageFromWorkFile(m_file, small.data(), small.size()), kImageCodecReadFailed);
}

TEST_F(WorkFileCodecTest, ChainStepsPackTwoToAByte) {
    WriteChainStep(m_file, kChainStart, 0, 0);
    for (const POINT p : {POINT{5, 5}, {6, 5}, {6, 4}, {5, 5}})
        WriteChainStep(m_file, kChainPoint, p.x, p.y);
    WriteChainStep(m_file, kChainEnd, 0, 0);
    EXPECT_EQ(FileBytes(), (std::vector<BYTE>{5, 0, 0, 0, 5, 0, 0, 0, 0x81, 0x06}));

    std::rewind(m_file);
    int32_t xs[4], ys[4];
    ASSERT_TRUE(ReadChainSteps(m_file, 4, xs, ys));
    EXPECT_EQ(std::vector<int32_t>(xs, xs + 4), (std::vector<int32_t>{5, 6, 6, 5}));
    EXPECT_EQ(std::vector<int32_t>(ys, ys + 4), (std::vector<int32_t>{5, 5, 4, 5}));
}

TEST_F(WorkFileCodecTest, ChainReadsStopAtBadStepsAndShortFiles) {
    Replace({1, 0, 0, 0, 1, 0, 0, 0, 0x03});  // an x step that is no neighbour
    int32_t xs[4], ys[4];
    EXPECT_FALSE(ReadChainSteps(m_file, 2, xs, ys));
    EXPECT_EQ(g_nVectError, kVectFileRead);
    g_nVectError = 0;
    Replace({1, 0, 0, 0, 1, 0, 0, 0, 0x11});
    EXPECT_FALSE(ReadChainSteps(m_file, 4, xs, ys));  // three steps need two bytes
    EXPECT_EQ(g_nVectError, kVectFileRead);
}

TEST_F(WorkFileCodecTest, ChainStepWritesReportAFullStreamAndStopAfterAnError) {
    // Room for the first point alone, unbuffered, so that the step byte is the write that fails.
    char room[8];
    FILE* full = fmemopen(room, sizeof room, "wb");
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(std::setvbuf(full, nullptr, _IONBF, 0), 0);
    WriteChainStep(full, kChainStart, 0, 0);
    WriteChainStep(full, kChainPoint, 5, 5);
    EXPECT_EQ(g_nVectError, kVectOk);
    for (const POINT p : {POINT{6, 5}, {6, 4}}) WriteChainStep(full, kChainPoint, p.x, p.y);
    std::fclose(full);
    EXPECT_EQ(g_nVectError, kVectFileOpen);

    // Once the run has an error, nothing more goes into the file.
    WriteChainStep(m_file, kChainStart, 0, 0);
    for (const POINT p : {POINT{5, 5}, {6, 5}, {6, 4}})
        WriteChainStep(m_file, kChainPoint, p.x, p.y);
    WriteChainStep(m_file, kChainEnd, 0, 0);
    EXPECT_TRUE(FileBytes().empty());
}

}  // namespace
}  // namespace qmtrace
