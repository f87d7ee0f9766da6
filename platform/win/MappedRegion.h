#pragma once
// Owns one mmap'ed region and unmaps it at the end of its life.

#include <sys/mman.h>

#include <cstddef>
#include <utility>

namespace win {

class MappedRegion {
 public:
  MappedRegion() = default;
  MappedRegion(void* address, std::size_t size) : address_(address), size_(size) {}
  ~MappedRegion() { Unmap(); }
  MappedRegion(MappedRegion&& other) noexcept
      : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedRegion& operator=(MappedRegion&& other) noexcept {
    if (this != &other) {
      Unmap();
      address_ = std::exchange(other.address_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  MappedRegion(const MappedRegion&) = delete;
  MappedRegion& operator=(const MappedRegion&) = delete;

  // Maps size bytes of fd shared and writable; an empty region on failure
  // (errno tells why).
  static MappedRegion MapShared(int fd, std::size_t size) {
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) return {};
    return {address, size};
  }

  void* Address() const { return address_; }
  std::size_t Size() const { return size_; }
  explicit operator bool() const { return address_ != nullptr; }

  void Unmap() {
    if (address_ != nullptr) ::munmap(address_, size_);
    address_ = nullptr;
    size_ = 0;
  }

  // Gives the region up without unmapping it; it stays mapped for the rest of
  // the process.
  void Leak() {
    address_ = nullptr;
    size_ = 0;
  }

 private:
  void* address_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace win
