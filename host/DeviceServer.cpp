#include "DeviceServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/un.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <system_error>

namespace host {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_un SocketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) {
    throw std::system_error(ENAMETOOLONG, std::generic_category(), "device socket path too long: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// True when a host answers on the socket at `address`.
bool SomeoneListens(const sockaddr_un& address) {
  OwnedFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe.Valid()) return false;
  return ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// How long Stop waits for one handle to close before leaving it behind.
constexpr std::chrono::seconds kCloseWait{60};

}  // namespace

DeviceServer::DeviceServer(wdm::DeviceObject& device, const std::filesystem::path& interfaceFolder,
                           ConnectionLimits limits)
    : device_(device), path_(interfaceFolder / device.Name()), limits_(limits) {
  std::error_code ec;
  std::filesystem::create_directories(interfaceFolder, ec);
  const sockaddr_un address = SocketAddress(path_);
  if (std::filesystem::is_socket(path_, ec)) {
    if (SomeoneListens(address)) {
      throw std::system_error(EADDRINUSE, std::generic_category(), "device already served: " + path_.string());
    }
    std::filesystem::remove(path_, ec);
  }
  // The socket is bound and listening under a temporary name and then renamed,
  // so a client never finds the device's name while connections are refused.
  const std::filesystem::path bindPath = path_.string() + "." + std::to_string(::getpid());
  const sockaddr_un bindAddress = SocketAddress(bindPath);
  std::filesystem::remove(bindPath, ec);
  listener_ = OwnedFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_.Valid()) ThrowErrno("socket");
  if (::bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&bindAddress), sizeof bindAddress) != 0) {
    ThrowErrno("bind " + bindPath.string());
  }
  if (::listen(listener_.Get(), SOMAXCONN) != 0 || ::rename(bindPath.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    std::filesystem::remove(bindPath, ec);
    throw std::system_error(error, std::generic_category(), "listen " + path_.string());
  }
  stopEvent_ = OwnedFd(::eventfd(0, EFD_CLOEXEC));
  if (!stopEvent_.Valid()) {
    std::filesystem::remove(path_, ec);
    ThrowErrno("eventfd");
  }
  acceptThread_ = std::thread(&DeviceServer::AcceptLoop, this);
  watchThread_ = std::thread(&DeviceServer::WatchLoop, this);
}

DeviceServer::~DeviceServer() { Stop(); }

void DeviceServer::AcceptLoop() {
  pollfd watched[2] = {{listener_.Get(), POLLIN, 0}, {stopEvent_.Get(), POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::cerr << "vexoecatd: poll: " << std::strerror(errno) << '\n';
      return;
    }
    if (watched[1].revents != 0) return;
    if (watched[0].revents == 0) continue;
    OwnedFd client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.Valid()) continue;  // the client gave up, or a transient shortage
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(client.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) continue;
    if (OpenHandles() >= limits_.maxHandlesPerDevice) continue;  // refused: the client sees the end of the stream
    auto connection = std::make_unique<Connection>(device_, std::move(client), peer.pid, limits_);
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    connection->Start();
    connections_.push_back(std::move(connection));
    watchWake_.notify_one();
  }
}

void DeviceServer::WatchLoop() {
  const auto tick = std::max<std::chrono::microseconds>(limits_.slowDispatch, std::chrono::microseconds(100));
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    if (connections_.empty()) {
      watchWake_.wait(lock);
      continue;
    }
    watchWake_.wait_for(lock, tick);
    std::vector<std::unique_ptr<Connection>> done;
    std::erase_if(connections_, [&](std::unique_ptr<Connection>& connection) {
      if (!connection->Finished() || connection->HoldsRequests()) return false;
      done.push_back(std::move(connection));
      return true;
    });
    for (auto& connection : connections_) connection->RescueReader();
    if (!done.empty()) {
      lock.unlock();
      done.clear();  // joins their threads, outside the lock
      lock.lock();
    }
  }
}

std::size_t DeviceServer::OpenHandles() const {
  std::lock_guard lock(mutex_);
  std::size_t open = 0;
  for (const auto& connection : connections_) open += connection->Finished() ? 0 : 1;
  return open;
}

void DeviceServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  watchWake_.notify_all();
  if (watchThread_.joinable()) watchThread_.join();
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(stopEvent_.Get(), &one, sizeof one);
  if (acceptThread_.joinable()) acceptThread_.join();
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  listener_.Reset();

  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection->Shutdown();
  for (auto& connection : connections) {
    if (!connection->WaitFinished(kCloseWait) || connection->HoldsRequests()) {
      // The driver still holds one of its requests: the connection must
      // outlive them, so it is left behind rather than destroyed.
      std::cerr << "vexoecatd: " << device_.Name() << ": a handle did not close; left open\n";
      [[maybe_unused]] Connection* leftBehind = connection.release();
    }
  }
}

}  // namespace host
