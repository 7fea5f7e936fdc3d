/*
 * Builds one canonical Huffman code from symbol counts, writes symbols with it into a bit buffer
 * and reads them back through a table indexed by 16 bits. A coder begins the count pass, counts,
 * calls BuildCodes while still counting, begins the code pass, writes, then takes the bytes from
 * Finish. BuildCodes goes from counts to tree depths, pool slices and canonical bits; only the
 * depths of the tree reach the code. Decoding needs BuildDecodeTables and a bound source first.
 * Raw pointers such as m_counts and m_codeRecords are views into owning blocks and must be renewed
 * whenever their block is allocated again.
 */
#include "BasicBitmap/huffman/HuffmanCodeBase.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BasicBitmap/huffman/ElementSort.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

constexpr char kTextNoSuchOperation[] = "対応していない形式です。";
// Both the cap on the pool's first size and the step by which it grows, so a large alphabet starts
// with a bounded pool.
constexpr int kPoolGrowth = 1'000'000;
// Bytes added behind each buffer handed out; the sizes passed in by callers do not include them.
constexpr int kTailSpare = 4;

// The bits above position b of a byte, which a write at b keeps.
constexpr BYTE KeepAbove(int bitPosition) {
    // For b = 2 the mask is 0xF8; for b = 7 the shift leaves nothing in the byte, so a fresh byte
    // keeps no old bits.
    return static_cast<BYTE>(0xFF << (bitPosition + 1));
}

// `count` (0 ... 32) bits of a bit string, from bit `from` on; the bits of `tail` beyond
// `byteCount` bytes.
uint32_t TakeBits(const BYTE* bytes, int64_t byteCount, int64_t from, int count, BYTE tail = 0) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t bit = from + i;
        const int64_t index = bit / 8;
        // Bit 0 is the top bit of the first byte, and the result is right-aligned. With the single
        // byte 0xA5, from = 4, count = 8 and tail = 0xFF, the low half 5 is followed by four tail
        // bits: 0x5F.
        const uint32_t b = (((index < byteCount ? bytes[index] : tail)) >> (7 - bit % 8)) & 1;
        value = value << 1 | b;
    }
    return value;
}

}  // namespace

// Consumes nothing; `ahead` counts from the first unread bit. Past the end the bits come from
// m_tail, so a match alone does not prove that the data held them: compare with BitsLeft as well.
uint32_t CBitReader::PeekAhead(uint64_t ahead, int count) const {
    return TakeBits(m_data, static_cast<int64_t>(m_size), static_cast<int64_t>(m_consumed + ahead),
                    count, m_tail);
}

CHuffmanCodeBase::CHuffmanCodeBase() {
    Reset();
}

CHuffmanCodeBase::~CHuffmanCodeBase() = default;

// Drops the views, not the memory behind them. The kept code lengths, the palette, the prefix and
// long-code tables and the bit buffers stay as they are.
void CHuffmanCodeBase::Reset() {
    m_symbolCount = 0;
    m_counts = nullptr;
    m_codeRecords = nullptr;
    m_codePool = nullptr;
    m_codePoolSize = 0;
    m_mode = CoderMode::Counting;
    m_decodeSource = nullptr;
    m_fastTable16 = nullptr;
    m_fastTable32 = nullptr;
    m_shortTableSize = 0;
}

// The slots a class fills only where it is called: reaching one of the defaults is a fault of
// the caller, reported like a form the coder does not know.
int CHuffmanCodeBase::GetCodecType() const {
    return 0;
}

bool CHuffmanCodeBase::BuildShortDecodeTable() {
    return ReportError(kTextNoSuchOperation);
}

bool CHuffmanCodeBase::BuildLongDecodeTables() {
    return ReportError(kTextNoSuchOperation);
}

bool CHuffmanCodeBase::Save() {
    return ReportError(kTextNoSuchOperation);
}

