// A stored .VPR file may hold anything in any word. Every word, at the values a damaged or
// hostile file may hold, must give a conversion that ends with an outcome: none may run without
// end, and none may reach undefined arithmetic (the sanitizer build runs this too).
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/frontend/MainPara.h"
#include "interface/frontend/MainRoutine.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

constexpr int kWords = kMainParaBytes / 4;
constexpr int kDpi = 400;

// Values that reach every kind of word: extremes and small counts as integers, and, as either
// half of a double, no number, huge magnitudes of both signs and tiny ones.
constexpr int32_t kHostileValues[] = {
    INT32_MIN, -2097152 /* 0xFFE00000 */, -1, 1, 1000, 1 << 20, 0x7FE00000, INT32_MAX};

std::vector<BYTE> RasterFile(const Picture& picture) {
    const PackedPicture packed = picture.Pack();
    std::vector<BYTE> bytes;
    for (int32_t word : {packed.bytesPerRow, packed.height, kDpi})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(word >> (8 * i)));
    bytes.insert(bytes.end(), packed.bits.begin(), packed.bits.end());
    return bytes;
}

// Lines to erase and an area whose outline stays, so that the line-erasing passes have work.
Picture SmallDrawing() {
    Picture picture(96, 64);
    picture.DrawRect(8, 8, 60, 50, 2);
    picture.FillRect(20, 20, 40, 36);
    picture.DrawLine(4, 60, 90, 6, 1);
    picture.DrawCircle(74, 40, 14, 2);
    return picture;
}

// The three ways a conversion goes: without line erasing, and with it in either of its methods.
// Notches are deleted in all three.
enum class Erasing { Off, OnRaster, OnPlane };

VECT_MAIN_PARA Base(Erasing erasing) {
    VECT_MAIN_PARA para;
    GetMainParaDefault(&para);
    para.nDeleteNotches = 1;
    if (erasing != Erasing::Off) {
        para.nEraseLines = 1;
        para.nEraseWidth = 2;  // narrow enough that the drawing's lines stay
        para.nEraseMethod = erasing == Erasing::OnRaster ? 0 : 1;
    }
    return para;
}

class StoredWordsTest : public ::testing::TestWithParam<Erasing> {};

TEST_P(StoredWordsTest, EveryWordAtAnyValueEndsWithAnOutcome) {
    TempFolder folder;
    const std::string input = folder.File("small.raw");
    const std::string result = folder.File("result.bin");
    const std::string stored = folder.File("stored.VPR");
    const std::string prefix = folder.Path() + "/";
    WriteFileBytes(input, RasterFile(SmallDrawing()));
    MessageCapture boxes;
    for (int word = 0; word < kWords; ++word) {
        for (const int32_t value : kHostileValues) {
            SCOPED_TRACE(testing::Message() << "word " << word << " = " << value);
            VECT_MAIN_PARA written = Base(GetParam());
            std::memcpy(reinterpret_cast<BYTE*>(&written) + 4 * word, &value, 4);
            ASSERT_EQ(SaveParaFile(&written, stored.c_str()), 1);
            VECT_MAIN_PARA read;
            ASSERT_EQ(LoadParaFile(&read, stored.c_str()), 1);
            int code = -1;
            ASSERT_EQ(
                ConvertImageFile(&code, &read, result.c_str(), input.c_str(), prefix.c_str(), 1),
                1);
            const std::vector<BYTE> bytes = ReadFileBytes(result);
            ASSERT_FALSE(bytes.empty());
            EXPECT_NE(bytes[0], 2) << "code " << code;
        }
    }
}

std::string ErasingName(const testing::TestParamInfo<Erasing>& info) {
    switch (info.param) {
        case Erasing::Off: return "Off";
        case Erasing::OnRaster: return "OnRaster";
        case Erasing::OnPlane: return "OnPlane";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Erasing, StoredWordsTest,
                         ::testing::Values(Erasing::Off, Erasing::OnRaster, Erasing::OnPlane),
                         ErasingName);

}  // namespace
}  // namespace qmtrace
