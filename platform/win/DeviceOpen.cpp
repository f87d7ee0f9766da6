// Opening a device: connect to its socket, hand the host what reaches this
// process's memory, map the blocks the driver shares where the host places
// them and learn the open's outcome.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "DeviceClient.h"
#include "HeldFd.h"
#include "HostTrust.h"
#include "InstanceRootRule.h"
#include "RootTrust.h"
#include "UnixSocketAddress.h"

namespace win {

using devproto::MessageHeader;
using devproto::MessageKind;

namespace {

// How long each step of the open may take before it counts as failed.
constexpr std::chrono::seconds kHandshakeWait{10};
// Address space set aside for the blocks of one handle (nothing is
// committed until a block is mapped there).
constexpr std::size_t kViewRegionSize = 64u * 1024 * 1024;
static_assert(kViewRegionSize <= devproto::kMaxViewRegionSize);

constexpr std::int32_t kStatusInsufficientResources = static_cast<std::int32_t>(0xC000009A);
constexpr std::int32_t kStatusDeviceNotReady = static_cast<std::int32_t>(0xC00000A3);
constexpr std::int32_t kStatusAccessDenied = static_cast<std::int32_t>(0xC0000022);
constexpr std::int32_t kStatusTooManyOpenedFiles = static_cast<std::int32_t>(0xC000011F);

DWORD ErrnoOfOpenStatus(std::int32_t status) {
  switch (status) {
    case kStatusInsufficientResources: return ENOMEM;
    case kStatusTooManyOpenedFiles: return EMFILE;
    case kStatusDeviceNotReady: return ENODEV;
    case kStatusAccessDenied: return EACCES;
    default: return EIO;
  }
}

struct HandshakeMessage {
  MessageHeader header{};
  HeldFd passedFd;  // the block of a MapBlock message, held until it is mapped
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
        if (!message.passedFd.Holds()) message.passedFd = HeldFd(std::move(owned));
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

// What the host reaches this process through: a pidfd of it, and its own
// memory and mappings, opened by this process on itself (so the host needs
// no right over it, and they never name another process). Held, so that
// nothing but what was opened here goes to the host. Where /proc is not
// mounted, the pidfd alone: the host then opens them in its own /proc.
struct OwnHandles {
  HeldFd pidFd;
  HeldFd memory;
  HeldFd mappings;
};

std::optional<OwnHandles> OpenOwnHandles(DWORD& error) {
  OwnHandles own;
  own.pidFd = HeldFd(OwnedFd(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0))));
  if (own.pidFd.Holds()) own.memory = HeldFd(OwnedFd(::open("/proc/self/mem", O_RDWR | O_CLOEXEC)));
  if (own.pidFd.Holds() && !own.memory.Holds() && errno == ENOENT) return own;  // no /proc here
  if (own.memory.Holds()) own.mappings = HeldFd(OwnedFd(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC)));
  if (!own.mappings.Holds()) {
    error = static_cast<DWORD>(errno);
    return std::nullopt;
  }
  return own;
}

bool SendHello(int socket, const ViewRegion& region, const OwnHandles& own) {
  const MessageHeader hello =
      devproto::MakeHeader(MessageKind::Hello, 0, 0, static_cast<std::uint32_t>(region.Size()), region.Base());
  // Without /proc here, the pidfd alone.
  const std::size_t count = own.memory.Holds() ? devproto::kHelloFdCount : devproto::kHelloPidFdOnly;
  int fds[devproto::kHelloFdCount] = {own.pidFd.Get(), -1, -1};
  if (count == devproto::kHelloFdCount) {
    fds[1] = own.memory.Get();
    fds[2] = own.mappings.Get();
  }
  if (socket < 0 || std::find(std::begin(fds), std::begin(fds) + count, -1) != std::begin(fds) + count) return false;
  const std::size_t fdBytes = count * sizeof(int);
  iovec part{const_cast<MessageHeader*>(&hello), sizeof hello};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = CMSG_SPACE(fdBytes);
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(fdBytes);
  std::memcpy(CMSG_DATA(rights), fds, fdBytes);
  ssize_t sent;
  do {
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // A header this small goes whole into an empty socket.
  return sent == static_cast<ssize_t>(sizeof hello);
}

void SetReceiveTimeout(int socket, std::chrono::seconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count());
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

}  // namespace

