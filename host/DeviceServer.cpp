#include "DeviceServer.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "HostLog.h"
#include "RestrictedListener.h"

namespace host {
namespace {

// How long Stop waits for one handle to close before leaving it behind.
constexpr std::chrono::seconds kCloseWait{60};
// Connections taken per wake-up, so that one device's flood does not hold
// a thread for long.
constexpr int kAcceptBatch = 64;

}  // namespace

DeviceServer::DeviceServer(wdm::DeviceObject& device, std::shared_ptr<const HostFolder> interfaceFolder, gid_t group,
                           Connection::Shared shared)
    : device_(device), place_{std::move(interfaceFolder), device.Name()}, shared_(std::move(shared)) {
  // Accepted connections inherit the credentials option: every receive carries its sender.
  listener_ = ListenRestricted(place_, group, true);
  tickId_ = shared_.io->AddTick([this] { Tick(); });
  watchId_ = shared_.io->AddWatch([this] { return Watch(); });
  if (!shared_.io->Add(listener_.Get(), EPOLLIN, [this](std::uint32_t) { OnAcceptable(); }, listenToken_)) {
    const int error = errno;
    shared_.io->RemoveWatch(watchId_);
    shared_.io->RemoveTick(tickId_);
    RemoveSocket(place_);
    throw std::system_error(error, std::generic_category(), "epoll " + place_.Path().string());
  }
}

DeviceServer::~DeviceServer() { Stop(); }

void DeviceServer::OnAcceptable() {
  for (int i = 0; i < kAcceptBatch; ++i) {
    // Blocking, so that a thread may wait in it for a request due soon; every
    // other call on it says not to wait.
    OwnedFd client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.Valid()) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: make room and try again on the next tick
        // (waiting on the listener now would only spin).
        std::lock_guard lock(mutex_);
        acceptPaused_ = true;
        const auto oldest = std::find_if(connections_.begin(), connections_.end(),
                                         [](const auto& c) { return c->AwaitingHello(); });
        if (oldest != connections_.end()) (*oldest)->Shutdown();
        return;
      }
      continue;  // the client gave up meanwhile
    }
    Accept(std::move(client));
  }
  shared_.io->Rearm(listenToken_, listener_.Get(), EPOLLIN);
}

void DeviceServer::Accept(OwnedFd client) {
  const int on = 1;
  ::setsockopt(client.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  const auto wait = shared_.limits.waitForNextLimit;
  const timeval waitLimit{static_cast<time_t>(wait.count() / 1000000), static_cast<suseconds_t>(wait.count() % 1000000)};
  ::setsockopt(client.Get(), SOL_SOCKET, SO_RCVTIMEO, &waitLimit, sizeof waitLimit);
  auto connection = std::make_shared<Connection>(device_, std::move(client), shared_);
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  // Too many still to say Hello: the oldest makes room.
  std::size_t waiting = 0;
  Connection* oldest = nullptr;
  for (const auto& existing : connections_) {
    if (!existing->AwaitingHello()) continue;
    ++waiting;
    if (oldest == nullptr || existing->ConnectedAt() < oldest->ConnectedAt()) oldest = existing.get();
  }
  if (waiting >= shared_.limits.maxPendingOpens && oldest != nullptr) oldest->Shutdown();
  if (!connection->Start()) return;
  connections_.push_back(std::move(connection));
}

void DeviceServer::Tick() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<Connection>> connections;
  bool resumeAccept;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    connections = connections_;
    resumeAccept = std::exchange(acceptPaused_, false);
  }
  for (const auto& connection : connections) connection->Tick(now);
  std::vector<std::shared_ptr<Connection>> done;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(connections_, [&](std::shared_ptr<Connection>& connection) {
      if (!connection->Finished() || connection->HoldsRequests()) return false;
      done.push_back(std::move(connection));
      return true;
    });
  }
  connections.clear();
  done.clear();  // destroyed outside the lock
  if (resumeAccept) shared_.io->Rearm(listenToken_, listener_.Get(), EPOLLIN);
}

bool DeviceServer::Watch() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    connections = connections_;
  }
  bool again = false;
  for (const auto& connection : connections) again = connection->RescueTurn(now) || again;
  return again;
}

std::size_t DeviceServer::PendingOpens() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return c->AwaitingHello(); }));
}

void DeviceServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  shared_.io->RemoveAndWait(listenToken_, listener_.Get());
  shared_.io->RemoveWatch(watchId_);
  shared_.io->RemoveTick(tickId_);
  RemoveSocket(place_);
  listener_.Reset();

  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection->Shutdown();
  for (auto& connection : connections) {
    const bool finished = connection->WaitFinished(kCloseWait);
    connection->Tick(std::chrono::steady_clock::now());  // frees the requests answered last
    if (!finished || connection->HoldsRequests()) {
      // The driver still holds one of its requests: the connection must
      // outlive them, so it is left behind rather than destroyed.
      HostLog::Standard().Write("vexoecatd: " + device_.Name() + ": a handle did not close; left open");
      [[maybe_unused]] auto* leftBehind = new std::shared_ptr<Connection>(std::move(connection));
    }
  }
}

}  // namespace host
