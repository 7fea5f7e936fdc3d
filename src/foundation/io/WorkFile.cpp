/*
 * Supplies names for temporary work files and removes the files when their owners go. Create asks
 * MakeWorkFileName for a candidate, which takes its folder from GetWorkFolder: the host's choice,
 * or a private folder made on first need. The folder and the running number are globals that the
 * work files share. Create only settles on a free name; it leaves no file on disk, and whoever
 * uses the name makes it.
 */
#include "foundation/io/WorkFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "foundation/ArrayEx.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

CString g_WorkFolder;
uint32_t g_WorkFileCounter = 0;
// The placeholder receives the running number: with folder /tmp/w and counter 7 the path becomes
// /tmp/w/Work7.$$$.
const CStringS g_WorkFilePrefix = "Work%s";
const CStringS g_WorkFileExtension = ".$$$";

namespace {

namespace fs = std::filesystem;

constexpr int kMostCandidates = 1000;
constexpr char kTextNoFolder[] = "テンポラリのパスが設定されていません。";

// The folder used until the host chooses one: made on first need, removed at unload.
class CPrivateWorkFolder {
public:
    CPrivateWorkFolder() = default;
    CPrivateWorkFolder(const CPrivateWorkFolder&) = delete;
    CPrivateWorkFolder& operator=(const CPrivateWorkFolder&) = delete;
    ~CPrivateWorkFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }

    // Empty when it cannot be made.
    const std::string& Get() {
        // A failed attempt leaves the path empty, so the next call tries again.
        if (m_path.empty()) Make();
        return m_path;
    }

private:
    void Make() {
        std::error_code failure;
        const fs::path base = fs::temp_directory_path(failure);
        if (failure) return;
        // mkdtemp makes the folder for this user alone.
        std::string path = (base / "qmtrace-XXXXXX").string();
        // mkdtemp writes the chosen letters over the X's in place, hence the modifiable string;
        // the member is set only on success, so the destructor removes nothing that was not made
        // here.
        if (::mkdtemp(path.data())) m_path = std::move(path);
    }

    std::string m_path;
};

CPrivateWorkFolder g_privateWorkFolder;
// Tells an empty folder set by the host from no choice at all; only the latter allows the private
// folder.
bool g_workFolderChosen = false;

// The lead byte ranges of Shift_JIS double-byte characters.
bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Letters compared without regard to case; the second byte of a double-byte character as it is.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto byteA = static_cast<unsigned char>(a[i]);
        const auto byteB = static_cast<unsigned char>(b[i]);
        // A second byte can fall in the range of ASCII letters, so pairs are compared exactly and
        // skipped together: 0x83 0x41 and 0x83 0x61 differ, although a lone 0x41 and 0x61 match.
        if (IsLeadByte(byteA) && i + 1 < a.size()) {
            if (byteA != byteB || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        const bool isAsciiA = byteA < 0x80;
        const bool isAsciiB = byteB < 0x80;
        if (isAsciiA && isAsciiB ? std::tolower(byteA) != std::tolower(byteB) : byteA != byteB) {
            return false;
        }
    }
    return true;
}

// The absolute form of a path, whether or not the file exists.
std::string FullPath(std::string_view path) {
    std::error_code failure;
    const fs::path full = fs::absolute(fs::path(path), failure);
    // The normal form is worked out from the text alone: "." and ".." are folded, but symbolic
    // links are not followed.
    return failure ? std::string(path) : full.lexically_normal().string();
}

}  // namespace

void SetWorkFolder(std::string_view folder) {
    g_workFolderChosen = true;
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    g_WorkFolder = folder;
}

void ResetWorkFolder() {
    g_workFolderChosen = false;
    g_WorkFolder.clear();
}

bool GetWorkFolder(CString& folder) {
    // The private path is stored in g_WorkFolder, so later calls return it directly until the
    // folder is set or reset.
    if (!g_workFolderChosen && g_WorkFolder.empty()) g_WorkFolder = g_privateWorkFolder.Get();
    if (g_WorkFolder.empty()) return ReportError(kTextNoFolder);
    folder = g_WorkFolder;
    return true;
}

bool IsWorkFolderSet() {
    // Also true before any choice, since GetWorkFolder would then try the private folder; false
    // only after the host has set an empty one.
    return !g_WorkFolder.empty() || !g_workFolderChosen;
}

bool MakeWorkFileName(CString& path) {
    CString folder;
    if (!GetWorkFolder(folder)) return false;
    std::string name = g_WorkFilePrefix;
    if (const size_t place = name.find("%s"); place != std::string::npos) {
        name.replace(place, 2, std::to_string(g_WorkFileCounter));
    }
    // Advances for each name handed out, used or not, so the next candidate in Create differs.
    ++g_WorkFileCounter;
    path = folder + "/" + name + g_WorkFileExtension;
    return true;
}

bool IsFileExist(std::string_view path) {
    struct stat status {};
    return ::stat(std::string(path).c_str(), &status) == 0;
}

bool IsSameFile(std::string_view path1, std::string_view path2) {
    // The names are compared first, which also works for files that do not exist yet. Device and
    // inode numbers then catch one file reached by two names, such as through a link; that needs
    // both to exist.
    if (EqualIgnoringCase(FullPath(path1), FullPath(path2))) return true;
    struct stat status1 {};
    struct stat status2 {};
    return ::stat(std::string(path1).c_str(), &status1) == 0 &&
           ::stat(std::string(path2).c_str(), &status2) == 0 && status1.st_dev == status2.st_dev &&
           status1.st_ino == status2.st_ino;
}

CWorkFile::CWorkFile(bool deleteOnDestroy) : m_deleteOnDestroy(deleteOnDestroy) {}

CWorkFile::~CWorkFile() {
    if (m_deleteOnDestroy) Delete();
}

bool CWorkFile::Create() {
    for (int candidate = 0; candidate < kMostCandidates; ++candidate) {
        CString path;
        // Without a folder another number would not help, so the loop ends at once, with the error
        // already recorded.
        if (!MakeWorkFileName(path)) return false;
        // A work file that an earlier run left behind goes; one that cannot go is passed over.
        ::unlink(path.c_str());
        if (!IsFileExist(path)) {
            m_name = std::move(path);
            m_created = true;
            return true;
        }
    }
    return ReportError(
        "ワークファイルが、多く存在しているため、ワークファイル名を、取得することができません。");
}

void CWorkFile::Delete() {
    if (!m_created) return;
    ::unlink(m_name.c_str());
    // Cleared so that the destructor, after an explicit Delete, does not unlink a file that has
    // since been made under the same name.
    m_created = false;
}

std::unique_ptr<CWorkFile> NewWorkFile() {
    // The argument makes the object delete its file when it is destroyed.
    return NewObject<CWorkFile>(true);
}

}  // namespace qmtrace
