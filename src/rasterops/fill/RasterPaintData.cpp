/*
 * Takes a filled region out of a 1-bit image as a stream of 8-byte records and writes such a
 * stream back, shifted if wanted. GetPaintData runs the inherited fill, whose batches arrive in
 * StorePoints and go to a work file or into memory. SetPaintData and the undo both end in
 * ReplayRecords, which sets or clears the recorded pixels through WritePoint and WriteBlock. The
 * fill changes the image as it runs, so an undo is a replay with the old colour. A work file has
 * to be ended and closed before it can be replayed.
 */
#include "rasterops/fill/RasterPaintData.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ByteOrder.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"
#include "foundation/Numeric.h"

namespace qmtrace {
namespace {

constexpr char kTextNotMonochrome[] = "このタイプのビットマップには、対応していません。";
constexpr char kTextNotInitialized[] =
    "塗りつぶしデータ取得のパラメータが、初期化されていません。GetDefaultPara() "
    "で、初期化してから、パラメータをセットして下さい。";
constexpr char kTextModeOutOfRange[] = "パラメータのモード設定（mode）の値が、範囲外です。";
constexpr char kTextUnknownConnectivity[] =
    "定義されていない連結性です。４または８以外は、設定できません。";
constexpr char kTextNoFileName[] =
    "ラスターの塗りつぶしデータを取得するのに、ワークファイル名が、設定されていません。";
constexpr char kTextTooLarge[] = "塗りつぶしのイメージが、大きすぎます。";
constexpr char kTextWrongVersion[] =
    "閉図形領域のデータをセットするのに、データのバージョンが、異なります。";
constexpr char kTextUnknownInfoMode[] = "定義されていない nInfoMode です。";
constexpr char kTextWriteOutside[] = "ラスターデータの範囲外の領域に、書き込もうとしました。";
constexpr char kTextNoRow[] = "programming error : ペイントデータの行アドレスが、取得できません。";

constexpr int32_t kPaintFileVersion = 1;
constexpr uint32_t kParaStamp1 = 0x51'4D'50'44;  // written by GetDefaultPara alone
constexpr uint32_t kParaStamp2 = 0x2A'19'70'C3;
constexpr int kDefaultFileLimitMegabytes = 500;
// Decimal megabytes: the default of 500 allows 500,000,000 bytes, or 62.5 million records.
constexpr double kBytesPerMegabyte = 1'000'000.0;
constexpr int kRecordBytes = 8;

bool WriteWords(CStdioFileS& file, std::initializer_list<int32_t> words) {
    BYTE bytes[4 * 4];
    size_t size = 0;
    for (const int32_t word : words) {
        StoreLittleEndian<int32_t>(bytes + size, word);
        size += 4;
    }
    return file.Write(bytes, size);
}

bool ReadWord(CStdioFileS& file, int32_t& word) {
    BYTE bytes[4];
    if (!file.Read(bytes, sizeof bytes)) return false;
    word = LoadLittleEndian<int32_t>(bytes);
    return true;
}

// Where the records of a replay come from: the work file, or the records a fill kept in memory.
class CRecordSource {
public:
    explicit CRecordSource(CStdioFileS& file) : m_file(&file) {}
    explicit CRecordSource(std::span<const POINT> records) : m_records(records) {}

    // A file that ends before its end record fails; kept records end with the last one.
    bool Next(POINT& record) {
        // Kept records carry no end record of their own, so one is made up when they run out, and
        // a replay ends the same way for both sources.
        if (!m_file) {
            record = m_next < m_records.size() ? m_records[m_next++]
                                               : POINT{kPaintEndMark, kPaintEndMark};
            return true;
        }
        return ReadWord(*m_file, record.x) && ReadWord(*m_file, record.y);
    }

private:
    CStdioFileS* m_file = nullptr;
    // Only looked at, not owned: the records must outlive this source and stay unchanged while it
    // reads.
    std::span<const POINT> m_records;
    size_t m_next = 0;
};

}  // namespace

// The box and pixel count of a replayed region, in image coordinates.
struct CRasterPaintData::CReplayBox {
    // The box starts inside out, so that the first Add sets all four edges. Without any record it
    // stays that way, with a count of 0.
    int64_t x1 = INT_MAX;
    int64_t y1 = INT_MAX;
    int64_t x2 = INT_MIN;
    int64_t y2 = INT_MIN;
    double count = 0.0;

