/*
 * Replaces the global forms of operator new and delete so that each request for memory adds one to
 * a single atomic counter. The throwing forms go straight to countedAllocate; the nothrow forms go
 * through a wrapper that turns std::bad_alloc into a null pointer. A benchmark sums differences of
 * allocationCount around its timed code and hands the sum to reportAllocations after its loop. The
 * counter is shared by all threads, so whatever another thread allocates in between is counted
 * too.
 */
#include "bench/allocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so it is ready even for allocations made by other files' static
// initialisers.
std::atomic<uint64_t> allocationTotal{0};

// Keeps the standard contract: a unique pointer for size 0, the new-handler retried on failure, and
// std::bad_alloc once there is none.
void* countedAllocate(std::size_t size, std::size_t alignment) {
    // Counted once per request, outside the retry loop, so retries after the new-handler add
    // nothing. Relaxed order is enough because the count guards no other memory.
    allocationTotal.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) {
        size = 1;
    }
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    for (;;) {
        // malloc already meets alignments up to max_align_t and takes the plain size; beyond that
        // the rounded size is used: 100 bytes at alignment 64 become 163 / 64 * 64 = 128.
        void* p = alignment <= alignof(std::max_align_t) ? std::malloc(size) : std::aligned_alloc(alignment, rounded);
        if (p != nullptr) {
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        // A handler that returns leads to another try, and it is fetched again each round, so one
        // that removes itself ends the loop with std::bad_alloc.
        handler();
    }
}

void* countedAllocateNoThrow(std::size_t size, std::size_t alignment) noexcept {
    try {
        return countedAllocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

constexpr std::size_t defaultAlignment = alignof(std::max_align_t);

}  // namespace

uint64_t allocationCount() { return allocationTotal.load(std::memory_order_relaxed); }

// Dividing as doubles keeps rare allocations visible: 30 over 600 iterations give 0.05.
void reportAllocations(benchmark::State& state, uint64_t allocations) {
    state.counters["allocs/step"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void* operator new(std::size_t size) { return countedAllocate(size, defaultAlignment); }
void* operator new[](std::size_t size) { return countedAllocate(size, defaultAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocateNoThrow(size, defaultAlignment);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocateNoThrow(size, defaultAlignment);
}
// Chosen by the compiler for types aligned more strictly than plain new guarantees.
void* operator new(std::size_t size, std::align_val_t alignment) {
    return countedAllocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return countedAllocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return countedAllocateNoThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return countedAllocateNoThrow(size, static_cast<std::size_t>(alignment));
}

// Both malloc and aligned_alloc memory is released by free, whatever form of delete is used.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
