/*
 * Lets a benchmark act as its own driver client: copies are plain memcpy on its own addresses, and
 * successful mappings are recorded for the destructor to release.
 */
#pragma once
// The caller of a driver measured in-process is this process: its memory is
// reached directly and the shared blocks are mapped into it.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "SharedBlock.h"
#include "UserProcess.h"

namespace bench_support {

class ThisProcess final : public wdm::UserProcess {
 public:
  ~ThisProcess() override {
    for (const auto& [address, size] : views_) ::munmap(reinterpret_cast<void*>(address), size);
  }
  bool CopyFromUser(void* destination, std::uint64_t address, std::size_t length) override {
    std::memcpy(destination, reinterpret_cast<const void*>(address), length);
    return true;
  }
  bool CopyToUser(std::uint64_t address, const void* source, std::size_t length) override {
    std::memcpy(reinterpret_cast<void*>(address), source, length);
    return true;
  }
  std::uint64_t MapBlock(const wdm::SharedBlock& block) override {
    void* view = ::mmap(nullptr, block.MappedSize(), PROT_READ | PROT_WRITE, MAP_SHARED, block.Fd(), 0);
    // A failed mapping yields address 0 and is not recorded, so the destructor never passes
    // MAP_FAILED to munmap.
    if (view == MAP_FAILED) return 0;
    views_.emplace_back(reinterpret_cast<std::uint64_t>(view), block.MappedSize());
    return views_.back().first;
  }
  // Leaves the view in place: its address stays valid until the destructor unmaps it.
  void UnmapBlock(std::uint64_t) override {}
  int ProcessId() const override { return ::getpid(); }

 private:
  // Start address and mapped length of each view, as munmap needs both.
  std::vector<std::pair<std::uint64_t, std::size_t>> views_;
};

}  // namespace bench_support