    void Add(int64_t left, int64_t top, int64_t right, int64_t bottom, double pixels) {
        // Both ends go into each minimum and maximum because a block's rows may come in descending
        // order.
        x1 = std::min({x1, left, right});
        y1 = std::min({y1, top, bottom});
        x2 = std::max({x2, left, right});
        y2 = std::max({y2, top, bottom});
        count += pixels;
    }
};

// ---------------------------------------------------------------------------------------------
// The work file

bool OpenPaintWorkFileForWrite(const char* name, CStdioFileS& file) {
    if (!name || !*name) return ReportError(kTextNoFileName);
    // Keeping the name may throw.
    return Guarded([&] { return file.Open(name, kFileOpenForWriting); });
}

bool WritePaintWorkFileHeader(CStdioFileS& file, int x0, int y0) {
    // The origin is stored so that a replay can shift the region; the records themselves stay in
    // image coordinates.
    return WriteWords(file, {kPaintFileVersion, x0, y0});
}

bool WritePaintWorkFileEnd(CStdioFileS& file) {
    return WriteWords(file, {kPaintEndMark, kPaintEndMark});
}

bool ClosePaintWorkFile(CStdioFileS& file) {
    return file.Close();
}

bool CreateEmptyPaintWorkFile(const char* name) {
    CStdioFileS file;
    // The file has 12 header bytes and an 8-byte end record; replaying it succeeds and writes no
    // pixels.
    return OpenPaintWorkFileForWrite(name, file) && WritePaintWorkFileHeader(file, 0, 0) &&
           WritePaintWorkFileEnd(file) && ClosePaintWorkFile(file);
}

// ---------------------------------------------------------------------------------------------
// The parameter block

void GetPaintDataDefaultPara(RASTER_PAINT_DATA_PARA& para) {
    CRasterPaintData::GetDefaultPara(para);
}

void CRasterPaintData::GetDefaultPara(RASTER_PAINT_DATA_PARA& para) {
    para = {};
    para.nMode = static_cast<int32_t>(PaintDataMode::WorkFile);
    para.lpszWorkFileName = nullptr;
    para.nConnectivity = 4;
    para.nFileLimitMegabytes = kDefaultFileLimitMegabytes;
    // A negative value lifts the pixel limit; CheckLimits compares with -0.5 rather than testing
    // for exactly -1.
    para.dPixelLimit = -1.0;
    para.bStopAtBorder = 0;
    para.nInfoMode = static_cast<int32_t>(PaintInfoMode::Write);
    para.dwStamp1 = kParaStamp1;
    para.dwStamp2 = kParaStamp2;
}

bool CRasterPaintData::IsInitialized(const RASTER_PAINT_DATA_PARA& para) {
    return para.dwStamp1 == kParaStamp1 && para.dwStamp2 == kParaStamp2;
}

void CRasterPaintData::RemoveWorkFile(const RASTER_PAINT_DATA_PARA& para) {
    // Without the stamps the name pointer may be uninitialised memory, so it is not used. A file
    // that is already gone is no error, since the result of remove is ignored.
    if (!IsInitialized(para) || para.nMode != static_cast<int32_t>(PaintDataMode::WorkFile) ||
        !para.lpszWorkFileName)
        return;
    std::remove(para.lpszWorkFileName);
}

CRasterPaintData::~CRasterPaintData() = default;

// ---------------------------------------------------------------------------------------------
// Taking a region out

bool CRasterPaintData::GetPaintData(const CImageReference& reference, int x, int y, int x0, int y0,
                                    bool fillClear, RASTER_PAINT_DATA_PARA& para,
                                    CProgressNotify* progress, bool undo) {
    // Colour images are refused before the work file is opened, so an existing file of that name
    // stays untouched.
    if (!reference.CheckMonochrome(kTextNotMonochrome)) return false;
    if (TakeRegion(reference, x, y, x0, y0, fillClear, para, progress, undo)) return true;
    // The file object is released before the deletion, because Windows normally refuses to remove
    // an open file.
    m_file.reset();
    RemoveWorkFile(para);
    return false;
}

bool CRasterPaintData::SetEngineOptions(const RASTER_PAINT_DATA_PARA& para) {
    UINT options = 0;
    switch (para.nConnectivity) {
        case 4: options = kFourConnected; break;
        case 8: options = kEightConnected; break;
        default: return ReportError(kTextUnknownConnectivity);
    }
    if (para.bStopAtBorder) options |= kStopAtBorder;
    SetOptions(options);
    return true;
}

bool CRasterPaintData::TakeRegion(const CImageReference& reference, int x, int y, int x0, int y0,
                                  bool fillClear, RASTER_PAINT_DATA_PARA& para,
                                  CProgressNotify* progress, bool undo) {
    m_modeWord = para.nMode;
    m_pixelLimitExceeded = false;
    // Fill only ever sets this flag, so a wrong seed colour from an earlier call must be cleared
    // here.
    ClearWrongColor();
    if (!IsInitialized(para)) return ReportError(kTextNotInitialized);
    const bool toFile = m_modeWord == static_cast<int32_t>(PaintDataMode::WorkFile);
    if (toFile) {
        m_file = NewStdioFileS();
        if (!m_file || !OpenPaintWorkFileForWrite(para.lpszWorkFileName, *m_file) ||
            !WritePaintWorkFileHeader(*m_file, x0, y0))
            return false;
    } else if (m_modeWord != static_cast<int32_t>(PaintDataMode::FillOnly)) {
        return ReportError(kTextModeOutOfRange);
    }
    // The image and the options must be in place before Setup, which reads the clip rectangle and
    // the connectivity from them.
    AttachImage(reference);
    if (!SetEngineOptions(para)) return false;
    m_byteTotal = 0.0;
    m_pixelTotal = 0.0;
    m_byteLimit = para.nFileLimitMegabytes * kBytesPerMegabyte;
    m_pixelLimit = para.dPixelLimit;
    // Without a file, an undo writes back the records kept in memory.
    m_keepRecords = undo && !toFile;
    m_keptRecords.clear();

    const bool filled = Setup() && Fill(x, y, fillClear, progress);
    CErrorRecord fillError;
    if (!filled) {
        // The reason is saved because ResetError and the undo below would lose it.
        fillError.Copy(CurrentError());
        // Only a fill stopped part-way is completed and put back; other failures end here.
        if (!undo || !(fillError.IsCancel() || IsBorderReached())) return false;
    }
    ResetError();
    if (toFile) {
        // The end record is written after a stopped fill too, because the undo replays this same
        // file and needs its end. Closing comes before that replay opens the file by name.
        const bool closed = WritePaintWorkFileEnd(*m_file) && ClosePaintWorkFile(*m_file);
        m_file.reset();
        if (!closed) return false;
    }
    if (filled) {
        // Result words change only after a complete fill; a stopped one leaves them as they were.
        const RECT box = GetBoundingBox();
        para.nResultX = x;
        para.nResultY = y;
        para.nResultOriginX = x0;
        para.nResultOriginY = y0;
        para.bResultFillClear = fillClear ? 1 : 0;
        para.nResultX1 = box.left;
        para.nResultY1 = box.top;
        para.nResultX2 = box.right;
        para.nResultY2 = box.bottom;
        para.dResultPixelCount = m_pixelTotal;
    }
    // The old colour is the opposite of the fill's: after filling clear pixels, false is written
    // and clears them again. The return value is not looked at; after a complete fill, the test
    // for a pending error below takes its place.
    if (undo) PutRegionBack(reference, x0, y0, para, !fillClear);
    if (!filled) {
        CurrentError().Copy(fillError);
        return false;
    }
    return !IsErrorPending();
}

// The undo always writes, whatever the caller's info mode, and leaves the result words alone.
bool CRasterPaintData::PutRegionBack(const CImageReference& reference, int x0, int y0,
                                     const RASTER_PAINT_DATA_PARA& para, bool value) {
    // A separate object replays, so the mode word and records of this one stay untouched.
    CRasterPaintData replay;
    if (m_modeWord == static_cast<int32_t>(PaintDataMode::WorkFile)) {
        RASTER_PAINT_DATA_PARA writeOnly = para;
        writeOnly.nInfoMode = static_cast<int32_t>(PaintInfoMode::Write);
        // Replaying at the origin from the header makes both shifts 0, so the pixels land where
        // they were taken.
        return replay.SetPaintData(reference, x0, y0, writeOnly, value, false);
    }
    replay.AttachImage(reference);
    CRecordSource records(m_keptRecords);
    CReplayBox box;
    return replay.ReplayRecords(records, 0, 0, value, false, PaintInfoMode::Write, box);
}

bool CRasterPaintData::WriteBatch(std::span<const POINT> records) {
    if (m_modeWord == static_cast<int32_t>(PaintDataMode::FillOnly)) {
        // With no undo to follow, the records have no reader and are dropped.
        if (!m_keepRecords) return true;
        return Guarded([&] {
            m_keptRecords.insert(m_keptRecords.end(), records.begin(), records.end());
            return true;
        });
    }
    if (m_modeWord != static_cast<int32_t>(PaintDataMode::WorkFile))
        return ReportError(kTextModeOutOfRange);
    std::vector<BYTE> bytes;
    if (!Guarded([&] {
            bytes.resize(records.size() * kRecordBytes);
            return true;
        }))
        return false;
    BYTE* out = bytes.data();
    for (const POINT record : records) {
        StoreLittleEndian<int32_t>(out, record.x);
        StoreLittleEndian<int32_t>(out + 4, record.y);
        out += kRecordBytes;
    }
    return m_file->Write(bytes.data(), bytes.size());
}

bool CRasterPaintData::CheckLimits(std::span<const POINT> records) {
    // Records count 8 bytes each even when no file is written, so the size limit holds in
    // fill-only mode too. A limit of 1 megabyte is reached at 125,000 records.
    m_byteTotal += static_cast<double>(records.size()) * kRecordBytes;
    if (m_byteLimit > -0.5 && m_byteTotal >= m_byteLimit) {
        // The border flag makes TakeRegion treat the limit as a fill stopped part-way, which can
        // be undone.
        SetBorderReached();
        return ReportError(kTextTooLarge);
    }
    if (m_pixelLimit < -0.5) return true;
    double pixels = 0.0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].x == kPaintEndMark) break;
        // A block stands for several pixels: rows 40 to 59 give (19 + 1) * 8 = 160. The engine
        // adds a block's three records before it flushes, so a batch does not split one.
        if (records[i].x == kPaintBlockMark && i + 2 < records.size()) {
            pixels += (std::abs(int64_t{records[i + 2].y} - records[i + 1].y) + 1) * 8.0;
            i += 2;
            continue;
        }
        pixels += 1.0;
    }
    m_pixelTotal += pixels;
    // Exactly the limit still passes, unlike the byte limit, which fails on being reached.
    if (m_pixelTotal > m_pixelLimit) {
        SetBorderReached();
        m_pixelLimitExceeded = true;
        return ReportError(kTextTooLarge);
    }
    return true;
}

