// The base of image readers: a reader opens a source, tells the image's geometry and palette and
// hands out its rows one by one. The base keeps the source file, opened through `CFileS` or a
// run-time stream, and the flags that the loader reads.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/io/FileS.h"
#include "platform/Text.h"
#include "platform/Types.h"

namespace qmtrace {

enum class ReaderAccess : int32_t {
    File = 0,    // the embedded `CFileS`
    Stream = 1,  // a run-time library stream
};

class CBaseBitmap : public CObject {
public:
    CBaseBitmap() = default;
    CBaseBitmap(const CBaseBitmap&) = delete;
    CBaseBitmap& operator=(const CBaseBitmap&) = delete;
    ~CBaseBitmap() override;

    virtual bool ReadHeader() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetPlanes() = 0;
    virtual int GetBitCount() = 0;
    virtual int GetXResolution() = 0;
    virtual int GetYResolution() = 0;
    virtual int GetBytesPerRow() = 0;
    virtual int64_t GetImageSize() { return int64_t{GetBytesPerRow()} * GetHeight(); }

    virtual bool BeginRows() = 0;
    // Reads the next row into `buffer`, which holds `size` bytes.
    virtual bool ReadRow(BYTE* buffer, int size) = 0;
    virtual bool EndRows(bool /*success*/) { return true; }
    virtual bool GetPaletteEntry(int index, BYTE* red, BYTE* green, BYTE* blue) = 0;
    virtual bool SeekRow(int row) = 0;
    virtual bool CanSeekRow() { return false; }
    virtual bool UseWriteBuffer() { return false; }
    // The shifts of a 32-bit source's channels, or null when the source has none.
    virtual const int32_t* GetBitFields() { return nullptr; }

    virtual bool OpenRead(const char* name);
    virtual bool OpenWrite(const char* name);
    bool Close();

    // Set by the loader between opening and reading the header, for readers that need them.
    void SetReaderOptions(int first, int second) {
        m_readerOptions[0] = first;
        m_readerOptions[1] = second;
    }
    int GetReaderOption(int index) const { return m_readerOptions[index & 1]; }

    ReaderAccess GetAccess() const { return m_access; }
    void SetAccess(ReaderAccess access) { m_access = access; }
    bool IsOpenEnabled() const { return m_openEnabled; }
    const CString& GetFileName() const { return m_fileName; }
    bool IsInverted() const { return m_inverted; }
    void SetInverted(bool inverted) { m_inverted = inverted; }
    bool IsBottomUp() const { return m_bottomUp; }
    void SetBottomUp(bool bottomUp) { m_bottomUp = bottomUp; }
    // -1 delivers rows in the source's own bit count.
    int GetWantedBitCount() const { return m_wantedBits; }
    void SetWantedBitCount(int bits) { m_wantedBits = bits; }
    CFileS& GetFile() { return m_file; }
    std::FILE* GetStream() const { return m_stream; }

protected:
    bool m_openEnabled = true;
    int32_t m_rowCounter = 0;

private:
    ReaderAccess m_access = ReaderAccess::File;
    CFileS m_file;
    std::FILE* m_stream = nullptr;
    CString m_fileName;
    bool m_inverted = false;
    bool m_bottomUp = false;
    int32_t m_readerOptions[2] = {};
    int32_t m_wantedBits = -1;
};

}  // namespace qmtrace
