/*
 * Checks text formatting, conversion between UTF-8 and code page 932, and lasting texts, which
 * give one address for equal content whichever call or thread asks.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Text.h"

namespace qmtrace {
namespace {

TEST(TextTest, FormatsTextsOfAnyLength) {
    const std::string path(5000, 'p');
    // 2.25 is exact in binary, so the tie goes to the even digit and gives 2.2.
    EXPECT_EQ(Format("%s %.1f", path.c_str(), 2.25), path + " 2.2");
}

TEST(TextTest, ConvertsToAndFromCodePage932) {
    EXPECT_EQ(ToCp932("a線ｴ"), "a\x90\xFC\xB4");
    EXPECT_EQ(FromCp932("a\x90\xFC\xB4"), "a線ｴ");
    EXPECT_EQ(ToCp932(""), "");
}

TEST(TextTest, SurvivesWhatCannotBeConverted) {
    EXPECT_EQ(ToCp932("a😀b"), "a?b");
    // Bytes that are already code page 932 are not valid UTF-8 and come back unchanged.
    EXPECT_EQ(ToCp932("\x90\xFC.tif"), "\x90\xFC.tif");
    EXPECT_EQ(FromCp932("a\x90"), "a?");
}

TEST(TextTest, LastingTextsKeepTheirAddress) {
    const char* text = LastingCp932("線");
    LastingCp932("another");
    EXPECT_EQ(LastingCp932(std::string("線")), text);
    EXPECT_STREQ(text, "\x90\xFC");
}

// A call that another thread makes while a call runs asks for texts too.
TEST(TextTest, LastingTextsAreKeptWhenTwoThreadsAskAtOnce) {
    constexpr int kTexts = 20000;
    std::vector<const char*> seen[2];
    const auto ask = [&](int thread) {
        for (int i = 0; i < kTexts; ++i) {
            seen[thread].push_back(LastingCp932("shared " + std::to_string(i)));
        }
    };
    std::thread other(ask, 1);
    ask(0);
    other.join();
    // Compares addresses, not characters: both threads must be given the same pointer for each
    // text.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_STREQ(seen[0][kTexts - 1], "shared 19999");
}

}  // namespace
}  // namespace qmtrace
