/*
 * Carries debug texts between processes as datagrams on a Unix socket. Senders open a new socket
 * for each text and share one process-wide flag that tells them not to wait for a listener that is
 * stuck. The listener binds the socket and starts a thread that moves datagrams into a bounded
 * queue, from which Receive and ReceiveCount take them under the same lock. Its destructor wakes
 * and joins that thread before removing the socket file.
 */
#include "DebugOutput.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "InstanceRoot.h"
#include "UnixSocketAddress.h"

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

// Set when a sender's wait for room ran out; cleared when a text goes
// through without waiting.
std::atomic<bool> g_listenerStalled{false};

// A socket file nobody serves any more: connecting is refused.
bool IsStale(const InstancePlace& place) {
  OwnedFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!probe.Valid()) return false;
  // Only a refused connection counts as stale; a probe that connects, or fails in another way,
  // leaves the file alone.
  return ConnectAt(probe.Get(), place) != 0 && errno == ECONNREFUSED;
}

}  // namespace

std::optional<std::filesystem::path> DebugOutputSocketPath() {
  const auto folder = InstanceDir("ipc");
  if (!folder) return std::nullopt;
  return *folder / "debug.sock";
}

void OutputDebugStringA(const char* text) {
  if (text == nullptr) return;
  const auto socketPath = DebugOutputSocketPath();
  if (!socketPath) return;
  const auto place = InstancePlace::Of(*socketPath);
  if (!place) return;
  OwnedFd sender(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!sender.Valid()) return;
  // Connected, the socket reports when the listener's queue has room again.
  if (ConnectAt(sender.Get(), *place) != 0) return;
  // Drain reads into a buffer of this same maximum size, so a cut text arrives whole. The
  // terminating null is not sent.
  const std::size_t length = std::min(std::strlen(text), kMaxDebugTextBytes);
  const auto deadline = Clock::now() + kDebugSendWait;
  bool waited = false;
  for (;;) {
    if (::send(sender.Get(), text, length, MSG_NOSIGNAL) >= 0) {
      if (!waited) g_listenerStalled.store(false, std::memory_order_relaxed);
      return;
    }
    if (errno == EINTR) continue;
    // EAGAIN means there is no room yet. Any other error drops the text, and so does a lack of
    // room while the stalled flag is set.
    if (errno != EAGAIN || g_listenerStalled.load(std::memory_order_relaxed)) return;
    // Rounded up, so that 0.4 ms left polls for 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd room{sender.Get(), POLLOUT, 0};
    if (left <= 0 || (::poll(&room, 1, static_cast<int>(left)) == 0 && Clock::now() >= deadline)) {
      g_listenerStalled.store(true, std::memory_order_relaxed);
      return;
    }
    waited = true;
  }
}

DebugOutputListener::DebugOutputListener() : path_(DebugOutputSocketPath().value_or("")) {
  if (path_.empty()) return;
  auto place = InstancePlace::Of(path_, /*makeFolder=*/true);
  if (!place) return;
  OwnedFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  OwnedFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!socket.Valid() || !stop.Valid()) return;
  if (BindAt(socket.Get(), *place) != 0) {
    // A socket file left by a dead listener also makes the bind fail, so the probe decides whether
    // the file may be replaced.
    if (errno != EADDRINUSE || !IsStale(*place)) return;
    ::unlinkat(place->Folder(), place->Name().c_str(), 0);
    if (BindAt(socket.Get(), *place) != 0) return;
  }
  place_ = std::make_unique<InstancePlace>(std::move(*place));
  socket_ = std::move(socket);
  stop_ = std::move(stop);
  // Started last, because Drain uses socket_ and stop_ without a lock and needs both in place.
  drainer_ = std::thread([this] { Drain(); });
}

DebugOutputListener::~DebugOutputListener() {
  if (!socket_.Valid()) return;
  const std::uint64_t one = 1;
  // Makes stop_ readable, which ends the poll in Drain; that poll has no timeout of its own.
  [[maybe_unused]] const ssize_t written = ::write(stop_.Get(), &one, sizeof one);
  drainer_.join();
  ::unlinkat(place_->Folder(), place_->Name().c_str(), 0);
}

void DebugOutputListener::Drain() {
  std::string buffer(kMaxDebugTextBytes, '\0');
  for (;;) {
    pollfd fds[2] = {{socket_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    for (;;) {
      const ssize_t got = ::recv(socket_.Get(), buffer.data(), buffer.size(), 0);
      if (got < 0) break;  // nothing more for now
      const auto size = static_cast<std::size_t>(got);
      std::lock_guard guard(lock_);
      // A text over the limit is dropped, but reading goes on, so the socket's queue still
      // empties.
      if (unreadBytes_ + size > kMaxUnreadDebugBytes) continue;
      unread_.emplace_back(buffer.data(), size);
      unreadBytes_ += size;
      arrived_.notify_all();
    }
  }
}

std::optional<std::string> DebugOutputListener::Receive(std::chrono::milliseconds timeout) {
  if (!socket_.Valid()) return std::nullopt;
  std::unique_lock guard(lock_);
  if (!arrived_.wait_for(guard, timeout, [this] { return !unread_.empty(); })) return std::nullopt;
  std::string text = std::move(unread_.front());
  unread_.pop_front();
  unreadBytes_ -= text.size();
  return text;
}

std::vector<std::string> DebugOutputListener::ReceiveCount(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<std::string> texts;
  while (texts.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // With a 100 ms timeout and a first text after 60 ms, the next wait is at most 40 ms. Past the
    // deadline the wait is 0, which still takes texts already queued.
    auto text = Receive(std::max(left, std::chrono::milliseconds(0)));
    if (!text) break;
    texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace win
