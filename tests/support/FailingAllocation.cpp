/*
 * Sends operator new and the wrapped malloc, calloc and realloc through one check, which counts
 * requests down to the one that must fail and records the largest size. Both counters are atomics
 * that the scope objects set on entry and put back to -1, which means off, on exit. The array and
 * throwing forms of new end in the nothrow form, so a request is counted once.
 */
#include "support/FailingAllocation.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// The allocations left before the failing one; negative once it is past or when none is wanted.
constinit std::atomic<int64_t> g_allocationsLeft = -1;

// The largest request while a LargestAllocation lives; negative when none does.
constinit std::atomic<int64_t> g_largestRequest = -1;

bool ShouldFail(size_t size) {
    int64_t largest = g_largestRequest;
    // Clamped first, because a size above INT64_MAX would turn negative in the cast and never
    // count as the largest.
    const auto requested = static_cast<int64_t>(std::min<size_t>(size, INT64_MAX));
    while (largest >= 0 && requested > largest &&
           !g_largestRequest.compare_exchange_weak(largest, requested)) {
    }
    // With 2 left, three calls see 2, 1 and 0; the third fails and leaves -1, so later calls
    // succeed.
    return g_allocationsLeft >= 0 && g_allocationsLeft-- == 0;
}

}  // namespace

// The linker's --wrap sends the calls of the test program's own objects here.
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* buffer, size_t size);

void* __wrap_malloc(size_t size) {
    return ShouldFail(size) ? nullptr : __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size) {
    // A product that overflows is recorded as SIZE_MAX instead of its wrapped, small value; the
    // zero test guards the division.
    const size_t total = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
    return ShouldFail(total) ? nullptr : __real_calloc(count, size);
}

void* __wrap_realloc(void* buffer, size_t size) {
    return ShouldFail(size) ? nullptr : __real_realloc(buffer, size);
}
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    return __wrap_malloc(size > 0 ? size : 1);
}

void* operator new(size_t size) {
    void* buffer = operator new(size, std::nothrow);
    if (!buffer) throw std::bad_alloc();
    return buffer;
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}

void* operator new[](size_t size) {
    return operator new(size);
}

[[gnu::noinline]] void operator delete(void* buffer) noexcept {
    std::free(buffer);
}

void operator delete(void* buffer, size_t) noexcept {
    operator delete(buffer);
}

void operator delete[](void* buffer) noexcept {
    operator delete(buffer);
}

void operator delete[](void* buffer, size_t) noexcept {
    operator delete(buffer);
}

namespace qmtrace {

FailingAllocation::FailingAllocation(int64_t number) {
    g_allocationsLeft = number;
}

FailingAllocation::~FailingAllocation() {
    g_allocationsLeft = -1;
}

bool FailingAllocation::Happened() const {
    return g_allocationsLeft < 0;
}

LargestAllocation::LargestAllocation() {
    g_largestRequest = 0;
}

LargestAllocation::~LargestAllocation() {
    g_largestRequest = -1;
}

int64_t LargestAllocation::Bytes() const {
    return g_largestRequest;
}

}  // namespace qmtrace
