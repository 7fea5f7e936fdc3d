/*
 * Codes rows of one-byte pixels with a single Huffman code: a pixel that differs from its left
 * neighbour is its own symbol, repeats go through PutRun, and an end symbol closes the row.
 * EncodeRow serves both the counting and the coding pass, so the two see the same symbols.
 * Decoding needs the table that BuildFastDecodeTable derives from the loaded code.
 */
#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/RowDecodeTable.h"
#include "BasicBitmap/codec/RowDecoder.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

bool CRowDecodeTable::Build(const CHuffmanCodeBase& coder) {
    if (!coder.HasFastTable()) return ReportError(kTextBadFormat);
    constexpr int kSize = 1 << kIndexBits;
    if (!m_entries.Alloc(kSize, Fill::Zero)) return false;
    uint32_t* entries = m_entries.GetData();
    auto coderFor = [&](int) -> const CHuffmanCodeBase& { return coder; };
    for (uint32_t index = 0; index < kSize; ++index) {
        entries[index] = BuildTableEntry(index, kIndexBits, coderFor, 0, false);
    }
    return true;
}

namespace {

// The long-code tables of the own code of the simple and standard codecs.
bool BuildRowLongTables(CHuffmanCodeBase& coder) {
    return coder.BuildMultiLevelTables(15, 16, 20, 8, 10, 0, nullptr);
}

}  // namespace

bool CCodec256Simple::BuildFastDecodeTable() {
    if (!m_table.Build(*this) || !BuildRowLongTables(*this)) return false;
    // Freed last, because Build refuses a coder that has no fast table.
    FreeDecodeTables();
    return true;
}

bool CCodec256Simple::EncodeRow(int, int, const BYTE*, const BYTE* row, int width) {
    const bool coding = GetMode() == CoderMode::Coding;
    if (GetMode() == CoderMode::Idle) return true;
    CRowOutput output;
    // While counting, the cursor stays unopened and no buffer space is claimed.
    if (coding && (!GetBitBuffer() || !output.Begin(*GetBitBuffer(), width))) return false;
    BitCursor& out = output.cursor;
    if (width > 0) PutSymbol(row[0], out);
    for (int i = 1; i < width;) {
        if (coding && !output.Ensure()) return false;
        if (row[i] == row[i - 1]) {
            // The run counts repeats only, not the pixel before them: 5 5 5 7 gives symbol 5,
            // PutRun(2), symbol 7.
            int end = i + 1;
            while (end < width && row[end] == row[i]) ++end;
            PutRun(end - i, out);
            i = end;
        } else {
            PutSymbol(row[i], out);
            ++i;
        }
    }
    PutSymbol(kEndOfRow, out);
    if (coding) output.End();
    return true;
}

// A decoded item is the pixel value itself, so the mapping ignores the last pixel. The saved
// position moves on only when the whole row decoded.
bool CCodec256Simple::DecodeRow(int, const BYTE*, BYTE* out, CODED_ROW_RECORD* record, int width) {
    if (!m_table.Exists()) return ReportError(kTextBadFormat);
    CBitReader reader;
    if (!OpenRowReader(record, reader)) return false;
    CRowBuilder row(out, width);
    const bool decoded =
        DecodeTableRow(m_table.GetEntries(), *this, reader, row,
                       [](uint32_t item, BYTE) { return static_cast<BYTE>(item); });
    if (!decoded) return false;
    SetSavedPosition(reader);
    return true;
}

bool CCodec256Simple::Save() {
    return WriteVersion() && SavePalette() && WriteCodeLengthTable(0);
}

bool CCodec256Simple::Load() {
    return ReadVersion() && LoadPalette() && ReadCodeLengthTable(kCodec256Symbols) && FinishLoad();
}

}  // namespace qmtrace