bool CHuffmanCodeBase::Load() {
    return ReportError(kTextNoSuchOperation);
}

bool CHuffmanCodeBase::WriteBytes(const void*, uint32_t) {
    return ReportError(kTextNoSuchOperation);
}

bool CHuffmanCodeBase::ReadBytes(void*, uint32_t) {
    return ReportError(kTextNoSuchOperation);
}

bool CHuffmanCodeBase::GetStreamPosition(uint32_t*) {
    return ReportError(kTextNoSuchOperation);
}

bool CHuffmanCodeBase::Begin(int pass) {
    m_lastPass = pass;
    if (pass == GetCountPass()) {
        Reset();
        if (!AllocCounts(GetSymbolCount())) return false;
        m_mode = CoderMode::Counting;
    } else if (pass == GetCodePass()) {
        // From here BuildCodes does nothing, so the codes must be built before this pass begins.
        m_mode = CoderMode::Coding;
        // This also makes the new buffer the current one; a buffer given through SetBitBuffer has
        // to be set after Begin to be used in this pass.
        if (!CreateOwnBitBuffer()) return false;
    } else {
        m_mode = CoderMode::Idle;
    }
    return true;
}

bool CHuffmanCodeBase::CreateOwnBitBuffer() {
    auto buffer = Guarded([] { return std::make_unique<CBitOutputBuffer>(); });
    if (!buffer) return false;
    m_ownBitBuffer = std::move(buffer);
    m_currentBitBuffer = m_ownBitBuffer.get();
    return true;
}

void CHuffmanCodeBase::ReleaseOwnBitBufferObject() {
    // Compared before the reset, so that a buffer bound from outside stays bound while a pointer
    // to the dying one is cleared.
    if (m_currentBitBuffer == m_ownBitBuffer.get()) m_currentBitBuffer = nullptr;
    m_ownBitBuffer.reset();
}

bool CHuffmanCodeBase::AllocCounts(int symbolCount) {
    // Set before the allocation because the records, the pool and the decode tables all take their
    // size from it.
    m_symbolCount = symbolCount;
    m_counts = nullptr;
    if (symbolCount < 0) return ReportError(kTextNoSuchOperation);
    // PutSymbol only increments, so the counts have to start at zero.
    if (!m_countBlock.Alloc(symbolCount, Fill::Zero)) return false;
    m_counts = m_countBlock.GetData();
    return true;
}

bool CHuffmanCodeBase::AllocCodeRecords() {
    m_codeRecords = nullptr;
    // Zero-filled records mean length 0 for each symbol, that is, no code yet.
    if (!m_codeRecordBlock.Alloc(m_symbolCount, Fill::Zero)) return false;
    m_codeRecords = m_codeRecordBlock.GetData();
    return true;
}

bool CHuffmanCodeBase::AllocCodePool() {
    // A first guess: 256 symbols give (32 + 2) * 256 = 8704 bytes. It need not suffice, since
    // PutPoolByte enlarges the pool.
    int64_t size = (m_symbolCount / 8 + 2) * static_cast<int64_t>(m_symbolCount);
    if (size > kPoolGrowth) size = kPoolGrowth;
    if (size < 20) size = 120;
    m_codePool = nullptr;
    m_codePoolSize = 0;
    if (!m_codePoolBlock.Alloc(size, Fill::Zero)) return false;
    m_codePool = m_codePoolBlock.GetData();
    m_codePoolSize = static_cast<int>(size);
    return true;
}

bool CHuffmanCodeBase::PutPoolByte(uint32_t& position, BYTE value) {
    // Grows while some bytes are still free: a pool of 120 bytes is enlarged when position reaches
    // 111.
    if (static_cast<int64_t>(position) > m_codePoolSize - 10) {
        if (!m_codePoolBlock.ReAlloc(static_cast<int64_t>(m_codePoolSize) + kPoolGrowth)) {
            return false;
        }
        // The block may have moved. Code records therefore hold offsets while the pool is being
        // filled, and get pointers only when it has its final size.
        m_codePool = m_codePoolBlock.GetData();
        m_codePoolSize += kPoolGrowth;
    }
    m_codePool[position++] = value;
    return true;
}

