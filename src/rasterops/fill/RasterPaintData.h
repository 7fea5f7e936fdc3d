// Paint data: the record of a filled region. `GetPaintData` takes the region around a seed out of
// a 1-bit image and streams its pixels to a work file; `SetPaintData` writes such a file back, at
// the same place or shifted, into the same or another image. The raster engine's line erasing
// writes the same file through the file operations below.
//
// The work file, little-endian 32-bit words: version 1, the origin (x0, y0), then records of two
// words: (x, y) a pixel; (kPaintBlockMark, 0) followed by (x1, y1) and (x2, y2) the bytes from x1
// (a multiple of 8) to x1 + 7 in rows y1 to y2; (kPaintEndMark, kPaintEndMark) the end. Replaying
// at (x, y) shifts every record by (x - x0, y - y0).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/io/FileS.h"
#include "rasterops/fill/RasterFloodFill.h"

namespace qmtrace {

class CProgressNotify;

enum class PaintDataMode : int32_t { FillOnly = 0, WorkFile = 1 };

// What `SetPaintData` does with the records.
enum class PaintInfoMode : int32_t { Write = 0, Report = 1, WriteAndReport = 2 };

struct RASTER_PAINT_DATA_PARA {
    int32_t nMode;                 // a PaintDataMode; default WorkFile
    const char* lpszWorkFileName;  // the work file; null until set
    int32_t nConnectivity;         // 4 or 8; default 4
    int32_t nFileLimitMegabytes;   // the records may take this many million bytes; default 500
    double dPixelLimit;            // at most this many pixels; below -0.5 no limit; default -1
    int32_t bStopAtBorder;         // reaching the image's edge fails the fill; default 0
    int32_t nInfoMode;             // a PaintInfoMode for SetPaintData; default Write
    uint32_t dwStamp1;             // written by GetDefaultPara alone
    uint32_t dwStamp2;
    // The result of the last request.
    int32_t nResultX;  // where it was asked for
    int32_t nResultY;
    int32_t nResultOriginX;
    int32_t nResultOriginY;
    int32_t bResultFillClear;  // 0 after SetPaintData
    int32_t nResultX1;         // the region's box, inclusive
    int32_t nResultY1;
    int32_t nResultX2;
    int32_t nResultY2;
    double dResultPixelCount;  // counted by GetPaintData only while a pixel limit is set
};

// The same defaults for the vectoriser's image commands.
void GetPaintDataDefaultPara(RASTER_PAINT_DATA_PARA& para);

class CRasterPaintData : public CRasterFloodFill {
public:
    CRasterPaintData() = default;
    ~CRasterPaintData() override;

    static void GetDefaultPara(RASTER_PAINT_DATA_PARA& para);
    static bool IsInitialized(const RASTER_PAINT_DATA_PARA& para);

    // Takes the region around (x, y) out of the image and writes it with origin (x0, y0). With
    // `undo` the region is put back afterwards, so that the image is unchanged.
    bool GetPaintData(const CImageReference& reference, int x, int y, int x0, int y0,
                      bool fillClear, RASTER_PAINT_DATA_PARA& para, CProgressNotify* progress,
                      bool undo);

    // Replays the work file of `para` at (x, y): writes `value` into its pixels and/or reports
    // them, as para's nInfoMode says. With `checkRange` a pixel outside the image fails.
    bool SetPaintData(const CImageReference& reference, int x, int y, RASTER_PAINT_DATA_PARA& para,
                      bool value, bool checkRange);

    // Deletes the work file of a stamped block in work-file mode; failures are ignored.
    static void RemoveWorkFile(const RASTER_PAINT_DATA_PARA& para);

    bool StorePoints(std::span<const POINT> records, bool final) override;

    bool IsPixelLimitExceeded() const { return m_pixelLimitExceeded; }

private:
    struct CReplayBox;

    bool TakeRegion(const CImageReference& reference, int x, int y, int x0, int y0, bool fillClear,
                    RASTER_PAINT_DATA_PARA& para, CProgressNotify* progress, bool undo);
    bool PutRegionBack(const CImageReference& reference, int x0, int y0,
                       const RASTER_PAINT_DATA_PARA& para, bool value);
    bool SetEngineOptions(const RASTER_PAINT_DATA_PARA& para);
    bool WriteBatch(std::span<const POINT> records);
    bool CheckLimits(std::span<const POINT> records);
    template <class Source>
    bool ReplayRecords(Source& records, int64_t dx, int64_t dy, bool value, bool checkRange,
                       PaintInfoMode infoMode, CReplayBox& box);
    BYTE* GetWritableRow(int y);
    bool WritePoint(int64_t x, int64_t y, bool value, bool checkRange);
    bool WriteBlock(int64_t x1, int64_t y1, int64_t x2, int64_t y2, bool value, bool checkRange);

    std::unique_ptr<CStdioFileS> m_file;
    double m_byteTotal = 0.0;
    double m_byteLimit = -1.0;
    int32_t m_modeWord = 1;  // a PaintDataMode, as the caller gave it
    double m_pixelTotal = 0.0;
    double m_pixelLimit = -1.0;
    bool m_pixelLimitExceeded = false;
    bool m_keepRecords = false;
    std::vector<POINT> m_keptRecords;
};

// The work-file operations, also used by the raster engine's erasing.
bool OpenPaintWorkFileForWrite(const char* name, CStdioFileS& file);
bool WritePaintWorkFileHeader(CStdioFileS& file, int x0, int y0);
bool WritePaintWorkFileEnd(CStdioFileS& file);
bool ClosePaintWorkFile(CStdioFileS& file);
bool CreateEmptyPaintWorkFile(const char* name);

// Writes the region of a paint-data work file into the caller's 1-bit bitmap at (x, y): sets its
// pixels when `value` is nonzero, clears them when it is 0.
bool SetPaintDataToBitmapWorker(const BITMAP* bitmap, const char* fileName, int x, int y,
                                int value);

}  // namespace qmtrace
