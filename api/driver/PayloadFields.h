#pragma once
// Little-endian fields of a board command's payload or an answer's data,
// read only where the bytes are there: a field that the payload does not
// hold whole reads as "absent", and the action that needs it is skipped.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

namespace vexo {

class PayloadFields {
 public:
  explicit PayloadFields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Holds(std::size_t offset, std::size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  template <class T>
    requires std::is_trivially_copyable_v<T>
  std::optional<T> Get(std::size_t offset) const {
    if (!Holds(offset, sizeof(T))) return std::nullopt;
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return value;
  }

  // `length` bytes from `offset`; empty when they are not all there.
  std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t length) const {
    return Holds(offset, length) ? bytes_.subspan(offset, length) : std::span<const std::uint8_t>{};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace vexo
