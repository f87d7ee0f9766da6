#pragma once
// Memory the driver shares with every process that opens the device (the
// per-network context and process images). Backed by a memory file so that
// the host can hand it to client processes; the driver uses Data() directly.
// Lives as long as the device object.

#include <cstddef>
#include <cstdint>

namespace wdm {

class SharedBlock {
 public:
  // Creates a zeroed block of `size` bytes (rounded up to whole pages for the
  // mapping). Throws std::system_error when the memory cannot be had.
  SharedBlock(const char* name, std::size_t size);
  ~SharedBlock();
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::size_t MappedSize() const { return mappedSize_; }
  // The memory file descriptor, for passing the block to another process.
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mappedSize_ = 0;
};

}  // namespace wdm
