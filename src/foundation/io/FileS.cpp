/*
 * Wraps a buffered run-time stream around a descriptor opened with POSIX calls, and turns each
 * system error into a message that names the file. Open translates the flags twice, once for the
 * descriptor and once for the stream, and the operations after it refuse to work without an open
 * stream. The two derived classes differ only in the limit that their Seek puts before the shared
 * SeekTo.
 */
#include "foundation/io/FileS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "foundation/ArrayEx.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

constexpr char kTextNotOpen[] = "ファイルが、開いてません";
constexpr char kTextBadName[] = "%1 は、ﾌｧｲﾙ名として正しくありません。";

// The cause of a failure as the user reads it; %1 stands for the file's name.
const char* CauseOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return "%1 が見つかりません。";
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY: return "%1 へのｱｸｾｽは拒否されました。";
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return "%1 へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。";
        case EMFILE:
        case ENFILE: return "%1 を開けません。開いているﾌｧｲﾙが多すぎます。";
        case ENAMETOOLONG: return kTextBadName;
        case EINVAL:
        case EOVERFLOW:
        case ESPIPE: return "%1 で、正しくない位置へのｼｰｸが指定されました。";
        case ENOMEM: return kTextMemoryException;
        default: return "%1 へのｱｸｾｽ中にｴﾗｰが発生しました。";
    }
}

// The two access bits choose the mode, and both together fall back to reading.
// kFileOpenForWriting, 0x9001, has access bit 1 and the create bit 0x1000 but not 0x2000, so it
// gives O_WRONLY with O_CREAT and O_TRUNC.
int OpenFlagsOf(UINT flags) {
    int openFlags = O_CLOEXEC;
    switch (flags & (kFileWrite | kFileReadWrite)) {
        case kFileWrite: openFlags |= O_WRONLY; break;
        case kFileReadWrite: openFlags |= O_RDWR; break;
        default: openFlags |= O_RDONLY; break;
    }
    if (flags & kFileCreate) openFlags |= O_CREAT | ((flags & kFileNoTruncate) ? 0 : O_TRUNC);
    return openFlags;
}

// Must agree with the access mode from OpenFlagsOf, or fdopen may refuse the descriptor. Under
// fdopen "wb" does not truncate, so kFileNoTruncate still holds here; truncation is settled by
// open alone.
const char* StreamModeOf(UINT flags) {
    switch (flags & (kFileWrite | kFileReadWrite)) {
        case kFileWrite: return "wb";
        case kFileReadWrite: return "r+b";
        default: return "rb";
    }
}

int WhenceOf(SeekOrigin origin) {
    switch (origin) {
        case SeekOrigin::Begin: return SEEK_SET;
        case SeekOrigin::Current: return SEEK_CUR;
        case SeekOrigin::End: return SEEK_END;
    }
    return -1;
}

}  // namespace

CBinaryFile::~CBinaryFile() {
    if (!IsOpen()) return;
    // The owner that wants to know closes the file itself; here a failure may not replace an
    // earlier one.
    if (IsErrorPending()) {
        std::fclose(m_stream);
    } else {
        Close();
    }
}

bool CBinaryFile::Open(std::string_view name, UINT flags) {
    // Closed before the name is replaced, so that a failure to flush the earlier file is reported
    // under that file's name.
    if (IsOpen()) Close();
    m_name = name;
    // The system would stop reading the name at a null byte and open another file.
    if (m_name.find('\0') != std::string::npos) return ReportSystemError(ENAMETOOLONG);
    const int descriptor = ::open(m_name.c_str(), OpenFlagsOf(flags), 0666);
    if (descriptor < 0) return ReportSystemError(errno);

    // A directory can be opened for reading without an error, so it is turned away here rather
    // than at the first read. When fstat itself fails, opening goes on.
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return ReportSystemError(EISDIR);
    }
    m_stream = ::fdopen(descriptor, StreamModeOf(flags));
    if (!m_stream) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        return ReportSystemError(error);
    }
    return true;
}

bool CBinaryFile::Close() {
    if (!IsOpen()) return true;
    // The member is cleared before fclose, since the stream is gone even when fclose fails; the
    // destructor then cannot close it twice.
    std::FILE* stream = std::exchange(m_stream, nullptr);
    if (std::fclose(stream) != 0) return ReportSystemError(errno);
    return true;
}

bool CBinaryFile::Read(void* buffer, size_t count) {
    if (!IsOpen()) return ReportNotOpen();
    if (count == 0) return true;
    if (std::fread(buffer, 1, count, m_stream) == count) return true;
    // A short count means either end of file or a real error, and only ferror tells them apart.
    // Both it and errno are taken before clearerr, which resets the state so that the file can be
    // used again. The buffer may already hold part of the data.
    const bool failed = std::ferror(m_stream);
    const int error = errno;
    std::clearerr(m_stream);
    if (failed) return ReportSystemError(error);
    return ReportErrorFormat("ファイル( %s )から、データを読めません", m_name.c_str());
}

bool CBinaryFile::Write(const void* buffer, size_t count) {
    // Unlike Read, a count of 0 succeeds here even when no file is open.
    if (count == 0) return true;
    if (!IsOpen()) return ReportNotOpen();
    if (std::fwrite(buffer, 1, count, m_stream) == count) return true;
    const int error = errno;
    std::clearerr(m_stream);
    // An errno of 0 would name no failure, so EIO stands in; CauseOf has no case for it and gives
    // the general access text.
    return ReportSystemError(error ? error : EIO);
}

bool CBinaryFile::GetPosition(int64_t& position) {
    if (!IsOpen()) return ReportNotOpen();
    // Read into a local first, so that `position` keeps its old value on failure.
    const off_t found = ::ftello(m_stream);
    if (found < 0) return ReportSystemError(errno);
    position = found;
    return true;
}

bool CBinaryFile::SeekTo(int64_t offset, SeekOrigin origin) {
    if (!IsOpen()) return ReportNotOpen();
    const int whence = WhenceOf(origin);
    if (whence < 0) return ReportSystemError(EINVAL);
    if (::fseeko(m_stream, offset, whence) != 0) return ReportSystemError(errno);
    return true;
}

bool CBinaryFile::ReportNotOpen() const {
    return ReportError(kTextNotOpen);
}

bool CBinaryFile::ReportSystemError(int error) const {
    std::string text = CauseOf(error);
    // Only the first placeholder is replaced and the result is not searched again, so a file name
    // that itself contains "%1" comes through intact. A text without the placeholder is reported
    // as it is.
    if (const size_t place = text.find("%1"); place != std::string::npos) {
        text.replace(place, 2, m_name);
    }
    return ReportError(text);
}

bool CStdioFileS::Seek(int64_t offset, SeekOrigin origin) {
    // An offset of exactly 2,000,000,000 passes and 2,000,000,001 is refused. A refusal leaves the
    // file position where it was.
    if (offset > kLargestSeek) {
        return ReportError("CStdioFile では、2.0G以上のシークは、できません。");
    }
    return SeekTo(offset, origin);
}

bool CFileS::Seek(int64_t offset, SeekOrigin origin) {
    return SeekTo(offset, origin);
}

std::unique_ptr<CStdioFileS> NewStdioFileS() {
    return NewObject<CStdioFileS>();
}

}  // namespace qmtrace
