#pragma once
// A zeroed byte buffer in the driver's pool: value buffers of output units,
// the record storage of capture queues and the bounce buffers of requests.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "DriverPool.h"

namespace vexo {

struct PoolBytesFree {
  std::size_t size = 0;
  void operator()(std::uint8_t* bytes) const;
};

class PoolBytes {
 public:
  PoolBytes() = default;
  // Null (empty) when the memory cannot be had.
  static PoolBytes Allocate(std::size_t size);
  std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return bytes_.get_deleter().size; }
  explicit operator bool() const { return bytes_ != nullptr; }

 private:
  std::unique_ptr<std::uint8_t, PoolBytesFree> bytes_;
};

}  // namespace vexo
