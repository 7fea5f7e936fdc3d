// The byte files through which the library reads and writes its work files and saved rasters.
// Every failure becomes a record in the error record, naming the file, and a result of false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Text.h"
#include "platform/Types.h"

namespace qmtrace {

// Open flags, as callers combine them.
enum FileOpenFlags : UINT {
    kFileRead = 0x0000,
    kFileWrite = 0x0001,
    kFileReadWrite = 0x0002,
    kFileCreate = 0x1000,  // truncates, unless with kFileNoTruncate
    kFileNoTruncate = 0x2000,
    kFileBinary = 0x8000,                           // files are always binary; the flag is accepted
    kFileOpenForReading = kFileBinary | kFileRead,  // 0x8000
    kFileOpenForWriting = kFileBinary | kFileCreate | kFileWrite,  // 0x9001
};

enum class SeekOrigin : int { Begin = 0, Current = 1, End = 2 };

// What the two file classes share: an open stream, its name, and failures that name it.
class CBinaryFile {
public:
    CBinaryFile() = default;
    CBinaryFile(const CBinaryFile&) = delete;
    CBinaryFile& operator=(const CBinaryFile&) = delete;
    ~CBinaryFile();

    // Keeps the name even when opening fails, so that later messages name the file tried.
    bool Open(std::string_view name, UINT flags);
    // Reports a failure to write what was buffered. True when the file was not open.
    bool Close();

    // A short read is a failure. Nothing happens for a count of 0.
    bool Read(void* buffer, size_t count);
    bool Write(const void* buffer, size_t count);
    bool GetPosition(int64_t& position);

    bool IsOpen() const { return m_stream != nullptr; }
    const CString& GetFileName() const { return m_name; }

protected:
    bool SeekTo(int64_t offset, SeekOrigin origin);
    bool ReportNotOpen() const;

private:
    bool ReportSystemError(int error) const;

    std::FILE* m_stream = nullptr;
    CString m_name;
};

// The text-file class of the paint data, the paging of compressed rasters and the storage of
// compressed colour rasters: it refuses seeks beyond 2,000,000,000 bytes.
class CStdioFileS : public CBinaryFile {
public:
    static constexpr int64_t kLargestSeek = 2'000'000'000;

    bool Seek(int64_t offset, SeekOrigin origin);
};

// The byte-file class of saved rasters: it seeks anywhere a 64-bit position reaches.
class CFileS : public CBinaryFile {
public:
    bool Seek(int64_t offset, SeekOrigin origin);
};

std::unique_ptr<CStdioFileS> NewStdioFileS();

}  // namespace qmtrace