bool CRasterPaintData::StorePoints(std::span<const POINT> records, bool /*final*/) {
    // Writing comes before the limits, so the batch that breaks a limit is already recorded and an
    // undo can put its pixels back.
    return WriteBatch(records) && CheckLimits(records);
}

// ---------------------------------------------------------------------------------------------
// Writing a region back

bool CRasterPaintData::SetPaintData(const CImageReference& reference, int x, int y,
                                    RASTER_PAINT_DATA_PARA& para, bool value, bool checkRange) {
    m_modeWord = para.nMode;
    AttachImage(reference);
    // A fill without a file left nothing to replay, so there is nothing to write and the call
    // succeeds.
    if (m_modeWord == static_cast<int32_t>(PaintDataMode::FillOnly)) return true;
    if (m_modeWord != static_cast<int32_t>(PaintDataMode::WorkFile))
        return ReportError(kTextModeOutOfRange);
    // Program bitmaps are written pixel by pixel as 1-bit rows.
    if (reference.GetKind() == ImageKind::Bitmap && !reference.CheckMonochrome(kTextNotMonochrome))
        return false;
    if (!para.lpszWorkFileName || !*para.lpszWorkFileName) return ReportError(kTextNoFileName);
    CStdioFileS file;
    if (!Guarded([&] { return file.Open(para.lpszWorkFileName, kFileOpenForReading); }))
        return false;
    int32_t version = 0;
    int32_t x0 = 0;
    int32_t y0 = 0;
    if (!ReadWord(file, version)) return false;
    if (version != kPaintFileVersion) return ReportError(kTextWrongVersion);
    if (!ReadWord(file, x0) || !ReadWord(file, y0)) return false;

    PaintInfoMode infoMode = PaintInfoMode::Write;
    switch (para.nInfoMode) {
        case 0: infoMode = PaintInfoMode::Write; break;
        case 1: infoMode = PaintInfoMode::Report; break;
        case 2: infoMode = PaintInfoMode::WriteAndReport; break;
        // An unknown mode is reported to the user and then treated as plain writing.
        default: ShowMessage(kTextUnknownInfoMode); break;
    }
    CRecordSource records(file);
    CReplayBox box;
    // With origin (100, 50) and target (130, 40) the shift is (30, -10), so the record (105, 52)
    // lands at (135, 42). The 64-bit difference cannot overflow.
    const int64_t dx = int64_t{x} - x0;
    const int64_t dy = int64_t{y} - y0;
    if (!ReplayRecords(records, dx, dy, value, checkRange, infoMode, box) || !file.Close())
        return false;
    if (infoMode != PaintInfoMode::Write) {
        para.nResultX = x;
        para.nResultY = y;
        para.nResultOriginX = x0;
        para.nResultOriginY = y0;
        para.bResultFillClear = 0;
        // The box also takes in pixels that fell outside the clip rectangle and were not written.
        // Shifted edges beyond the int range are clamped.
        para.nResultX1 = SaturateToInt(box.x1);
        para.nResultY1 = SaturateToInt(box.y1);
        para.nResultX2 = SaturateToInt(box.x2);
        para.nResultY2 = SaturateToInt(box.y2);
        para.dResultPixelCount = box.count;
    }
    return true;
}

