#include "DeviceHost.h"

#include "HostRoot.h"

namespace host {

DeviceHost::DeviceHost(std::filesystem::path root, ConnectionLimits limits) : root_(std::move(root)), limits_(limits) {}

DeviceHost::~DeviceHost() { Stop(); }

std::filesystem::path DeviceHost::InterfaceFolder() const { return DeviceInterfaceFolder(root_); }

DeviceServer& DeviceHost::Serve(wdm::DeviceObject& device) {
  servers_.push_back(std::make_unique<DeviceServer>(device, InterfaceFolder(), limits_));
  return *servers_.back();
}

void DeviceHost::Stop() {
  for (auto& server : servers_) server->Stop();
}

}  // namespace host
