#include "support/FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The allocations left before the failing one; negative once it is past or when none is wanted.
constinit std::atomic<int64_t> g_allocationsLeft = -1;

bool ShouldFail() {
    return g_allocationsLeft >= 0 && g_allocationsLeft-- == 0;
}

}  // namespace

// The linker's --wrap sends the calls of the test program's own objects here.
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* buffer, size_t size);

void* __wrap_malloc(size_t size) {
    return ShouldFail() ? nullptr : __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size) {
    return ShouldFail() ? nullptr : __real_calloc(count, size);
}

void* __wrap_realloc(void* buffer, size_t size) {
    return ShouldFail() ? nullptr : __real_realloc(buffer, size);
}
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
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

}  // namespace qmtrace
