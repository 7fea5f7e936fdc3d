// The .VPR files of both versions, checked against bytes written by hand.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/frontend/MainPara.h"
#include "support/MessageCapture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// Copies the raw bytes of the block, so two blocks compare bit for bit. Comparing doubles by value
// would let -0.0 pass for 0.0 and would fail a NaN against itself.
std::vector<BYTE> Words(const VECT_MAIN_PARA& para) {
    std::vector<BYTE> bytes(kMainParaBytes);
    std::memcpy(bytes.data(), &para, kMainParaBytes);
    return bytes;
}

// Counts in 4-byte words, so index 39 is byte offset 156. The copy also serves a word that is half
// of a double, which could not be read through the field's own type.
int32_t Word(const VECT_MAIN_PARA& para, int index) {
    int32_t word;
    std::memcpy(&word, reinterpret_cast<const BYTE*>(&para) + 4 * index, 4);
    return word;
}

// Every word different, so that a misplaced copy shows.
VECT_MAIN_PARA Numbered() {
    // Word 0 gets 1000 and word 135 gets 1135. A double then has a small number such as 1003 in
    // its upper half, which makes it a tiny positive value rather than a NaN, so clamping it has a
    // definite result.
    VECT_MAIN_PARA para;
    for (int i = 0; i < 136; ++i) {
        const int32_t word = 1000 + i;
        std::memcpy(reinterpret_cast<BYTE*>(&para) + 4 * i, &word, 4);
    }
    return para;
}

TEST(MainParaTest, DefaultsSitAtTheirByteOffsets) {
    VECT_MAIN_PARA para;
    GetMainParaDefault(&para);
    const std::vector<BYTE> bytes = Words(para);
    // Takes a byte offset where Word takes an index: offset 8 covers words 2 and 3, offset 528
    // words 132 and 133.
    auto doubleAt = [&](size_t offset) {
        double value;
        std::memcpy(&value, &bytes[offset], 8);
        return value;
    };
    EXPECT_EQ(Word(para, 0), 2);
    EXPECT_EQ(doubleAt(8), 0.8);
    EXPECT_EQ(doubleAt(144), 5.0);
    EXPECT_EQ(Word(para, 39), 15);
    EXPECT_EQ(Word(para, 44), 10000);
    EXPECT_EQ(Word(para, 97), 0);
    EXPECT_EQ(Word(para, 96), 1);
    EXPECT_EQ(Word(para, 108), 10);
    EXPECT_EQ(doubleAt(488), 999.99);
    EXPECT_EQ(doubleAt(528), 60.0);
    EXPECT_EQ(Word(para, 134), 1);
    EXPECT_EQ(Word(para, 135), 0);
}

TEST(MainParaTest, VersionTwentyOneRoundTripsBytewise) {
    TempFolder folder;
    const std::string path = folder.File("a.VPR");
    const VECT_MAIN_PARA written = Numbered();
    ASSERT_EQ(SaveParaFile(&written, path.c_str()), 1);
    const std::vector<BYTE> bytes = ReadFileBytes(path);
    // Two bytes of version number, low byte first, then the 136 words of 4 bytes: 2 + 544.
    ASSERT_EQ(bytes.size(), 546U);
    EXPECT_EQ(bytes[0], 21);
    EXPECT_EQ(bytes[1], 0);
    VECT_MAIN_PARA read;
    GetMainParaDefault(&read);
    ASSERT_EQ(LoadParaFile(&read, path.c_str()), 1);
    VECT_MAIN_PARA expected = written;
    // Loading clamps, and numbers from 1000 up lie outside several dialog ranges, so the written
    // block itself is not what comes back.
    ClampToDialogRanges(&expected);
    EXPECT_EQ(Words(read), Words(expected));
}

