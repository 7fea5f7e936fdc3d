/*
 * Manages the tables and passes of the full-colour codecs. A counting pass builds the index from
 * difference triples to cube symbols and readies the channel coders, EndPass builds the
 * sub-coders' codes, and the coding pass points the sub-coders at the codec's own bit buffer. For
 * decoding, inverse tables turn cube symbols back into triples, in a form chosen by the dimension.
 * Encoder index and inverse tables take their numbering from ForEachCubeTriple, so a change to its
 * order must hold for both and breaks data already coded.
 */
#include "BasicBitmap/codec/CodecFullColor.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

// Visits the cube's triples in symbol order: shell by shell (the largest magnitude r), and within
// a shell d0, d1, d2 from -r to r with d2 innermost.
template <class Visit>
void ForEachCubeTriple(int level, Visit visit) {
    int symbol = 0;
    // Symbol 0 is the zero triple and shell 1 takes symbols 1 to 26. A triple keeps its symbol at
    // every level that contains it, since larger shells only follow.
    for (int r = 0; r <= level; ++r) {
        for (int d0 = -r; d0 <= r; ++d0) {
            const bool outer0 = d0 == -r || d0 == r;
            for (int d1 = -r; d1 <= r; ++d1) {
                const bool outer1 = outer0 || d1 == -r || d1 == r;
                // With d0 or d1 at its limit the whole line of d2 lies on the shell; otherwise
                // only its two ends do.
                if (outer1) {
                    for (int d2 = -r; d2 <= r; ++d2) visit(symbol++, d0, d1, d2);
                } else {
                    visit(symbol++, d0, d1, -r);
                    if (r != 0) visit(symbol++, d0, d1, r);
                }
            }
        }
    }
}

// The packed signed form of a triple: added to a pixel read as a little-endian word it adds the
// three differences to its bytes 0, 1, 2.
constexpr uint32_t PackSigned(int d0, int d1, int d2) {
    // Borrows are kept on purpose: (-1, 0, 0) packs to 0xFFFFFF, and added to pixel bytes 5, 0, 0
    // it gives 0x1000004, whose low three bytes are 4, 0, 0. The carry lands in byte 3, outside
    // the pixel.
    return static_cast<uint32_t>(d0 + 256 * d1 + 65536 * d2) & 0xFFFFFF;
}

// Here each byte stands alone: (-1, 0, 0) gives 0x0000FF, so these words must not be added to a
// whole pixel like the signed form.
constexpr uint32_t PackBytes(int d0, int d1, int d2) {
    return static_cast<uint32_t>(d0 & 0xFF) | static_cast<uint32_t>(d1 & 0xFF) << 8 |
           static_cast<uint32_t>(d2 & 0xFF) << 16;
}

}  // namespace

int CChannelHuffmanCoder::GetSymbolCount() const {
    return GetOwner()->GetChannelSymbolCount();
}

bool CChannelHuffmanCoder::BuildShortDecodeTable() {
    return BuildShortTable(kShortTableBits);
}

bool CChannelHuffmanCoder::BuildLongDecodeTables() {
    return BuildMultiLevelTables(15, 12, 15, 4, 12, 0, nullptr);
}

bool CFullColorSubCoder::WriteBytes(const void* data, uint32_t count) {
    return m_owner->WriteBytes(data, count);
}

bool CFullColorSubCoder::ReadBytes(void* data, uint32_t count) {
    return m_owner->ReadBytes(data, count);
}

bool CFullColorSubCoder::GetStreamPosition(uint32_t* position) {
    return m_owner->GetStreamPosition(position);
}

int CColorCubeHuffmanCoder::GetSymbolCount() const {
    return CubeSizeOfLevel(GetOwner()->GetCodecParam1()) + kExtraSymbols;
}

bool CColorCubeHuffmanCoder::UsesWideTables() const {
    const int options = GetOwner()->GetCodecParam4();
    return (options & 8) == 0 && (options & 2) != 0;
}

bool CColorCubeHuffmanCoder::BuildShortDecodeTable() {
    return BuildShortTable(UsesWideTables() ? 15 : 10);
}

