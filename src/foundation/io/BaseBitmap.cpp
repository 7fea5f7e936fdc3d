/*
 * Opens and closes the source behind an image reader, through the embedded `CFileS` or a run-time
 * stream, as the access mode selects. The mode must not change between opening and closing,
 * because Close releases just the handle that the current mode names.
 */
#include "foundation/io/BaseBitmap.h"

#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

constexpr char kTextCannotOpen[] = "ファイルを開けません";

}  // namespace

CBaseBitmap::~CBaseBitmap() {
    CErrorStateGuard keep;
    Close();
}

bool CBaseBitmap::OpenRead(const char* name) {
    m_fileName = name ? name : "";
    // With opening disabled the name is still kept and the call succeeds, though neither handle is
    // open; Close accepts that state.
    if (!m_openEnabled) return true;
    switch (m_access) {
        case ReaderAccess::File: return m_file.Open(m_fileName, kFileOpenForReading);
        case ReaderAccess::Stream:
            m_stream = std::fopen(m_fileName.c_str(), "rb");
            return m_stream ? true : ReportError(kTextCannotOpen);
    }
    return ReportError("System error : CBaseBitmap::OpenRead() 001");
}

bool CBaseBitmap::OpenWrite(const char* name) {
    // The path stays local, so GetFileName goes on naming the last source given to OpenRead.
    const CString path = name ? name : "";
    switch (m_access) {
        // Files are written through the run-time's own buffer whichever way a reader asks.
        case ReaderAccess::File: return m_file.Open(path, kFileOpenForWriting);
        case ReaderAccess::Stream:
            m_stream = std::fopen(path.c_str(), "wb");
            return m_stream ? true : ReportError(kTextCannotOpen);
    }
    return ReportError("System error : CBaseBitmap::OpenWrite() 001");
}

bool CBaseBitmap::Close() {
    switch (m_access) {
        case ReaderAccess::File: return m_file.Close();
        case ReaderAccess::Stream:
            if (m_stream) std::fclose(m_stream);
            // Cleared so that a second Close, such as the destructor's, finds nothing to release.
            m_stream = nullptr;
            return true;
    }
    return ReportError("System error : CBaseBitmap::Close() 001");
}

}  // namespace qmtrace
