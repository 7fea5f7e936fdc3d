// The memory that the coders share: a carver of many small pieces out of few large blocks, the
// bit buffer that a coding pass writes into, and the bit-packing buffer of the saved code tables.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

// Carves pieces out of a few large blocks, so that the coded rows of a whole image need few
// allocations. Pieces are never freed one by one; all blocks go with the allocator.
class CBlockAllocator {
public:
    static constexpr int kDefaultBlockSize = 10'000'000;

    CBlockAllocator() = default;
    CBlockAllocator(const CBlockAllocator&) = delete;
    CBlockAllocator& operator=(const CBlockAllocator&) = delete;
    virtual ~CBlockAllocator() = default;

    virtual int GetElementSize() const = 0;

    // Carves `count` elements (raised to a multiple of 8); the piece is then `GetLastPiece`.
    // `zeroFill` asks for a new block to be zero-filled.
    bool Alloc(int count, bool zeroFill = false);

    // Closes the current block: no later piece comes from it. Blocks are never moved, so the
    // pieces handed out stay where they are.
    bool TrimLastBlock();
    void FreeAllBlocks();

    int GetBlockElements() const;
    void SetBlockSize(int bytes) { m_blockSize = bytes; }
    int GetBlockSize() const { return m_blockSize; }
    BYTE* GetLastPiece() const { return m_lastPiece; }
    int GetFreeInBlock() const { return m_freeInBlock; }
    int GetUsedInBlock() const { return m_usedInBlock; }
    int GetBlockCount() const { return static_cast<int>(m_blocks.size()); }

protected:
    virtual BYTE* AllocBlock(int count, bool zeroFill) = 0;
    virtual void FreeBlock(BYTE** block) = 0;

private:
    int m_blockSize = kDefaultBlockSize;
    int m_freeInBlock = 0;
    int m_pieceOffset = 0;
    int m_usedInBlock = 0;
    std::vector<BYTE*> m_blocks;
    BYTE* m_lastPiece = nullptr;
};

// The allocator of the Huffman coders: elements are bytes, blocks come from the heap.
class CByteBlockAllocator final : public CBlockAllocator {
public:
    ~CByteBlockAllocator() override { FreeAllBlocks(); }
    int GetElementSize() const override { return 1; }

protected:
    BYTE* AllocBlock(int count, bool zeroFill) override;
    void FreeBlock(BYTE** block) override;
};

// The coded bytes of a coding pass: complete bytes, then the bit position in the current byte
// (7: the next bit goes into the top bit of a fresh byte, 0: into the lowest bit).
class CBitOutputBuffer {
public:
    CBitOutputBuffer() { bytes.SetGrowth(1, 1); }

    // Makes room for at least `size` bytes.
    bool Reserve(int64_t size) { return bytes.Reserve(size); }

    CMallocMemoryBlock<BYTE> bytes;
    uint32_t byteCount = 0;
    int8_t bitPosition = 7;
};

// Packs and unpacks fields of 0 ... 8 bits, most significant bit first; the saved code tables are
// written and read with it.
class CByteStreamBuffer {
public:
    CByteStreamBuffer() { Reset(); }
    virtual ~CByteStreamBuffer() = default;

    void Reset();

    // Appends the low `count` bits (0 ... 8) of value.
    bool PutBits(int count, BYTE value);

    // Reads the next `count` bits (1 ... 8) of the bytes given to `SetReadData`; bits beyond them
    // read as 0.
    int GetBits(int count);
    void SetReadData(const BYTE* data, int size);

    // Bytes written: the current byte counts as soon as one bit went into it.
    int GetLength() const { return m_byteIndex + 1; }
    const BYTE* GetData() const { return m_bytes.GetData(); }
    int GetByteIndex() const { return m_byteIndex; }
    int GetBitCount() const { return m_bitCount; }

private:
    int ReadByte(int index) const;

    CMallocMemoryBlock<BYTE> m_bytes;
    int m_byteIndex = -1;
    int m_bitCount = 0;
    int m_growthStep = 1000;
    const BYTE* m_readData = nullptr;
    int m_readSize = 0;
};

}  // namespace qmtrace