bool CColorCubeHuffmanCoder::BuildLongDecodeTables() {
    const int level = GetOwner()->GetCodecParam1();
    if (!IsFullColorLevel(level)) return ReportError(kTextBadFormat);
    const int firstLevel = FirstLevelBitsOfLevel(level);
    return UsesWideTables() ? BuildMultiLevelTables(15, 16, 22, 8, firstLevel, 0, nullptr)
                            : BuildMultiLevelTables(15, 11, 17, 8, firstLevel, 0, nullptr);
}

// A narrow entry holds the code length less one above the 12 symbol bits, so symbol 0 with a
// one-bit code is stored as 0, just like a prefix without a code. The code length of symbol 0
// tells the two apart.
uint32_t DecodeZeroShortEntry(const CHuffmanCodeBase& coder, CBitReader& reader) {
    const BYTE* lengths = coder.GetCodeLengths();
    if (!lengths || lengths[0] != 1) return CHuffmanCodeBase::kNoLongCode;
    reader.Skip(1);
    return 0;
}

CCodecFullColor::CCodecFullColor() {
    // The first three slots point into this object's own channel coders, which in turn point back
    // to it.
    for (int k = 0; k < kFullColorChannels; ++k) {
        m_channelCoders[k].SetOwner(this);
        m_coders[k] = &m_channelCoders[k];
    }
}

CCodecFullColor::~CCodecFullColor() = default;

int CCodecFullColor::GetSymbolCount() const {
    // At level 8 with 8 escapes this is 4913 + 8 + 12 = 4933.
    return GetCubeSize() + GetEscapeCount() + 12;
}

int CCodecFullColor::SetCodecParam1(int level) {
    // The tables of the cube belong to the level they were built for.
    if (level != m_level) {
        FreeSymbolIndex();
        FreeInverseTables();
    }
    m_level = level;
    m_cubeSize = CubeSizeOfLevel(level);
    // Returns the values per axis, 17 for level 8. The 64-bit product keeps an unchecked, huge
    // level from overflowing in the multiplication.
    return static_cast<int>(2 * static_cast<int64_t>(level) + 1);
}

int CCodecFullColor::GetRowMode(const BYTE* previousRow) const {
    if (m_mode < 200 || previousRow) return m_mode;
    // Only the family changes and the last two digits stay: 215 becomes 115.
    return 100 + m_mode % 100;
}

bool CCodecFullColor::HasUpperReference(int rowMode, const BYTE* previousRow) const {
    if (!previousRow) return false;
    if (rowMode >= 200 && rowMode <= 399) return true;
    return m_vertical != 0;
}

bool CCodecFullColor::BuildSymbolIndex() {
    if (!m_symbolIndex.IsEmpty()) return true;
    const int n = m_level;
    if (!IsFullColorLevel(n)) return ReportError(kTextBadFormat);
    // Each axis needs the values 0 to 2n. At level 8 that is 0 to 16, so b is 5 and the highest
    // index is 16 << 10 | 16 << 5 | 16 = 16912, which makes 16913 entries. Index values that match
    // no triple stay 0.
    const int b = n == 0 ? 0 : std::bit_width(static_cast<unsigned>(2 * n));
    m_indexBits = b;
    const int64_t entries = (int64_t{2 * n} << 2 * b | int64_t{2 * n} << b | 2 * n) + 1;
    if (!m_symbolIndex.Alloc(entries, Fill::Zero)) return false;
    uint16_t* index = m_symbolIndex.GetData();
    ForEachCubeTriple(n, [&](int symbol, int d0, int d1, int d2) {
        // The largest cube, 31^3 = 29791 symbols at level 15, still fits 16 bits.
        index[(d0 + n) << 2 * b | (d1 + n) << b | (d2 + n)] = static_cast<uint16_t>(symbol);
    });
    return true;
}

