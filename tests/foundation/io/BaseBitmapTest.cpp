// The reader base: opening by file class or by run-time stream, and closing.
#include <gtest/gtest.h>

#include "foundation/io/BaseBitmap.h"
#include "support/Errors.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// The least reader: the base's own opening and closing are what is tried.
class CBareReader : public CBaseBitmap {
public:
    // Accepts any content, so the three bytes that the test writes need not form an image.
    bool ReadHeader() override { return true; }
    int GetWidth() override { return 0; }
    int GetHeight() override { return 0; }
    int GetPlanes() override { return 1; }
    int GetBitCount() override { return 1; }
    int GetXResolution() override { return 0; }
    int GetYResolution() override { return 0; }
    int GetBytesPerRow() override { return 0; }
    bool BeginRows() override { return true; }
    bool ReadRow(BYTE*, int) override { return true; }
    bool GetPaletteEntry(int, BYTE*, BYTE*, BYTE*) override { return true; }
    bool SeekRow(int) override { return true; }
};

TEST(BaseBitmap, OpensThroughEitherAccessAndKeepsTheName) {
    TempFolder folder;
    const std::string present = folder.File("image.raw");
    WriteFileBytes(present, std::vector<BYTE>{1, 2, 3});
    const std::string missing = folder.File("missing.raw");

    // One reader goes through success, failure and writing in turn, so each step also shows that
    // the one before left it fit to open again.
    for (const ReaderAccess access : {ReaderAccess::File, ReaderAccess::Stream}) {
        CBareReader reader;
        reader.SetAccess(access);
        EXPECT_TRUE(reader.OpenRead(present.c_str())) << TakeError();
        EXPECT_EQ(reader.GetFileName(), present);
        // A stream exists while a file is open through stream access; file access leaves the
        // pointer null, and closing clears it.
        EXPECT_EQ(reader.GetStream() != nullptr, access == ReaderAccess::Stream);
        EXPECT_TRUE(reader.Close());
        EXPECT_EQ(reader.GetStream(), nullptr);

        EXPECT_FALSE(reader.OpenRead(missing.c_str()));
        const std::string message = TakeError();
        // The stream reports one fixed message. For file access the test asks merely that there is
        // some message.
        if (access == ReaderAccess::Stream) {
            EXPECT_EQ(message, "ファイルを開けません");
        } else {
            EXPECT_FALSE(message.empty());
        }
        // A failed opening still takes the new name, in place of the file opened before.
        EXPECT_EQ(reader.GetFileName(), missing);

        // Writing names a file without taking its name.
        const std::string written = folder.File(access == ReaderAccess::File ? "a.out" : "b.out");
        EXPECT_TRUE(reader.OpenWrite(written.c_str())) << TakeError();
        EXPECT_TRUE(reader.Close());
        EXPECT_EQ(reader.GetFileName(), missing);
        // Nothing was written between opening and closing, so the file holds no bytes.
        EXPECT_TRUE(ReadFileBytes(written).empty());
    }
}

}  // namespace
}  // namespace qmtrace
