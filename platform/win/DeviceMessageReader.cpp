/*
 * Cuts a byte stream into messages: begin_ and end_ bound the bytes received but not yet handed
 * out, and what follows a message waits there for the next call. A message is consumed only once
 * whole, so a timed-out call loses nothing.
 */
#include "DeviceMessageReader.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace win {

using devproto::MessageHeader;

DeviceMessageReader::DeviceMessageReader() : buffer_(2 * (sizeof(MessageHeader) + devproto::kMaxTransferLength)) {}

DeviceMessageReader::Result DeviceMessageReader::Fill(int socket, std::size_t wanted, std::chrono::milliseconds timeout) {
  if (end_ - begin_ >= wanted) return Result::Message;
  // A message fills at most half the buffer, so bytes move only once more than half is consumed.
  if (begin_ + wanted > buffer_.size()) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (end_ - begin_ < wanted) {
    if (timeout.count() >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd watched{socket, POLLIN, 0};
      // Past the deadline this polls with 0, still taking bytes already there; a negative value
      // would wait forever.
      const int ready = ::poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return Result::TimedOut;
    }
    const ssize_t got = ::recv(socket, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Result::EndOfStream;
    end_ += static_cast<std::size_t>(got);
  }
  return Result::Message;
}

DeviceMessageReader::Result DeviceMessageReader::Next(int socket, std::chrono::milliseconds timeout) {
  if (begin_ == end_) begin_ = end_ = 0;
  if (const Result filled = Fill(socket, sizeof(MessageHeader), timeout); filled != Result::Message) return filled;
  std::memcpy(&header_, buffer_.data() + begin_, sizeof header_);
  // Bounds the length before Fill has to fit it into the buffer.
  if (header_.version != devproto::kProtocolVersion || header_.payloadLength > devproto::kMaxTransferLength) {
    return Result::Malformed;
  }
  const std::size_t total = sizeof header_ + header_.payloadLength;
  // The timeout starts anew: 100 ms can become nearly 200 in all.
  if (const Result filled = Fill(socket, total, timeout); filled != Result::Message) return filled;
  // Set after Fill, which may move the message.
  payload_ = std::span<const std::uint8_t>(buffer_.data() + begin_ + sizeof header_, header_.payloadLength);
  begin_ += total;
  return Result::Message;
}

}  // namespace win