bool CHuffmanCodeBase::ResetBits() {
    if (m_mode == CoderMode::Coding && m_currentBitBuffer) {
        m_currentBitBuffer->byteCount = 0;
        m_currentBitBuffer->bitPosition = 7;
    }
    return true;
}

int CHuffmanCodeBase::GetBytesWritten() const {
    if (!m_currentBitBuffer) return 0;
    // A partly used byte counts as a whole one: byteCount 3 with bitPosition 4 gives 4, with
    // bitPosition 7 it gives 3.
    return static_cast<int>(m_currentBitBuffer->byteCount) +
           (m_currentBitBuffer->bitPosition != 7 ? 1 : 0);
}

BYTE* CHuffmanCodeBase::AllocFromBlock(int bytes) {
    // Keeps the addition of the spare bytes below from overflowing an int.
    if (bytes < 0 || bytes > INT32_MAX - kTailSpare) {
        ReportError(kTextOutOfMemory);
        return nullptr;
    }
    if (!m_blockAllocator) {
        m_blockAllocator = Guarded([] { return std::make_unique<CByteBlockAllocator>(); });
        if (!m_blockAllocator) return nullptr;
        int64_t blockSize = m_blockSizeLimit;
        // The block size is settled at the first call only: the number of cells in the rectangle
        // when that is known and below the limit, otherwise the limit. A rectangle set later has
        // no effect on it. The product is taken in 64 bits so that large sides do not overflow.
        const int64_t area = static_cast<int64_t>(m_rectangle.rowCount) * m_rectangle.columnCount;
        if (m_rectangle.rowCount > 0 && m_rectangle.columnCount > 0 && area < blockSize) {
            blockSize = area;
        }
        m_blockAllocator->SetBlockSize(static_cast<int>(blockSize));
    }
    if (!m_blockAllocator->Alloc(bytes + kTailSpare, m_zeroFillRequest)) return nullptr;
    return m_blockAllocator->GetLastPiece();
}

BYTE* CHuffmanCodeBase::AllocDetachedBuffer(int bytes) {
    if (bytes < 0 || bytes > INT32_MAX - kTailSpare) {
        ReportError(kTextOutOfMemory);
        return nullptr;
    }
    CMallocMemoryBlock<BYTE> block;
    if (!block.Alloc(bytes + kTailSpare, Fill::Zero)) return nullptr;
    // Ownership passes to the caller; without the detach the block would release the memory on
    // return.
    return block.Detach();
}

bool CHuffmanCodeBase::TrimBlock() {
    return !m_blockAllocator || m_blockAllocator->TrimLastBlock();
}

// Copies the bytes and leaves the bit buffer unchanged, so the next independent run of codes needs
// ResetBits. Null means failure: even an empty stream asks for the spare bytes.
BYTE* CHuffmanCodeBase::Finish(FinishTarget where) {
    if (m_mode != CoderMode::Coding || !m_currentBitBuffer) return nullptr;
    const int written = GetBytesWritten();
    const int bitPosition = m_currentBitBuffer->bitPosition;
    int fill = 0;
    if (!IsUnfilled()) {
        // The unused low bits of the last byte already serve as look-ahead, so only the rest of
        // one longest code needs whole bytes. With bitPosition 2 and a longest code of 16 bits, 3
        // bits are free, 13 are needed and fill is 2.
        const int free = bitPosition == 7 ? 0 : bitPosition + 1;
        const int need = std::max(0, GetMaxCodeLength() - free);
        fill = (need + 7) / 8;
    }
    const int size = written + fill;
    BYTE* buffer = where == FinishTarget::Detached ? AllocDetachedBuffer(size)
                   : where == FinishTarget::Block  ? AllocFromBlock(size)
                                                   : nullptr;
    // An error pending from earlier also ends the pass without a result, even when the allocation
    // succeeded.
    if (IsErrorPending() || !buffer) return nullptr;
    if (written > 0) std::memcpy(buffer, m_currentBitBuffer->bytes.GetData(), written);
    if (!IsUnfilled()) {
        if (written > 0 && bitPosition != 7) {
            // Sets the bits not yet written, from bitPosition down: position 2 gives the mask
            // 0x07.
            buffer[written - 1] |= static_cast<BYTE>((1 << (bitPosition + 1)) - 1);
        }
        std::memset(buffer + written, 0xFF, fill);
    }
    return buffer;
}

