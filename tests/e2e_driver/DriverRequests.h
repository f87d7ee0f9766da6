#pragma once
// Requests of the driver's control code as a test client sends them through
// the device client: a block of slots (values or addresses in this
// process), and the reply as the driver left it.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "DeviceClient.h"
#include "WdmRequest.h"

namespace e2e_driver {

using Slots = std::vector<std::uint64_t>;

struct Reply {
  win::IoCompletion done;
  std::vector<std::uint8_t> bytes;  // what the driver returned (done.bytes of them)

  bool Completed() const { return done.error == win::IoError::kSuccess; }
  std::int32_t Result() const { return DataAt<std::int32_t>(0); }
  // A value at `offset` of the reply; zero when the reply is too short.
  template <typename T>
  T DataAt(std::size_t offset) const {
    T value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
};

struct RequestShape {
  win::DWORD inputLength = vexo::kWdmReqBlockSize;  // bytes of the block sent
  win::DWORD outputLength = 128;                   // room for the reply
  win::DWORD controlCode = vexo::kWdmIoctlCode;
};

// Sends the block (zero-filled up to 16 slots, then cut to the shape's input
// length) and waits for the reply.
Reply Request(win::DeviceHandle& handle, const Slots& slots, RequestShape shape = {});

// The short block of output synchronisation and raw board-memory access.
inline constexpr RequestShape kShortBlock{vexo::kWdmShortReqBlockSize, vexo::kRawReadReplySize};

inline std::uint64_t Addr(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }
inline std::uint64_t Code(WdmReqCode code) { return static_cast<std::uint64_t>(code); }

// The address the driver writes back for one of the view requests (25-27)
// of `net`, and the request's result (address 0 when it failed).
struct ViewAddress {
  std::int32_t result = -1;
  std::uint64_t address = 0;
};
ViewAddress RequestViewAddress(win::DeviceHandle& handle, WdmReqCode which, std::uint32_t net);

}  // namespace e2e_driver
