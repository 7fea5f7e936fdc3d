// Temporary work files for data paged out of memory: a process-wide work folder, a running
// number and the extension ".$$$", and the holder that takes a free name and removes the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Text.h"

namespace qmtrace {

// Written by SetWorkFolder alone; read by the naming functions.
extern CString g_WorkFolder;                // without a trailing separator
extern uint32_t g_WorkFileCounter;          // the number of the next name
extern const CStringS g_WorkFilePrefix;     // "Work%s"
extern const CStringS g_WorkFileExtension;  // ".$$$"

// Chooses the folder of work files. Until it is called, a private folder under the system's
// temporary folder is made on first need and removed at unload. An empty folder makes every
// request for a work-file name fail.
void SetWorkFolder(std::string_view folder);
// Goes back to the private folder, as at load.
void ResetWorkFolder();

// Fails while the folder is empty, or when the private folder cannot be made.
bool GetWorkFolder(CString& folder);
bool IsWorkFolderSet();

// The next name: the folder, "/", the prefix with the number, the extension.
bool MakeWorkFileName(CString& path);

bool IsFileExist(std::string_view path);
// Whether the two paths name one file: equal absolute paths regardless of case, or the same
// existing file.
bool IsSameFile(std::string_view path1, std::string_view path2);

class CWorkFile {
public:
    explicit CWorkFile(bool deleteOnDestroy);
    CWorkFile(const CWorkFile&) = delete;
    CWorkFile& operator=(const CWorkFile&) = delete;
    virtual ~CWorkFile();

    // Takes a free name; the user creates the file under it.
    bool Create();
    // Removes the file once a name was taken; a failing removal is ignored.
    void Delete();

    const char* GetFileName() const { return m_name.c_str(); }
    bool IsCreated() const { return m_created; }

private:
    bool m_deleteOnDestroy;
    bool m_created = false;
    CString m_name = "Work.$$$";
};

// A work file that removes its file when it is destroyed.
std::unique_ptr<CWorkFile> NewWorkFile();

}  // namespace qmtrace