template <class Source>
bool CRasterPaintData::ReplayRecords(Source& records, int64_t dx, int64_t dy, bool value,
                                     bool checkRange, PaintInfoMode infoMode, CReplayBox& box) {
    const bool write = infoMode != PaintInfoMode::Report;
    const bool report = infoMode != PaintInfoMode::Write;
    // Success comes only through the end mark. Pixels written before a failure stay written.
    for (;;) {
        POINT record;
        if (!records.Next(record)) return false;
        if (record.x == kPaintEndMark) return true;
        if (record.x != kPaintBlockMark) {
            const int64_t px = record.x + dx;
            const int64_t py = record.y + dy;
            if (write && !WritePoint(px, py, value, checkRange)) return false;
            if (report) box.Add(px, py, px, py, 1.0);
            continue;
        }
        POINT from;
        POINT to;
        if (!records.Next(from) || !records.Next(to)) return false;
        const int64_t x1 = from.x + dx;
        // The second record supplies only the last row; the width is a fixed 8 pixels from the
        // first x.
        const int64_t x2 = int64_t{from.x} + 7 + dx;
        const int64_t y1 = from.y + dy;
        const int64_t y2 = to.y + dy;
        if (write && !WriteBlock(x1, y1, x2, y2, value, checkRange)) return false;
        if (report) box.Add(x1, y1, x2, y2, 8.0 * (std::abs(y2 - y1) + 1));
    }
}

