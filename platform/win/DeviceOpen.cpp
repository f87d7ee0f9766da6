// Opening a device: connect to its socket, let the host reach this
// process's memory, map the blocks the driver shares during its open and
// learn the open's outcome.

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "DeviceClient.h"

namespace win {

using devproto::MessageHeader;
using devproto::MessageKind;

namespace {

// How long each step of the open may take before it counts as failed.
constexpr std::chrono::seconds kHandshakeWait{10};

constexpr std::int32_t kStatusInsufficientResources = static_cast<std::int32_t>(0xC000009A);
constexpr std::int32_t kStatusDeviceNotReady = static_cast<std::int32_t>(0xC00000A3);

DWORD ErrnoOfOpenStatus(std::int32_t status) {
  switch (status) {
    case kStatusInsufficientResources: return ENOMEM;
    case kStatusDeviceNotReady: return ENODEV;
    default: return EIO;
  }
}

struct HandshakeMessage {
  MessageHeader header{};
  OwnedFd passedFd;  // the block of a MapBlock message
};

// Receives one header-only message of the handshake and the descriptor
// that may come with it. Any other descriptor is closed. nullopt with
// `error` set on end of stream, time-out or a malformed message.
std::optional<HandshakeMessage> ReceiveHandshake(int socket, DWORD& error) {
  HandshakeMessage message;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&message.header);
  std::size_t have = 0;
  while (have < sizeof message.header) {
    iovec part{bytes + have, sizeof message.header - have};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr received{};
    received.msg_iov = &part;
    received.msg_iovlen = 1;
    received.msg_control = control;
    received.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(socket, &received, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : static_cast<DWORD>(errno);
      return std::nullopt;
    }
    if (got == 0) {
      error = ECONNRESET;
      return std::nullopt;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&received); c != nullptr; c = CMSG_NXTHDR(&received, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        OwnedFd owned(fd);
        if (!message.passedFd.Valid()) message.passedFd = std::move(owned);
      }
    }
    have += static_cast<std::size_t>(got);
  }
  if (message.header.version != devproto::kProtocolVersion || message.header.payloadLength != 0) {
    error = EPROTO;
    return std::nullopt;
  }
  return message;
}

bool Send(int socket, const MessageHeader& header) {
  const auto* bytes = reinterpret_cast<const char*>(&header);
  std::size_t sent = 0;
  while (sent < sizeof header) {
    const ssize_t n = ::send(socket, bytes + sent, sizeof header - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void SetReceiveTimeout(int socket, std::chrono::seconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count());
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

}  // namespace

std::unique_ptr<DeviceHandle> DeviceHandle::Open(const std::string& devicePath, DWORD& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (devicePath.empty() || devicePath.size() >= sizeof address.sun_path) {
    error = devicePath.empty() ? ENOENT : ENAMETOOLONG;
    return nullptr;
  }
  std::memcpy(address.sun_path, devicePath.c_str(), devicePath.size() + 1);

  OwnedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid() || ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = static_cast<DWORD>(errno);
    return nullptr;
  }
  ucred hostCredentials{};
  socklen_t size = sizeof hostCredentials;
  if (::getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &hostCredentials, &size) != 0) {
    error = static_cast<DWORD>(errno);
    return nullptr;
  }
  // Where ptrace access is restricted to ancestors, name the host as the
  // process that may read and write this process's memory. Without such a
  // restriction this fails and nothing is needed.
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(hostCredentials.pid), 0, 0, 0);

  SetReceiveTimeout(socket.Get(), kHandshakeWait);
  if (!Send(socket.Get(), devproto::MakeHeader(MessageKind::Hello))) {
    error = ECONNRESET;
    return nullptr;
  }
  std::vector<DeviceView> views;
  for (;;) {
    auto message = ReceiveHandshake(socket.Get(), error);
    if (!message) return nullptr;
    const MessageHeader& header = message->header;
    if (devproto::IsKind(header, MessageKind::OpenReply)) {
      const auto status = static_cast<std::int32_t>(header.code);
      if (status < 0) {
        error = ErrnoOfOpenStatus(status);
        return nullptr;
      }
      break;
    }
    if (!devproto::IsKind(header, MessageKind::MapBlock)) {
      error = EPROTO;
      return nullptr;
    }
    std::optional<DeviceView> view;
    if (message->passedFd.Valid() && header.argument > 0 && header.argument <= devproto::kMaxBlockSize &&
        views.size() < devproto::kMaxBlocksPerOpen) {
      view = DeviceView::Map(message->passedFd.Get(), static_cast<std::size_t>(header.argument));
    }
    const std::uint64_t viewAddress = view ? view->Address() : 0;
    if (view) views.push_back(std::move(*view));
    if (!Send(socket.Get(), devproto::MakeHeader(MessageKind::MapReply, 0, 0, 0, viewAddress))) {
      error = ECONNRESET;
      return nullptr;
    }
  }
  SetReceiveTimeout(socket.Get(), std::chrono::seconds(0));
  error = 0;
  return std::unique_ptr<DeviceHandle>(new DeviceHandle(std::move(socket), hostCredentials.pid, std::move(views)));
}

}  // namespace win
