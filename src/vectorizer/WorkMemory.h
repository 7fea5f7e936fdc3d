// The work memory of the vectoriser: every work array and pass buffer comes from the host's
// allocation hooks when it set them, else from the run-time heap. Buffers may survive a run when
// the block asks to retain memory; they are then cleared and used again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qmtrace {

// `bytes` bytes from the host's hook or the heap; null on failure. Nothing is recorded.
void* AllocWorkMemory(size_t bytes);
void ReleaseWorkBuffer(void* block);

// How much of a buffer a run writes.
enum class BufferUse {
    Part,   // only as far as its contents reach
    Whole,  // every byte soon after it is obtained, as a plane is
};

// count x size bytes, zero-filled, and the heap peak raised. Null on failure (too large
// included), with no message: the caller sets error 1.
void* AllocWorkBuffer(int64_t count, int64_t size, BufferUse use = BufferUse::Part);

// A monotone measure of the memory in use: the bytes obtained and not yet released.
int64_t GetHeapMark();

// Releases a buffer when it is set and forgets it.
template <class T>
void FreeWorkBuffer(T*& buffer) {
    if (buffer) ReleaseWorkBuffer(buffer);
    buffer = nullptr;
}

// How a kept buffer was filled, which decides how much of it must be cleared for reuse.
enum class RetainedUse {
    FromStart,  // filled from its start: clearing stops at the first all-zero 512-byte block
    Scattered,  // bitmaps and flag arrays, set anywhere: cleared whole
};

// Zeroes the 512-byte blocks from the start up to the first one that is already zero, then,
// when none was, the rest.
void ClearNonZeroBlocks(void* buffer, int64_t bytes);

// Clears a kept buffer of `bytes` bytes so that it can be used again.
void ClearRetainedBuffer(void* buffer, int64_t bytes, RetainedUse use);

// Whether buffers of this run survive it (nRetainMemory of the running block, as the run kept it).
bool IsRetainingMemory();

// The rule for every buffer that may survive a run: a kept buffer is cleared and used again,
// otherwise a new one of `bytes` bytes is taken. False on failure.
bool RetainOrAllocate(void*& buffer, int64_t bytes, RetainedUse use = RetainedUse::FromStart);

template <class T>
bool RetainOrAllocate(T*& buffer, int64_t bytes, RetainedUse use = RetainedUse::FromStart) {
    void* raw = buffer;
    const bool done = RetainOrAllocate(raw, bytes, use);
    buffer = static_cast<T*>(raw);
    return done;
}

// The rule for giving a buffer up: it is released unless it is kept for the next run.
template <class T>
void ReleaseUnlessRetained(T*& buffer) {
    if (!IsRetainingMemory()) FreeWorkBuffer(buffer);
}

}  // namespace qmtrace
