#pragma once
// Publishes one device as a listening Unix stream socket in the device
// interface folder and serves every connection to it as an open handle.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Connection.h"
#include "DeviceObject.h"
#include "OwnedFd.h"

namespace host {

class DeviceServer {
 public:
  // Binds "<interfaceFolder>/<device name>" and starts accepting. A stale
  // socket left by a host that died is replaced; one that a live host
  // serves is not. Throws std::system_error when the socket cannot be had.
  DeviceServer(wdm::DeviceObject& device, const std::filesystem::path& interfaceFolder, ConnectionLimits limits = {});
  ~DeviceServer();
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;

  // Stops accepting, removes the socket and closes every open handle
  // (clean-up and close run for each). Idempotent.
  void Stop();

  const std::filesystem::path& SocketPath() const { return path_; }
  wdm::DeviceObject& Device() const { return device_; }
  // Connections not yet finished.
  std::size_t OpenHandles() const;

 private:
  void AcceptLoop();
  // Lets another thread read a connection whose reader is stuck in the
  // driver, and destroys finished connections.
  void WatchLoop();

  wdm::DeviceObject& device_;
  std::filesystem::path path_;
  ConnectionLimits limits_;
  OwnedFd listener_;
  OwnedFd stopEvent_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::condition_variable watchWake_;
  std::thread acceptThread_;
  // Ticks only while connections exist.
  std::thread watchThread_;
  bool stopped_ = false;
};

}  // namespace host