void CHuffmanCodeBase::PutByteBits(BYTE bits, int length, BitCursor& out) {
    BYTE* byte = out.base + out.byteIndex;
    const int b = out.bitPosition;
    // The left part of the code goes into the rest of this byte, the remainder into the next one.
    // With b = 2 and the code 10110, byte 0 receives 101 and byte 1 starts with 10; the cursor
    // moves to bit 5 of byte 1.
    byte[0] = static_cast<BYTE>((bits >> (7 - b)) | (byte[0] & KeepAbove(b)));
    // Assigned, not merged, so the buffer need not be cleared beforehand; this is why the
    // following byte must exist even when the code ends in this one.
    byte[1] = static_cast<BYTE>(bits << (b + 1));
    int next = b - length;
    if (next < 0) {
        next += 8;
        ++out.byteIndex;
    }
    out.bitPosition = static_cast<int8_t>(next);
}

void CHuffmanCodeBase::PutTwoBytes(const BYTE* bits, int length, BitCursor& out) {
    BYTE* byte = out.base + out.byteIndex;
    const int b = out.bitPosition;
    byte[0] = static_cast<BYTE>((bits[0] >> (7 - b)) | (byte[0] & KeepAbove(b)));
    byte[1] = static_cast<BYTE>((bits[0] << (b + 1)) | (bits[1] >> (7 - b)));
    byte[2] = static_cast<BYTE>(bits[1] << (b + 1));
    // At least 9 bits are written, so one byte boundary is always crossed. With b = 2 and length
    // 12, next is -2, which becomes bit 6 one byte further on.
    ++out.byteIndex;
    int next = b + 8 - length;
    if (next < 0) {
        next += 8;
        ++out.byteIndex;
    }
    out.bitPosition = static_cast<int8_t>(next);
}

void CHuffmanCodeBase::PutLongCode(const CodeRecord& code, BitCursor& out) {
    // A code of 20 bits goes out in pieces of 8, 8 and 4 bits; each piece continues at the cursor
    // the last one left.
    for (int done = 0, i = 0; done < code.length; done += 8, ++i) {
        PutByteBits(code.bits[i], std::min(8, code.length - done), out);
    }
}

bool CHuffmanCodeBase::KeepCodeLengths() {
    if (m_codeLengths.GetCount() != m_symbolCount) {
        if (!m_codeLengths.Alloc(m_symbolCount, Fill::Zero)) return false;
    }
    for (int s = 0; s < m_symbolCount; ++s) {
        // Lengths are kept in bytes, so a longer code is recorded as 255. This copy outlives the
        // code records.
        m_codeLengths[s] = static_cast<BYTE>(std::min(m_codeRecords[s].length, 255));
    }
    return true;
}