TEST(MainParaTest, VersionTwoKeepsTheMappedWordsAndDefaultsTheRest) {
    TempFolder folder;
    const std::string path = folder.File("old.VPR");
    const VECT_MAIN_PARA written = Numbered();
    ASSERT_EQ(SaveParaFileV2(&written, path.c_str()), 1);
    const std::vector<BYTE> bytes = ReadFileBytes(path);
    // The old block has 64 words, 2 + 256 bytes. The ranges in mapped below count 16 + 5 + 12 + 15
    // + 14 = 62 words, and the two zero words make up the rest.
    ASSERT_EQ(bytes.size(), 258U);
    EXPECT_EQ(bytes[0], 2);
    // Old word 16 holds block word 22, old 21 and 49 are zero, old 63 holds block word 97.
    auto oldWord = [&](int index) {
        int32_t word;
        std::memcpy(&word, &bytes[2 + 4 * index], 4);
        return word;
    };
    EXPECT_EQ(oldWord(16), 1022);
    EXPECT_EQ(oldWord(21), 0);
    EXPECT_EQ(oldWord(34), 1068);
    EXPECT_EQ(oldWord(49), 0);
    EXPECT_EQ(oldWord(63), 1097);

    // The block starts with numbers instead of defaults here, so an unmapped word that the load
    // merely left alone would show, word 40 as 1040.
    VECT_MAIN_PARA read = Numbered();
    ASSERT_EQ(LoadParaFile(&read, path.c_str()), 1);
    VECT_MAIN_PARA defaults;
    GetMainParaDefault(&defaults);
    VECT_MAIN_PARA clamped = written;
    ClampToDialogRanges(&clamped);
    auto mapped = [](int word) {
        return word <= 15 || (word >= 22 && word <= 26) || (word >= 28 && word <= 39) ||
               (word >= 68 && word <= 82) || (word >= 84 && word <= 97);
    };
    for (int word = 0; word < 136; ++word)
        EXPECT_EQ(Word(read, word), mapped(word) ? Word(clamped, word) : Word(defaults, word))
            << "word " << word;
}

