#include "vectorizer/WorkMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/ErrorRecord.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

namespace {

// Each block starts with its size, so that the bytes in use can be counted whoever releases it.
// The header keeps the block aligned for any element.
struct alignas(std::max_align_t) BlockHeader {
    size_t bytes;
};

int64_t g_nBytesInUse = 0;

constexpr int64_t kClearBlockBytes = 512;

size_t BlockBytes(const void* block) {
    return (static_cast<const BlockHeader*>(block) - 1)->bytes;
}

// What a new block must hold.
enum class Contents { Any, Zero };

void* ObtainBlock(size_t bytes, Contents contents) {
    if (bytes > std::numeric_limits<size_t>::max() - sizeof(BlockHeader)) return nullptr;
    const size_t total = bytes + sizeof(BlockHeader);
    void* raw;
    if (g_VectOptions.mallocFunc) {
        raw = CallHost(g_VectOptions.mallocFunc, total);
        if (raw && contents == Contents::Zero) std::memset(raw, 0, total);
    } else {
        // calloc knows when the system's pages are zero already, and then leaves them
        // untouched until they are used.
        raw = contents == Contents::Zero ? std::calloc(1, total) : std::malloc(total);
    }
    if (!raw) return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->bytes = bytes;
    g_nBytesInUse += static_cast<int64_t>(bytes);
    return header + 1;
}

constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;

// Asks the system to back the whole huge pages inside a block with huge pages. A plane of an A0
// sheet spans 7500 small pages, and a fault for each of them costs more than a pass over the
// plane. Only for blocks that are written whole: a huge page takes memory even where none of its
// bytes is used. A refusal changes nothing.
void AdviseHugePages(void* block, size_t bytes) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const size_t head = (kHugePageBytes - address % kHugePageBytes) % kHugePageBytes;
    if (bytes < head + kHugePageBytes) return;
    const size_t whole = (bytes - head) / kHugePageBytes * kHugePageBytes;
    madvise(static_cast<BYTE*>(block) + head, whole, MADV_HUGEPAGE);
}

}  // namespace

void* AllocWorkMemory(size_t bytes) {
    return ObtainBlock(bytes, Contents::Any);
}

void ReleaseWorkBuffer(void* block) {
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    g_nBytesInUse -= static_cast<int64_t>(header->bytes);
    if (g_VectOptions.freeFunc)
        CallHost(g_VectOptions.freeFunc, header);
    else
        std::free(header);
}

void* AllocWorkBuffer(int64_t count, int64_t size, BufferUse use) {
    if (count < 0 || size < 0) return nullptr;
    if (size != 0 && count > std::numeric_limits<int64_t>::max() / size) return nullptr;
    const int64_t bytes = count * size;
    if (static_cast<uint64_t>(bytes) > std::numeric_limits<size_t>::max()) return nullptr;
    void* block = ObtainBlock(static_cast<size_t>(bytes), Contents::Zero);
    if (!block) return nullptr;
    // The host's memory is the host's to manage.
    if (use == BufferUse::Whole && !g_VectOptions.mallocFunc) {
        AdviseHugePages(block, static_cast<size_t>(bytes));
    }
    g_nHeapPeak = std::max(g_nHeapPeak, GetHeapMark());
    return block;
}

int64_t GetHeapMark() {
    return g_nBytesInUse;
}

void ClearNonZeroBlocks(void* buffer, int64_t bytes) {
    if (bytes <= 0) return;
    auto* p = static_cast<BYTE*>(buffer);
    const int64_t wholeBlocks = bytes / kClearBlockBytes;
    for (int64_t block = 0; block < wholeBlocks; ++block, p += kClearBlockBytes) {
        if (std::all_of(p, p + kClearBlockBytes, [](BYTE b) { return b == 0; })) return;
        std::memset(p, 0, kClearBlockBytes);
    }
    std::memset(p, 0, static_cast<size_t>(bytes % kClearBlockBytes));
}

void ClearRetainedBuffer(void* buffer, int64_t bytes, RetainedUse use) {
    if (use == RetainedUse::Scattered) {
        if (bytes > 0) std::memset(buffer, 0, static_cast<size_t>(bytes));
        return;
    }
    ClearNonZeroBlocks(buffer, bytes);
}

bool IsRetainingMemory() {
    return g_bRetainMemory;
}

bool RetainOrAllocate(void*& buffer, int64_t bytes, RetainedUse use) {
    if (IsRetainingMemory() && buffer && bytes >= 0 &&
        static_cast<uint64_t>(bytes) <= BlockBytes(buffer)) {
        ClearRetainedBuffer(buffer, bytes, use);
        return true;
    }
    // A buffer left from an earlier run that is not reused here, or is too small for this run,
    // would otherwise be lost.
    FreeWorkBuffer(buffer);
    buffer = AllocWorkBuffer(1, bytes);
    return buffer != nullptr;
}

}  // namespace qmtrace
