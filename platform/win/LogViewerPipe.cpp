/*
 * Carries log messages to a viewer over a Unix stream socket whose path is derived from a Windows
 * pipe name. The availability check and the connection both turn the name into a path and then
 * into a held place, and a failure at either step ends the call. Once connected, each write sends
 * its bytes and then blocks until the one-byte answer arrives, so messages never overlap on a
 * connection used by one thread.
 */
#include "LogViewerPipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "InstanceRoot.h"
#include "UnixSocketAddress.h"

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on the socket until the deadline; false on time-out,
// error or hang-up without the event.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // Rounded up, so 0.4 ms left becomes 1 ms; rounding down would give poll a zero time-out and
    // spin until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd waitFor{fd, events, 0};
    // The cap keeps the value within int; a longer wait goes round the loop again.
    const int ready = ::poll(&waitFor, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0) return (waitFor.revents & events) != 0 || (waitFor.revents & POLLHUP) != 0;
  }
}

}  // namespace

std::optional<std::filesystem::path> PipeSocketPath(std::string_view pipeName) {
  std::string name(pipeName);
  // Slashes are unified first, so "//./pipe/viewer" matches the nine-character prefix too and
  // leaves "viewer". A separator still present after that would lead into another folder, hence
  // the later rejection.
  std::replace(name.begin(), name.end(), '/', '\\');
  constexpr std::string_view kPrefix = "\\\\.\\pipe\\";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  name.erase(0, kPrefix.size());
  if (name.find('\\') != std::string::npos || name == "." || name == "..") return std::nullopt;
  const auto folder = InstanceDir("ipc");
  if (!folder) return std::nullopt;
  return *folder / name;
}

BOOL WaitNamedPipeA(const char* pipeName, DWORD /*timeoutMs*/) {
  if (pipeName == nullptr) return kFalse;
  const auto path = PipeSocketPath(pipeName);
  const auto place = path ? InstancePlace::Of(*path) : std::nullopt;
  const auto info = place ? place->Stat() : std::nullopt;
  return info && S_ISSOCK(info->st_mode) ? kTrue : kFalse;
}

std::optional<NamedPipeClient> NamedPipeClient::Connect(std::string_view pipeName) {
  const auto path = PipeSocketPath(pipeName);
  const auto place = path ? InstancePlace::Of(*path) : std::nullopt;
  if (!place) return std::nullopt;
  // Non-blocking, so that a server whose backlog is full refuses at once
  // instead of holding the caller.
  HeldFd socket(OwnedFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)));
  if (!socket.Holds() || ConnectAt(socket.Get(), *place) != 0) return std::nullopt;
  return NamedPipeClient(std::move(socket));
}

bool NamedPipeClient::WriteMessage(std::string_view text) {
  const int socket = socket_.Get();
  if (socket < 0) return false;
  // One deadline serves both loops: time spent sending shortens the wait for the answer.
  const auto deadline = Clock::now() + ackTimeout_;
  std::string message(text);
  message.push_back('\0');
  std::size_t sent = 0;
  while (sent < message.size()) {
    // A stream socket may take only part of the message, so sent marks where to resume.
    // MSG_NOSIGNAL turns a vanished reader into an error instead of a SIGPIPE that could end the
    // process.
    const ssize_t put = ::send(socket, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(socket, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  for (;;) {
    char ack = 0;
    const ssize_t got = ::recv(socket, &ack, 1, 0);
    if (got == 1) return true;
    if (got == 0) return false;  // the server closed its end
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(socket, POLLIN, deadline)) return false;
  }
}

}  // namespace win