std::unique_ptr<DeviceHandle> DeviceHandle::Open(const std::string& devicePath, DWORD& error, std::string* refusal) {
  if (devicePath.empty()) {
    error = ENOENT;
    return nullptr;
  }
  // Held from here on: each use makes sure its number is still this socket.
  HeldFd socket(OwnedFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)));
  if (!socket.Holds()) {
    error = static_cast<DWORD>(errno);
    return nullptr;
  }
  // A socket under the held instance root is reached beneath it, its
  // folders checked as they are opened; one elsewhere by its path.
  RootCheck root = CheckInstanceRoot();
  const std::optional<std::filesystem::path> relative = root.trusted ? root.trusted->Relative(devicePath) : std::nullopt;
  FolderWalk folders;
  if (relative && relative->has_parent_path()) {
    // The folders are judged below, for the host that serves the socket.
    const auto walk = [&] { return root.trusted->Walk(relative->parent_path(), /*make=*/false, O_PATH, /*check=*/false); };
    folders = walk();
    // A root no longer held is checked anew and walked again.
    if (!folders.fd.Valid() && CheckAgainWhenGone(root) && root.trusted->Relative(devicePath) == relative) {
      folders = walk();
    }
    if (!folders.fd.Valid()) {
      if (refusal != nullptr) *refusal = folders.refusal;
      error = static_cast<DWORD>(folders.error);
      return nullptr;
    }
    if (ConnectTo(socket.Get(), folders.fd.Get(), relative->filename().string(), /*followLink=*/false) != 0) {
      error = static_cast<DWORD>(errno);
      // A socket of a group this user is not in says which.
      struct stat info {};
      if (error == EACCES && refusal != nullptr &&
          ::fstatat(folders.fd.Get(), relative->filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          info.st_uid != ::geteuid() && !vexo::InGroup(info.st_gid)) {
        *refusal = "the device socket is open to its host's user and " + vexo::GroupText(info.st_gid) +
                   " only, and this user is not in it";
      }
      return nullptr;
    }
  } else if (const auto address = UnixSocketAddress(devicePath); !address) {
    error = ENAMETOOLONG;
    return nullptr;
  } else if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    error = static_cast<DWORD>(errno);
    return nullptr;
  }
  ucred hostCredentials{};
  socklen_t size = sizeof hostCredentials;
  if (::getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &hostCredentials, &size) != 0) {
    error = static_cast<DWORD>(errno);
    return nullptr;
  }
  // Nothing reaching this process goes to a process that is not the host.
  const bool beneath = folders.infos.size() == 2;
  if (std::string why = beneath ? WhyNotTrustHost(*root.trusted, folders.infos[0], folders.infos[1], devicePath,
                                                  hostCredentials.uid)
                                : WhyNotTrustHost(devicePath, hostCredentials.uid);
      !why.empty()) {
    if (refusal != nullptr) *refusal = std::move(why);
    error = EACCES;
    return nullptr;
  }
  // Where ptrace access is restricted to ancestors, name the host as the
  // process that may take this process's event handles. Without such a
  // restriction this fails and nothing is needed.
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(hostCredentials.pid), 0, 0, 0);

  std::optional<ViewRegion> region = ViewRegion::Reserve(kViewRegionSize);
  if (!region) {
    error = ENOMEM;
    return nullptr;
  }
  {
    const auto own = OpenOwnHandles(error);
    if (!own) return nullptr;
    SetReceiveTimeout(socket.Get(), kHandshakeWait);
    if (!SendHello(socket.Get(), *region, *own)) {
      error = ECONNRESET;
      return nullptr;
    }
  }
  std::vector<DeviceView> views;
  bool allMapped = true;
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
    // The driver counts on the block being where the host placed it: a
    // block that cannot be mapped there fails the open.
    std::optional<DeviceView> view;
    if (message->passedFd.Holds() && views.size() < devproto::kMaxBlocksPerOpen) {
      view = region->Map(message->passedFd, header.argument, header.code);
    }
    if (view) {
      views.push_back(*view);
    } else {
      allMapped = false;
    }
  }
  if (!allMapped) {
    error = EIO;
    return nullptr;  // closing the socket closes the handle
  }
  SetReceiveTimeout(socket.Get(), std::chrono::seconds(0));
  error = 0;
  return std::unique_ptr<DeviceHandle>(
      new DeviceHandle(std::move(socket), hostCredentials.pid, std::move(*region), std::move(views)));
}

}  // namespace win
