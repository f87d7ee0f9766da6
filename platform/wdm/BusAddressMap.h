#pragma once
// The bus addresses of host memory that a board may reach by DMA. Each
// common buffer the driver allocates is registered here under a fake 32-bit
// bus address; the board's DMA engine resolves addresses through the map,
// and a transfer that is not wholly inside one registered buffer is refused.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "BoardBus.h"

namespace wdm {

class BusAddressMap final : public DmaMemory {
 public:
  // Registers `length` bytes at `hostMemory`; returns the bus address, or 0
  // when the 32-bit bus space is exhausted.
  std::uint32_t Register(void* hostMemory, std::size_t length);
  void Unregister(std::uint32_t busAddress);
  std::size_t RegisteredCount() const;

  bool Read(std::uint32_t busAddress, void* destination, std::size_t length) override;
  bool Write(std::uint32_t busAddress, const void* source, std::size_t length) override;

 private:
  struct Range {
    std::uint8_t* host;
    std::size_t length;
  };
  // Resolves [busAddress, busAddress + length) to host memory; null when not
  // inside one range. Called under mutex_.
  std::uint8_t* Resolve(std::uint32_t busAddress, std::size_t length);

  mutable std::mutex mutex_;
  std::map<std::uint32_t, Range> ranges_;  // by bus address
  std::uint64_t nextAddress_ = 0x10000000;
};

}  // namespace wdm
