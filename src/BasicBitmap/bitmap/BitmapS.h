// The program's bitmap: pixel memory in the layout of a `BITMAP` record, an optional palette,
// its resolution, and the settings and objects of its optional compressed storage (an original
// and an extended, reduced compressed colour raster). Every layer reads and writes image rows
// through it.
#pragma once

#include <cstdint>
#include <memory>

#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/bitmap/PixelFormat.h"
#include "BasicBitmap/color/ColorEntry.h"
#include "foundation/ArrayEx.h"
#include "foundation/MemoryBlock.h"
#include "platform/Text.h"
#include "platform/Types.h"

namespace qmtrace {

class CBaseBitmap;
class CCompressRasterColor;
class CCompressRasterMono;
struct RASTER_BITMAP_INFO;
struct RASTER_SAVE_PARA;

inline constexpr int kDefaultResolution = 400;          // dots per inch
inline constexpr int kDefaultFullColorBits = 24;        // an uncompressed full-colour depth
inline constexpr int kBitsFor4BitImages = 8;            // a 4-bit image is loaded as 8 bits
inline constexpr int kBitmapMarginRows = 2;             // spare rows before and after a block
inline constexpr UINT kRasterOperationCopy = 0xCC0020;  // the Windows copy operation

struct CValuePair {
    int32_t first = 0;
    int32_t second = 0;
};

// How a bitmap is drawn.
class CBitmapDrawInfo : public CObject {
public:
    CBitmapDrawInfo() { Reset(); }
    void Reset();

    int32_t resolutionX;  // dots per inch
    int32_t resolutionY;
    UINT rasterOperation;
    CValuePair first;
    CValuePair second;
};

// How the compressed rasters are built. `BottomUpRows`: the rows arrive bottom-up and the original
// is re-coded with the two-dimensional codec; `Candidates`: several full-colour codecs compete
// for the original; `ForSave`: an extended raster made only for a save.
enum class RasterBuildMode : int32_t { Pixels = 0, BottomUpRows = 1, Candidates = 2, ForSave = 3 };

// Which compressed raster serves the rows.
enum class RasterSelector : int32_t {
    None = 0,
    Original = 1,  // the extended one when there is no original
    Extended = 2,
};

// The settings of the compressed storage. A bitmap that takes over another takes these with it.
struct CBitmapStorageSettings {
    RasterSelector selector = RasterSelector::Original;
    bool compress = true;
    bool buildExtended = true;
    int32_t decodedFullColorBits = 32;
    int32_t originalKeptBits = 6;  // bits kept per channel
    int32_t extendedKeptBits = 6;
    int32_t reductionFactor = 4;  // of the extended raster
    bool allowExtendedDisplay = true;
    bool reductionAsDisplayThreshold = true;
    double displayThresholdRatio = 3.0;
    bool buildWhileReading = true;
    int32_t originalPaletteCodec = 102;
    int32_t originalFullColorCodec = 201;
    int32_t extendedPaletteCodec = 102;
    int32_t extendedFullColorCodec = 201;
    bool allowReverseReading = true;
    int32_t fullColorCandidates = 0;
    // Candidate full-colour codecs (0x10000 .. 0x4000000) and an uncompressed full-colour depth
    // (2, 4, 8, 16, 32 for 12, 16, 20, 24, 32 bits).
    UINT codecChoiceFlags = 0;
};

class CBitmapS : public CObject {
public:
    CBitmapS();
    CBitmapS(const CBitmapS&) = delete;
    CBitmapS& operator=(const CBitmapS&) = delete;
    ~CBitmapS() override;

    // The byte stream of the save format and of the compressed rasters. Subclasses bind it to a
    // real stream; here each records that it is missing and fails.
    virtual bool Write(const void* data, int64_t count);
    virtual int64_t Read(void* data, int64_t count);
    virtual bool Seek(int64_t position);
    virtual bool GetPosition(int64_t* position);
    bool WriteData(const void* data, int64_t count) { return Write(data, count); }
    bool ReadData(void* data, int64_t count) { return Read(data, count) > 0; }
    // All `count` bytes, or an error: a stream that ends early is a damaged file.
    bool ReadExactly(void* data, int64_t count);
    // Whether the stream holds `count` more bytes from where it stands, which it keeps.
    bool StreamHolds(int64_t count);
    bool SeekData(int64_t position) { return Seek(position); }
    bool GetDataPosition(int64_t* position) { return GetPosition(position); }

    // Release.
    void Reset();
    bool Free();
    void FreeBits();
    bool DeleteGdiObject();

