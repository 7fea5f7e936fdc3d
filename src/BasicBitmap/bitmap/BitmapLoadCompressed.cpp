// Loading an image straight into compressed rasters: the reader's rows go one by one into the
// codec, and the uncompressed image is never held. A codec that asks for the rows a second time
// makes the reader open the file again.
#include <algorithm>
#include <cstring>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/convert/RowConvert.h"
#include "foundation/ErrorRecord.h"
#include "foundation/MemoryBlock.h"
#include "foundation/ScopeExit.h"
#include "foundation/io/BaseBitmap.h"

namespace qmtrace {

namespace {

// LoadCompressed feeds a codec from an image reader: it checks the header, creates the bitmap,
// copies the palette and hands ReadRowForCompression to BuildCompressedRasters as a callback.
// Loader and callback share one RowReadContext, which carries the reader, the buffers and the
// count of rows read. The callback fills the same row buffer on each call, unpacking 4-bit pixels
// or dropping low bits on the way. Depths other than 4, 8, 24 and 32 go to LoadUncompressed
// instead. Once BeginRows has succeeded, a scope guard ends the reader's rows if a later step
// fails.
constexpr int kFullBits = 8;
constexpr int kRowSpare = 16;  // codecs may read a word past a row's last pixel

// Lives on LoadCompressed's stack and reaches the callback as a void pointer. It is initialized by
// position there, so a change in the order of the fields must be made in both places.
struct RowReadContext {
    CBaseBitmap* reader;
    BYTE* readBuffer;
    BYTE* rowBuffer;
    int readBytes;  // what the reader delivers for one row
    int rowBytes;   // the size of the row handed to the codec
    const char* fileName;
    bool reverse;  // the reader is positioned on each row, counted from the bottom
    int height;
    int sourceBits;
    int keptBits;
    int width;
    // A nonzero count when row 0 is asked for is how the callback recognizes a new pass.
    int rowsRead;
};

bool IsRowDependentFullColorCodec(int code) {
    return code >= 202 && code <= 205;
}

// A second pass over the rows reads the file again from its header.
bool RestartRows(RowReadContext& context) {
    CBaseBitmap& reader = *context.reader;
    if (!reader.EndRows(true) || !reader.Close()) return false;
    return reader.OpenRead(context.fileName) && reader.ReadHeader() && reader.BeginRows();
}

// The high nibble is the left pixel: the byte 0xA3 gives 10, then 3. With an odd width the last
// low nibble is not used, so width 5 takes three input bytes.
void UnpackNibbles(BYTE* out, const BYTE* in, int width) {
    for (int x = 0; x < width; ++x) {
        const BYTE pair = in[x / 2];
        out[x] = static_cast<BYTE>((x % 2) == 0 ? pair >> 4 : pair & 0x0F);
    }
}

// Returns 1 with *row set, or 0 on failure. The row lies in the shared buffer, so its content
// lasts only until the next call.
BOOL ReadRowForCompression(int /*pass*/, int y, BYTE** row, void* data) {
    RowReadContext& context = *static_cast<RowReadContext*>(data);
    if (y == 0 && context.rowsRead > 0) {
        if (!RestartRows(context)) return 0;
        context.rowsRead = 0;
    }
    CBaseBitmap& reader = *context.reader;
    // With height 100, y = 0 seeks to row 99 and y = 99 to row 0.
    if (context.reverse && !reader.SeekRow(context.height - 1 - y)) return 0;
    if (context.sourceBits == 4) {
        if (!reader.ReadRow(context.readBuffer, context.readBytes)) return 0;
        UnpackNibbles(context.rowBuffer, context.readBuffer, context.width);
    } else {
        if (!reader.ReadRow(context.rowBuffer, context.readBytes)) return 0;
        // Keeping 5 bits shifts by 3, so 0xFF becomes 31. An 8-bit image comes here with keptBits
        // 8 and is left alone, because its bytes are palette indexes.
        if (context.keptBits >= 1 && context.keptBits < kFullBits) {
            const int shift = kFullBits - context.keptBits;
            for (int i = 0; i < context.rowBytes; ++i) {
                context.rowBuffer[i] = static_cast<BYTE>(context.rowBuffer[i] >> shift);
            }
        }
    }
    ++context.rowsRead;
    *row = context.rowBuffer;
    return 1;
}

}  // namespace

bool CBitmapS::AdjustAutoLevelsForReader(CBaseBitmap& reader) {
    return AdjustAutoLevelsForImage(reader.GetWidth(), reader.GetHeight(), reader.GetBitCount());
}

bool CBitmapS::LoadCompressed(CBaseBitmap& reader, const char* fileName, int readerWord1,
                              int readerWord2, UINT* flags, CCompressRasterMono* lineRaster) {
    if (!reader.OpenRead(fileName)) return false;
    reader.SetReaderOptions(readerWord1, readerWord2);
    if (!reader.ReadHeader()) return false;
    const int width = reader.GetWidth();
    const int height = reader.GetHeight();
    const int readerPlanes = reader.GetPlanes();
    const int readerBits = reader.GetBitCount();
    const int readBytes = reader.GetBytesPerRow();
    if (!AdjustAutoLevelsForReader(reader)) return false;
    if (readerBits != 4 && readerBits != 8 && readerBits != 24 && readerBits != 32) {
        if (!reader.Close()) return false;
        return LoadUncompressed(reader, fileName, readerWord1, readerWord2, flags);
    }
    if (readBytes < 1 || width < 1) return ReportError("対応していないファイル形式です。");

    int planes = 0;
    int bits = 0;
    if (!CheckBitmapFormat(&planes, &bits, readerPlanes, readerBits, kDefaultFullColorBits, 4)) {
        return false;
    }
    // Only the bitmap gets the substitute depth. The variable bits stays 4, which sets the depth
    // asked of the reader, the 16 palette entries and the unpacking in the callback.
    const int bitmapBits = bits == 4 ? kBitsFor4BitImages : bits;
    if (!Create(width, height, planes, bitmapBits, reader.GetXResolution(), reader.GetYResolution(),
                false, true, false)) {
        return false;
    }
    reader.SetWantedBitCount(bits);
    const int paletteEntries = bits == 4 ? 16 : bits == 8 ? 256 : 0;
    for (int i = 0; i < paletteEntries; ++i) {
        BYTE blueGreenRed[3] = {};
        if (!reader.GetPaletteEntry(i, &blueGreenRed[2], &blueGreenRed[1], &blueGreenRed[0])) {
            return false;
        }
        SetPaletteEntryRGB(i, blueGreenRed);
    }

    // A 4-bit row becomes one byte a pixel: twice the bytes the reader delivers.
    const int64_t rowBytes =
        std::max<int64_t>(bits == 4 ? 2 * int64_t{readBytes} : readBytes, GetRowBytes());
    CMallocMemoryBlock<BYTE> readBuffer;
    CMallocMemoryBlock<BYTE> rowBuffer;
    if (!reader.BeginRows()) return false;
    bool rowsDone = false;
    // Declared after the two buffers and so destroyed before them: the reader's EndRows runs while
    // they still exist.
    const ScopeExit endRows([&] {
        if (rowsDone) return;
        CErrorStateGuard keep;
        reader.EndRows(false);
    });
    if (!readBuffer.Alloc(int64_t{readBytes} + kRowSpare, Fill::Zero) ||
        !rowBuffer.Alloc(rowBytes + kRowSpare, Fill::Zero)) {
        return false;
    }

    RasterBuildMode mode = RasterBuildMode::Pixels;
    bool reverse = false;
    bool bottomUp = reader.IsBottomUp();
    // These codecs need the row order settled beforehand. If the reader may seek, the callback
    // fetches the rows from the top and the build is told they are not bottom-up; otherwise the
    // rows come as stored, in BottomUpRows mode.
    if ((bits == 24 || bits == 32) &&
        IsRowDependentFullColorCodec(m_settings.originalFullColorCodec) && bottomUp) {
        if (!m_settings.allowReverseReading || !reader.CanSeekRow()) {
            mode = RasterBuildMode::BottomUpRows;
        } else {
            reverse = true;
            bottomUp = false;
        }
    }
    RowReadContext context = {&reader,
                              readBuffer.GetData(),
                              rowBuffer.GetData(),
                              readBytes,
                              static_cast<int>(std::min<int64_t>(rowBytes, GetRowBytes())),
                              fileName,
                              reverse,
                              height,
                              bits,
                              bits == 4 || bits == 8 ? kFullBits : m_settings.originalKeptBits,
                              width,
                              0};
    if (!BuildCompressedRasters(mode, bottomUp, ReadRowForCompression, &context, lineRaster)) {
        return false;
    }
    // Set before EndRows(true), so that a failure there does not make the guard end the rows a
    // second time.
    rowsDone = true;
    if (!reader.EndRows(true)) return false;
    return reader.Close();
}

}  // namespace qmtrace