// Row y of the attached image for writing pixels, or null with the reason recorded.
BYTE* CRasterPaintData::GetWritableRow(int y) {
    // The row is not checked against the clip rectangle here; WritePoint has done so before
    // calling.
    BYTE* row = nullptr;
    switch (GetKind()) {
        case ImageKind::BitmapRecord: {
            const BITMAP& record = GetImageReference().GetBitmapRecord();
            if (record.bmBits)
                row = static_cast<BYTE*>(record.bmBits) + int64_t{record.bmWidthBytes} * y;
            break;
        }
        case ImageKind::Raster: {
            CCompressRasterMono* raster = GetRaster();
            if (raster->HasBitmap()) {
                row = raster->GetBitmapLine(y);
            } else if (raster->GetRowPointer(y, nullptr)) {
                row = raster->GetRowTableRow(y);
            }
            break;
        }
        case ImageKind::Bitmap: row = GetBitmap()->GetRowAddress(y); break;
        default: break;
    }
    if (!row && !IsErrorPending()) ReportError(kTextNoRow);
    return row;
}

bool CRasterPaintData::WritePoint(int64_t x, int64_t y, bool value, bool checkRange) {
    const ImageKind kind = GetKind();
    if (kind == ImageKind::None) return true;
    const RECT clip = GetClip();
    // Outside pixels are skipped as a success unless the caller asked for the range check. Past
    // this test y fits an int, so the cast below loses nothing.
    if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom)
        return checkRange ? ReportError(kTextWriteOutside) : true;
    BYTE* row = GetWritableRow(static_cast<int>(y));
    if (!row) return false;
    // Plain and program bitmaps are seen through the reference's invert flag.
    const bool set = kind == ImageKind::Raster ? value : value != IsInverted();
    // For x = 13 the pixel lies in byte 1 under mask 0x80 >> 5 = 0x04.
    const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
    if (set) {
        row[x >> 3] |= mask;
    } else {
        row[x >> 3] &= static_cast<BYTE>(~mask);
    }
    return true;
}