    // Creation.
    bool Create(int width, int height, int planes, int bits, int dpiX, int dpiY, bool alloc,
                bool palette, bool rowFallback);
    bool SetBitmapInfo(const BITMAP* record);
    void SetResolutionX(int dpi);
    void SetResolutionY(int dpi);

    // Row y of the image, resolved through the bottom-up flag, the row table, the pixel block and
    // the active compressed raster in turn; null when there is none.
    BYTE* GetRowAddress(int y);
    // Row y when it is held in memory, in the row table or the pixel block; null otherwise.
    BYTE* GetMemoryRow(int y) const;
    // Row y of the active compressed raster, in the raster's own row order.
    BYTE* GetRow(int y);

    // Transfer and inversion.
    bool TakeOver(CBitmapS& source, bool deep, bool sourceGivesUp);

    // Palette.
    bool SetPaletteCount(int count);
    void SetPaletteEntry(int index, BYTE red, BYTE green, BYTE blue);
    void SetPaletteEntryRGB(int index, const BYTE* blueGreenRed);
    bool SetPalette(int count, const CColorEntry* colors);
    bool CopyPalette(CBitmapS& source);
    bool GetPaletteEntry(BYTE* outBlueGreenRed, int index);
    bool EnsureRasterData(bool skip = false);
    bool BuildColorTable() { return EnsureRasterData(); }

    void ClearProcessFlags();
    void AddProcessFlags(UINT bits);

    // Rectangles, spans and polygons. A strict clip refuses any part outside the bitmap;
    // otherwise only a rectangle wholly outside it.
    bool ClipRect(int* outX1, int* outY1, int* outX2, int* outY2, int x1, int y1, int x2, int y2,
                  bool strict) const;
    bool SetRect(int x1, int y1, int x2, int y2, bool strict);
    bool FillRect(int x1, int y1, int x2, int y2, COLORREF color, int presetIndex, bool strict);
    bool FillPolygon(int count, const POINT* points, COLORREF color, int presetIndex);
    int FindNearestIndex(COLORREF color, int presetIndex);

    // The compressed rasters as the row readers see them.
    int GetEffectiveBits() const;
    int GetRasterWidth() const;
    int GetRasterHeight() const;
    int GetReductionX() const;
    int GetReductionY() const;
    RasterSelector SelectRaster(RasterSelector selector);
    bool SelectRasterForDisplay(int* outX, int* outY, int* outW, int* outH, int viewWidth,
                                int viewHeight, int x, int y, int w, int h,
                                const RASTER_CONVERT_PARA* settings);
    bool LockRaster();
    void UnlockRaster();
    bool HasOriginalRaster() const { return m_originalRaster != nullptr; }
    bool HasExtendedRaster() const { return m_extendedRaster != nullptr; }
    CCompressRasterColor* GetActiveRaster() const;
    bool IsCompressed() const { return GetActiveRaster() != nullptr; }
    void ReleaseOriginalRaster();
    void ReleaseExtendedRaster();
    void ReleaseRasters();
    // Refuses a file that an active raster keeps its data in.
    bool CheckFileNotReferenced(const char* fileName) const;
    // The kept bits of red, green and blue.
    void GetChannelBits(int* red, int* green, int* blue) const;

    // Building the compressed rasters from the pixels or from a row source (BitmapCompress.cpp).
    bool BuildCompressedRasters();
    bool BuildCompressedRasters(RasterBuildMode mode, bool reverse, RasterRowSource rowSource,
                                void* rowSourceData, CCompressRasterMono* lineRaster);
    bool BuildOriginalRaster(int keptBits, int sourceBits, CCompressRasterColor** out,
                             RasterBuildMode mode, bool reverse, RasterRowSource rowSource,
                             void* rowSourceData, bool notify);
    // `bits` -1: the image's own; `keptBitsOverride` -1: the original raster's.
    bool BuildExtendedRaster(int keptBits, int bits, RasterBuildMode mode, int codecCode,
                             int keptBitsOverride, CCompressRasterMono* lineRaster);
    // Makes this bitmap a copy of `src` reduced by rx x ry.
    bool ReduceBitmap(CBitmapS& src, int rx, int ry, int keptBits, int levelWord,
                      CCompressRasterMono* lineRaster);
    bool BuildExtendedIfMissing();
    bool BuildExtendedForSave();
    bool NeedsExtendedRaster() const;
    bool EnsureExtendedRaster();
    bool NotifyRasterBuilt(bool original, CCompressRasterColor* raster);
    bool ApplyOriginalCodecSettings(CCompressRasterColor& raster);
    // The extended raster's kept bits, as far as its depth allows them.
    int GetExtendedKeptBits() const;

