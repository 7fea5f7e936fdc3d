/*
 * Codes a pixel that differs from its left neighbour as its rank among the colours that follow
 * that neighbour, so frequent successors share low symbols. BeginPass sets up a count for each
 * colour pair, CountRow fills them, and EndPass turns them into ranks and symbol counts; the
 * coding pass then only looks ranks up. Decoding goes the other way through m_inverseRanks, which
 * Save and Load carry in the stream next to the palette and code lengths.
 */
#include <cstring>

#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/RowDecoder.h"
#include "BasicBitmap/huffman/ElementSort.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

constexpr int kColours = 256;
constexpr int kPairs = kColours * kColours;

}  // namespace

CCodec256Standard::~CCodec256Standard() {
    FreeFastDecodeTable();
}

bool CCodec256Standard::BeginPass() {
    if (GetLastPass() != GetCountPass()) return true;
    if (!m_pairs.Alloc(kPairs)) return false;
    for (int left = 0; left < kColours; ++left) {
        // Each entry carries its own colour because RankPairs sorts the entries, after which the
        // position no longer tells it.
        for (int colour = 0; colour < kColours; ++colour) {
            m_pairs[left * kColours + colour] = {
                0, static_cast<BYTE>(left), static_cast<BYTE>(colour), {0, 0}};
        }
    }
    return true;
}

// Runs and the row end are counted as symbols at once, but a changed pixel only as a pair: its
// symbol is a rank, unknown until all rows are counted. Pixel 0 is not counted, since EncodeRow
// writes it as 8 raw bits.
bool CCodec256Standard::CountRow(const BYTE* row, int width) {
    BitCursor unused;
    for (int i = 1; i < width;) {
        if (row[i] != row[i - 1]) {
            uint32_t& count = m_pairs[row[i - 1] * kColours + row[i]].count;
            // The count stops at the limit instead of wrapping, which would push a frequent pair
            // to the end of the ranking.
            if (count < kPairCountLimit) ++count;
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < width && row[end] == row[i]) ++end;
        PutRun(end - i, unused);
        i = end;
    }
    PutSymbol(kEndOfRow, unused);
    return true;
}

bool CCodec256Standard::EncodeRow(int, int, const BYTE*, const BYTE* row, int width) {
    if (GetMode() == CoderMode::Counting)
        return m_pairs.IsEmpty() ? ReportError(kTextWrongMode) : CountRow(row, width);
    if (GetMode() != CoderMode::Coding) return true;
    if (m_ranks.IsEmpty()) return ReportError(kTextWrongMode);
    CRowOutput output;
    if (!GetBitBuffer() || !output.Begin(*GetBitBuffer(), width)) return false;
    BitCursor& out = output.cursor;
    if (width > 0) WriteBits(8, row[0], out);
    const BYTE* ranks = m_ranks.GetData();
    for (int i = 1; i < width;) {
        if (!output.Ensure()) return false;
        if (row[i] == row[i - 1]) {
            int end = i + 1;
            while (end < width && row[end] == row[i]) ++end;
            PutRun(end - i, out);
            i = end;
        } else {
            PutSymbol(ranks[row[i - 1] * kColours + row[i]], out);
            ++i;
        }
    }
    PutSymbol(kEndOfRow, out);
    output.End();
    return true;
}

// Sorts the successors of each left colour by falling count. If 7 follows 3 ten times and 9
// follows it four times, m_ranks[3 * 256 + 7] is 0 and m_ranks[3 * 256 + 9] is 1. The inverse
// table is indexed by rank first, so m_inverseRanks[0 * 256 + 3] is 7. A rank whose pair never
// occurred maps to the left colour itself, which marks it as unused.
bool CCodec256Standard::RankPairs() {
    if (!m_ranks.Alloc(kPairs) || !m_inverseRanks.Alloc(kPairs)) return false;
    CMallocMemoryBlock<PairEntry> scratch;
    if (!scratch.Alloc(kColours)) return false;
    uint64_t* counts = GetCounts();
    for (int left = 0; left < kColours; ++left) {
        std::span<PairEntry> list(&m_pairs[left * kColours], kColours);
        ElementSort(list, scratch.Span(),
                    [](const PairEntry& a, const PairEntry& b) { return a.count > b.count; });
        for (int rank = 0; rank < kColours; ++rank) {
            const PairEntry& entry = list[rank];
            m_ranks[left * kColours + entry.colour] = static_cast<BYTE>(rank);
            m_inverseRanks[rank * kColours + left] =
                entry.count > 0 ? entry.colour : static_cast<BYTE>(left);
            // Supplies the symbol counts that CountRow left out; in the example rank 0 gains 10
            // and rank 1 gains 4.
            counts[rank] += entry.count;
        }
        // Equal neighbours are coded as runs, so at most 255 colours can follow a given one and
        // rank 255 stays unused.
        m_inverseRanks[255 * kColours + left] = static_cast<BYTE>(left);
    }
    // From here on EncodeRow refuses to count, as it needs the pairs.
    m_pairs.Free();
    return true;
}