// A stored file cannot ask for more than the dialogs offer: a blur correction of INT_MAX would
// close gaps without end, and a radio group's word takes one of its buttons. Files within the
// ranges, at their very edges too, read unchanged.
TEST(MainParaTest, ReadingHoldsTheDialogWordsToTheDialogRanges) {
    TempFolder folder;
    const std::string path = folder.File("p.VPR");
    using Save = int (*)(const VECT_MAIN_PARA*, const char*);
    // One expected block serves both formats. A field set below must therefore be among the words
    // that version 2 stores, or it would come back from the old file as its default.
    for (const Save save : {Save{SaveParaFile}, Save{SaveParaFileV2}}) {
        VECT_MAIN_PARA hostile;
        GetMainParaDefault(&hostile);
        hostile.nBlurCorrection = INT32_MAX;
        hostile.nIsolatedDots = -7;
        hostile.nHoleFilling = 1001;
        hostile.nSharpenLevel = INT32_MAX;
        hostile.nCircleLevel = -1;
        hostile.nMaxCrossings = 0;
        hostile.nMaxLineLength = INT32_MIN;
        hostile.dCriticalWidth = -1.0;
        hostile.dLimitWidth = 1e300;
        hostile.dDistortionRate = 0.0;
        hostile.nTraceMethod = 7;
        hostile.nSharpenOff = 5;
        hostile.nDistortionMode = -1;
        hostile.nCircleOff = 9;
        hostile.nShape = -3;
        hostile.nDoubleSharpen = 2;
        hostile.nSegmentTraceOff = INT32_MIN;
        ASSERT_EQ(save(&hostile, path.c_str()), 1);
        VECT_MAIN_PARA read;
        ASSERT_EQ(LoadParaFile(&read, path.c_str()), 1);
        VECT_MAIN_PARA expected = hostile;
        // Numbers beyond a range go to its nearer edge: INT32_MAX to 5, -7 to 0, 1001 to 1000, and
        // among the doubles 1e300 to 30.0.
        expected.nBlurCorrection = 5;
        expected.nIsolatedDots = 0;
        expected.nHoleFilling = 1000;
        expected.nSharpenLevel = 4;
        expected.nCircleLevel = 0;
        expected.nMaxCrossings = 1;
        expected.nMaxLineLength = 1;
        expected.dCriticalWidth = 0.1;
        expected.dLimitWidth = 30.0;
        expected.dDistortionRate = 0.001;
        // The radio groups: the button each value is read as (sharpening on, correction off).
        expected.nTraceMethod = 2;
        // Button values do not follow the nearer edge: -1 for nDistortionMode becomes 2, and 5 for
        // nSharpenOff becomes 0.
        expected.nSharpenOff = 0;
        expected.nDistortionMode = 2;
        expected.nCircleOff = 1;
        expected.nShape = 1;
        expected.nDoubleSharpen = 1;
        expected.nSegmentTraceOff = 1;
        EXPECT_EQ(Words(read), Words(expected));

        for (const bool least : {true, false}) {
            VECT_MAIN_PARA edge;
            GetMainParaDefault(&edge);
            // ParaRange holds its edges as doubles for both kinds of field, hence the casts for
            // the integer ones.
            const auto pick = [least](ParaRange range) { return least ? range.least : range.most; };
            edge.nBlurCorrection = static_cast<int32_t>(pick(kBlurCorrectionRange));
            edge.nIsolatedDots = static_cast<int32_t>(pick(kIsolatedDotsRange));
            edge.nDistortionLevel = static_cast<int32_t>(pick(kLevelRange));
            edge.nMaxLineLength = static_cast<int32_t>(pick(kMaxLineLengthRange));
            edge.dMeander = pick(kMeanderRange);
            edge.dAccuracy = pick(kAccuracyRange);
            edge.dLimitWidth = pick(kLimitWidthRange);
            ASSERT_EQ(save(&edge, path.c_str()), 1);
            ASSERT_EQ(LoadParaFile(&read, path.c_str()), 1);
            EXPECT_EQ(Words(read), Words(edge));
        }
    }
}

TEST(MainParaTest, UnreadableFilesSayWhatTheyShould) {
    TempFolder folder;
    const std::string path = folder.File("bad.VPR");
    VECT_MAIN_PARA defaults;
    GetMainParaDefault(&defaults);
    struct Case {
        std::vector<BYTE> bytes;  // empty: no file
        std::string message;      // empty: none
        bool keepsBlock;
    };
    // A single byte is too short for the version number and fails without a message, like a
    // missing file. The version 2 case has 3 of its 256 bytes.
    const std::vector<Case> cases = {
        {{}, "", true},
        {{21}, "", true},
        {{3, 0, 0, 0},
         "パラメータ ファイルのバージョン（3）が、異なりますので、読むことができません。",
         true},
        {{2, 0, 1, 2, 3},
         "パラメータファイルから、パラメータを、読むことができませんでした。",
         true},
        {{21, 0, 9, 0, 0, 0}, "", false},  // a short version-21 file keeps what was read
    };
    for (const Case& c : cases) {
        // Each case starts without a file, so one with no bytes really tests a missing file
        // wherever it stands in the list.
        std::remove(path.c_str());
        if (!c.bytes.empty()) WriteFileBytes(path, c.bytes);
        MessageCapture messages;
        VECT_MAIN_PARA para = defaults;
        EXPECT_EQ(LoadParaFile(&para, path.c_str()), 0);
        EXPECT_EQ(messages.texts, c.message.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.message});
        EXPECT_EQ(Words(para) == Words(defaults), c.keepsBlock);
        // A return of 0 does not mean an untouched block: the bytes 9, 0, 0, 0 after the version
        // have already become word 0.
        if (!c.keepsBlock) {
            EXPECT_EQ(Word(para, 0), 9);
        }
    }
}

}  // namespace
}  // namespace qmtrace
