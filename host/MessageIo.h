#pragma once
// Sending and receiving protocol messages on a connected stream socket,
// without ever blocking: the host's threads serve every connection, so none
// may wait for one client.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "DeviceProtocol.h"
#include "OwnedFd.h"

namespace host {

// Sends what the socket takes now of `head` followed by `tail`, from byte
// `offset` of the two on, with `passFd` (when >= 0) going with the first
// byte. Returns the new offset (the whole length when all went), or -1 when
// the peer is gone.
std::ptrdiff_t SendSome(int socket, std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail,
                        int passFd = -1, std::size_t offset = 0);
inline std::ptrdiff_t SendSome(int socket, const devproto::MessageHeader& header, std::span<const std::uint8_t> payload,
                               int passFd = -1) {
  return SendSome(socket, std::span(reinterpret_cast<const std::uint8_t*>(&header), sizeof header), payload, passFd);
}

// What one receive brought: the bytes of one sender (the kernel never
// merges the bytes of two senders into one receive) and the descriptors
// passed with them.
struct Received {
  enum class Kind { Data, WouldBlock, End };
  Kind kind = Kind::End;
  pid_t sender = 0;  // as the kernel reports it; 0 when it reports none
  uid_t senderUser = static_cast<uid_t>(-1);  // the sender's user, as the kernel reports it
  std::vector<OwnedFd> fds;
};

// One receive of at most `capacity` bytes into `buffer`: at once, or with
// `wait` within the socket's receive time-out (WouldBlock when nothing
// came). `bytes` is set to what arrived.
Received ReceiveSome(int socket, std::uint8_t* buffer, std::size_t capacity, std::size_t& bytes, bool wait = false);

// Collects whole request messages from a socket. The buffer grows to the
// largest message in flight and shrinks again once drained, so an idle
// connection costs little. Only the thread that holds a connection's
// reading turn uses its reader.
//
// Descriptors a client passes belong to the message they were sent with.
// The kernel ends a receive with the send that passed descriptors, so they
// go with the message that holds the last byte of the receive that brought
// them; the reader keeps them for that message.
class MessageReader {
 public:
  enum class Take { Message, Incomplete, Malformed };

  MessageReader();

  // One receive, as ReceiveSome; the descriptors it brought are kept for
  // their message (its `fds` come back empty).
  Received Receive(int socket, bool wait = false);
  // The next whole message in the buffer. On Message, Header() and
  // Payload() describe it until the next Receive or Next, and Passed()
  // holds the descriptors sent with it. A header that `acceptable` refuses
  // is Malformed as soon as it is complete, and so is a message that
  // descriptors of more than one send came with.
  Take Next(bool (*acceptable)(const devproto::MessageHeader&));
  bool HasWholeMessage() const;
  const devproto::MessageHeader& Header() const { return header_; }
  std::span<const std::uint8_t> Payload() const { return payload_; }
  std::vector<OwnedFd>& Passed() { return passedWithMessage_; }

 private:
  struct PassedFds {
    std::uint64_t at;  // stream offset of the last byte of the receive that brought them
    std::vector<OwnedFd> fds;
  };

  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t taken_ = 0;  // stream offset of buffer_[begin_]
  devproto::MessageHeader header_{};
  std::span<const std::uint8_t> payload_;
  std::vector<PassedFds> passed_;
  std::vector<OwnedFd> passedWithMessage_;
  bool passingBroken_ = false;  // descriptors came in a way no client sends them
};

}  // namespace host
