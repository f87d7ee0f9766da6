#pragma once
// A shared block of a device mapped into this process for as long as the
// handle that received it is open. When the view ends, its addresses are
// not returned to the system: they are covered with read-only zero pages,
// so a thread that still reads through an old pointer reads zeros instead
// of faulting. Such retired ranges are reused by later views of the same
// size, so repeated opening and closing does not grow the address space.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace win {

class DeviceView {
 public:
  // Maps `size` bytes of the memory file `fd` shared and writable. nullopt
  // when the file is smaller than `size` or the mapping fails.
  static std::optional<DeviceView> Map(int fd, std::size_t size);

  DeviceView(DeviceView&& other) noexcept;
  DeviceView& operator=(DeviceView&& other) noexcept;
  DeviceView(const DeviceView&) = delete;
  DeviceView& operator=(const DeviceView&) = delete;
  ~DeviceView();

  std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::uint64_t Address() const { return reinterpret_cast<std::uintptr_t>(data_); }

 private:
  DeviceView(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void Retire();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace win