bool CRasterPaintData::WriteBlock(int64_t x1, int64_t y1, int64_t x2, int64_t y2, bool value,
                                  bool checkRange) {
    if (GetKind() != ImageKind::Bitmap) {
        // Clamping instead of cutting off bits keeps a block shifted far outside from wrapping
        // round into the image.
        return FillRect(SaturateToInt(x1), SaturateToInt(y1), SaturateToInt(x2), SaturateToInt(y2),
                        value, checkRange);
    }
    // The fill rectangle of the access base leaves program bitmaps alone; their pixels are
    // written one by one, so that an undo puts a region back into them too. Only the part
    // inside the clip rectangle is visited, whatever a damaged file says.
    const RECT clip = GetClip();
    const int64_t top = std::min(y1, y2);
    const int64_t bottom = std::max(y1, y2);
    const bool inside =
        x1 >= clip.left && x2 <= clip.right && top >= clip.top && bottom <= clip.bottom;
    // The whole block is judged before its first pixel is written, so a refusal leaves no part of
    // it behind.
    if (checkRange && !inside) return ReportError(kTextWriteOutside);
    for (int64_t y = std::max<int64_t>(top, clip.top); y <= std::min<int64_t>(bottom, clip.bottom);
         ++y) {
        for (int64_t x = std::max<int64_t>(x1, clip.left); x <= std::min<int64_t>(x2, clip.right);
             ++x) {
            if (!WritePoint(x, y, value, false)) return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The caller's bitmap

bool SetPaintDataToBitmapWorker(const BITMAP* bitmap, const char* fileName, int x, int y,
                                int value) {
    // Only 1-bit pixels can be written, and only into rows that are really there.
    if (!bitmap || bitmap->bmPlanes != 1 || bitmap->bmBitsPixel != 1 || !bitmap->bmBits ||
        bitmap->bmWidth <= 0 || bitmap->bmHeight <= 0 ||
        bitmap->bmWidthBytes < (int64_t{bitmap->bmWidth} + 7) / 8)
        return ReportError(kTextNotMonochrome);
    CImageReference reference;
    // The clip rectangle is inclusive: 640 by 480 pixels give 639 and 479 as its far edges.
    reference.SetBitmapRecord(bitmap, 0, 0, bitmap->bmWidth - 1, bitmap->bmHeight - 1, false);
    const auto paintData = NewObject<CRasterPaintData>();
    if (!paintData) return false;
    RASTER_PAINT_DATA_PARA para;
    CRasterPaintData::GetDefaultPara(para);
    // The defaults already select the work file and plain writing, so only the name is missing.
    para.lpszWorkFileName = fileName;
    // Parts of the region beyond the bitmap's edges are left out without an error.
    return paintData->SetPaintData(reference, x, y, para, value != 0, false);
}

}  // namespace qmtrace
