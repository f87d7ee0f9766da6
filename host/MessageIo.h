#pragma once
// Sending and receiving protocol messages on a connected stream socket.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "DeviceProtocol.h"

namespace host {

// Sends one message, all of it, without raising SIGPIPE. `passFd` (when
// >= 0) travels with the first byte. False when the peer is gone or the
// send timed out.
bool SendMessage(int socket, const devproto::MessageHeader& header, std::span<const std::uint8_t> payload = {},
                 int passFd = -1);

// Reads exactly one header-only message (used by the open handshake, where
// nothing else may be in the stream). nullopt on end of stream, time-out,
// or a header that is not of the current version or carries a payload.
std::optional<devproto::MessageHeader> ReceiveBareMessage(int socket);

// Reads whole messages from a socket through one buffer, so that most
// messages cost a single receive. Only one thread uses a reader at a time.
class MessageReader {
 public:
  enum class Result { Message, EndOfStream, Malformed };

  MessageReader();

  // Waits for the next whole message. On Message, Header() and Payload()
  // describe it until the next call. A header that `acceptable` refuses is
  // Malformed as soon as it is read; receive errors end the stream.
  Result Next(int socket, bool (*acceptable)(const devproto::MessageHeader&));
  const devproto::MessageHeader& Header() const { return header_; }
  std::span<const std::uint8_t> Payload() const { return payload_; }

 private:
  bool Fill(int socket, std::size_t wanted);

  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  devproto::MessageHeader header_{};
  std::span<const std::uint8_t> payload_;
};

}  // namespace host
