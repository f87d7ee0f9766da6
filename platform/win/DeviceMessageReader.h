#pragma once
// Reads whole protocol messages from a device socket through one buffer, so
// that most replies cost a single receive. One thread at a time uses it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "DeviceProtocol.h"

namespace win {

class DeviceMessageReader {
 public:
  enum class Result { Message, EndOfStream, Malformed, TimedOut };

  DeviceMessageReader();

  // Waits for the next whole message (at most `timeout` when it is not
  // negative). Header() and Payload() describe it until the next call.
  Result Next(int socket, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
  const devproto::MessageHeader& Header() const { return header_; }
  std::span<const std::uint8_t> Payload() const { return payload_; }

 private:
  Result Fill(int socket, std::size_t wanted, std::chrono::milliseconds timeout);

  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  devproto::MessageHeader header_{};
  std::span<const std::uint8_t> payload_;
};

}  // namespace win
