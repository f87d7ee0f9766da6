#pragma once
// DMA adapter of a bus-master board: hands out common buffers, host memory
// that the board reaches under a 32-bit bus address registered in the
// physical device's bus-address map. A buffer unregisters itself when it is
// released, after which the board can no longer reach it.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "BusAddressMap.h"
#include "PhysicalDevice.h"

namespace wdm {

class CommonBuffer {
 public:
  CommonBuffer(BusAddressMap& map, std::size_t size);
  ~CommonBuffer();
  CommonBuffer(const CommonBuffer&) = delete;
  CommonBuffer& operator=(const CommonBuffer&) = delete;

  std::uint8_t* Data() const { return memory_.get(); }
  std::size_t Size() const { return size_; }
  // 0 when the buffer could not be registered.
  std::uint32_t BusAddress() const { return busAddress_; }

 private:
  BusAddressMap& map_;
  std::unique_ptr<std::uint8_t[]> memory_;
  std::size_t size_;
  std::uint32_t busAddress_ = 0;
};

class DmaAdapter {
 public:
  explicit DmaAdapter(PhysicalDevice& physicalDevice) : map_(physicalDevice.DmaMap()) {}
  // A zeroed buffer; null when memory or bus space is exhausted.
  std::unique_ptr<CommonBuffer> AllocateCommonBuffer(std::size_t size);

 private:
  BusAddressMap& map_;
};

}  // namespace wdm