namespace {

// Nodes link by index into one vector, with -1 for none. Leaves come first and merged nodes
// follow, so a parent has a higher index than its children.
struct TreeNode {
    int32_t symbol = 0;
    uint64_t count = 0;
    int32_t previous = -1, next = -1;
    int32_t childA = -1, childB = -1;
    int32_t parent = -1;
};

// A zero count comes after every non-zero count.
bool CountPrecedes(const TreeNode& a, const TreeNode& b) {
    return a.count != 0 && (b.count == 0 || a.count < b.count);
}

struct CanonicalRecord {
    int32_t length = 0;
    int32_t symbol = 0;
};

bool LengthPrecedes(const CanonicalRecord& a, const CanonicalRecord& b) {
    if (a.length == 0) return false;
    if (b.length == 0) return true;
    return a.length < b.length || (a.length == b.length && a.symbol < b.symbol);
}

// The records of `n` symbols in `LengthPrecedes` order. That order is total on the coded symbols
// and puts the uncoded ones last, so a counting sort by length over the symbols in rising order
// gives the same sequence as any sort; with thousands of symbols per coder it is the cheaper one.
std::vector<CanonicalRecord> SortByLength(const CodeRecord* codes, int n) {
    std::vector<CanonicalRecord> records(n);
    int longest = 0;
    int shortest = 0;
    for (int s = 0; s < n; ++s) {
        records[s] = {codes[s].length, s};
        longest = std::max(longest, codes[s].length);
        shortest = std::min(shortest, codes[s].length);
    }
    // A negative length cannot index the counting table, so such input takes the comparison sort.
    if (shortest < 0) {
        std::vector<CanonicalRecord> scratch(n);
        ElementSort(std::span(records), std::span(scratch), LengthPrecedes);
        return records;
    }
    // starts[l]: where the symbols of length l begin; the uncoded ones follow the longest.
    std::vector<int> starts(static_cast<size_t>(longest) + 2, 0);
    for (int s = 0; s < n; ++s) ++starts[codes[s].length == 0 ? longest + 1 : codes[s].length];
    int at = 0;
    // Turns counts into start positions. Lengths 2, 0, 1, 2 count as 1, 2, 1 for length 1, length
    // 2 and uncoded, which gives the starts 0, 1, 3 and the symbol order 2, 0, 3, 1.
    for (int& start : starts) {
        const int count = start;
        start = at;
        at += count;
    }
    for (int s = 0; s < n; ++s) {
        const int length = codes[s].length;
        records[starts[length == 0 ? longest + 1 : length]++] = {length, s};
    }
    return records;
}

// Merges the two waiting nodes of least count into a new one until one node is left; the waiting
// nodes are a list in rising count, the first `used` nodes are its leaves. Returns the root.
int MergeLeastCounts(std::vector<TreeNode>& nodes, int used) {
    // Needs at least two leaves: the first round reads the head's successor without a check.
    // Counts 1, 1, 2, 4 merge to 2, then 4, then 8, and the leaves end at depths 3, 3, 2, 1.
    for (int i = 0; i < used; ++i) {
        nodes[i].previous = i - 1;
        nodes[i].next = i + 1 < used ? i + 1 : -1;
    }
    int head = 0;
    int merged = used;
    int lastMerged = -1;
    for (;;) {
        const int first = head;
        const int second = nodes[first].next;
        const uint64_t sum = nodes[first].count + nodes[second].count;
        const int rest = nodes[second].next;
        TreeNode& parent = nodes[merged];
        parent.count = sum;
        parent.childA = first;
        parent.childB = second;
        nodes[first].parent = nodes[second].parent = merged;
        if (rest == -1) return merged;

        // The merged node goes after every node of a count up to its own. Sums only grow, so
        // the search may start at the node merged before, when it is still waiting.
        const bool resume = lastMerged != -1 && lastMerged != first && lastMerged != second;
        int before = resume ? lastMerged : rest;
        int last = -1;
        // On equal counts the merged node goes behind the older ones, which are then merged first;
        // this keeps the longest code as short as the counts permit.
        while (before != -1 && nodes[before].count <= sum) {
            last = before;
            before = nodes[before].next;
        }
        nodes[rest].previous = -1;
        if (last == -1) {
            parent.previous = -1;
            parent.next = rest;
            nodes[rest].previous = merged;
            head = merged;
        } else {
            parent.previous = last;
            parent.next = before;
            nodes[last].next = merged;
            if (before != -1) nodes[before].previous = merged;
            head = rest;
        }
        lastMerged = merged;
        ++merged;
    }
}

}  // namespace

