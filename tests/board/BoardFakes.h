#pragma once
// Stand-ins for what the host connects to a board: an interrupt line that
// records its level changes and a DMA port with one host buffer.

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "BoardBus.h"

namespace sim::test {

class RecordingLine final : public wdm::InterruptSink {
 public:
  void SetLevel(bool asserted) override {
    std::lock_guard lock(mutex_);
    levels_.push_back(asserted);
  }
  std::vector<bool> Levels() const {
    std::lock_guard lock(mutex_);
    return levels_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    levels_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<bool> levels_;
};

// One host buffer of `size` bytes at bus address `base`; anything not wholly
// inside it is refused.
class OneBufferDma final : public wdm::DmaMemory {
 public:
  static constexpr std::uint32_t kBase = 0x10000000;
  static constexpr std::size_t kSize = 2048;

  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kSize);
  int calls = 0;

  bool Read(std::uint32_t busAddress, void* destination, std::size_t length) override {
    ++calls;
    if (!Inside(busAddress, length)) return false;
    std::memcpy(destination, buffer.data() + (busAddress - kBase), length);
    return true;
  }
  bool Write(std::uint32_t busAddress, const void* source, std::size_t length) override {
    ++calls;
    if (!Inside(busAddress, length)) return false;
    std::memcpy(buffer.data() + (busAddress - kBase), source, length);
    return true;
  }

 private:
  static bool Inside(std::uint32_t busAddress, std::size_t length) {
    return busAddress >= kBase && busAddress - kBase <= kSize && length <= kSize - (busAddress - kBase);
  }
};

}  // namespace sim::test
