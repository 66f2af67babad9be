// bench/support/HeapInUse.cpp
//
// Replaces the global operator new / delete of this program with forms over
// malloc / free that add up the usable size of the blocks held. The aligned
// forms keep their default pair.
#include "HeapInUse.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void* counted_allocation(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t now = heap_in_use += malloc_usable_size(block);
    std::size_t peak = heap_peak.load(std::memory_order_relaxed);
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void counted_release(void* block) noexcept {
    if (block != nullptr) {
        heap_in_use -= malloc_usable_size(block);
        std::free(block);
    }
}

}  // namespace

namespace tav::bench {

std::size_t heap_in_use_bytes() noexcept { return heap_in_use.load(); }
std::size_t heap_peak_bytes() noexcept { return heap_peak.load(); }
std::size_t reset_heap_peak() noexcept {
    const std::size_t now = heap_in_use.load();
    heap_peak = now;
    return now;
}

}  // namespace tav::bench

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* block) noexcept { counted_release(block); }
void operator delete[](void* block) noexcept { counted_release(block); }
void operator delete(void* block, std::size_t) noexcept { counted_release(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_release(block); }
// The library's temporary buffers (stable_sort) come from the no-throw forms
// and go back through plain delete, so they are counted here too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block, const std::nothrow_t&) noexcept { counted_release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { counted_release(block); }