bool CHuffmanCodeBase::BuildTree(std::vector<int>& depths) {
    const int symbolCount = m_symbolCount;
    std::vector<TreeNode> nodes(static_cast<size_t>(2) * symbolCount + 2);
    std::vector<TreeNode> scratch(symbolCount);
    for (int symbol = 0; symbol < symbolCount; ++symbol) {
        nodes[symbol].symbol = symbol;
        nodes[symbol].count = m_counts[symbol];
    }
    // Zero counts end up last, so the symbols to be coded are the first `used` nodes.
    ElementSort(std::span(nodes).first(symbolCount), std::span(scratch), CountPrecedes);

    int used = 0;
    for (int i = 0; i < symbolCount; ++i) {
        if (nodes[i].count != 0) used = i + 1;
    }
    // A lone counted symbol is paired with an uncounted one so that it gets depth 1 instead of 0.
    // Counts 0, 5, 0 give symbol 1 a one-bit code and the others none.
    used = std::min(std::max(used, 2), symbolCount);
    depths.assign(symbolCount, 0);
    if (used < 2) {
        // A one-symbol alphabet: the symbol, when it occurs, has the one-bit code.
        if (used == 1 && nodes[0].count != 0) depths[nodes[0].symbol] = 1;
        return true;
    }

    const int root = MergeLeastCounts(nodes, used);
    std::vector<int> nodeDepth(root + 1, 0);
    // Going down from the root, the depth of a node is known before its children need it, because
    // children have lower indices.
    for (int node = root; node >= used; --node) {
        nodeDepth[nodes[node].childA] = nodeDepth[nodes[node].childB] = nodeDepth[node] + 1;
    }
    for (int i = 0; i < used; ++i) {
        // The uncounted partner of a lone symbol, and both leaves when nothing was counted, keep
        // depth 0 and get no code.
        if (nodes[i].count != 0) depths[nodes[i].symbol] = nodeDepth[i];
    }
    return true;
}

bool CHuffmanCodeBase::WriteCodePaths(const std::vector<int>& depths) {
    if (!AllocCodeRecords() || !AllocCodePool()) return false;
    // Each code gets its slice of the pool; the canonical step writes the bits.
    uint32_t position = 0;
    for (int s = m_symbolCount - 1; s >= 0; --s) {
        const int length = depths[s];
        m_codeRecords[s].length = length;
        m_codeRecords[s].poolOffset = static_cast<int32_t>(position);
        for (int i = 0; i < (length + 7) / 8; ++i) {
            if (!PutPoolByte(position, 0)) return false;
        }
    }
    // Cuts the pool to the bytes used, but at least one when no symbol has a code. This may move
    // it too, so the bit pointers are set only afterwards.
    if (!m_codePoolBlock.ReAlloc(std::max<uint32_t>(position, 1))) return false;
    m_codePool = m_codePoolBlock.GetData();
    m_codePoolSize = static_cast<int>(m_codePoolBlock.GetCount());
    for (int s = 0; s < m_symbolCount; ++s) {
        m_codeRecords[s].bits = m_codePool + m_codeRecords[s].poolOffset;
    }
    return true;
}

bool CHuffmanCodeBase::BuildCodes() {
    // Outside the counting mode the existing codes stand and the call succeeds without work.
    if (m_mode != CoderMode::Counting) return true;
    if (!m_counts) return ReportError(kTextNoSuchOperation);
    const bool built = Guarded([&] {
        std::vector<int> depths;
        return BuildTree(depths) && WriteCodePaths(depths);
    });
    return built && AssignCanonicalCodes();
}