bool CCodecFullColor::BuildInverseTables() {
    if (m_dimension != 1 && m_dimension != 2) return true;
    CMallocMemoryBlock<uint32_t>& table = m_dimension == 1 ? m_inverse1D : m_inverse2D;
    // A table that exists fits the current level, because SetCodecParam1 frees it when the level
    // changes.
    if (!table.IsEmpty()) return true;
    if (!IsFullColorLevel(m_level)) return ReportError(kTextBadFormat);
    if (!table.Alloc(CubeSizeOfLevel(m_level))) return false;
    uint32_t* entries = table.GetData();
    const bool oneDimensional = m_dimension == 1;
    ForEachCubeTriple(m_level, [&](int symbol, int d0, int d1, int d2) {
        entries[symbol] = oneDimensional ? PackSigned(d0, d1, d2) : PackBytes(d0, d1, d2);
    });
    return true;
}

void CCodecFullColor::FreeInverseTables() {
    m_inverse1D.Free();
    m_inverse2D.Free();
}

bool CCodecFullColor::BuildDecodeTables() {
    if (UsesOwnCoder()) {
        if (!BuildInverseTables() || !CHuffmanCodeBase::BuildDecodeTables()) return false;
    }
    for (int i = 0; i < GetSubCoderCount(); ++i) {
        if (!m_coders[i]->BuildDecodeTables()) return false;
    }
    return true;
}

// An idle codec returns before the level check; in the other modes a level outside the tables'
// range fails here, before a row is touched.
bool CCodecFullColor::BeginPass() {
    if (GetMode() == CoderMode::Idle) return true;
    if (!IsFullColorLevel(m_level)) return ReportError(kTextBadFormat);
    m_cubeSize = CubeSizeOfLevel(m_level);
    const int subCoders = GetSubCoderCount();
    if (GetLastPass() == GetCountPass()) {
        if (!BuildSymbolIndex()) return false;
        for (int i = 0; i < subCoders; ++i) m_coders[i]->Reset();
        for (int i = 0; i < subCoders; ++i) {
            if (!m_coders[i]->AllocCounts(m_coders[i]->GetSymbolCount())) return false;
            m_coders[i]->SetMode(CoderMode::Counting);
        }
        return true;
    }
    if (GetLastPass() == GetCodePass()) {
        for (int i = 0; i < subCoders; ++i) m_coders[i]->SetMode(CoderMode::Coding);
        // All coders write to one buffer, so escape magnitudes can sit between the codec's own
        // symbols in a row.
        for (int i = 0; i < subCoders; ++i) m_coders[i]->SetBitBuffer(GetBitBuffer());
    }
    return true;
}

bool CCodecFullColor::EndPass() {
    if (GetMode() == CoderMode::Idle) return true;
    if (GetMode() == CoderMode::Coding) {
        FreeSymbolIndex();
        // The shared bit buffer goes with the pass.
        for (int i = 0; i < GetSubCoderCount(); ++i) m_coders[i]->SetBitBuffer(nullptr);
    }
    if (!CRasterCodec::EndPass()) return false;
    // The sub-coders follow once the base has ended its pass, and one failure fails the pass.
    for (int i = 0; i < GetSubCoderCount(); ++i) {
        if (!m_coders[i]->BuildCodes()) return false;
    }
    return true;
}

bool CCodecFullColor::EncodeRow(int, int, const BYTE* previousRow, const BYTE* row, int width) {
    if (m_dimension == 1) return EncodeRow1D(row, width);
    return EncodeRow2D(previousRow, row, width);
}

bool CCodecFullColor::DecodeRow(int bitsPerPixel, const BYTE* previousRow, BYTE* out,
                                CODED_ROW_RECORD* record, int width) {
    // Builds the table on demand, as BuildDecodeTables skips it when the codec does not use its
    // own coder. Later rows find it in place.
    if (!BuildInverseTables()) return false;
    if (m_dimension == 1) return DecodeRow1D(bitsPerPixel, previousRow, out, record, width);
    return DecodeRow2D(bitsPerPixel, previousRow, out, record, width);
}

bool CCodecFullColor::OnRowDecoded(int, const BYTE*, BYTE*, const CODED_ROW_RECORD*, int, int) {
    return true;
}

// Mode 100 with the vertical flag at 0 makes HasUpperReference false for every row, so no row
// depends on the one above.
CCodecFullColor1D::CCodecFullColor1D() {
    SetDimension(1);
    SetModeNumber(100);
    SetVerticalFlag(0);
}

}  // namespace qmtrace
