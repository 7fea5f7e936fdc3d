// Buffers of plain records whose allocation failures become error records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

#include "platform/Types.h"

namespace qmtrace {

enum class MemoryType : int32_t { New = 0, Heap = 1, Global = 2 };

enum class Fill { None, Zero };

// What a block does with its buffer when it goes out of scope.
enum class Release {
    Always,   // scratch and members
    OnError,  // handed on after success, released when an error is pending
    Never,    // the owner calls Free or Detach
};

// The part of `CMemoryBlock` that does not depend on the element type.
class CRawMemoryBlock {
public:
    CRawMemoryBlock(CRawMemoryBlock&& other) noexcept;
    CRawMemoryBlock& operator=(CRawMemoryBlock&& other) noexcept;
    ~CRawMemoryBlock();

    // Replaces the buffer by one of `count` elements. Fails silently while an error is pending,
    // so that a run of allocations keeps the first message.
    bool Alloc(int64_t count, Fill fill = Fill::None);

    // Resizes, keeping the contents; added elements are undefined. A failure changes nothing.
    bool ReAlloc(int64_t count);

    // Whether the memory type can be resized; records why not.
    bool CanReAlloc() const;

    // Makes room for at least `count` elements: the base size plus whole growth steps.
    bool Reserve(int64_t count);
    void SetGrowth(int64_t baseSize, int64_t step);

    void Free();
    void FillBytes(BYTE value);

    int64_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

protected:
    CRawMemoryBlock(size_t elementSize, MemoryType type, Release release)
        : m_elementSize(elementSize), m_type(type), m_release(release) {}

    void* GetBuffer() const { return m_buffer; }
    void* DetachBuffer();

private:
    bool IsAddressable(int64_t count) const;

    void* m_buffer = nullptr;
    int64_t m_count = 0;
    int64_t m_baseSize = 1;
    int64_t m_growthStep = 1;
    size_t m_elementSize;
    MemoryType m_type;
    Release m_release;
};

template <class T>
class CMemoryBlock : public CRawMemoryBlock {
    static_assert(std::is_trivially_copyable_v<T>, "no constructors run on a block's elements");

public:
    explicit CMemoryBlock(MemoryType type = MemoryType::New, Release release = Release::Always)
        : CRawMemoryBlock(sizeof(T), type, release) {}

    T* GetData() { return static_cast<T*>(GetBuffer()); }
    const T* GetData() const { return static_cast<const T*>(GetBuffer()); }

    T& operator[](int64_t index) { return GetData()[index]; }
    const T& operator[](int64_t index) const { return GetData()[index]; }

    std::span<T> Span() { return {GetData(), static_cast<size_t>(GetCount())}; }
    std::span<const T> Span() const { return {GetData(), static_cast<size_t>(GetCount())}; }

    // Leaves the block empty. The caller releases the buffer as its memory type requires.
    [[nodiscard]] T* Detach() { return static_cast<T*>(DetachBuffer()); }
};

// A block from operator new. It cannot be resized.
template <class T>
class CNewMemoryBlock : public CMemoryBlock<T> {
public:
    CNewMemoryBlock() : CNewMemoryBlock(Release::Always) {}
    explicit CNewMemoryBlock(Release release) : CMemoryBlock<T>(MemoryType::New, release) {}
};

// A block from the run-time heap.
template <class T>
class CMallocMemoryBlock : public CMemoryBlock<T> {
public:
    CMallocMemoryBlock() : CMallocMemoryBlock(Release::Always) {}
    explicit CMallocMemoryBlock(Release release) : CMemoryBlock<T>(MemoryType::Heap, release) {}
};

// An empty block of bytes on the heap that releases its buffer when destroyed; null with the
// error recorded when it cannot be made.
std::unique_ptr<CMallocMemoryBlock<BYTE>> NewMallocByteBlock();

// Plain heap buffers. These give null on failure and record nothing; a failed resize leaves the
// old buffer valid.
void* GuardedMalloc(size_t size);
void* GuardedReAlloc(void* buffer, size_t size);
void GuardedFree(void* buffer);

// As `GuardedReAlloc`, but a failure is recorded.
void* ReAllocMemory(void* buffer, size_t size);

}  // namespace qmtrace