bool CHuffmanCodeBase::AssignCanonicalCodes() {
    const int n = m_symbolCount;
    const bool assigned = Guarded([&] {
        const std::vector<CanonicalRecord> records = SortByLength(m_codeRecords, n);

        std::vector<BYTE> code;  // one byte, 0 or 1, per bit of the running code
        int coded = 0;
        for (const CanonicalRecord& record : records) {
            // Uncoded symbols are sorted last, so the first one ends the list.
            if (record.length == 0) break;
            if (coded > 0) {
                // The previous code plus one, then 0 bits up to the new length; a carry out of the
                // first bit is dropped.
                for (int i = static_cast<int>(code.size()) - 1; i >= 0; --i) {
                    if (code[i] == 0) {
                        code[i] = 1;
                        break;
                    }
                    code[i] = 0;
                }
            }
            // Lengths never fall along the sorted list, so this only appends zeros. Lengths 1, 2,
            // 2 give 0, then 0 + 1 = 1 extended to 10, then 11.
            code.resize(record.length, 0);
            CodeRecord& target = m_codeRecords[record.symbol];
            std::memset(target.bits, 0, (record.length + 7) / 8);
            for (int i = 0; i < record.length; ++i) {
                if (code[i]) target.bits[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
            }
            ++coded;
            // The order is by length, so after the loop these two hold the last symbol and the
            // greatest length.
            m_lastCodedSymbol = record.symbol;
            m_longestCodeLength = record.length;
        }
        // A lone code consists of a 1 bit, not the 0 the loop gave it.
        if (coded == 1) m_codeRecords[m_lastCodedSymbol].bits[0] = 0x80;
        if (coded == 0) m_lastCodedSymbol = m_longestCodeLength = 0;
        return true;
    });
    return assigned && KeepCodeLengths();
}

bool CHuffmanCodeBase::BuildDecodeTables() {
    // A narrow entry has 11 bits for the symbol and 5 for the length, enough for 2048 symbols and
    // lengths up to 16. Since 31 is never a stored length, all ones can stand for a miss.
    const bool narrow = m_symbolCount < kWideAlphabet;
    m_fastTable16 = nullptr;
    m_fastTable32 = nullptr;
    const int entryBytes = narrow ? 2 : 4;
    if (m_fastTableBlock.GetCount() != int64_t{kFastTableSize} * entryBytes &&
        !m_fastTableBlock.Alloc(int64_t{kFastTableSize} * entryBytes)) {
        return false;
    }
    // Index ranges that no code covers stay misses; without code records the whole table does.
    m_fastTableBlock.FillBytes(0xFF);
    BYTE* table = m_fastTableBlock.GetData();
    auto* table16 = reinterpret_cast<uint16_t*>(table);
    auto* table32 = reinterpret_cast<uint32_t*>(table);
    for (int s = 0; s < m_symbolCount && m_codeRecords; ++s) {
        const CodeRecord& code = m_codeRecords[s];
        if (code.length < 1) continue;
        int length = code.length;
        uint32_t entry16 = static_cast<uint32_t>(s) | static_cast<uint32_t>(length) << 11;
        uint32_t entry32 = static_cast<uint32_t>(s) | static_cast<uint32_t>(length) << 24;
        // Only the first 16 bits of a long code fit the index, so its slot is marked as a miss and
        // the search takes over.
        if (length > kFastTableBits) {
            entry16 = 0xFFFF;
            entry32 = 0xFFFFFFFF;
            length = kFastTableBits;
        }
        uint32_t first = static_cast<uint32_t>(code.bits[0]) << 8;
        // A code of up to 8 bits owns just one byte of the pool, so the second may be read only
        // for longer ones.
        if (length > 8) first |= code.bits[1];
        first &= 0xFFFFu << (kFastTableBits - length) & 0xFFFF;
        // Each index that starts with the code gets its entry. The code 101 starts at 0xA000 and
        // fills 8192 entries, up to 0xBFFF.
        const uint32_t span = 1u << (kFastTableBits - length);
        for (uint32_t i = 0; i < span; ++i) {
            if (narrow) {
                table16[first + i] = static_cast<uint16_t>(entry16);
            } else {
                table32[first + i] = entry32;
            }
        }
    }
    // Exactly one of the two pointers is set, and only once the table is full; the lookup chooses
    // the entry form by it.
    if (narrow) {
        m_fastTable16 = table16;
    } else {
        m_fastTable32 = table32;
    }
    return true;
}

bool CHuffmanCodeBase::MatchesCodeBits(const BYTE* bits, int fromBit, int length, uint64_t ahead,
                                       const CBitReader& reader) const {
    const int64_t codeBytes = (length + 7) / 8;
    // Compares up to 32 bits at a time without consuming: a 40-bit code takes a step of 32 and one
    // of 8. `ahead` corresponds to bit fromBit of the code, so a prefix already consumed can be
    // left out.
    for (int done = fromBit; done < length; done += 32) {
        const int count = std::min(32, length - done);
        if (TakeBits(bits, codeBytes, done, count) !=
            reader.PeekAhead(ahead + static_cast<uint64_t>(done - fromBit), count)) {
            return false;
        }
    }
    return true;
}

int CHuffmanCodeBase::DecodeSymbolSlow(bool noSearch) {
    CBitReader* reader = m_decodeSource;
    if (!reader || !HasFastTable()) return -1;
    int symbol = 0;
    int length = 0;
    if (LookUpFast(reader->Peek(kFastTableBits), &symbol, &length)) {
        // Near the end the peeked bits may include tail bits; a code that needs them is refused.
        if (static_cast<uint64_t>(length) > reader->BitsLeft()) return -1;
        reader->Skip(length);
        return symbol;
    }
    if (noSearch || m_symbolCount < 1 || !m_codeRecords) return -1;
    for (int s = 0; s < m_symbolCount; ++s) {
        const CodeRecord& code = m_codeRecords[s];
        // The table would have found a code of up to 16 bits, so only longer ones are worth
        // comparing.
        if (code.length <= kFastTableBits) continue;
        if (static_cast<uint64_t>(code.length) > reader->BitsLeft()) continue;
        if (!MatchesCodeBits(code.bits, 0, code.length, 0, *reader)) continue;
        // The code is consumed only after a full match, in steps of at most 32 bits.
        for (int left = code.length; left > 0; left -= 32) reader->Skip(std::min(left, 32));
        return s;
    }
    return -1;
}

void CHuffmanCodeBase::FreeDecodeTables() {
    m_fastTableBlock.Free();
    m_fastTable16 = nullptr;
    m_fastTable32 = nullptr;
    // The records go as well, so writing symbols or searching for long codes needs them to be set
    // up again.
    FreeCodeRecords();
}

void CHuffmanCodeBase::FreeCodeRecords() {
    m_codeRecordBlock.Free();
    m_codeRecords = nullptr;
}

bool CHuffmanCodeBase::AllocPalette(int count) {
    // Releasing the old palette first means that a failure below leaves an empty one with count 0.
    FreePalette();
    if (count < 0) return ReportError(kTextNoSuchOperation);
    if (count > 0 && !m_palette.Alloc(count, Fill::Zero)) return false;
    m_paletteCount = count;
    return true;
}

void CHuffmanCodeBase::FreePalette() {
    m_palette.Free();
    m_paletteCount = 0;
}

bool CHuffmanCodeBase::SetPalette(int count, const uint32_t* entries) {
    if (!AllocPalette(count)) return false;
    // The old palette is already released here, so entries must not point into this object's own
    // palette. With count 0 it is not read and may be null.
    if (count > 0) std::memcpy(m_palette.GetData(), entries, sizeof(uint32_t) * count);
    return true;
}

}  // namespace qmtrace
