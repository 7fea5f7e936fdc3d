/*
 * Provides memory for coders in two forms. The block allocator serves pieces from its newest block
 * and opens another when the rest is too small. The byte stream packs bit fields through a byte
 * index and a count of free bits, and writing and reading share that position, so a buffer does
 * one at a time.
 */
#include "BasicBitmap/huffman/CoderMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/ErrorRecord.h"

namespace qmtrace {

bool CBlockAllocator::Alloc(int count, bool zeroFill) {
    // An empty request succeeds but leaves GetLastPiece at the previous piece.
    if (count == 0) return true;
    if (count < 0 || count > INT32_MAX - 7) return ReportError(kTextOutOfMemory);
    // 13 becomes 16; the limit above keeps the + 7 from overflowing.
    const int need = (count + 7) / 8 * 8;
    if (need <= m_freeInBlock) {
        m_pieceOffset = m_usedInBlock;
        m_usedInBlock += need;
        m_freeInBlock -= need;
    } else {
        TrimLastBlock();
        // A request larger than the usual block gets a block of its own size.
        const int size = std::max(GetBlockElements(), need);
        BYTE* block = AllocBlock(size, zeroFill);
        if (IsErrorPending() || !block) {
            if (block) FreeBlock(&block);
            return false;
        }
        const bool added = Guarded([&] {
            m_blocks.push_back(block);
            return true;
        });
        if (!added) {
            // The block is not in the list yet, so FreeAllBlocks would never reach it.
            FreeBlock(&block);
            return ReportError(kTextOutOfMemory);
        }
        m_pieceOffset = 0;
        m_usedInBlock = need;
        m_freeInBlock = size - need;
    }
    m_lastPiece = m_blocks.back() + static_cast<size_t>(m_pieceOffset) * GetElementSize();
    return true;
}

bool CBlockAllocator::TrimLastBlock() {
    // Shrinking in place is not something the heap promises; the pieces handed out must never
    // move, so the block keeps its memory and only stops serving pieces.
    m_freeInBlock = 0;
    return true;
}

// Calls the virtual FreeBlock, so a derived class must run this in its own destructor; in the base
// destructor the override is gone.
void CBlockAllocator::FreeAllBlocks() {
    for (BYTE*& block : m_blocks) FreeBlock(&block);
    m_blocks.clear();
    m_freeInBlock = m_usedInBlock = m_pieceOffset = 0;
    m_lastPiece = nullptr;
}

int CBlockAllocator::GetBlockElements() const {
    return std::max(1, m_blockSize / GetElementSize());
}

BYTE* CByteBlockAllocator::AllocBlock(int count, bool zeroFill) {
    CMallocMemoryBlock<BYTE> block;
    if (!block.Alloc(count, zeroFill ? Fill::Zero : Fill::None)) return nullptr;
    return block.Detach();
}

void CByteBlockAllocator::FreeBlock(BYTE** block) {
    std::free(*block);
    *block = nullptr;
}

void CByteStreamBuffer::Reset() {
    m_bytes.Free();
    m_bytes.SetGrowth(1000, 1000);
    m_byteIndex = -1;
    m_bitCount = 0;
    m_growthStep = 1000;
    m_readData = nullptr;
    m_readSize = 0;
}

// `m_bitCount` is the number of free low bits in the current byte. From empty, 3 bits of 5 give A0
// with 5 free; 6 bits of 51 then give B9 80 with 7 free.
bool CByteStreamBuffer::PutBits(int count, BYTE value) {
    if (count == 0) return true;
    // Room is made ahead because the byte after the current one is written on every call, even
    // when the field does not reach it.
    if (m_bytes.GetCount() < m_byteIndex + 1 + 8) {
        m_bytes.SetGrowth(m_growthStep, m_growthStep);
        const int64_t old = m_bytes.GetCount();
        if (!m_bytes.Reserve(m_bytes.GetCount() + m_growthStep)) return false;
        std::memset(m_bytes.GetData() + old, 0, static_cast<size_t>(m_bytes.GetCount() - old));
    }
    BYTE* bytes = m_bytes.GetData();
    const int v = (value << (8 - count)) & 0xFF;
    const int k = m_bitCount;
    if (k > 0) {
        bytes[m_byteIndex] = static_cast<BYTE>((bytes[m_byteIndex] & (0xFF << k)) | (v >> (8 - k)));
    }
    bytes[m_byteIndex + 1] = static_cast<BYTE>((v << k) & 0xFF);
    m_bitCount -= count;
    if (m_bitCount < 0) {
        m_bitCount += 8;
        ++m_byteIndex;
    }
    return true;
}

// Keeps the pointer only, so the bytes must outlive the reading.
void CByteStreamBuffer::SetReadData(const BYTE* data, int size) {
    m_readData = data;
    m_readSize = size;
    m_byteIndex = -1;
    m_bitCount = 0;
}

int CByteStreamBuffer::ReadByte(int index) const {
    return index >= 0 && index < m_readSize ? m_readData[index] : 0;
}

int CByteStreamBuffer::GetBits(int count) {
    const int k = m_bitCount;
    // Joins the unread low bits of the current byte with the top of the next, then keeps `count`.
    // After 3 bits of B9 80, the next 6 come from CC >> 2 = 51.
    const int x =
        (k > 0 ? (ReadByte(m_byteIndex) << (8 - k)) & 0xFF : 0) | (ReadByte(m_byteIndex + 1) >> k);
    m_bitCount -= count;
    if (m_bitCount < 0) {
        m_bitCount += 8;
        ++m_byteIndex;
    }
    return x >> (8 - count);
}

}  // namespace qmtrace
