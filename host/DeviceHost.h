#pragma once
// The serving side of the driver host: one DeviceServer per device, all in
// the device interface folder of one instance root. Tests embed it with
// their own devices; vexoecatd embeds it with the driver's.

#include <filesystem>
#include <memory>
#include <vector>

#include "DeviceServer.h"

namespace host {

class DeviceHost {
 public:
  explicit DeviceHost(std::filesystem::path root, ConnectionLimits limits = {});
  ~DeviceHost();
  DeviceHost(const DeviceHost&) = delete;
  DeviceHost& operator=(const DeviceHost&) = delete;

  // Publishes a device; it must outlive the host (or Stop). Throws
  // std::system_error when its socket cannot be created.
  DeviceServer& Serve(wdm::DeviceObject& device);
  // Stops every server: sockets removed, every handle closed. Idempotent.
  void Stop();

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path InterfaceFolder() const;
  const std::vector<std::unique_ptr<DeviceServer>>& Servers() const { return servers_; }

 private:
  std::filesystem::path root_;
  ConnectionLimits limits_;
  std::vector<std::unique_ptr<DeviceServer>> servers_;
};

}  // namespace host