    const char* GetColorFormatName(bool shortForm) const;

    // Rows at a wanted depth, row writes and row copies (BitmapRows.cpp).
    // Full-colour rows come at 24 or 32 bits; rows of 1, 4 and 8 bits as they are.
    BYTE* GetRowAs(int y, int wantedBits, int* outBits);
    bool PutRow(int y, const BYTE* src, int srcPlanes, int srcBits, int srcWidth, int srcRowBytes,
                const int32_t* bitFields);
    bool CopyRowsFrom(CBitmapS& src);
    bool CopyRow(CBitmapS& src, int srcY, int dstY);
    bool CopyRows(CBitmapS& src, int y1, int y2, int dstY0);
    bool CreateFromBitmapRows(CBitmapS& src, int y1, int y2);
    // Rows y1..y2 of a raster: its colour bitmap's, or its 1-bit rows (defined with the raster).
    bool CreateFromRaster(CCompressRasterMono& raster, int y1, int y2);
    // Whether the rows served are the reduced ones of the extended raster: beside an original
    // that is not selected, or alone.
    bool ServesExtendedRows() const;

    // Loading from an image reader (BitmapLoad.cpp).
    bool Load(CBaseBitmap& reader, const char* fileName, int readerWord1, int readerWord2,
              UINT* flags, const RASTER_BITMAP_CREATE_PARA* para, CCompressRasterMono* lineRaster);
    bool LoadUncompressed(CBaseBitmap& reader, const char* fileName, int readerWord1,
                          int readerWord2, UINT* flags);
    // Reads the image row by row straight into the compressed rasters (BitmapLoadCompressed.cpp).
    bool LoadCompressed(CBaseBitmap& reader, const char* fileName, int readerWord1, int readerWord2,
                        UINT* flags, CCompressRasterMono* lineRaster);
    bool AdjustAutoLevelsForReader(CBaseBitmap& reader);
    // Reduces full colour to `bits` per channel by error diffusion (defined with the diffuser).
    bool ReduceColors(int bits);
    bool CopyFrom(CBitmapS& src, UINT* flags, const RASTER_BITMAP_CREATE_PARA* para, bool bottomUp,
                  CCompressRasterMono* lineRaster);

    // The description of the bitmap and its rasters, original first (RasterInfo.cpp).
    bool GetInfo(RASTER_BITMAP_INFO pair[2], bool load);

    // The save format (BitmapSaveForm.cpp).
    bool Save(const RASTER_SAVE_PARA* para);
    bool SavePlain();
    bool LoadSaved();
    bool LoadPlain();
    bool LoadSignatureFile();
    // The container of the compressed rasters (BitmapRasterFile.cpp).
    bool SaveRasters(const RASTER_SAVE_PARA* para);
    bool LoadRasters();
    bool WriteRasterAttributes(CCompressRasterColor& raster);
    bool WriteRasterData(CCompressRasterColor& raster, int option);

    // Creation records. `flags` receives the codec-choice and depth flags; `size` is the
    // uncompressed byte size of the image, -1 when unknown.
    bool SetCreatePara(UINT* flags, const RASTER_BITMAP_CREATE_PARA* para, int64_t size);
    bool ApplyOriginalCodecPara(UINT* flags, const RASTER_CODEC_PARA& block);
    bool ApplyExtendedCodecPara(const RASTER_CODEC_PARA& block);
    // The size rules for an image about to be read: width x height pixels of `bits` bits.
    bool AdjustAutoLevelsForImage(int width, int height, int bits);
    bool GetCreatePara(RASTER_BITMAP_CREATE_PARA* para, bool clearStorage) const;
    const RASTER_BITMAP_CREATE_PARA& GetCreateParaRecord() const { return m_createPara; }

