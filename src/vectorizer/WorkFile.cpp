#include "vectorizer/WorkFile.h"

#include "foundation/ByteOrder.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

FILE* OpenWorkFile(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

int CloseWorkFile(FILE*& file) {
    if (!file) return kVectOk;
    if (std::fclose(file) != 0) return kVectFileClose;
    file = nullptr;
    return kVectOk;
}

namespace {

// Written bytes wait in the stream's buffer, so a full disk shows only when they go out: before
// the file is read again. rewind() would clear that error.
bool FlushWrites(FILE* file) {
    if (std::fflush(file) == 0 && !std::ferror(file)) return true;
    if (g_nVectError == kVectOk) g_nVectError = kVectFileOpen;
    return false;
}

}  // namespace

void RewindWorkFile(FILE* file) {
    if (file && FlushWrites(file)) std::rewind(file);
}

int64_t GetWorkFilePosition(FILE* file) {
    if (!file) return -1;
    return ftello(file);
}

bool SeekWorkFile(FILE* file, int64_t position) {
    if (g_nVectError != kVectOk) return false;
    if (file && !FlushWrites(file)) return false;
    if (file && fseeko(file, position, SEEK_SET) == 0) return true;
    g_nVectError = kVectFileRead;
    return false;
}

size_t WriteWorkBytes(const void* buffer, size_t size, size_t count, FILE* file) {
    if (g_nVectError != kVectOk) return 0;
    const size_t written = file ? std::fwrite(buffer, size, count, file) : 0;
    if (written < count) g_nVectError = kVectFileOpen;
    return written;
}

size_t ReadWorkBytes(void* buffer, size_t size, size_t count, FILE* file) {
    if (g_nVectError != kVectOk) return 0;
    const size_t read = file ? std::fread(buffer, size, count, file) : 0;
    if (read < count) g_nVectError = kVectFileRead;
    return read;
}

bool WriteWorkInt(int32_t value, FILE* file) {
    BYTE bytes[4];
    StoreLittleEndian<int32_t>(bytes, value);
    return WriteWorkBytes(bytes, 1, 4, file) == 4;
}

bool ReadWorkInt(int32_t& value, FILE* file) {
    BYTE bytes[4];
    if (ReadWorkBytes(bytes, 1, 4, file) != 4) return false;
    value = LoadLittleEndian<int32_t>(bytes);
    return true;
}

// The chain steps go one byte at a time, so these take the stream's own byte calls, which
// cost a fraction of a one-byte fwrite or fread; the errors are those of the calls above.
bool WriteWorkByte(int value, FILE* file) {
    if (g_nVectError != kVectOk) return false;
    if (file && std::putc(static_cast<BYTE>(value), file) != EOF) return true;
    g_nVectError = kVectFileOpen;
    return false;
}

bool ReadWorkByte(BYTE& value, FILE* file) {
    if (g_nVectError != kVectOk) return false;
    const int byte = file ? std::getc(file) : EOF;
    if (byte != EOF) {
        value = static_cast<BYTE>(byte);
        return true;
    }
    g_nVectError = kVectFileRead;
    return false;
}

}  // namespace qmtrace