bool CCodec256Standard::EndPass() {
    if (!CCodec256Base::EndPass()) return false;
    if (GetLastPass() != GetCountPass()) return true;
    if (m_pairs.IsEmpty() || !GetCounts()) return ReportError(kTextWrongMode);
    return RankPairs();
}

bool CCodec256Standard::BuildFastDecodeTable() {
    if (!m_table.Build(*this) || !BuildMultiLevelTables(15, 16, 20, 8, 10, 0, nullptr)) {
        return false;
    }
    FreeDecodeTables();
    return true;
}

bool CCodec256Standard::DecodeRow(int, const BYTE*, BYTE* out, CODED_ROW_RECORD* record,
                                  int width) {
    if (GetMode() != CoderMode::Coding) return ReportError(kTextWrongMode);
    if (!m_table.Exists() || m_inverseRanks.IsEmpty()) return ReportError(kTextBadFormat);
    CBitReader reader;
    if (!OpenRowReader(record, reader)) return false;
    CRowBuilder row(out, width);
    // Pixel 0 has no left neighbour to rank against, so it is read raw; an empty row has no such
    // byte.
    if (width > 0) {
        const auto first = static_cast<BYTE>(reader.Read(8));
        if (reader.IsOverrun() || !row.Literal(first)) return ReportError(kTextBadFormat);
    }
    const BYTE* inverse = m_inverseRanks.GetData();
    const bool decoded = DecodeTableRow(
        m_table.GetEntries(), *this, reader, row,
        [inverse](uint32_t rank, BYTE last) { return inverse[rank * kColours + last]; });
    if (!decoded) return false;
    SetSavedPosition(reader);
    return true;
}

// For each left colour, writes a count byte and that many colours by rank. The count runs to the
// last rank that differs from the left colour, so it is at most 255 and fits a byte. Successors 7
// and 9 of colour 3 are stored as 2, 7, 9; a colour without successors costs a single 0.
bool CCodec256Standard::Save() {
    if (!WriteVersion() || !SavePalette() || !WriteCodeLengthTable(0)) return false;
    if (m_inverseRanks.IsEmpty()) return ReportError(kTextWrongMode);
    for (int left = 0; left < kColours; ++left) {
        BYTE used = 0;
        BYTE colours[kColours];
        for (int rank = 0; rank < 255; ++rank) {
            colours[rank] = m_inverseRanks[rank * kColours + left];
            if (colours[rank] != left) used = static_cast<BYTE>(rank + 1);
        }
        if (!WriteBytes(&used, 1) || (used > 0 && !WriteBytes(colours, used))) return false;
    }
    return true;
}

bool CCodec256Standard::Load() {
    if (!ReadVersion() || !LoadPalette() || !ReadCodeLengthTable(kCodec256Symbols)) return false;
    if (!m_inverseRanks.Alloc(kPairs)) return false;
    for (int left = 0; left < kColours; ++left) {
        BYTE used = 0;
        BYTE colours[kColours];
        if (!ReadBytes(&used, 1) || (used > 0 && !ReadBytes(colours, used))) return false;
        // Ranks past the stored ones get the left colour again, the same mark that RankPairs uses.
        for (int rank = 0; rank < kColours; ++rank) {
            m_inverseRanks[rank * kColours + left] =
                rank < used ? colours[rank] : static_cast<BYTE>(left);
        }
    }
    return FinishLoad();
}

}  // namespace qmtrace
