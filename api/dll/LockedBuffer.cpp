/*
 * Hands out zero-filled buffers that free themselves. Each buffer keeps the allocator that made
 * it, so installing another one through g_allocator affects later allocations and not the buffers
 * already out.
 */
#include "LockedBuffer.h"

#include <atomic>
#include <new>
#include <utility>

namespace vexo {
namespace {

class HeapAllocator final : public LockedBufferAllocator {
 public:
    std::byte* Allocate(std::size_t size) noexcept override { return new (std::nothrow) std::byte[size](); }
    void Free(std::byte* memory, std::size_t) noexcept override { delete[] memory; }
};

HeapAllocator g_heapAllocator;
std::atomic<LockedBufferAllocator*> g_allocator{&g_heapAllocator};

}  // namespace

void SetLockedBufferAllocator(LockedBufferAllocator* allocator) noexcept {
    g_allocator.store(allocator ? allocator : &g_heapAllocator, std::memory_order_release);
}

std::optional<LockedBuffer> LockedBuffer::Allocate(std::size_t size) noexcept {
    LockedBufferAllocator& allocator = *g_allocator.load(std::memory_order_acquire);
    // A request for 0 bytes takes 1 from the allocator while size_ stays 0; the destructor makes
    // the same substitution, so Free gets the size Allocate was given.
    std::byte* memory = allocator.Allocate(size == 0 ? 1 : size);
    if (memory == nullptr) return std::nullopt;
    return LockedBuffer(allocator, memory, size);
}

// Nulling the source's memory_ keeps its destructor from freeing the block a second time.
LockedBuffer::LockedBuffer(LockedBuffer&& other) noexcept
    : allocator_(other.allocator_), memory_(std::exchange(other.memory_, nullptr)), size_(other.size_) {}

LockedBuffer::~LockedBuffer() {
    if (memory_ != nullptr) allocator_->Free(memory_, size_ == 0 ? 1 : size_);
}

}  // namespace vexo
