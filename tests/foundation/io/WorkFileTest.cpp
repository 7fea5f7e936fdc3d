/*
 * Checks how names for temporary work files are chosen and when the files are removed, and how two
 * paths are recognised as the same file. Names are built from the work folder and a running
 * number, both shared by the whole process. The tests therefore compare with the counter read at
 * their start, not with fixed numbers, and reset the folder at their end.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>

#include "foundation/io/WorkFile.h"
#include "support/Errors.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

namespace fs = std::filesystem;

// Each test chooses its own folder and leaves the process with the private one.
class WorkFileTest : public testing::Test {
protected:
    // The body runs before m_folder is destroyed, so the process does not keep a work folder that
    // is about to go.
    ~WorkFileTest() override { ResetWorkFolder(); }

    TempFolder m_folder;
};

TEST_F(WorkFileTest, AnEmptyFolderRefusesNamesWithoutCounting) {
    SetWorkFolder("");
    const uint32_t counter = g_WorkFileCounter;
    CWorkFile file(true);
    EXPECT_FALSE(file.Create());
    EXPECT_EQ(TakeError(), "テンポラリのパスが設定されていません。");
    // A refusal uses up no number, and the name stays the plain one without a number.
    EXPECT_EQ(g_WorkFileCounter, counter);
    EXPECT_FALSE(IsWorkFolderSet());
    EXPECT_STREQ(file.GetFileName(), "Work.$$$");
}

TEST_F(WorkFileTest, TakesFreshNamesAndRemovesItsFiles) {
    // The slash at the end must not be doubled: the name has to equal the one that TempFolder
    // builds.
    SetWorkFolder(m_folder.Path() + "/");
    const uint32_t counter = g_WorkFileCounter;
    std::string firstName;
    {
        CWorkFile first(true);
        CWorkFile second(true);
        ASSERT_TRUE(first.Create());
        ASSERT_TRUE(second.Create());
        firstName = first.GetFileName();
        EXPECT_EQ(firstName, m_folder.File("Work" + std::to_string(counter) + ".$$$"));
        EXPECT_NE(firstName, second.GetFileName());
        // Only the first file comes to exist; the second object has just a name, and its
        // destruction must cope with there being nothing to remove.
        WriteFileBytes(firstName, std::vector<BYTE>{1});
    }
    EXPECT_FALSE(IsFileExist(firstName));
    EXPECT_EQ(m_folder.CountFiles(), 0);

    CWorkFile kept(false);
    ASSERT_TRUE(kept.Create());
    EXPECT_NE(kept.GetFileName(), firstName);  // numbers are not used again
}

TEST_F(WorkFileTest, ReplacesStaleFilesAndPassesOverThoseThatStay) {
    SetWorkFolder(m_folder.Path());
    const uint32_t next = g_WorkFileCounter;
    const auto nameOf = [&](uint32_t number) {
        return m_folder.File("Work" + std::to_string(number) + ".$$$");
    };
    fs::create_directory(nameOf(next));  // cannot be removed as a file
    WriteFileBytes(nameOf(next + 1), std::vector<BYTE>{9});

    CWorkFile file(true);
    ASSERT_TRUE(file.Create());
    // The directory blocks the first number, so that number is passed over. The old file under the
    // next one is removed and its name taken.
    EXPECT_EQ(file.GetFileName(), nameOf(next + 1));
    // Create settles the name and clears the way, but does not make the file itself.
    EXPECT_FALSE(IsFileExist(nameOf(next + 1)));
}

TEST_F(WorkFileTest, WithoutAChoiceUsesAPrivateFolder) {
    ResetWorkFolder();
    EXPECT_TRUE(IsWorkFolderSet());
    CString folder;
    ASSERT_TRUE(GetWorkFolder(folder));
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask leaves the permission bits: the owner may do everything, group and others nothing.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_THAT(folder, testing::StartsWith(fs::temp_directory_path().string()));

    CWorkFile file(true);
    ASSERT_TRUE(file.Create());
    EXPECT_EQ(fs::path(file.GetFileName()).parent_path(), folder);
}

TEST(SameFileTest, ComparesPathsAndFiles) {
    TempFolder folder;
    // Letter case is ignored, and the files need not exist.
    EXPECT_TRUE(IsSameFile("a.txt", "A.TXT"));
    // The folder x was not created, so the step back through it has to be resolved in the path's
    // text.
    EXPECT_TRUE(IsSameFile(folder.File("x/../b.txt"), folder.File("b.txt")));
    EXPECT_FALSE(IsSameFile(folder.File("b.txt"), folder.File("c.txt")));

    WriteFileBytes(folder.File("b.txt"), std::vector<BYTE>{1});
    // A hard link is a second name for the same file, so comparing the paths alone could not find
    // the two equal.
    fs::create_hard_link(folder.File("b.txt"), folder.File("link"));
    EXPECT_TRUE(IsSameFile(folder.File("b.txt"), folder.File("link")));
    EXPECT_TRUE(IsFileExist(folder.File("link")));
    EXPECT_FALSE(IsFileExist(folder.File("c.txt")));

    // The second byte of a double-byte character is no letter.
    EXPECT_FALSE(IsSameFile("\x83\x41.txt", "\x83\x61.txt"));
}

}  // namespace
}  // namespace qmtrace
