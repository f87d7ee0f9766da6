#include "MessageIo.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace host {

using devproto::MessageHeader;

bool SendMessage(int socket, const MessageHeader& header, std::span<const std::uint8_t> payload, int passFd) {
  iovec parts[2] = {{const_cast<MessageHeader*>(&header), sizeof header},
                    {const_cast<std::uint8_t*>(payload.data()), payload.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = payload.empty() ? 1 : 2;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (passFd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &passFd, sizeof(int));
  }
  std::size_t left = sizeof header + payload.size();
  while (left > 0) {
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    left -= static_cast<std::size_t>(sent);
    message.msg_control = nullptr;  // the descriptor went with the first bytes
    message.msg_controllen = 0;
    // Skip what was sent.
    auto done = static_cast<std::size_t>(sent);
    while (done > 0 && message.msg_iovlen > 0) {
      iovec& part = message.msg_iov[0];
      const std::size_t step = done < part.iov_len ? done : part.iov_len;
      part.iov_base = static_cast<char*>(part.iov_base) + step;
      part.iov_len -= step;
      done -= step;
      if (part.iov_len == 0) {
        ++message.msg_iov;
        --message.msg_iovlen;
      }
    }
  }
  return true;
}

std::optional<MessageHeader> ReceiveBareMessage(int socket) {
  MessageHeader header{};
  auto* bytes = reinterpret_cast<std::uint8_t*>(&header);
  std::size_t have = 0;
  while (have < sizeof header) {
    // A plain receive discards any descriptors a client tries to pass.
    const ssize_t got = ::recv(socket, bytes + have, sizeof header - have, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    have += static_cast<std::size_t>(got);
  }
  if (header.version != devproto::kProtocolVersion || header.payloadLength != 0) return std::nullopt;
  return header;
}

MessageReader::MessageReader() : buffer_(2 * (sizeof(MessageHeader) + devproto::kMaxTransferLength)) {}

bool MessageReader::Fill(int socket, std::size_t wanted) {
  if (end_ - begin_ >= wanted) return true;
  if (begin_ + wanted > buffer_.size()) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ - begin_ < wanted) {
    const ssize_t got = ::recv(socket, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    end_ += static_cast<std::size_t>(got);
  }
  return true;
}

MessageReader::Result MessageReader::Next(int socket, bool (*acceptable)(const MessageHeader&)) {
  if (begin_ == end_) begin_ = end_ = 0;
  if (!Fill(socket, sizeof(MessageHeader))) return Result::EndOfStream;
  std::memcpy(&header_, buffer_.data() + begin_, sizeof header_);
  if (header_.version != devproto::kProtocolVersion || header_.payloadLength > devproto::kMaxTransferLength ||
      !acceptable(header_)) {
    return Result::Malformed;
  }
  const std::size_t total = sizeof header_ + header_.payloadLength;
  if (!Fill(socket, total)) return Result::EndOfStream;
  payload_ = std::span<const std::uint8_t>(buffer_.data() + begin_ + sizeof header_, header_.payloadLength);
  begin_ += total;
  return Result::Message;
}

}  // namespace host
