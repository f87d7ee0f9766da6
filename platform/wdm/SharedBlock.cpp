/*
 * Creates an anonymous memory file, sizes it and maps it shared, so a process given the descriptor
 * sees the same bytes. Each failing step closes the descriptor itself, since no destructor runs
 * after a throwing constructor.
 */
#include "SharedBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace wdm {

SharedBlock::SharedBlock(const char* name, std::size_t size) : size_(size) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;
  // With 4096-byte pages, 5000 becomes 8192; size 0 still gets one page, because mmap refuses an
  // empty mapping.
  mappedSize_ = (std::max<std::size_t>(size, 1) + pageSize - 1) / pageSize * pageSize;
  fd_ = ::memfd_create(name, MFD_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "memfd_create");
  if (::ftruncate(fd_, static_cast<off_t>(mappedSize_)) != 0) {
    // Saved first, as close may overwrite errno.
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "ftruncate");
  }
  void* address = ::mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (address == MAP_FAILED) {
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "mmap");
  }
  // A fresh memory file reads as zeros.
  data_ = static_cast<std::uint8_t*>(address);
}

SharedBlock::~SharedBlock() {
  ::munmap(data_, mappedSize_);
  ::close(fd_);
}

}  // namespace wdm
