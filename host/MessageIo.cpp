#include "MessageIo.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DescriptorControl.h"

namespace host {

using devproto::MessageHeader;

namespace {

// A small buffer serves the common case; a message larger than that grows
// it for as long as it takes to arrive.
constexpr std::size_t kIdleBuffer = 4096;
// Room for the sender's credentials and a few descriptors (a client may
// pass some; all are taken and checked, or closed).
constexpr std::size_t kMaxPassedFds = 8;
// Sends with descriptors whose message is not yet whole: the one under way
// and the next one (a receive may end the first and begin the second).
constexpr std::size_t kMaxPassingSends = 2;

}  // namespace

std::ptrdiff_t SendSome(int socket, std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail, int passFd,
                        std::size_t offset) {
  const std::size_t total = head.size() + tail.size();
  while (offset < total) {
    iovec parts[2];
    std::size_t count = 0;
    if (offset < head.size()) {
      parts[count++] = {const_cast<std::uint8_t*>(head.data() + offset), head.size() - offset};
      if (!tail.empty()) parts[count++] = {const_cast<std::uint8_t*>(tail.data()), tail.size()};
    } else {
      const std::size_t into = offset - head.size();
      parts[count++] = {const_cast<std::uint8_t*>(tail.data() + into), tail.size() - into};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    vexo::DescriptorControl control;
    if (passFd >= 0 && offset == 0) control.AttachTo(message, passFd);
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return -1;
    }
    offset += static_cast<std::size_t>(sent);
  }
  return static_cast<std::ptrdiff_t>(offset);
}

Received ReceiveSome(int socket, std::uint8_t* buffer, std::size_t capacity, std::size_t& bytes, bool wait) {
  Received received;
  bytes = 0;
  iovec part{buffer, capacity};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(kMaxPassedFds * sizeof(int))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = ::recvmsg(socket, &message, (wait ? 0 : MSG_DONTWAIT) | MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    received.kind = errno == EAGAIN || errno == EWOULDBLOCK ? Received::Kind::WouldBlock : Received::Kind::End;
    return received;
  }
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET) continue;
    if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred credentials{};
      std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
      received.sender = credentials.pid;
      received.senderUser = credentials.uid;
    } else if (c->cmsg_type == SCM_RIGHTS) {
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        received.fds.emplace_back(fd);
      }
    }
  }
  // Descriptors cut off for want of room were closed by the kernel; the
  // message still counts as one that passed descriptors.
  if ((message.msg_flags & MSG_CTRUNC) != 0) received.fds.emplace_back(-1);
  bytes = static_cast<std::size_t>(got);
  received.kind = got == 0 ? Received::Kind::End : Received::Kind::Data;
  return received;
}

MessageReader::MessageReader() : buffer_(kIdleBuffer) {}

Received MessageReader::Receive(int socket, bool wait) {
  if (begin_ == end_) {
    begin_ = end_ = 0;
    if (buffer_.size() > kIdleBuffer) {
      buffer_.resize(kIdleBuffer);
      buffer_.shrink_to_fit();
    }
  }
  // Room for the rest of the message under way, at least a small chunk.
  std::size_t wanted = kIdleBuffer;
  if (end_ - begin_ >= sizeof(MessageHeader)) {
    MessageHeader header{};
    std::memcpy(&header, buffer_.data() + begin_, sizeof header);
    const std::size_t total = sizeof header + std::min<std::size_t>(header.payloadLength, devproto::kMaxTransferLength);
    if (total > end_ - begin_) wanted = std::max(wanted, total - (end_ - begin_));
  }
  if (buffer_.size() - end_ < wanted) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (buffer_.size() - end_ < wanted) buffer_.resize(end_ + wanted);
  }
  std::size_t bytes = 0;
  Received received = ReceiveSome(socket, buffer_.data() + end_, buffer_.size() - end_, bytes, wait);
  end_ += bytes;
  if (!received.fds.empty()) {
    if (bytes > 0 && passed_.size() < kMaxPassingSends) {
      passed_.push_back(PassedFds{taken_ + (end_ - begin_) - 1, std::move(received.fds)});
    } else {
      passingBroken_ = true;
    }
    received.fds.clear();
  }
  return received;
}

bool MessageReader::HasWholeMessage() const {
  if (end_ - begin_ < sizeof(MessageHeader)) return false;
  MessageHeader header{};
  std::memcpy(&header, buffer_.data() + begin_, sizeof header);
  // A header past the bounds counts as whole: Next reports it.
  return header.payloadLength > devproto::kMaxTransferLength ||
         end_ - begin_ >= sizeof header + header.payloadLength;
}

MessageReader::Take MessageReader::Next(bool (*acceptable)(const MessageHeader&)) {
  passedWithMessage_.clear();
  if (passingBroken_) return Take::Malformed;
  if (end_ - begin_ < sizeof(MessageHeader)) return Take::Incomplete;
  std::memcpy(&header_, buffer_.data() + begin_, sizeof header_);
  if (header_.version != devproto::kProtocolVersion || header_.payloadLength > devproto::kMaxTransferLength ||
      !acceptable(header_)) {
    return Take::Malformed;
  }
  const std::size_t total = sizeof header_ + header_.payloadLength;
  if (end_ - begin_ < total) return Take::Incomplete;
  // What was passed up to this message's last byte came with it: at most one send's worth.
  const std::uint64_t messageEnd = taken_ + total;
  const auto firstLater = std::find_if(passed_.begin(), passed_.end(), [&](const PassedFds& p) { return p.at >= messageEnd; });
  if (firstLater - passed_.begin() > 1) {
    passingBroken_ = true;
    return Take::Malformed;
  }
  if (firstLater != passed_.begin()) {
    passedWithMessage_ = std::move(passed_.front().fds);
    passed_.erase(passed_.begin());
  }
  payload_ = std::span<const std::uint8_t>(buffer_.data() + begin_ + sizeof header_, header_.payloadLength);
  begin_ += total;
  taken_ += total;
  return Take::Message;
}

}  // namespace host
