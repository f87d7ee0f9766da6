#pragma once
// A client that speaks the device protocol by hand, for cases the device
// client never produces: a Hello that is late, cut short or lies, requests
// that break the rules, replies that are never read, a socket shared with
// forked processes.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "DeviceProtocol.h"
#include "UniqueFd.h"

namespace testing_support {

class RawClient {
 public:
  explicit RawClient(const std::string& path) : socket_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    connected_ = ::connect(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() {
    if (region_ != nullptr) ::munmap(region_, kRegionSize);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }
  int Socket() const { return socket_.Get(); }

  bool Send(const void* bytes, std::size_t length) {
    return ::send(socket_.Get(), bytes, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
  }
  bool Send(const devproto::MessageHeader& header) { return Send(&header, sizeof header); }
  // One send of `length` bytes with the descriptors `fds` (SCM_RIGHTS).
  bool SendPassing(const void* bytes, std::size_t length, std::initializer_list<int> fds) {
    iovec part{const_cast<void*>(bytes), length};
    alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(rights), fds.begin(), fds.size() * sizeof(int));
    return ::sendmsg(socket_.Get(), &message, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
  }

  // A Hello with this process's own handles and a view region, as the
  // device client sends it; `fds` (kHelloFdCount of them) replaces the
  // handles when given, `regionShift` moves the region off its pages.
  bool SendHello(const int* fds = nullptr, std::uint64_t regionShift = 0) {
    if (region_ == nullptr) {
      void* region = ::mmap(nullptr, kRegionSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (region == MAP_FAILED) return false;
      region_ = region;
    }
    vexo::UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0)));
    vexo::UniqueFd memory(::open("/proc/self/mem", O_RDWR | O_CLOEXEC));
    vexo::UniqueFd mappings(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC));
    const int own[devproto::kHelloFdCount] = {pidFd.Get(), memory.Get(), mappings.Get()};
    const auto hello = devproto::MakeHeader(devproto::MessageKind::Hello, 0, 0, kRegionSize,
                                            reinterpret_cast<std::uintptr_t>(region_) + regionShift);
    iovec part{const_cast<devproto::MessageHeader*>(&hello), sizeof hello};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof own)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof own);
    std::memcpy(CMSG_DATA(rights), fds != nullptr ? fds : own, sizeof own);
    return ::sendmsg(socket_.Get(), &message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof hello);
  }

  // The open's status: the Hello, the blocks taken (not mapped), up to the
  // open's reply; nullopt when the host ends the connection first.
  std::optional<std::int32_t> Open(const int* fds = nullptr, std::uint64_t regionShift = 0) {
    if (!SendHello(fds, regionShift)) return std::nullopt;
    for (;;) {
      devproto::MessageHeader header{};
      // A plain receive closes the blocks' descriptors.
      if (::recv(socket_.Get(), &header, sizeof header, MSG_WAITALL) != sizeof header) return std::nullopt;
      if (devproto::IsKind(header, devproto::MessageKind::OpenReply)) return static_cast<std::int32_t>(header.code);
    }
  }
  bool Handshake() {
    const auto status = Open();
    return status && *status >= 0;
  }

  // The next reply (its header and payload), or false at the end of the stream.
  bool ReceiveReply(devproto::MessageHeader& header, std::string* payload = nullptr) {
    if (::recv(socket_.Get(), &header, sizeof header, MSG_WAITALL) != sizeof header) return false;
    std::string bytes(header.payloadLength, '\0');
    if (header.payloadLength > 0 &&
        ::recv(socket_.Get(), bytes.data(), bytes.size(), MSG_WAITALL) != static_cast<ssize_t>(bytes.size())) {
      return false;
    }
    if (payload != nullptr) *payload = std::move(bytes);
    return true;
  }

  // True when the host ends the connection before the deadline, told
  // without reading anything (a client that takes no replies).
  bool HostShutsDown(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    pollfd watched{socket_.Get(), POLLRDHUP, 0};
    return ::poll(&watched, 1, static_cast<int>(timeout.count())) == 1 && (watched.revents & (POLLRDHUP | POLLHUP)) != 0;
  }

  // True when the host ends the connection before the deadline (whatever
  // it sends before is read and dropped).
  bool HostHangsUp(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char sink[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd watched{socket_.Get(), POLLIN, 0};
      if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t got = ::recv(socket_.Get(), sink, sizeof sink, 0);
      if (got <= 0) return true;
    }
  }

 private:
  static constexpr std::uint32_t kRegionSize = 16u * 1024 * 1024;
  vexo::UniqueFd socket_;
  bool connected_ = false;
  void* region_ = nullptr;
};

}  // namespace testing_support
