#pragma once
// Publishes one device as a listening Unix stream socket in the device
// interface folder and serves every connection to it as an open handle, on
// the host's thread pool. A connection costs no thread while it waits for
// its Hello, and does not count against the device's handles until it has
// opened one; when too many wait at once, the oldest is closed, so that a
// flood of idle connections never keeps a client out.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "Connection.h"
#include "DeviceObject.h"
#include "HostFolder.h"
#include "IoService.h"
#include "OwnedFd.h"

namespace host {

class DeviceServer {
 public:
  // Binds "<device name>" in the held interface folder, open to this user
  // and `group` only, and starts accepting. A stale socket left by a host
  // that died is replaced; one that a live host serves is not. Throws
  // std::system_error when the socket cannot be had.
  DeviceServer(wdm::DeviceObject& device, std::shared_ptr<const HostFolder> interfaceFolder, gid_t group,
               Connection::Shared shared);
  ~DeviceServer();
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;

  // Stops accepting, removes the socket and closes every open handle
  // (clean-up and close run for each). Idempotent.
  void Stop();

  std::filesystem::path SocketPath() const { return place_.Path(); }
  wdm::DeviceObject& Device() const { return device_; }
  // Handles open on the device.
  std::size_t OpenHandles() const { return shared_.slots->Used(); }
  // Connections still in the open handshake.
  std::size_t PendingOpens() const;

 private:
  void OnAcceptable();
  void Accept(OwnedFd client);
  // Time-outs of the connections; destroys finished ones.
  void Tick();
  // Passes on the reading turn of connections whose request takes long in
  // the driver; true while some request is still to be watched.
  bool Watch();

  wdm::DeviceObject& device_;
  FolderEntry place_;
  Connection::Shared shared_;
  OwnedFd listener_;
  std::uint64_t listenToken_ = 0;
  std::uint64_t tickId_ = 0;
  std::uint64_t watchId_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Connection>> connections_;
  bool acceptPaused_ = false;  // out of descriptors: resumed by the tick
  bool stopped_ = false;
};

}  // namespace host
