#pragma once
// A shared block of a device as this process sees it: mapped inside the
// view region of the handle that received it (ViewRegion), for as long as
// that handle is open.

#include <cstddef>
#include <cstdint>

namespace win {

class DeviceView {
 public:
  DeviceView(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::uint64_t Address() const { return reinterpret_cast<std::uintptr_t>(data_); }

 private:
  std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace win