    // What the other layers read.
    const BITMAP& GetBitmapRecord() const { return m_bitmap; }
    int GetWidth() const { return m_bitmap.bmWidth; }
    int GetHeight() const { return m_bitmap.bmHeight; }
    int GetRowBytes() const { return m_bitmap.bmWidthBytes; }
    int GetPlanes() const { return m_bitmap.bmPlanes; }
    int GetBitsPerPixel() const { return m_bitmap.bmBitsPixel; }
    BYTE* GetPixels() const { return static_cast<BYTE*>(m_bitmap.bmBits); }
    BYTE** GetRowTable() const { return m_rowTable; }
    int GetRowTableCount() const { return m_rowTableCount; }
    PixelFormat GetPixelFormat() const { return m_pixelFormat; }
    bool IsBottomUp() const { return m_bottomUp; }
    void SetBottomUp(bool bottomUp) { m_bottomUp = bottomUp; }
    // Whether clear bits are the foreground of a 1-bit image.
    bool IsReversedPolarity() const { return m_reversedPolarity; }
    void SetReversedPolarity(bool reversed) { m_reversedPolarity = reversed; }
    int GetPaletteCount() const { return m_paletteCount; }
    const CColorEntry* GetPaletteColors() const { return m_paletteColors; }
    CBitmapDrawInfo& GetDrawInfo() { return m_drawInfo; }
    const CBitmapDrawInfo& GetDrawInfo() const { return m_drawInfo; }
    int GetResolutionX() const { return m_drawInfo.resolutionX; }
    int GetResolutionY() const { return m_drawInfo.resolutionY; }
    CBitmapStorageSettings& GetStorageSettings() { return m_settings; }
    const CBitmapStorageSettings& GetStorageSettings() const { return m_settings; }
    CCompressRasterColor* GetOriginalRaster() const { return m_originalRaster; }
    CCompressRasterColor* GetExtendedRaster() const { return m_extendedRaster; }
    const CString& GetOwnedFileName() const { return m_ownedFileName; }
    void SetOwnedFileName(const CString& name) { m_ownedFileName = name; }
    int GetRowAlignment() const { return m_rowAlignment; }
    // The converted-row buffer of the row services.
    CMallocMemoryBlock<BYTE>& GetProcessBuffer() { return m_processBuffer; }

private:
    int RowIndex(int y) const { return m_bottomUp ? m_bitmap.bmHeight - 1 - y : y; }
    void SetRasterResolutions();
    bool ClipAxis(int* outLow, int* outHigh, int a, int b, int size, bool strict) const;
    bool ChooseAmongCandidates(int keptBits, int bits);
    bool GetCompressedInfo(RASTER_BITMAP_INFO pair[2], bool load);
    // Keeps a copy of the record with its own copies of the texts and records it points to.
    void KeepCreatePara(const RASTER_BITMAP_CREATE_PARA& para);

    // Shared with a bitmap that takes this one over.
    CColorEntry* m_paletteColors = nullptr;
    int32_t m_paletteCount = 0;
    BYTE** m_rowTable = nullptr;
    int32_t m_rowTableCount = 0;
    CCompressRasterColor* m_originalRaster = nullptr;
    CCompressRasterColor* m_extendedRaster = nullptr;
    CBitmapStorageSettings m_settings;
    RASTER_BITMAP_CREATE_PARA m_createPara = GetDefaultBitmapCreatePara();
    CString m_originalStorageName;
    CString m_extendedStorageName;
    RASTER_LOAD_PARA m_loadOptions = {};
    bool m_reversedPolarity = false;
    bool m_bottomUp = false;

    bool m_ownsRows = true;  // the rows and the row table
    bool m_ownsOriginal = true;
    bool m_ownsExtended = true;
    PixelFormat m_pixelFormat = PixelFormat::Unknown;
    CString m_ownedFileName;  // deleted when the bitmap is freed
    BITMAP m_bitmap = {};
    CBitmapDrawInfo m_drawInfo;
    bool m_gdiObject = false;
    CMallocMemoryBlock<BYTE> m_pixelBlock;
    CMallocMemoryBlock<BYTE> m_processBuffer;
    CNewMemoryBlock<CColorEntry> m_colorTable;
    int32_t m_rowAlignment = 2;
    bool m_notifyBuilt = true;  // off while a raster is built only for a save
};

inline std::unique_ptr<CBitmapS> NewBitmapS() {
    return NewObject<CBitmapS>();
}

// Checks and fills an image record and allocates its pixels: one block with spare rows, or with
// `rowFallback` row by row when the block cannot be had.
// The table and its rows come from the heap; `FreeRowTable` releases them.
bool CreateBitmapBits(BITMAP* bitmap, CMemoryBlock<BYTE>* block, int width, int height, int planes,
                      int bits, bool zero, bool alloc, bool rowFallback, BYTE*** rowTable,
                      int* rowCount, int alignment);
void FreeRowTable(BYTE** rowTable, int rowCount);

// Inverts the pixels of a monochrome image; with `onlyMono` other depths are left alone.
bool InvertBitmap(BITMAP* bitmap, bool onlyMono);
bool InvertBitmap(CBitmapS& bitmap, bool onlyMono);
void InvertBitmapBits(BITMAP* bitmap);

// Whether a creation record leaves a bitmap uncompressed.
bool IsUncompressedCreatePara(const RASTER_BITMAP_CREATE_PARA* para);

}  // namespace qmtrace
