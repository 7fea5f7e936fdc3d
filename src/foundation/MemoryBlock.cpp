/*
 * Manages raw buffers together with their count, growth rule and memory type, and turns a failed
 * allocation into an error record. Alloc and ReAlloc set the size, Reserve rounds a request up and
 * passes it to ReAlloc, and Free and the moves go through DetachBuffer, which leaves a block
 * empty. The memory type ties a buffer to its allocator: malloc, realloc and free for the heap
 * types, operator new and delete otherwise. The functions at the end work on plain heap buffers
 * without a block.
 */
#include "foundation/MemoryBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

// Global memory is the run-time heap here.
bool IsOnHeap(MemoryType type) {
    return type == MemoryType::Heap || type == MemoryType::Global;
}

void* Allocate(MemoryType type, size_t bytes, Fill fill) {
    if (IsOnHeap(type)) {
        void* buffer = fill == Fill::Zero ? std::calloc(bytes, 1) : std::malloc(bytes);
        if (!buffer) ReportError(kTextOutOfMemory);
        return buffer;
    }
    // `operator new` throws on failure. Guarded records the exception and gives null, so both
    // branches report failure the same way.
    void* buffer = Guarded([&] { return ::operator new(bytes); });
    if (buffer && fill == Fill::Zero) std::memset(buffer, 0, bytes);
    return buffer;
}

}  // namespace

CRawMemoryBlock::CRawMemoryBlock(CRawMemoryBlock&& other) noexcept
    : CRawMemoryBlock(other.m_elementSize, other.m_type, other.m_release) {
    *this = std::move(other);
}

CRawMemoryBlock& CRawMemoryBlock::operator=(CRawMemoryBlock&& other) noexcept {
    if (this == &other) return *this;
    Free();
    // The count is read before DetachBuffer, which resets it in `other`. `m_release` is not taken
    // over: the target keeps its own rule.
    m_count = other.m_count;
    m_buffer = other.DetachBuffer();
    m_baseSize = other.m_baseSize;
    m_growthStep = other.m_growthStep;
    m_type = other.m_type;
    return *this;
}

CRawMemoryBlock::~CRawMemoryBlock() {
    if (m_release == Release::Always || (m_release == Release::OnError && IsErrorPending())) Free();
}

bool CRawMemoryBlock::IsAddressable(int64_t count) const {
    // Divides the limit instead of multiplying the count, because the product could overflow. The
    // later `count * m_elementSize` relies on this check.
    return count >= 0 && static_cast<size_t>(count) <= PTRDIFF_MAX / m_elementSize;
}

bool CRawMemoryBlock::Alloc(int64_t count, Fill fill) {
    if (IsErrorPending()) return false;
    // The old buffer goes before the checks below, so a failure there leaves the block empty.
    Free();
    if (count == 0) return true;
    if (m_type != MemoryType::New && !IsOnHeap(m_type)) {
        return ReportError("使用されていないメモリタイプです。");
    }
    if (!IsAddressable(count)) return ReportError(kTextOutOfMemory);

    m_buffer = Allocate(m_type, count * m_elementSize, fill);
    if (!m_buffer) return false;
    m_count = count;
    return true;
}

bool CRawMemoryBlock::CanReAlloc() const {
    if (IsOnHeap(m_type)) return true;
    return ReportError(m_type == MemoryType::New
                           ? "new したメモリのサイズを、拡張することはできません。"
                           : "programming error : 478748");
}

bool CRawMemoryBlock::ReAlloc(int64_t count) {
    if (IsEmpty()) return Alloc(count);
    if (!CanReAlloc()) return false;
    if (count == m_count) return true;
    if (count == 0) {
        Free();
        return true;
    }

    // A failed realloc leaves the old buffer valid, so the result stays in a local until it is
    // known to be good.
    void* buffer = IsAddressable(count) ? std::realloc(m_buffer, count * m_elementSize) : nullptr;
    if (!buffer) return ReportError(kTextOutOfMemory);
    m_buffer = buffer;
    m_count = count;
    return true;
}

void CRawMemoryBlock::SetGrowth(int64_t baseSize, int64_t step) {
    m_baseSize = baseSize;
    m_growthStep = std::max<int64_t>(step, 1);
}

bool CRawMemoryBlock::Reserve(int64_t count) {
    if (!CanReAlloc()) return false;
    if (count < 0) return ReportError("負のサイズへの、メモリの拡張は、できません。");
    if (count <= m_count) return true;
    if (count <= m_baseSize) return ReAlloc(m_baseSize);
    if (count > INT64_MAX - m_growthStep) return ReportError(kTextOutOfMemory);

    // Rounds up to whole steps: with a base of 100 and a step of 50, a count of 120 gives (20 +
    // 49) / 50 = 1 step and a size of 150.
    const int64_t steps = (count - m_baseSize + m_growthStep - 1) / m_growthStep;
    return ReAlloc(m_baseSize + steps * m_growthStep);
}

void CRawMemoryBlock::Free() {
    if (IsOnHeap(m_type)) {
        std::free(DetachBuffer());
    } else {
        ::operator delete(DetachBuffer());
    }
}

void CRawMemoryBlock::FillBytes(BYTE value) {
    if (!IsEmpty()) std::memset(m_buffer, value, m_count * m_elementSize);
}

void* CRawMemoryBlock::DetachBuffer() {
    m_count = 0;
    return std::exchange(m_buffer, nullptr);
}

std::unique_ptr<CMallocMemoryBlock<BYTE>> NewMallocByteBlock() {
    return Guarded([] { return std::make_unique<CMallocMemoryBlock<BYTE>>(); });
}

void* GuardedMalloc(size_t size) {
    return std::malloc(size);
}

void* GuardedReAlloc(void* buffer, size_t size) {
    // A size of 0 would free the buffer and look like a failure.
    return std::realloc(buffer, std::max<size_t>(size, 1));
}

void GuardedFree(void* buffer) {
    std::free(buffer);
}

void* ReAllocMemory(void* buffer, size_t size) {
    const char* failure = buffer ? "メモリが足りません。" : kTextOutOfMemory;
    void* resized = GuardedReAlloc(buffer, size);
    if (!resized) ReportError(failure);
    return resized;
}

}  // namespace qmtrace
