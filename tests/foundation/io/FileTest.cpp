/*
 * Checks the two file classes, CStdioFileS and CFileS, against real files in a temporary folder. A
 * refused operation returns false and leaves a message, which the tests fetch with TakeError
 * before they go on. Covered are short reads, bad names, closed files, offsets beyond 32 bits, and
 * what becomes of written bytes on closing or destruction.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>

#include "foundation/io/FileS.h"
#include "support/Errors.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

constexpr char kNotOpen[] = "ファイルが、開いてません";

TEST(FileTest, ReportsAShortReadWithTheFileName) {
    TempFolder folder;
    const std::string path = folder.File("data.bin");
    WriteFileBytes(path, std::vector<BYTE>(100, 7));

    CStdioFileS file;
    ASSERT_TRUE(file.Open(path, kFileOpenForReading));
    // Stands 50 bytes before the end of a file of 100, so the read of 100 bytes that follows can
    // get only half.
    ASSERT_TRUE(file.Seek(-50, SeekOrigin::End));
    BYTE buffer[100] = {};
    EXPECT_FALSE(file.Read(buffer, sizeof buffer));
    EXPECT_EQ(TakeError(), "ファイル( " + path + " )から、データを読めません");
    int64_t position = 0;
    ASSERT_TRUE(file.GetPosition(position));
    // The read fails but is not undone: the bytes that were there fill buffer[0] to buffer[49],
    // and the position stays at the end.
    EXPECT_EQ(position, 100);
    EXPECT_EQ(buffer[49], 7);
}

TEST(FileTest, NamesTheFileThatCouldNotBeOpened) {
    TempFolder folder;
    CFileS file;
    const std::string missing = folder.File("missing.bin");
    EXPECT_FALSE(file.Open(missing, kFileOpenForReading));
    EXPECT_EQ(TakeError(), missing + " が見つかりません。");
    EXPECT_FALSE(file.IsOpen());
    // The name is kept although the opening failed.
    EXPECT_EQ(file.GetFileName(), missing);
    EXPECT_FALSE(file.Open(folder.Path(), kFileOpenForReading));
    EXPECT_THAT(TakeError(), testing::StartsWith(folder.Path()));
    // A null byte would cut the name short.
    EXPECT_FALSE(file.Open(folder.File(std::string("a\0b", 3)), kFileOpenForWriting));
    EXPECT_THAT(TakeError(), testing::EndsWith("ﾌｧｲﾙ名として正しくありません。"));
    // None of the refused openings created anything, not even a file under the name cut short at
    // the null byte.
    EXPECT_EQ(folder.CountFiles(), 0);
}

TEST(FileTest, AClosedFileRefusesEverything) {
    CStdioFileS file;
    BYTE byte = 0;
    int64_t position = 0;
    EXPECT_FALSE(file.Read(&byte, 1));
    EXPECT_EQ(TakeError(), kNotOpen);
    EXPECT_FALSE(file.Write(&byte, 1));
    EXPECT_EQ(TakeError(), kNotOpen);
    // Writing no bytes succeeds even on a closed file, as does closing it again.
    EXPECT_TRUE(file.Write(&byte, 0));
    EXPECT_FALSE(file.GetPosition(position));
    EXPECT_EQ(TakeError(), kNotOpen);
    EXPECT_FALSE(file.Seek(0, SeekOrigin::Begin));
    EXPECT_EQ(TakeError(), kNotOpen);
    EXPECT_TRUE(file.Close());
}

TEST(FileTest, TheTextFileRefusesSeeksBeyondTwoBillionBytes) {
    TempFolder folder;
    CStdioFileS file;
    ASSERT_TRUE(file.Open(folder.File("sparse"), kFileOpenForWriting));
    // The limit itself is still allowed; one byte more is refused.
    EXPECT_TRUE(file.Seek(2'000'000'000, SeekOrigin::Begin));
    EXPECT_FALSE(file.Seek(2'000'000'001, SeekOrigin::Begin));
    EXPECT_EQ(TakeError(), "CStdioFile では、2.0G以上のシークは、できません。");
    // Cut to 32 bits this offset would be 0 and look harmless, so it must be checked at full
    // width.
    EXPECT_FALSE(file.Seek(int64_t{1} << 32, SeekOrigin::Current));
    EXPECT_EQ(TakeError(), "CStdioFile では、2.0G以上のシークは、できません。");
    EXPECT_TRUE(file.Seek(-10, SeekOrigin::Current));
}

// The file stays sparse: only the bytes written take room on the disk.
TEST(FileTest, TheByteFileReachesBeyondFourGigabytes) {
    TempFolder folder;
    const std::string path = folder.File("sparse");
    // 4294979641, which does not fit in 32 bits; cut short it would land on byte 12345.
    const int64_t far = (int64_t{1} << 32) + 12345;
    {
        CFileS file;
        ASSERT_TRUE(file.Open(path, kFileOpenForWriting));
        for (const int64_t offset : {int64_t{3'000'000'000}, far}) {
            // The mark depends on the offset, 59 for the first and 169 for the second, so a byte
            // written or read at the wrong place shows up.
            const BYTE mark = static_cast<BYTE>(offset % 251);
            ASSERT_TRUE(file.Seek(offset, SeekOrigin::Begin));
            ASSERT_TRUE(file.Write(&mark, 1));
        }
        ASSERT_TRUE(file.Close());
    }
    // The size is one past the last byte written; the gaps count although they were skipped.
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(far + 1));

    CFileS file;
    ASSERT_TRUE(file.Open(path, kFileOpenForReading));
    for (const int64_t offset : {int64_t{3'000'000'000}, far}) {
        BYTE mark = 0;
        ASSERT_TRUE(file.Seek(offset, SeekOrigin::Begin));
        ASSERT_TRUE(file.Read(&mark, 1));
        EXPECT_EQ(mark, offset % 251);
        int64_t position = 0;
        ASSERT_TRUE(file.GetPosition(position));
        EXPECT_EQ(position, offset + 1);
    }
    EXPECT_FALSE(file.Seek(-1, SeekOrigin::Begin));
    EXPECT_EQ(TakeError(), path + " で、正しくない位置へのｼｰｸが指定されました。");
}

TEST(FileTest, ClosingReportsWhatCouldNotBeWritten) {
    // On Linux this device refuses writes as if the disk were full. Elsewhere the test is skipped.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    CStdioFileS file;
    ASSERT_TRUE(file.Open("/dev/full", kFileBinary | kFileWrite));
    const std::vector<BYTE> bytes(100, 1);
    EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));  // buffered
    // A hundred bytes fit in the buffer, so the failure first appears when closing flushes them. A
    // caller must check the result of Close to learn of it.
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(TakeError(), "/dev/full へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。");
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileTest, DestroyingAnOpenFileKeepsWhatWasWritten) {
    TempFolder folder;
    const std::string path = folder.File("kept");
    {
        CFileS file;
        ASSERT_TRUE(file.Open(path, kFileOpenForWriting));
        const BYTE bytes[] = {1, 2, 3};
        // There is no Close here: leaving the block must be enough for the bytes to reach the
        // file.
        ASSERT_TRUE(file.Write(bytes, sizeof bytes));
    }
    EXPECT_THAT(ReadFileBytes(path), testing::ElementsAre(1, 2, 3));
}

}  // namespace
}  // namespace qmtrace
