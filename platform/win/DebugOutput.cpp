#include "DebugOutput.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "InstanceRoot.h"
#include "UnixSocketAddress.h"

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// A socket file nobody serves any more: connecting is refused.
bool IsStale(const sockaddr_un& address) {
  OwnedFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!probe.Valid()) return false;
  return ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
         errno == ECONNREFUSED;
}

}  // namespace

std::filesystem::path DebugOutputSocketPath() { return InstanceDir("ipc") / "debug.sock"; }

void OutputDebugStringA(const char* text) {
  if (text == nullptr) return;
  const auto address = UnixSocketAddress(DebugOutputSocketPath());
  if (!address) return;
  OwnedFd sender(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sender.Valid()) return;
  const std::size_t length = std::min(std::strlen(text), kMaxDebugTextBytes);
  ::sendto(sender.Get(), text, length, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&*address),
           sizeof *address);
}

DebugOutputListener::DebugOutputListener() : path_(DebugOutputSocketPath()) {
  const auto address = UnixSocketAddress(path_);
  if (!address) return;
  OwnedFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return;
  const auto* raw = reinterpret_cast<const sockaddr*>(&*address);
  if (::bind(socket.Get(), raw, sizeof *address) != 0) {
    if (errno != EADDRINUSE || !IsStale(*address)) return;
    ::unlink(path_.c_str());
    if (::bind(socket.Get(), raw, sizeof *address) != 0) return;
  }
  socket_ = std::move(socket);
}

DebugOutputListener::~DebugOutputListener() {
  if (socket_.Valid()) ::unlink(path_.c_str());
}

std::optional<std::string> DebugOutputListener::Receive(std::chrono::milliseconds timeout) {
  if (!socket_.Valid()) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    std::string text(kMaxDebugTextBytes, '\0');
    const ssize_t got = ::recv(socket_.Get(), text.data(), text.size(), MSG_DONTWAIT);
    if (got >= 0) {
      text.resize(static_cast<std::size_t>(got));
      return text;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return std::nullopt;
    pollfd waitFor{socket_.Get(), POLLIN, 0};
    const int ready = ::poll(&waitFor, 1, RemainingMs(deadline));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready == 0 && Clock::now() >= deadline) return std::nullopt;
  }
}

std::vector<std::string> DebugOutputListener::ReceiveCount(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<std::string> texts;
  while (texts.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    auto text = Receive(std::max(left, std::chrono::milliseconds(0)));
    if (!text) break;
    texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace win
