/*
 * Allocates zeroed pool memory held by a unique_ptr whose deleter carries the byte count that the
 * pool's free call takes.
 */
#include "PoolBytes.h"

#include <cstring>

namespace vexo {

void PoolBytesFree::operator()(std::uint8_t* bytes) const { wdm::Pool::Free(bytes, size, kDriverPoolTag); }

PoolBytes PoolBytes::Allocate(std::size_t size) {
  PoolBytes buffer;
  // Zero bytes become one, so null means only failure; size() then returns 1.
  const std::size_t bytes = size == 0 ? 1 : size;
  auto* memory = static_cast<std::uint8_t*>(wdm::Pool::Allocate(bytes, kDriverPoolTag));
  if (memory == nullptr) return buffer;
  std::memset(memory, 0, bytes);
  buffer.bytes_ = std::unique_ptr<std::uint8_t, PoolBytesFree>(memory, PoolBytesFree{bytes});
  return buffer;
}

}  // namespace vexo
