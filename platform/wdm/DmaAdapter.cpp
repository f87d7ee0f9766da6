/*
 * Allocates zeroed host memory and registers it in the bus-address map; a buffer is handed out
 * only if both steps succeed.
 */
#include "DmaAdapter.h"

#include <new>

#include "Level.h"

namespace wdm {

CommonBuffer::CommonBuffer(BusAddressMap& map, std::size_t size)
    : map_(map), memory_(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]()), size_(size) {
  if (memory_) busAddress_ = map_.Register(memory_.get(), size_);
}

CommonBuffer::~CommonBuffer() {
  // The address is withdrawn before memory_ is freed, since members are destroyed after this body.
  if (busAddress_ != 0) map_.Unregister(busAddress_);
}

std::unique_ptr<CommonBuffer> DmaAdapter::AllocateCommonBuffer(std::size_t size) {
  AssertPassiveLevel("common buffer allocation");
  auto buffer = std::make_unique<CommonBuffer>(map_, size);
  if (buffer->Data() == nullptr || buffer->BusAddress() == 0) return nullptr;
  return buffer;
}

}  // namespace wdm
