#pragma once
// The per-call buffers that a driver request hands to the driver by address
// (request block and reply, board-command header and payload). Each is
// allocated zero-filled for one call and freed after it; the driver host
// reaches them through the calling process's memory, so they need no pinning.
// The allocator is a seam: tests make it fail to show that a request whose
// buffers cannot be had is never sent.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace vexo {

class LockedBufferAllocator {
 public:
    virtual ~LockedBufferAllocator() = default;
    // Zero-filled memory of `size` bytes (size > 0), or null.
    virtual std::byte* Allocate(std::size_t size) noexcept = 0;
    virtual void Free(std::byte* memory, std::size_t size) noexcept = 0;
};

// Installs the allocator for the whole process; null restores the default.
// The caller keeps it alive until it is replaced.
void SetLockedBufferAllocator(LockedBufferAllocator* allocator) noexcept;

class LockedBuffer {
 public:
    // A zero-filled buffer of `size` bytes; nullopt when memory is not available.
    static std::optional<LockedBuffer> Allocate(std::size_t size) noexcept;

    LockedBuffer(LockedBuffer&& other) noexcept;
    LockedBuffer& operator=(LockedBuffer&&) = delete;
    LockedBuffer(const LockedBuffer&) = delete;
    LockedBuffer& operator=(const LockedBuffer&) = delete;
    ~LockedBuffer();

    std::byte* data() const noexcept { return memory_; }
    std::size_t size() const noexcept { return size_; }
    std::span<std::byte> bytes() const noexcept { return {memory_, size_}; }

 private:
    LockedBuffer(LockedBufferAllocator& allocator, std::byte* memory, std::size_t size) noexcept
        : allocator_(&allocator), memory_(memory), size_(size) {}

    LockedBufferAllocator* allocator_;
    std::byte* memory_;
    std::size_t size_;
};

}  // namespace vexo
